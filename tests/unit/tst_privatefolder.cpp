/*
 * Makes a path in a state that whyNotUsersOwn() may meet and checks the reason that function gives
 * for not using it. Each row names the state by an octal mode or by a word such as link or file,
 * and the test picks its branch by that word inside a fresh temporary folder. The reason must be
 * absent exactly when the row expects none, and otherwise hold both the expected words and the
 * path.
 */
#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class PrivateFolderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A folder as it may be found, and the word that says why it is not
    // used (empty: used).
    void whyNotUsersOwn_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("why");
        QTest::newRow("not there yet") << u"none"_s << QString();
        QTest::newRow("the user's, private") << u"0700"_s << QString();
        QTest::newRow("the user's, others may read") << u"0755"_s << QString();
        QTest::newRow("others may write") << u"0777"_s << u"others may write"_s;
        QTest::newRow("its group may write") << u"0770"_s << u"others may write"_s;
        QTest::newRow("a link to the user's own folder") << u"link"_s << u"is a link"_s;
        QTest::newRow("a file") << u"file"_s << u"not a folder"_s;
        QTest::newRow("another user's") << u"other user"_s << u"another user"_s;
    }

    void whyNotUsersOwn()
    {
        QFETCH(QString, made);
        QFETCH(QString, why);
        QTemporaryDir root;
        const QString path = root.filePath(u"Ostrivan"_s);
        const QByteArray native = QFile::encodeName(path);
        if (made == u"link") {
            QDir().mkdir(root.filePath(u"real"_s));
            QVERIFY(QFile::link(root.filePath(u"real"_s), path));
        } else if (made == u"file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (made == u"other user") {
            // Only root may give a folder away, so an ordinary user's run skips this row instead
            // of failing at chown().
            if (::geteuid() != 0)
                QSKIP("needs root, to give the folder to another user");
            QDir().mkdir(path);
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        } else if (made != u"none") {
            QDir().mkdir(path);
            // The mode is read in base 8, so "0770" becomes rwxrwx---. It is set after mkdir()
            // because the process's umask would otherwise take bits such as group write away.
            QCOMPARE(::chmod(native.constData(), mode_t(made.toUInt(nullptr, 8))), 0);
        }
        // The namespace is spelled out because the slot of the same name hides the function here.
        const auto reason = ostrivan::whyNotUsersOwn(path);
        QCOMPARE(reason.has_value(), !why.isEmpty());
        if (reason)
            QVERIFY2(reason->contains(why) && reason->contains(path), qPrintable(*reason));
    }
};

QTEST_APPLESS_MAIN(PrivateFolderTest)
#include "tst_privatefolder.moc"
