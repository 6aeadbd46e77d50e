#include "downloads.h"

#include "downloadnames.h"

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
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>

namespace ostrivan {

namespace {

const QString kPartialSuffix = QStringLiteral(".part");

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
    DownloadRow(QWebEngineDownloadRequest *download, const QString &finalName, QWidget *parent)
        : QWidget(parent)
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
            QWidget *bar = parentWidget();
            deleteLater();
            if (bar && bar->findChildren<DownloadRow *>().size() <= 1)
                bar->hide();
        });
        connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this] { showProgress(); });
        connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, [this] { showProgress(); });
        connect(download, &QWebEngineDownloadRequest::stateChanged, this, [this] { onStateChanged(); });
        showProgress();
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
        const QString partial = m_download->downloadDirectory() + u'/' + m_download->downloadFileName();
        switch (m_download->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted: {
            // The final name is chosen again now: a file may have appeared.
            m_savedPath = uniqueDownloadPath(m_download->downloadDirectory(), m_finalName);
            if (QFile::rename(partial, m_savedPath)) {
                finish(tr("%1 — done").arg(QFileInfo(m_savedPath).fileName()), true);
            } else {
                QFile::remove(partial);
                finish(tr("%1 — could not be saved").arg(m_finalName), false);
            }
            break;
        }
        case QWebEngineDownloadRequest::DownloadInterrupted:
            QFile::remove(partial);
            finish(tr("%1 — failed: %2").arg(m_finalName, m_download->interruptReasonString()), false);
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            QFile::remove(partial);
            finish(tr("%1 — cancelled").arg(m_finalName), false);
            break;
        default:
            break;
        }
    }

    void finish(const QString &text, bool saved)
    {
        m_label->setText(text);
        m_progress->hide();
        m_cancel->hide();
        m_open->setVisible(saved);
        m_showFolder->setVisible(saved);
    }

    QPointer<QWebEngineDownloadRequest> m_download;
    QString m_finalName;
    QString m_savedPath;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_showFolder = nullptr;
    QWidget *m_cancel = nullptr;
};

} // namespace

DownloadsBar::DownloadsBar(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("downloadsBar"));
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    hide();
}

DownloadsBar::~DownloadsBar() = default;

void DownloadsBar::start(QWebEngineDownloadRequest *download)
{
    if (download->isSavePageDownload()) {
        download->cancel();
        return;
    }
    const QString folder = downloadsFolder();
    const QString name = safeDownloadName(download->suggestedFileName());
    const QString finalName = QFileInfo(uniqueDownloadPath(folder, name, kPartialSuffix)).fileName();
    // Written under a partial name; renamed once complete.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(finalName + kPartialSuffix);
    m_rows->addWidget(new DownloadRow(download, finalName, this));
    show();
    download->accept();
}

} // namespace ostrivan

#include "downloads.moc"
