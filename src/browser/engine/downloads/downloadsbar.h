#pragma once

#include <QSet>
#include <QWidget>

class QVBoxLayout;
class QWebEngineDownloadRequest;

namespace ostrivan {

class TrustedOrigins;

// Saves what the trusted sites download into the user's Downloads folder,
// never over an existing file or another download under way, and never
// under the final name before it is complete, and shows each download's
// progress and outcome. Downloads from anywhere else are refused.
class DownloadsBar final : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadsBar(const TrustedOrigins *trusted, QWidget *parent = nullptr);
    ~DownloadsBar() override;
    Q_DISABLE_COPY_MOVE(DownloadsBar)

    void start(QWebEngineDownloadRequest *download);
    // Takes a row off the bar; the bar goes when it has none.
    void dismiss(QWidget *row);

    // Final paths of the downloads under way: no other download takes them.
    QSet<QString> &reserved() { return m_reserved; }

private:
    void addRow(QWidget *row);
    bool fromTrustedSite(const QWebEngineDownloadRequest *download) const;

    const TrustedOrigins *m_trusted = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QSet<QString> m_reserved;
};

} // namespace ostrivan
