/*
 * Translates between IPP's enum numbers and the words a page uses for them, and lists the keywords
 * both spell alike. Two constexpr tables hold the number and word pairs, and two templates search
 * them in either direction, so a row added to a table works both ways at once. A number without a
 * word gives an empty string and a word without a number gives 0; callers take either as unknown.
 */
#include "ippnames.h"

#include <array>
#include <utility>

namespace ostrivan::ippnames {

namespace {

constexpr std::array<std::pair<int, const char *>, 4> kOrientations {{
    {3, "portrait"},
    {4, "landscape"},
    {5, "reverse-landscape"},
    {6, "reverse-portrait"},
}};

constexpr std::array<std::pair<int, const char *>, 3> kQualities {{
    {3, "draft"},
    {4, "normal"},
    {5, "high"},
}};

template<std::size_t N>
QString wordIn(const std::array<std::pair<int, const char *>, N> &table, int value)
{
    for (const auto &[number, word] : table) {
        if (number == value)
            return QString::fromLatin1(word);
    }
    return {};
}

// 0 can stand for "no such word" only because the numbers in both tables start at 3. A table with
// a row for 0 would need another way to say it.
template<std::size_t N>
int valueIn(const std::array<std::pair<int, const char *>, N> &table, const QString &word)
{
    for (const auto &[number, name] : table) {
        if (word == QLatin1StringView(name))
            return number;
    }
    return 0;
}

} // namespace

QString printerStateWord(int state)
{
    switch (state) {
    case kPrinterIdle:
        return QStringLiteral("idle");
    case kPrinterProcessing:
        return QStringLiteral("processing");
    case kPrinterStopped:
        return QStringLiteral("stopped");
    default:
        return {};
    }
}

QString orientationWord(int orientation)
{
    return wordIn(kOrientations, orientation);
}

int orientationValue(const QString &word)
{
    return valueIn(kOrientations, word);
}

QString printQualityWord(int quality)
{
    return wordIn(kQualities, quality);
}

int printQualityValue(const QString &word)
{
    return valueIn(kQualities, word);
}

QStringList sides()
{
    return {QStringLiteral("one-sided"), QStringLiteral("two-sided-long-edge"), QStringLiteral("two-sided-short-edge")};
}

QStringList printColorModes()
{
    return {QStringLiteral("color"), QStringLiteral("monochrome")};
}

QStringList multipleDocumentHandlings()
{
    return {
        QStringLiteral("separate-documents-collated-copies"), QStringLiteral("separate-documents-uncollated-copies")};
}

} // namespace ostrivan::ippnames
