/*
 * Splits a flag string into arguments, answers questions about them as switches and joins them
 * into a string again. Each argument carries two texts: the written one, which text() gives back,
 * and the value with its quotes dropped, which lookups and removals compare. An edit therefore
 * leaves the quoting of the other arguments alone. Work on switches stops at switchesEnd(), while
 * removeArguments() goes over the whole list. Changes reach the environment only through
 * toEnvironment().
 */
#include "engineflags.h"

#include <QtGlobal>

#include <utility>

namespace ostrivan {

namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Chromium's switch prefixes, longest first.
QStringList switchPrefixes()
{
#if defined(Q_OS_WIN)
    return {QStringLiteral("--"), QStringLiteral("-"), QStringLiteral("/")};
#else
    return {QStringLiteral("--"), QStringLiteral("-")};
#endif
}

QString quotedWhereNeeded(const QString &argument)
{
    // The engine cannot be given a double quote inside an argument at all.
    return argument.isEmpty() || argument.contains(u' ') ? u'"' + argument + u'"' : argument;
}

} // namespace

EngineFlags EngineFlags::parse(const QByteArray &text)
{
    // Qt WebEngine's own reading: outside quotes a space ends an argument;
    // a quote starts or ends a quoted stretch and is itself dropped.
    EngineFlags flags;
    const QString input = QString::fromLocal8Bit(text);
    // For --js-flags="--a --b" -v the first argument is written with its quotes and has the value
    // --js-flags=--a --b, as the quoted space does not end it; the second is -v.
    enum class State { Between, Quoted, Unquoted } state = State::Between;
    Argument current;
    qsizetype start = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        switch (state) {
        case State::Between:
            if (c == u' ')
                break;
            start = i;
            if (c == u'"')
                state = State::Quoted;
            else {
                current.value += c;
                state = State::Unquoted;
            }
            break;
        case State::Quoted:
            // A closing quote does not end the argument: a"b c"d is the single value ab cd.
            if (c == u'"')
                state = State::Unquoted;
            else
                current.value += c;
            break;
        case State::Unquoted:
            if (c == u'"') {
                state = State::Quoted;
            } else if (c == u' ') {
                current.written = input.mid(start, i - start);
                flags.m_arguments.append(std::exchange(current, {}));
                state = State::Between;
            } else {
                current.value += c;
            }
            break;
        }
    }
    // The last argument has no space after it to end it, so it is added here, even if its quote
    // was never closed. An empty pair of quotes at the very end adds nothing.
    if (!current.value.isEmpty()) {
        current.written = input.mid(start);
        flags.m_arguments.append(current);
    }
    return flags;
}

EngineFlags EngineFlags::fromEnvironment()
{
    return parse(qgetenv(kFlagsVariable));
}

void EngineFlags::toEnvironment() const
{
    qputenv(kFlagsVariable, text());
}

QByteArray EngineFlags::text() const
{
    QStringList written;
    for (const Argument &argument : m_arguments)
        written.append(argument.written);
    return written.join(u' ').toLocal8Bit();
}

QStringList EngineFlags::arguments() const
{
    QStringList values;
    for (const Argument &argument : m_arguments)
        values.append(argument.value);
    return values;
}

std::optional<QString> EngineFlags::switchName(const QString &argument)
{
    for (const QString &prefix : switchPrefixes()) {
        if (!argument.startsWith(prefix) || argument.size() == prefix.size())
            continue;
        // Only the text before the first equals sign is the name: --a=b=c gives a.
        QString name = argument.mid(prefix.size()).section(u'=', 0, 0);
#if defined(Q_OS_WIN)
        name = name.toLower();
#endif
        return name;
    }
    return std::nullopt;
}

qsizetype EngineFlags::switchesEnd() const
{
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        if (m_arguments.at(i).value == u"--")
            return i;
    }
    return m_arguments.size();
}

bool EngineFlags::hasSwitch(const QString &name) const
{
    return switchValue(name).has_value();
}

std::optional<QString> EngineFlags::switchValue(const QString &name) const
{
    std::optional<QString> found;
    for (qsizetype i = 0; i < switchesEnd(); ++i) {
        const QString &value = m_arguments.at(i).value;
        if (switchName(value) == name) {
            const qsizetype equals = value.indexOf(u'=');
            // A switch without an equals sign yields a present but null string, which is how
            // hasSwitch() still finds it. The search goes on after a match, so a later switch
            // replaces an earlier one.
            found = equals < 0 ? QString() : value.mid(equals + 1);
        }
    }
    return found;
}

bool EngineFlags::removeSwitches(const std::function<bool(const QString &name)> &matches)
{
    const qsizetype before = m_arguments.size();
    const qsizetype end = switchesEnd();
    // Going backwards, a removal shifts only arguments already looked at, so no index is skipped
    // and the end taken beforehand stays valid.
    for (qsizetype i = end - 1; i >= 0; --i) {
        const std::optional<QString> name = switchName(m_arguments.at(i).value);
        if (name && matches(*name))
            m_arguments.removeAt(i);
    }
    return m_arguments.size() != before;
}

bool EngineFlags::removeArguments(const std::function<bool(const QString &argument)> &matches)
{
    return m_arguments.removeIf([&matches](const Argument &argument) { return matches(argument.value); }) > 0;
}

void EngineFlags::appendSwitch(const QString &name, const QString &value)
{
    // An empty value gives a bare switch without an equals sign. A value with spaces gets quotes
    // around the whole argument, "--name=a b", which parse() reads back as --name=a b.
    const QString argument = u"--" + name + (value.isEmpty() ? QString() : u'=' + value);
    // Before a lone "--", after which the engine reads no switches.
    m_arguments.insert(switchesEnd(), {.written = quotedWhereNeeded(argument), .value = argument});
}

} // namespace ostrivan
