#pragma once

#include <QJsonObject>
#include <QString>

namespace ostrivan {

// A file of the profile that keeps something for each origin (answers to
// prompts, serial ports, zoom), as {"origins": {ORIGIN: ...}}.

// What the file keeps; a file that is missing or cannot be read keeps nothing.
QJsonObject readKeptOrigins(const QString &file);

// Replaces the file whole, so that a till switched off while it writes
// keeps the last one. False, with the reason in *error, if it could not.
bool writeKeptOrigins(const QString &file, const QJsonObject &origins, QString *error);

} // namespace ostrivan
