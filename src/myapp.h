#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace ostrivan {

// What the application frame looks like: the whole of the shell's settings.
struct AppFrame
{
    QString title;
    QLocale locale;
    std::function<std::unique_ptr<QWidget>()> homeScreen;
};

// The root of the user interface. It has no state and always describes the
// same frame.
class MyApp final
{
public:
    AppFrame build() const;
};

// Runs the application with root's frame until its window is closed.
int runApp(const MyApp &root, char *programName);

} // namespace ostrivan
