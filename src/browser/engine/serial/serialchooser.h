#pragma once

#include "serialgrants.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace ostrivan {

// Asks staff which serial port a site may use: the ports that match the
// site's filters, the highlighted one taken with Return. A port the site
// already has can be taken back from it here.
class SerialChooser final : public QDialog
{
    Q_OBJECT

public:
    SerialChooser(
        const QString &origin, const QList<SerialPortEntry> &ports, SerialGrants *grants, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SerialChooser)
    ~SerialChooser() override = default;

    // The chosen port's key, once accepted.
    QString chosen() const;
    // The ports to offer now: a device plugged in or pulled out while staff
    // choose comes or goes at once.
    void setPorts(const QList<SerialPortEntry> &ports);

Q_SIGNALS:
    void revoked(const QString &key);

private:
    void update();
    void revokeCurrent();

    QString m_origin;
    SerialGrants *m_grants;
    QListWidget *m_list;
    QPushButton *m_connect;
    QPushButton *m_revoke;
};

} // namespace ostrivan
