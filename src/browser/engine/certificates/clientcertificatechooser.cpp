#include "clientcertificatechooser.h"

#include "clientcertificatepolicy.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrivan {

namespace {

// Wide enough for three columns of names without a scroll bar at once.
constexpr int chooserWidth = 560;

QString issuerOf(const QSslCertificate &certificate)
{
    const QStringList names = certificate.issuerInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? certificate.issuerDisplayName() : names.constFirst();
}

} // namespace

ClientCertificateChooser::ClientCertificateChooser(
    const QString &origin, const QList<QSslCertificate> &certificates, qsizetype highlighted, QWidget *parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
{
    setWindowTitle(tr("Select a certificate"));
    setObjectName(QStringLiteral("clientCertificateChooser"));
    auto *layout = new QVBoxLayout(this);
    auto *question = new QLabel(tr("Select a certificate to identify this till to %1.").arg(origin), this);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    layout->addWidget(question);

    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Issued to"), tr("Issued by"), tr("Valid until")});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QSslCertificate &certificate : certificates) {
        const QDateTime until = certificate.expiryDate();
        // In the shop's way of writing dates, the system's, not the
        // program's own (US English, for its logs and formats).
        QString validUntil = QLocale::system().toString(until.toLocalTime().date(), QLocale::ShortFormat);
        if (until < now)
            validUntil = tr("%1 (expired)").arg(validUntil);
        auto *item = new QTreeWidgetItem(
            m_list, {ClientCertificatePolicy::nameOf(certificate), issuerOf(certificate), validUntil});
        item->setToolTip(0, certificate.subjectDisplayName());
    }
    if (highlighted >= 0 && highlighted < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(int(highlighted)));
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    m_list->setFocus();
    resize(chooserWidth, sizeHint().height());
}

qsizetype ClientCertificateChooser::chosen() const
{
    QTreeWidgetItem *item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

} // namespace ostrivan
