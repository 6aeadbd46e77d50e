#pragma once

#include "noticebar.h"

class QLabel;
class QWebEnginePage;

namespace ostrivan {

class ClientCertificates;

// Says above a page that staff chose no certificate for a site it waits
// for, and lets them choose one or go on without.
class UnchosenCertificateBar final : public NoticeBar
{
    Q_OBJECT

public:
    UnchosenCertificateBar(ClientCertificates *certificates, QWebEnginePage *page, QWidget *parent = nullptr);
    ~UnchosenCertificateBar() override;
    Q_DISABLE_COPY_MOVE(UnchosenCertificateBar)

private:
    QLabel *m_text = nullptr;
    QString m_origin;
};

} // namespace ostrivan
