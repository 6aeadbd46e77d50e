#include "browsererror.h"

#include <utility>

namespace ostrivan {

BrowserError::BrowserError(QString code, QString message, QString details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what(text().toStdString())
{
}

QString BrowserError::text() const
{
    QString result = m_code + u": " + m_message;
    if (!m_details.isEmpty())
        result += u" (" + m_details + u')';
    return result;
}

} // namespace ostrivan
