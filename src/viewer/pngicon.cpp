#include "pngicon.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace ostrivan {

QIcon pngIcon(const QString &name)
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/") + name);
    for (const QString &file : sizes.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        // Read as PNG and nothing else: otherwise every image plugin is
        // loaded and asked whether it reads PNG too (Qt SVG among them),
        // before the window's first frame.
        QImageReader reader(sizes.filePath(file), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace ostrivan
