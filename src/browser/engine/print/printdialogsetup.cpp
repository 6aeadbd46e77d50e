#include "printdialogsetup.h"

#include <QChildEvent>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace ostrivan {

namespace {

// The file a document titled title prints to: its title, without a ".pdf"
// it may end in already, and without the folder separators that would send
// it into folders that are not there.
QString fileNameFor(const QString &title)
{
    QString name = title.trimmed();
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    name.replace(u'/', u'-');
    name.replace(u'\\', u'-');
    if (name.trimmed().isEmpty())
        name = QStringLiteral("print");
    return name + QStringLiteral(".pdf");
}

// Gives the windows the dialog opens (its page setup) the system's locale,
// which a window does not take from the widget it belongs to, as they are
// polished for showing.
class SystemLocaleForWindows final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
            if (child && child->isWindow() && child->locale() != QLocale::system())
                child->setLocale(QLocale::system());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useSystemMeasures(QPrinter *printer)
{
    QPageLayout layout = printer->pageLayout();
    layout.setUnits(
        QLocale::system().measurementSystem() == QLocale::MetricSystem ? QPageLayout::Millimeter : QPageLayout::Inch);
    printer->setPageLayout(layout);
}

void setUpPrintDialog(QPrintDialog *dialog, const QPrinter &printer)
{
    // Its spin boxes inherit it, and what it opens (the page setup) gets it.
    dialog->setLocale(QLocale::system());
    auto *windows = new SystemLocaleForWindows(dialog);
    dialog->installEventFilter(windows);
    for (QWidget *part : dialog->findChildren<QWidget *>())
        part->installEventFilter(windows);
    // Qt's own field, named so since Qt 4; a Qt without it keeps its own.
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!file || !printer.outputFileName().isEmpty())
        return;
    // Qt fills in the folder (the current one within the home folder, or
    // the home folder), and the file only under X.
    const QString shown = file->text();
    const QString folder
        = shown.endsWith(u'/') || QDir(shown).exists() ? shown : shown.left(shown.lastIndexOf(u'/') + 1);
    if (folder.isEmpty())
        return;
    file->setText(QDir(folder).filePath(fileNameFor(printer.docName())));
}

} // namespace ostrivan
