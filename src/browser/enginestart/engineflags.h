#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrivan {

// The engine's command-line flags as Qt WebEngine takes them from
// QTWEBENGINE_CHROMIUM_FLAGS: split at spaces, with double quotes grouping
// and dropped wherever they stand (Qt has no escapes), then read as
// Chromium reads a command line. Everything that reads or changes the
// engine's flags goes through here, so that it sees what the engine sees.
class EngineFlags final
{
public:
    static EngineFlags parse(const QByteArray &text);
    static EngineFlags fromEnvironment();
    // Sets QTWEBENGINE_CHROMIUM_FLAGS to these flags; must be done before
    // the engine starts.
    void toEnvironment() const;

    // The flags again: each argument as it was written (new ones quoted
    // where they hold spaces), one space between them.
    QByteArray text() const;
    // The arguments as the engine reads them.
    QStringList arguments() const;

    bool hasSwitch(const QString &name) const;
    // The value of the last switch of that name: the one Chromium keeps.
    std::optional<QString> switchValue(const QString &name) const;
    // Removes every switch whose name `matches` (given as the engine reads
    // it), and returns whether there was one.
    bool removeSwitches(const std::function<bool(const QString &name)> &matches);
    // Removes every argument that `matches` (as the engine reads it),
    // switches and others alike, and returns whether there was one.
    bool removeArguments(const std::function<bool(const QString &argument)> &matches);
    void appendSwitch(const QString &name, const QString &value);

    // The name of the switch that an argument sets, as Chromium reads it
    // ("--name=value" and "-name"; on Windows "/name" too, in lower case),
    // or nothing when the argument is not a switch.
    static std::optional<QString> switchName(const QString &argument);

private:
    struct Argument
    {
        QString written;
        QString value;
    };
    // Chromium reads no switches after a lone "--".
    qsizetype switchesEnd() const;

    QList<Argument> m_arguments;
};

} // namespace ostrivan
