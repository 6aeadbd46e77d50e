#pragma once

#include <QWidget>

class QVBoxLayout;
class QWebEngineDownloadRequest;

namespace ostrivan {

// Saves what the web application downloads into the user's Downloads
// folder, never over an existing file and never under the final name before
// it is complete, and shows each download's progress and outcome.
class DownloadsBar final : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadsBar(QWidget *parent = nullptr);
    ~DownloadsBar() override;
    Q_DISABLE_COPY_MOVE(DownloadsBar)

    void start(QWebEngineDownloadRequest *download);

private:
    QVBoxLayout *m_rows = nullptr;
};

} // namespace ostrivan
