#include "downloadrow.h"

#include "desktop/desktophandover.h"
#include "downloadnames.h"
#include "downloadsbar.h"
#include "markoftheweb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// A finished file that cannot take its final name (a virus scanner holding
// it, say) is tried again this often before it is left under its partial name.
constexpr int kRenameAttempts = 5;
constexpr auto kRenameRetryAfter = 1s;

// The bar takes little of the page: finished rows leave after a while.
constexpr auto kFinishedRowStays = 15s;

// The widest a row's progress bar grows, beside the file's name.
constexpr int kProgressWidth = 240;

} // namespace

DownloadRow::DownloadRow(QWebEngineDownloadRequest *download, const QString &finalName, DownloadsBar *bar)
    : NoticeBar(QStringLiteral("download"), Tone::Plain, tr("Dismiss"), bar)
    , m_bar(bar)
    , m_download(download)
    , m_source(download ? download->url() : QUrl())
    , m_finalName(finalName)
{
    // The page that started it, while it is there: a popup that turned into
    // this download closes, and the engine's pointer to it then dangles.
    if (const QWebEnginePage *page = download ? download->page() : nullptr)
        m_referrer = page->url();
    m_label = addText();
    m_label->setWordWrap(false);
    m_label->setText(finalName);
    m_progress = new QProgressBar;
    m_progress->setMaximumWidth(kProgressWidth);
    m_open = new QPushButton(tr("Open"));
    m_showFolder = new QPushButton(tr("Show in folder"));
    m_cancel = new QPushButton(tr("Cancel"));
    for (QWidget *widget : {static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_open),
             static_cast<QWidget *>(m_showFolder), static_cast<QWidget *>(m_cancel)})
        addWidget(widget);
    m_open->hide();
    m_showFolder->hide();

    // The row says so when nothing opened what it was asked to.
    connect(m_open, &QPushButton::clicked, this, [this] {
        openOnDesktop(QUrl::fromLocalFile(m_savedPath), this,
            [this] { m_label->setText(tr("No program on this computer opened %1.").arg(m_finalName)); });
    });
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        openOnDesktop(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath()), this,
            [this] { m_label->setText(tr("No program on this computer showed the folder of %1.").arg(m_finalName)); });
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_download)
            m_download->cancel();
    });
    connect(this, &NoticeBar::closeRequested, this, [this] {
        if (m_download && !m_download->isFinished())
            m_download->cancel();
        m_bar->dismiss(this);
    });
    if (!download)
        return;
    m_folder = download->downloadDirectory();
    m_bar->reserved().insert(finalPath());
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadRow::showProgress);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadRow::showProgress);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, &DownloadRow::onStateChanged);
    showProgress();
}

DownloadRow::~DownloadRow()
{
    release();
}

void DownloadRow::finish(const QString &text, bool saved)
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

void DownloadRow::showProgress()
{
    const qint64 total = m_download->totalBytes();
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(m_download->receivedBytes() * 1000 / total));
    } else {
        m_progress->setRange(0, 0);
    }
}

void DownloadRow::onStateChanged()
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

QString DownloadRow::finalPath() const
{
    return QDir(m_folder).filePath(m_finalName);
}

QString DownloadRow::partialPath() const
{
    return finalPath() + kPartialSuffix;
}

void DownloadRow::saveUnderFinalName(int attempt)
{
    const QString partial = partialPath();
    const QString mine = finalPath();
    // The final name is chosen again now: a file may have appeared.
    m_bar->reserved().remove(mine);
    const QString target = uniqueDownloadPath(m_folder, m_finalName, {}, m_bar->reserved());
    if (QFile::rename(partial, target)) {
        m_savedPath = target;
        markSaved();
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
        markSaved();
        finish(tr("%1 — saved as %2: it could not be renamed").arg(m_finalName, QFileInfo(partial).fileName()), true);
    } else {
        finish(tr("%1 — could not be saved").arg(m_finalName), false);
    }
}

void DownloadRow::markSaved()
{
    markAsDownloaded(m_savedPath, m_source, m_referrer);
}

void DownloadRow::release()
{
    if (!m_folder.isEmpty())
        m_bar->reserved().remove(finalPath());
    m_folder.clear();
}

} // namespace ostrivan
