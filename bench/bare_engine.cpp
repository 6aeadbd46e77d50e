// The limit of our engine: one QWebEngineView in a window and nothing else,
// created before the window is shown, with a named profile.

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("bench"));
    auto page = std::make_unique<QWebEnginePage>(profile.get());
    auto view = std::make_unique<QWebEngineView>();
    view->setPage(page.get());
    view->setWindowTitle(QStringLiteral("Bare engine"));
    view->resize(1280, 800);
    view->load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view->show();
    const int status = QApplication::exec();
    view.reset();
    page.reset();
    profile.reset();
    return status;
}
