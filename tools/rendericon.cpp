// Renders an SVG icon to PNG files of the given sizes, at build time: the
// program's window and top bar then draw from images, and Qt SVG is not
// loaded before the window's first frame.
//
// Usage: rendericon INPUT.svg OUTPUT_DIR SIZE... (writes OUTPUT_DIR/SIZE.png)

#include <QDir>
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
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString path = output.filePath(argument + QStringLiteral(".png"));
        if (!image.save(path)) {
            err << "rendericon: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
