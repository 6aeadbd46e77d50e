#pragma once

#include "noticebar.h"

#include <QPointer>
#include <QString>
#include <QUrl>

class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineDownloadRequest;

namespace ostrivan {

class DownloadsBar;

// One download's row in the downloads bar: name, progress, outcome, and
// what to open. It saves the download under a partial name, and renames it
// once complete.
class DownloadRow final : public NoticeBar
{
    Q_OBJECT

public:
    // Without a download, a row that only tells why nothing was saved.
    DownloadRow(QWebEngineDownloadRequest *download, const QString &finalName, DownloadsBar *bar);
    ~DownloadRow() override;
    Q_DISABLE_COPY_MOVE(DownloadRow)

    bool isFinished() const { return m_finished; }
    void finish(const QString &text, bool saved);

private:
    void showProgress();
    void onStateChanged();
    QString finalPath() const;
    QString partialPath() const;
    // The finished file is never deleted: if it cannot be renamed, it stays
    // under its partial name and the row says so.
    void saveUnderFinalName(int attempt);
    // Marks the saved file as one from the internet, where the system keeps such a mark.
    void markSaved();
    void release();

    DownloadsBar *m_bar = nullptr;
    bool m_finished = false;
    QPointer<QWebEngineDownloadRequest> m_download;
    // Where the file comes from, and the page that started it.
    QUrl m_source;
    QUrl m_referrer;
    QString m_finalName;
    QString m_folder;
    QString m_savedPath;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_showFolder = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace ostrivan
