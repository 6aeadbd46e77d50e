// Renders an SVG icon to bitmaps of the given sizes, at build time: the
// program's window and top bar then draw from pixels as they are, with
// neither Qt SVG nor an image reader before the window's first frame.
//
// Usage: rendericon INPUT.svg OUTPUT_DIR SIZE... (writes OUTPUT_DIR/SIZE.rgba:
// premultiplied RGBA, 4 bytes a pixel, row by row, nothing else)

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // No display is needed, nor wanted on a build machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() < 4) {
        err << "usage: rendericon INPUT.svg OUTPUT_DIR SIZE...\n";
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        err << "rendericon: cannot read " << arguments.at(1) << '\n';
        return 1;
    }
    const QDir output(arguments.at(2));
    if (!output.mkpath(QStringLiteral("."))) {
        err << "rendericon: cannot make " << arguments.at(2) << '\n';
        return 1;
    }
    for (const QString &argument : arguments.mid(3)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            err << "rendericon: not a size: " << argument << '\n';
            return 2;
        }
        // Bytes in this order on every machine, whatever its byte order.
        QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString path = output.filePath(argument + QStringLiteral(".rgba"));
        QFile file(path);
        const auto bytes = qsizetype(size) * size * 4;
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes || !file.flush()) {
            err << "rendericon: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
