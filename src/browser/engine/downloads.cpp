#include "downloads.h"

#include "downloadnames.h"
#include "trustedorigins.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

const QString kPartialSuffix = QStringLiteral(".part");

// A finished file that cannot take its final name (a virus scanner holding
// it, say) is tried again this often before it is left under its partial name.
constexpr int kRenameAttempts = 5;
constexpr auto kRenameRetryAfter = 1s;

// The bar takes little of the page: finished rows leave after a while, and
// beyond a few rows the oldest finished one makes way.
constexpr auto kFinishedRowStays = 15s;
constexpr int kMostRows = 3;

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral("Downloads"));
    QDir().mkpath(folder);
    return folder;
}

// One download's row: name, progress, outcome, and what to open.
class DownloadRow final : public QWidget
{
    Q_OBJECT

public:
    // Without a download, a row that only tells why nothing was saved.
    DownloadRow(QWebEngineDownloadRequest *download, const QString &finalName, DownloadsBar *bar)
        : QWidget(bar)
        , m_bar(bar)
        , m_download(download)
        , m_finalName(finalName)
    {
        setObjectName(QStringLiteral("download"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 2, 8, 2);
        m_label = new QLabel(finalName, this);
        m_label->setTextFormat(Qt::PlainText);
        m_progress = new QProgressBar(this);
        m_progress->setMaximumWidth(240);
        m_open = new QPushButton(tr("Open"), this);
        m_showFolder = new QPushButton(tr("Show in folder"), this);
        auto *cancel = new QPushButton(tr("Cancel"), this);
        auto *dismiss = new QToolButton(this);
        dismiss->setText(QStringLiteral("✕"));
        dismiss->setAccessibleName(tr("Dismiss"));
        dismiss->setAutoRaise(true);
        for (QWidget *widget :
            {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_open),
                static_cast<QWidget *>(m_showFolder), static_cast<QWidget *>(cancel), static_cast<QWidget *>(dismiss)})
            layout->addWidget(widget, widget == m_label ? 1 : 0);
        m_open->hide();
        m_showFolder->hide();
        m_cancel = cancel;

        connect(m_open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_savedPath)); });
        connect(m_showFolder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath())); });
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_download)
                m_download->cancel();
        });
        connect(dismiss, &QToolButton::clicked, this, [this] {
            if (m_download && !m_download->isFinished())
                m_download->cancel();
            m_bar->dismiss(this);
        });
        if (!download)
            return;
        m_folder = download->downloadDirectory();
        m_bar->reserved().insert(finalPath());
        connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this] { showProgress(); });
        connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, [this] { showProgress(); });
        connect(download, &QWebEngineDownloadRequest::stateChanged, this, [this] { onStateChanged(); });
        showProgress();
    }

    ~DownloadRow() override { release(); }
    Q_DISABLE_COPY_MOVE(DownloadRow)

    bool isFinished() const { return m_finished; }

    void finish(const QString &text, bool saved)
    {
        release();
        m_finished = true;
        // A finished row gives its room back to the page after a while.
        QTimer::singleShot(kFinishedRowStays, this, [this] { m_bar->dismiss(this); });
        m_label->setText(text);
        m_progress->hide();
        m_cancel->hide();
        // Files that could run code are saved, never opened from here; nor is
        // one left under its partial name.
        m_open->setVisible(saved && !mayRunCode(m_finalName) && !m_savedPath.endsWith(kPartialSuffix));
        m_showFolder->setVisible(saved);
    }

private:
    void showProgress()
    {
        const qint64 total = m_download->totalBytes();
        if (total > 0) {
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(m_download->receivedBytes() * 1000 / total));
        } else {
            m_progress->setRange(0, 0);
        }
    }

    void onStateChanged()
    {
        switch (m_download->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            saveUnderFinalName(1);
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted:
            QFile::remove(partialPath());
            finish(tr("%1 — failed: %2").arg(m_finalName, m_download->interruptReasonString()), false);
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            QFile::remove(partialPath());
            finish(tr("%1 — cancelled").arg(m_finalName), false);
            break;
        default:
            break;
        }
    }

    QString finalPath() const { return QDir(m_folder).filePath(m_finalName); }
    QString partialPath() const { return finalPath() + kPartialSuffix; }

    // The finished file is never deleted: if it cannot be renamed, it stays
    // under its partial name and the row says so.
    void saveUnderFinalName(int attempt)
    {
        const QString partial = partialPath();
        const QString mine = finalPath();
        // The final name is chosen again now: a file may have appeared.
        m_bar->reserved().remove(mine);
        const QString target = uniqueDownloadPath(m_folder, m_finalName, {}, m_bar->reserved());
        if (QFile::rename(partial, target)) {
            m_savedPath = target;
            finish(tr("%1 — done").arg(QFileInfo(target).fileName()), true);
            return;
        }
        m_bar->reserved().insert(mine);
        if (attempt < kRenameAttempts && QFileInfo::exists(partial)) {
            QTimer::singleShot(kRenameRetryAfter, this, [this, attempt] { saveUnderFinalName(attempt + 1); });
            return;
        }
        if (QFileInfo::exists(partial)) {
            m_savedPath = partial;
            finish(
                tr("%1 — saved as %2: it could not be renamed").arg(m_finalName, QFileInfo(partial).fileName()), true);
        } else {
            finish(tr("%1 — could not be saved").arg(m_finalName), false);
        }
    }

    void release()
    {
        if (!m_folder.isEmpty())
            m_bar->reserved().remove(finalPath());
        m_folder.clear();
    }

    DownloadsBar *m_bar = nullptr;
    bool m_finished = false;
    QPointer<QWebEngineDownloadRequest> m_download;
    QString m_finalName;
    QString m_folder;
    QString m_savedPath;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_showFolder = nullptr;
    QWidget *m_cancel = nullptr;
};

} // namespace

DownloadsBar::DownloadsBar(const TrustedOrigins *trusted, QWidget *parent)
    : QWidget(parent)
    , m_trusted(trusted)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("downloadsBar"));
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    hide();
}

DownloadsBar::~DownloadsBar()
{
    // Rows give back their reserved names as they go, while the bar still
    // holds them.
    qDeleteAll(findChildren<DownloadRow *>(Qt::FindDirectChildrenOnly));
}

void DownloadsBar::addRow(QWidget *row)
{
    for (int i = 0; i < m_rows->count() && m_rows->count() >= kMostRows; ++i) {
        auto *older = static_cast<DownloadRow *>(m_rows->itemAt(i)->widget());
        if (older->isFinished()) {
            dismiss(older);
            --i;
        }
    }
    m_rows->addWidget(row);
    show();
}

void DownloadsBar::dismiss(QWidget *row)
{
    if (m_rows->indexOf(row) < 0)
        return;
    m_rows->removeWidget(row);
    row->hide();
    row->deleteLater();
    if (m_rows->isEmpty())
        hide();
}

bool DownloadsBar::fromTrustedSite(const QWebEngineDownloadRequest *download) const
{
    const QUrl source = download->url();
    // A data: address has no origin of its own: it is the page's.
    if (source.scheme() == u"data")
        return download->page() && m_trusted->isTrusted(download->page()->url());
    return m_trusted->isTrusted(source);
}

void DownloadsBar::start(QWebEngineDownloadRequest *download)
{
    if (download->isSavePageDownload()) {
        download->cancel();
        return;
    }
    const QString name = safeDownloadName(download->suggestedFileName());
    if (!fromTrustedSite(download)) {
        download->cancel();
        auto *row = new DownloadRow(nullptr, name, this);
        row->finish(tr("%1 — not saved: it does not come from the shop's sites").arg(name), false);
        addRow(row);
        return;
    }
    const QString folder = downloadsFolder();
    const QString finalName = QFileInfo(uniqueDownloadPath(folder, name, kPartialSuffix, m_reserved)).fileName();
    // Written under a partial name; renamed once complete.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(finalName + kPartialSuffix);
    addRow(new DownloadRow(download, finalName, this));
    download->accept();
}

} // namespace ostrivan

#include "downloads.moc"
