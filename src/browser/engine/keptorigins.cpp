#include "keptorigins.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace ostrivan {

namespace {
const QString originsKey = QStringLiteral("origins");
}

QJsonObject readKeptOrigins(const QString &file)
{
    QFile stored(file);
    if (!stored.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(stored.readAll()).object().value(originsKey).toObject();
}

bool writeKeptOrigins(const QString &file, const QJsonObject &origins, QString *error)
{
    QSaveFile saved(file);
    if (saved.open(QIODevice::WriteOnly)
        && saved.write(QJsonDocument(QJsonObject {{originsKey, origins}}).toJson()) >= 0 && saved.commit())
        return true;
    *error = saved.errorString();
    return false;
}

} // namespace ostrivan
