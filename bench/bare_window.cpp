// The limit of the window: a bare Qt Widgets window that does not link the
// engine.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare window"), &window));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
