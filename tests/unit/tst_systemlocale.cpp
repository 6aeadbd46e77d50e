// The program formats its own numbers and dates in US English; what staff
// read in its choosers and in Qt's print dialog follows the shop's locale,
// the system's. Run with LANG=de_DE.UTF-8, on Qt's offscreen platform, with
// a print server that is not there (only "Print to File" is offered).

#include "clientcertificatechooser.h"
#include "printdialogsetup.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSslCertificate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace ostrivan;

class TestSystemLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void certificateDatesAreTheShops();
    void pageSetupMeasuresAsTheShopDoes();
    void printToFileOffersTheDocumentsName_data();
    void printToFileOffersTheDocumentsName();
};

void TestSystemLocale::initTestCase()
{
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    // As the program sets it for itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSystemLocale::certificateDatesAreTheShops()
{
    // till-07's certificate runs until 22 November 2126.
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(QStringLiteral(OSTRIVAN_TEST_CERTIFICATES), QSsl::Pem);
    QVERIFY(!certificates.isEmpty());
    ClientCertificateChooser chooser(QStringLiteral("https://ostrivan.test"), {certificates.constFirst()}, 0);
    const auto *list = chooser.findChild<QTreeWidget *>();
    QVERIFY(list);
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("22.11.26"));
}

void TestSystemLocale::pageSetupMeasuresAsTheShopDoes()
{
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A4));
    useSystemMeasures(&printer);
    QPrintDialog dialog(&printer);
    setUpPrintDialog(&dialog, printer);
    dialog.show();
    auto *properties = dialog.findChild<QPushButton *>(QStringLiteral("properties"));
    QVERIFY(properties && properties->isEnabled());
    // Qt runs its page setup in a loop of its own: read there, then closed.
    QString unit;
    QString width;
    QTimer::singleShot(0, &dialog, [&] {
        QWidget *setup = QApplication::activeModalWidget();
        if (!setup)
            return;
        if (const auto *units = setup->findChild<QComboBox *>(QStringLiteral("unitCombo")))
            unit = units->currentText();
        if (const auto *pageWidth = setup->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth")))
            width = pageWidth->text();
        setup->close();
    });
    properties->click();
    QCOMPARE(unit, QStringLiteral("Millimeters (mm)"));
    QCOMPARE(width, QStringLiteral("210,00mm"));
}

void TestSystemLocale::printToFileOffersTheDocumentsName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");

    QTest::newRow("a title") << QStringLiteral("Invoice 7") << QStringLiteral("Invoice 7.pdf");
    QTest::newRow("a PDF's own name") << QStringLiteral("receipt-1001.pdf") << QStringLiteral("receipt-1001.pdf");
    QTest::newRow("a title with a date in it")
        << QStringLiteral("Order 12/2024") << QStringLiteral("Order 12-2024.pdf");
    QTest::newRow("no title") << QString() << QStringLiteral("print.pdf");
}

void TestSystemLocale::printToFileOffersTheDocumentsName()
{
    QFETCH(QString, title);
    QFETCH(QString, file);
    QPrinter printer;
    printer.setDocName(title);
    QPrintDialog dialog(&printer);
    setUpPrintDialog(&dialog, printer);
    const auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    QVERIFY(field);
    QCOMPARE(QFileInfo(field->text()).fileName(), file);
    QVERIFY2(QFileInfo(QFileInfo(field->text()).path()).isDir(), qPrintable(field->text()));
}

QTEST_MAIN(TestSystemLocale)
#include "tst_systemlocale.moc"
