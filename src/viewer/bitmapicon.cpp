#include "bitmapicon.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace ostrivan {

QIcon bitmapIcon(const QString &name)
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/") + name);
    // No name filter: its pattern would be the program's first regular
    // expression, whose engine takes longer to start than the icon to read.
    for (const QString &file : sizes.entryList(QDir::Files)) {
        if (!file.endsWith(QLatin1String(".rgba")))
            continue;
        bool ok = false;
        const int side = file.chopped(5).toInt(&ok);
        // Not compressed: this points into the program's own data.
        const QByteArray pixels = QResource(sizes.filePath(file)).uncompressedData();
        if (!ok || side <= 0 || pixels.size() != qsizetype(side) * side * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), side, side, side * 4,
            QImage::Format_RGBA8888_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace ostrivan
