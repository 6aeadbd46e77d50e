#pragma once

#include "printchoices.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace ostrivan {

// Hands each print's PDF to the print server, one after another in the
// order they come, off the user-interface thread: the page's own PDF,
// which the server's filters make into what each printer needs, as a
// browser prints. Where the system has no print server of that kind
// (Windows' spooler), each page is drawn as an image through Qt's printer
// on the user-interface thread instead.
//
// A print counts from the moment its PDF is asked for: the program's end
// waits for the prints under way to be handed over, within a bound, and
// names in the log those that were not.
class PrintSpooler final : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        // The system's name for the printer; empty: the default one.
        QString printer;
        QString title;
        QByteArray pdf;
        PrintChoices choices;
        // Print to this file instead, as the print dialog's "Print to File".
        QString file;
    };

    explicit PrintSpooler(QObject *parent = nullptr);
    ~PrintSpooler() override;
    Q_DISABLE_COPY_MOVE(PrintSpooler)

    // A print whose PDF is being made; the number names it to hand() or
    // drop().
    quint64 expect(const QString &title);
    void hand(quint64 print, Job job);
    // The print will not come: its PDF could not be made (the failure is
    // reported by whoever made it), or whoever expected it has handed it to
    // the print server itself (a page's own print job).
    void drop(quint64 print);

    // Whether a print is under way: expected, waiting or being handed over.
    bool busy() const;
    // Runs the event loop until every print under way has been handed
    // over, or until the deadline; logs each one that was not.
    void finish(QDeadlineTimer deadline);

Q_SIGNALS:
    // The print server has the job. held: the printer is stopped (out of
    // paper, switched off): the job waits there and prints once it starts.
    void handedOver(const QString &printer, bool held);
    // The printer that held prints no longer does: started again, its
    // prints are printing (or were taken off it at the server).
    void releasedHeld(const QString &printer);
    // The print will not come out; message says why, for the staff.
    void failed(const QString &message);

private:
    struct Mailbox;

    void startNext();
    void onResult(const QString &printer, const QString &error, bool held, int job);
    // Asks the print server, off this thread, which held prints still wait.
    void checkHeld();
    void onHeldChecked(const QHash<QString, QList<int>> &asked, const QHash<QString, QList<int>> &waiting);

    std::map<quint64, QString> m_expected;
    std::deque<std::pair<quint64, Job>> m_waiting;
    quint64 m_next = 0;
    // The print being handed over, if any.
    quint64 m_current = 0;
    QString m_currentTitle;
    std::shared_ptr<Mailbox> m_mailbox;
    // The prints that wait at stopped printers, by printer, watched until
    // none does; and whether the server is being asked.
    QHash<QString, QList<int>> m_held;
    QTimer *m_heldCheck = nullptr;
    bool m_checkingHeld = false;
    // Told when nothing is under way any more, while the program's end waits.
    std::function<void()> m_settled;
};

} // namespace ostrivan
