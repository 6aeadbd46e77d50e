// The till's questions for a page, on Qt's offscreen platform (a screen of
// 800 x 600): sized for their text, naming who asks in their body.

#include "questionbox.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <cmath>

using namespace ostrivan;

class TestQuestionBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizedForItsText_data();
    void sizedForItsText();
};

void TestQuestionBox::sizedForItsText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Whether the box is as wide as Chrome's questions (448), or wider for
    // its title; whether its text scrolls.
    QTest::addColumn<bool>("widerForTitle");
    QTest::addColumn<bool>("scrolls");

    const QString says = QStringLiteral("https://ostrivan.test says");
    QTest::newRow("a word") << says << QStringLiteral("Delete?") << false << false;
    QTest::newRow("a paragraph") << says << QStringLiteral("The sale of 12 items is not finished. ").repeated(12)
                                 << false << false;
    QTest::newRow("lines of their own") << says << QStringLiteral("Till 7\nShift 2\nCash 120.00\n\nClose it?") << false
                                        << false;
    QTest::newRow("an address with no spaces")
        << says << QStringLiteral("https://ostrivan.test/") + QStringLiteral("x").repeated(600) << false << false;
    QTest::newRow("a long title") << QStringLiteral("An embedded page at https://payments.provider.example.com says")
                                  << QStringLiteral("Pay?") << true << false;
    QTest::newRow("longer than the screen")
        << says << QStringLiteral("A line of the receipt\n").repeated(300) << false << true;
    QTest::newRow("nothing but who asks") << says << QString() << false << false;
}

void TestQuestionBox::sizedForItsText()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, widerForTitle);
    QFETCH(bool, scrolls);
    QuestionBox box(title, title, text, nullptr);
    box.addButton(QDialogButtonBox::Ok);
    box.addButton(QDialogButtonBox::Cancel);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
        qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    if (widerForTitle)
        QVERIFY(box.width() > 448);
    else
        QCOMPARE(box.width(), 448);
    // Who asks is in the box, whole.
    const auto *heading = box.findChild<QLabel *>(QStringLiteral("heading"));
    QCOMPARE(heading->text(), title);
    QVERIFY(heading->height() >= heading->heightForWidth(heading->width()));
    const auto *shown = box.findChild<QTextEdit *>(QStringLiteral("text"));
    QCOMPARE(shown->toPlainText(), text);
    QCOMPARE(shown->isVisible(), !text.isEmpty());
    if (text.isEmpty())
        return;
    // Never wider than the box: a long word breaks.
    QCOMPARE(shown->horizontalScrollBar()->maximum(), 0);
    QVERIFY(shown->geometry().right() < box.width());
    QCOMPARE(shown->verticalScrollBar()->maximum() > 0, scrolls);
    if (!scrolls) {
        // All of it in sight, and no more room than it needs: the rest of
        // the box is who asks and the buttons.
        const int needed = int(std::ceil(shown->document()->size().height()));
        QVERIFY(shown->height() >= needed && shown->height() <= needed + shown->fontMetrics().lineSpacing());
        QVERIFY2(box.height() - shown->height() < 10 * shown->fontMetrics().lineSpacing(),
            qPrintable(QStringLiteral("%1 px of %2 for the text").arg(shown->height()).arg(box.height())));
    }
}

QTEST_MAIN(TestQuestionBox)
#include "tst_questionbox.moc"
