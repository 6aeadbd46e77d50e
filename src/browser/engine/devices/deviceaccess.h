#pragma once

#include "networkdevices.h"

#include <QList>
#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineCertificateError;

namespace ostrivan {

class TrustedOrigins;
class WebPage;

// Lets the till's own pages reach the shop's listed network devices, as
// NetworkDevices decides. The engine asks the program about a certificate
// that failed its checks for each request, scripts' ones included (measured
// on Qt 6.4 and 6.8: fetch, XMLHttpRequest and WebSocket handshakes); the
// one listed is accepted there and then, for that host, and nothing else is.
// Which document asked is not told with a certificate: every request for a
// device is checked on its way out instead, before it connects.
class DeviceAccess final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    DeviceAccess(const TrustedOrigins *trusted, const QStringList &devices, QObject *parent = nullptr);
    ~DeviceAccess() override;
    Q_DISABLE_COPY_MOVE(DeviceAccess)

    // Answers the page's certificate errors for devices.
    void attach(WebPage *page);

    // Each of the profile's requests, after the profile's own checks.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    void answer(QWebEngineCertificateError error);

    const TrustedOrigins *m_trusted = nullptr;
    NetworkDevices m_devices;
    QList<QPointer<WebPage>> m_pages;
};

} // namespace ostrivan
