#include "printchoices.h"

#include <QSizeF>

namespace ostrivan {

QByteArray mediaName(const QPageSize &paper)
{
    if (!paper.isValid())
        return {};
    if (paper.id() != QPageSize::Custom)
        return paper.key().toLatin1();
    // To half a millimetre: the engine lays a page out in whole points, so
    // that an 80 mm receipt comes back as 227 pt, 80.08 mm.
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    const auto length = [](qreal value) { return QString::number(qRound(value * 2) / 2.0, 'g', 8); };
    return QStringLiteral("Custom.%1x%2mm").arg(length(mm.width()), length(mm.height())).toLatin1();
}

QList<std::pair<QByteArray, QByteArray>> cupsOptions(const PrintChoices &choices)
{
    QList<std::pair<QByteArray, QByteArray>> options;
    const auto set = [&options](const QByteArray &name, const QByteArray &value) {
        options.removeIf([&name](const auto &option) { return option.first == name; });
        options.append({name, value});
    };
    for (const auto &[name, value] : choices.dialogOptions)
        set(name, value);
    if (choices.copies > 1) {
        set("copies", QByteArray::number(choices.copies));
        set("multiple-document-handling",
            choices.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    }
    if (!choices.pageRanges.isEmpty())
        set("page-ranges", choices.pageRanges.toLatin1());
    switch (choices.sides) {
    case PrintChoices::Sides::PrinterDefault:
        break;
    case PrintChoices::Sides::OneSided:
        set("sides", "one-sided");
        break;
    case PrintChoices::Sides::LongEdge:
        set("sides", "two-sided-long-edge");
        break;
    case PrintChoices::Sides::ShortEdge:
        set("sides", "two-sided-short-edge");
        break;
    }
    switch (choices.colour) {
    case PrintChoices::Colour::PrinterDefault:
        break;
    case PrintChoices::Colour::Colour:
        set("print-color-mode", "color");
        break;
    case PrintChoices::Colour::Greyscale:
        set("print-color-mode", "monochrome");
        break;
    }
    if (const QByteArray media = mediaName(choices.paper); !media.isEmpty())
        set("media", media);
    if (choices.fitToPaper)
        set("fit-to-page", "true");
    return options;
}

} // namespace ostrivan
