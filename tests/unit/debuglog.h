#pragma once

// Collects the lines the program writes to the debug log during a test.

#include <QStringList>
#include <QtGlobal>

class DebugLog
{
public:
    DebugLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&DebugLog::handle);
    }
    ~DebugLog() { qInstallMessageHandler(m_previous); }
    Q_DISABLE_COPY_MOVE(DebugLog)

    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg)
            s_lines << message;
    }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
