#include "desktophandover.h"

#include "logging.h"
#include "navigation/trustedorigins.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// What is named in the log: the site, or the file's name, never a whole
// address (a query may hold a customer's data).
QString named(const QUrl &url)
{
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : TrustedOrigins::originOf(url);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// How long the launcher has to give up before the hand-over counts as done:
// without a desktop's session launcher, xdg-open runs the program it starts
// until that program ends, and it is then let go, to run on its own.
constexpr int kTenthsToGiveUp = 100;

// Runs the launcher ($0) for the address ($1) in the background, on its own
// output; ends with its exit code if it ends in time, or 0 once it has run
// that long. Its program outlives this shell and the till.
QString runsLauncher()
{
    return QStringLiteral(R"("$0" "$1" </dev/null >/dev/null 2>&1 &
launcher=$!
waited=0
while kill -0 "$launcher" 2>/dev/null; do
    [ "$waited" -ge %1 ] && exit 0
    sleep 0.1
    waited=$((waited + 1))
done
wait "$launcher")")
        .arg(kTenthsToGiveUp);
}

// The launches under way, ended with the program: at most a few seconds'.
class Launches final : public QObject
{
public:
    using QObject::QObject;
    ~Launches() override
    {
        for (QProcess *process : findChildren<QProcess *>()) {
            process->disconnect();
            process->kill();
            process->waitForFinished(1000);
        }
    }
    Q_DISABLE_COPY_MOVE(Launches)

    static Launches *instance()
    {
        static QPointer<Launches> launches;
        if (!launches)
            launches = new Launches(QCoreApplication::instance());
        return launches;
    }
};

bool launch(const QUrl &url, const QPointer<QObject> &context, const std::function<void()> &failed)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty())
        return false;
    auto *process = new QProcess(Launches::instance());
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), runsLauncher(), launcher,
        url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto fail = [url, context, failed](const QString &why) {
        qCWarning(lcEngine, "The desktop did not open %ls: %ls", qUtf16Printable(named(url)), qUtf16Printable(why));
        if (context && failed)
            failed();
    };
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit)
            fail(QStringLiteral("its launcher ended abnormally"));
        else if (code != 0)
            fail(QStringLiteral("xdg-open ended with %1").arg(code));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        fail(process->errorString());
    });
    process->start();
    return true;
}
#endif

} // namespace

void openOnDesktop(const QUrl &url, QObject *context, std::function<void()> failed)
{
    QTimer::singleShot(
        0, QCoreApplication::instance(), [url, context = QPointer<QObject>(context), failed = std::move(failed)] {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
            if (launch(url, context, failed))
                return;
#endif
            if (!QDesktopServices::openUrl(url)) {
                qCWarning(lcEngine, "The desktop did not open %ls", qUtf16Printable(named(url)));
                if (context && failed)
                    failed();
            }
        });
}

} // namespace ostrivan
