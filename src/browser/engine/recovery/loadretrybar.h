#pragma once

#include "noticebar.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

class QLabel;
class QPushButton;
class QWebEngineLoadingInfo;

namespace ostrivan {

struct LoadFailure;
class WebPage;

// Tries a page again by itself when it did not load for want of a network
// or of the shop's server, on the schedule of retryDelay(), and at once when
// the system says the network is back; and says so above the page, with
// when it tries next and a button to try at once. It stops when the page
// loads, when staff go elsewhere, or when they close the bar. A form that
// failed so is never sent again by itself: the bar says so, with a button
// that sends it.
class LoadRetryBar final : public NoticeBar
{
    Q_OBJECT

public:
    LoadRetryBar(WebPage *page, QWidget *parent);
    ~LoadRetryBar() override;
    Q_DISABLE_COPY_MOVE(LoadRetryBar)

Q_SIGNALS:
    // It tries the page again by itself: the shop's site could not be
    // reached (httpStatus 0) or answered with httpStatus.
    void retrying(int httpStatus);
    // It no longer tries: the page loaded, staff went elsewhere or closed
    // the bar, or a form waits for staff's word.
    void retryEnded();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onFailure(const QWebEngineLoadingInfo &info);
    void askToResend(const QWebEngineLoadingInfo &info, const LoadFailure &failure);
    void watchNetwork();
    void tryAgain();
    void stop();
    void showCountdown();

    WebPage *m_page = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_tryNow = nullptr;
    QPushButton *m_sendAgain = nullptr;
    QString m_reason;
    QTimer m_retry;
    QTimer m_countdown;
    QElapsedTimer m_sinceFirstFailure;
    int m_failedTries = 0;
    QUrl m_failedUrl;
    // The next load is the program's own try.
    bool m_trying = false;
    bool m_watchingNetwork = false;
    // A form failed: the bar asks whether to send it again.
    bool m_asking = false;
};

} // namespace ostrivan
