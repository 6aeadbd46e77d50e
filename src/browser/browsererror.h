#pragma once

#include <QString>

#include <exception>
#include <string>

namespace ostrivan {

// A failure of a browser operation. Its text names a code, says what went
// wrong and adds the engine's details where there are any.
class BrowserError final : public std::exception
{
public:
    BrowserError(QString code, QString message, QString details = {});

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const QString &details() const noexcept { return m_details; }
    QString text() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    QString m_details;
    std::string m_what;
};

namespace ErrorCode {
inline constexpr auto NotInitialised = "NotInitialised";
inline constexpr auto AlreadyInitialised = "AlreadyInitialised";
inline constexpr auto Released = "Released";
inline constexpr auto EngineModuleUnavailable = "EngineModuleUnavailable";
inline constexpr auto SandboxUnavailable = "SandboxUnavailable";
inline constexpr auto FolderUnusable = "FolderUnusable";
inline constexpr auto EngineUnavailable = "EngineUnavailable";
inline constexpr auto InvalidAddress = "InvalidAddress";
} // namespace ErrorCode

} // namespace ostrivan
