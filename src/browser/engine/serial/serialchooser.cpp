#include "serialchooser.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace ostrivan {

namespace {

constexpr int KeyRole = Qt::UserRole;
constexpr int LabelRole = Qt::UserRole + 1;

} // namespace

SerialChooser::SerialChooser(
    const QString &origin, const QList<SerialPortEntry> &ports, SerialGrants *grants, QWidget *parent)
    : QDialog(parent)
    , m_origin(origin)
    , m_grants(grants)
    , m_list(new QListWidget(this))
{
    setWindowTitle(tr("Connect a serial device"));
    setObjectName(QStringLiteral("serialChooser"));
    auto *layout = new QVBoxLayout(this);
    auto *question = new QLabel(tr("%1 wants to connect to a serial port.").arg(origin), this);
    question->setWordWrap(true);
    layout->addWidget(question);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(tr("Connect"), QDialogButtonBox::AcceptRole);
    m_revoke = buttons->addButton(tr("Take back access"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_connect->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_revoke, &QPushButton::clicked, this, &SerialChooser::revokeCurrent);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item->flags() & Qt::ItemIsEnabled)
            accept();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, &SerialChooser::update);
    // Delete takes a grant back from the highlighted port, as the button does.
    auto *revokeKey = new QShortcut(QKeySequence::Delete, m_list);
    revokeKey->setContext(Qt::WidgetShortcut);
    connect(revokeKey, &QShortcut::activated, this, &SerialChooser::revokeCurrent);
    m_list->setFocus();
    setPorts(ports);
}

void SerialChooser::setPorts(const QList<SerialPortEntry> &ports)
{
    // The highlighted port stays highlighted while it is there.
    const QString highlighted = chosen();
    m_list->clear();
    for (const SerialPortEntry &port : ports) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(KeyRole, port.key);
        item->setData(LabelRole, port.label);
        item->setToolTip(port.path);
        if (port.key == highlighted)
            m_list->setCurrentItem(item);
    }
    if (ports.isEmpty()) {
        auto *none = new QListWidgetItem(tr("No matching serial port is connected."), m_list);
        none->setFlags(Qt::NoItemFlags);
    } else if (!m_list->currentItem()) {
        m_list->setCurrentRow(0);
    }
    update();
}

QString SerialChooser::chosen() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item && (item->flags() & Qt::ItemIsEnabled) ? item->data(KeyRole).toString() : QString();
}

void SerialChooser::update()
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const QString key = item->data(KeyRole).toString();
        if (key.isEmpty())
            continue;
        const QString label = item->data(LabelRole).toString();
        item->setText(m_grants->isGranted(m_origin, key) ? tr("%1 (allowed)").arg(label) : label);
    }
    const QString key = chosen();
    m_connect->setEnabled(!key.isEmpty());
    m_revoke->setEnabled(!key.isEmpty() && m_grants->isGranted(m_origin, key));
}

void SerialChooser::revokeCurrent()
{
    const QString key = chosen();
    if (key.isEmpty() || !m_grants->isGranted(m_origin, key))
        return;
    m_grants->revoke(m_origin, key);
    Q_EMIT revoked(key);
    update();
}

} // namespace ostrivan
