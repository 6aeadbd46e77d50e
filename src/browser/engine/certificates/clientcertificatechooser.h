#pragma once

#include <QDialog>
#include <QList>
#include <QSslCertificate>

class QTreeWidget;

namespace ostrivan {

// Asks staff which of their certificates identifies the till to a site:
// each one's subject, issuer and end of validity, the highlighted one taken
// with Return.
class ClientCertificateChooser final : public QDialog
{
    Q_OBJECT

public:
    // highlighted: the row chosen when staff just press Return.
    ClientCertificateChooser(const QString &origin, const QList<QSslCertificate> &certificates, qsizetype highlighted,
        QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ClientCertificateChooser)
    ~ClientCertificateChooser() override = default;

    // The chosen row, once accepted.
    qsizetype chosen() const;

private:
    QTreeWidget *m_list;
};

} // namespace ostrivan
