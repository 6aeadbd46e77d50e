#include "printchoices.h"

#include <QTest>

using namespace ostrivan;

using Options = QList<std::pair<QByteArray, QByteArray>>;

Q_DECLARE_METATYPE(ostrivan::PrintChoices)

class PrintChoicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mediaName_data()
    {
        QTest::addColumn<QPageSize>("paper");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("A4") << QPageSize(QPageSize::A4) << QByteArray("A4");
        QTest::newRow("Letter") << QPageSize(QPageSize::Letter) << QByteArray("Letter");
        QTest::newRow("A4 read back from a PDF's points")
            << QPageSize(QSizeF(595.28, 841.89), QPageSize::Point) << QByteArray("A4");
        QTest::newRow("an 80 mm receipt")
            << QPageSize(QSizeF(80, 150), QPageSize::Millimeter) << QByteArray("Custom.80x150mm");
        QTest::newRow("an 80 mm receipt from a PDF's points")
            << QPageSize(QSizeF(226.77, 425.2), QPageSize::Point) << QByteArray("Custom.80x150mm");
        QTest::newRow("an 80 mm receipt as the engine lays it out, in whole points")
            << QPageSize(QSizeF(227, 425), QPageSize::Point) << QByteArray("Custom.80x150mm");
        QTest::newRow("a 58 mm roll, half millimetres")
            << QPageSize(QSizeF(58, 200.5), QPageSize::Millimeter) << QByteArray("Custom.58x200.5mm");
        QTest::newRow("none") << QPageSize() << QByteArray();
    }

    void mediaName()
    {
        QFETCH(QPageSize, paper);
        QFETCH(QByteArray, name);
        QCOMPARE(ostrivan::mediaName(paper), name);
    }

    void cupsOptions_data()
    {
        QTest::addColumn<PrintChoices>("choices");
        QTest::addColumn<Options>("options");
        QTest::newRow("a receipt: its own paper only")
            << PrintChoices {.paper = QPageSize(QSizeF(80, 150), QPageSize::Millimeter)}
            << Options {{"media", "Custom.80x150mm"}};
        QTest::newRow("nothing chosen") << PrintChoices {} << Options {};
        QTest::newRow("two copies of pages 1 and 3, both sides, in grey")
            << PrintChoices {.copies = 2,
                   .pageRanges = QStringLiteral("1,3"),
                   .sides = PrintChoices::Sides::LongEdge,
                   .colour = PrintChoices::Colour::Greyscale,
                   .paper = QPageSize(QPageSize::A4)}
            << Options {{"copies", "2"}, {"multiple-document-handling", "separate-documents-collated-copies"},
                   {"page-ranges", "1,3"}, {"sides", "two-sided-long-edge"}, {"print-color-mode", "monochrome"},
                   {"media", "A4"}};
        QTest::newRow("copies not collated, short edge, in colour")
            << PrintChoices {.copies = 3,
                   .collate = false,
                   .sides = PrintChoices::Sides::ShortEdge,
                   .colour = PrintChoices::Colour::Colour}
            << Options {{"copies", "3"}, {"multiple-document-handling", "separate-documents-uncollated-copies"},
                   {"sides", "two-sided-short-edge"}, {"print-color-mode", "color"}};
        QTest::newRow("one sided") << PrintChoices {.sides = PrintChoices::Sides::OneSided}
                                   << Options {{"sides", "one-sided"}};
        QTest::newRow("a shown PDF on the paper chosen") << PrintChoices {.paper = QPageSize(QPageSize::Letter),
            .fitToPaper = true} << Options {{"media", "Letter"}, {"fit-to-page", "true"}};
        // The dialog's own options go first; what the program sets wins.
        QTest::newRow("the dialog's own options")
            << PrintChoices {.copies = 2,
                   .dialogOptions = {{"number-up", "2"}, {"copies", "5"}, {"job-priority", "80"}}}
            << Options {{"number-up", "2"}, {"job-priority", "80"}, {"copies", "2"},
                   {"multiple-document-handling", "separate-documents-collated-copies"}};
    }

    void cupsOptions()
    {
        QFETCH(PrintChoices, choices);
        QFETCH(Options, options);
        QCOMPARE(ostrivan::cupsOptions(choices), options);
    }
};

QTEST_APPLESS_MAIN(PrintChoicesTest)
#include "tst_printchoices.moc"
