#include "keyboardfit.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class KeyboardFitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cover_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("keyboard");
        QTest::addColumn<int>("cover");
        // A page's frame below a 41 px top bar on a 1280x800 screen.
        const QRect frame(0, 41, 1280, 759);
        QTest::newRow("no keyboard") << frame << QRect() << 0;
        QTest::newRow("the lower half") << frame << QRect(0, 400, 1280, 400) << 400;
        QTest::newRow("a narrower keyboard") << frame << QRect(240, 500, 800, 300) << 300;
        QTest::newRow("beside the frame") << QRect(0, 41, 640, 759) << QRect(700, 400, 580, 400) << 0;
        QTest::newRow("below the frame") << QRect(0, 41, 1280, 500) << QRect(0, 600, 1280, 200) << 0;
        QTest::newRow("over the whole frame") << frame << QRect(0, 0, 1280, 800) << 759;
        // A window on another screen, above the one with the keyboard.
        QTest::newRow("another screen") << QRect(0, -800, 1280, 800) << QRect(0, 400, 1280, 400) << 0;
    }

    void cover()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, keyboard);
        QFETCH(int, cover);
        QCOMPARE(keyboardCover(frame, keyboard), cover);
    }

    void hints_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("inputMode");
        QTest::addColumn<int>("expected");
        // What the engine gives a text field, and a password field.
        const int text = Qt::ImhPreferLowercase | Qt::ImhNoPredictiveText;
        const int password
            = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText;
        QTest::newRow("text") << text << QString() << text;
        QTest::newRow("numeric") << text << u"numeric"_s << int(text | Qt::ImhDigitsOnly);
        QTest::newRow("decimal") << text << u"decimal"_s << int(text | Qt::ImhFormattedNumbersOnly);
        QTest::newRow("tel") << text << u"tel"_s << int(text | Qt::ImhDialableCharactersOnly);
        QTest::newRow("email") << text << u"email"_s << int(text | Qt::ImhEmailCharactersOnly);
        QTest::newRow("url") << text << u"url"_s << int(text | Qt::ImhUrlCharactersOnly);
        QTest::newRow("as the page writes it") << text << u" Numeric "_s << int(text | Qt::ImhDigitsOnly);
        QTest::newRow("none, search, unknown: as they are") << text << u"search"_s << text;
        // The field's type decides where it says which keys.
        QTest::newRow("type=tel, inputmode=numeric")
            << int(Qt::ImhDialableCharactersOnly) << u"numeric"_s << int(Qt::ImhDialableCharactersOnly);
        QTest::newRow("a password stays hidden") << password << u"numeric"_s << password;
    }

    void hints()
    {
        QFETCH(int, engine);
        QFETCH(QString, inputMode);
        QFETCH(int, expected);
        QCOMPARE(int(withInputMode(Qt::InputMethodHints(engine), inputMode)), expected);
    }
};

QTEST_APPLESS_MAIN(KeyboardFitTest)
#include "tst_keyboardfit.moc"
