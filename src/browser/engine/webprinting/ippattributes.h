#pragma once

#include <QString>
#include <QVariant>

namespace ostrivan {

// What the print server says of a queue or a job, as read from its IPP
// answer: each attribute's name, with its values in a list. Integers and
// enums are ints, booleans bools, keywords, names, text and types strings;
// a range of integers is a map of "lower" and "upper", a resolution one of
// "x", "y" and "units" ("dpi" or "dpcm"), and a collection is itself such
// a map of its members. An attribute with no value (IPP's no-value,
// unknown) is not there.
using IppAttributes = QVariantMap;

namespace ipp {

inline QVariantList values(const IppAttributes &attributes, const QString &name)
{
    return attributes.value(name).toList();
}

inline QVariant first(const IppAttributes &attributes, const QString &name)
{
    const QVariantList all = values(attributes, name);
    return all.isEmpty() ? QVariant() : all.first();
}

inline bool has(const IppAttributes &attributes, const QString &name)
{
    return !values(attributes, name).isEmpty();
}

} // namespace ipp

} // namespace ostrivan
