#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace ostrivan;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"till"_s;
// Another account's user and group: nobody's.
constexpr uid_t kNobody = 65534;

} // namespace

// The folder where a second launch leaves its request, and the lock's, as
// another user or a link may have made them before the program ran.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderNotTheUsersAloneIsNotUsed_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<bool>("used");

        QTest::newRow("none yet") << u"nothing"_s << true;
        QTest::newRow("the user's own, open to others") << u"open requests folder"_s << true;
        QTest::newRow("the requests folder a link elsewhere") << u"linked requests folder"_s << false;
        QTest::newRow("the lock's folder a link elsewhere") << u"linked lock folder"_s << false;
        QTest::newRow("the requests folder another user's") << u"foreign requests folder"_s << false;
    }

    void folderNotTheUsersAloneIsNotUsed()
    {
        QFETCH(QString, made);
        QFETCH(bool, used);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString folder = scratch.filePath(u"app"_s);
        const QString requests = QDir(folder).filePath(kKey + u"-requests"_s);
        const QString elsewhere = scratch.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        if (made == u"open requests folder") {
            QVERIFY(QDir().mkpath(requests));
            QVERIFY(QFile::setPermissions(requests, QFile::Permissions(0x7777)));
        } else if (made == u"linked requests folder") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(elsewhere, requests));
        } else if (made == u"linked lock folder") {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (made == u"foreign requests folder") {
            if (::geteuid() != 0)
                QSKIP("Only root can give a folder to another user");
            QVERIFY(QDir().mkpath(requests));
            QCOMPARE(::chown(QFile::encodeName(requests).constData(), kNobody, kNobody), 0);
        }
        if (!used)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Not using .* it is not this user's alone$"_s));
        else
            QTest::failOnWarning(QRegularExpression(u".*"_s));

        SingleInstance first(folder, kKey);
        QVERIFY(first.isPrimary());
        bool activated = false;
        first.onActivationRequest([&activated] { activated = true; });
        if (used) {
            QCOMPARE(QFile::permissions(requests) & QFile::Permissions(0x0077), QFile::Permissions());
            return;
        }
        // A request left where the other user or the link leads wakes nothing.
        QVERIFY(QDir().mkpath(requests));
        QFile request(QDir(requests).filePath(u"activate-1"_s));
        QVERIFY(request.open(QIODevice::WriteOnly));
        request.close();
        QTest::qWait(200);
        QVERIFY(!activated);
        QVERIFY(request.exists());
    }

    // A till that lost its power, or a program that crashed, leaves its lock
    // file behind: the next launch runs.
    void lockOfAProgramThatDiedIsTakenOver()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString folder = scratch.filePath(u"app"_s);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Ends holding the lock, with no destructor run.
            const SingleInstance running(folder, kKey);
            ::_exit(running.isPrimary() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFile::exists(QDir(folder).filePath(kKey + u".lock"_s)));

        const SingleInstance next(folder, kKey);
        QVERIFY(next.isPrimary());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
