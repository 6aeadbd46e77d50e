#include "downloadsbar.h"

#include "downloadnames.h"
#include "downloadrow.h"
#include "navigation/trustedorigins.h"
#include "page/shownaddress.h"
#include "page/webpage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

namespace ostrivan {

namespace {

// The bar takes little of the page: beyond a few rows the oldest finished
// one makes way.
constexpr int kMostRows = 3;

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral("Downloads"));
    QDir().mkpath(folder);
    return folder;
}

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
    // A data: address has no origin of its own: it is the document's that
    // made it, which the engine does not name. The page's, unless a frame
    // of another origin is in it and may have made it.
    if (source.scheme() == u"data") {
        const auto *page = qobject_cast<const WebPage *>(download->page());
        return page && m_trusted->hasPowers(shownAddress(page)) && !page->hasUntrustedFrames();
    }
    // What a frame without the till's trust asked for (its own navigation,
    // a frame of its own, the page moved on its click) is the frame's,
    // whatever address it comes from.
    const auto *page = qobject_cast<const WebPage *>(download->page());
    return m_trusted->hasPowers(source) && !(page && page->requestedByUntrusted(source));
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
