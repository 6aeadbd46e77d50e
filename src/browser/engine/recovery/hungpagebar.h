#pragma once

#include "noticebar.h"

#include <QElapsedTimer>
#include <QTimer>

class QWebEnginePage;

namespace ostrivan {

// Names a page that has stopped answering (a script in an endless loop),
// as Chrome does after 15 s: the program asks the page, apart from its own
// scripts, every few seconds; when an answer is 15 s late, a notice above
// the page offers to reload it or to wait. It goes when the page answers.
class HungPageBar final : public NoticeBar
{
    Q_OBJECT

public:
    HungPageBar(QWebEnginePage *page, QWidget *parent);
    ~HungPageBar() override;
    Q_DISABLE_COPY_MOVE(HungPageBar)

Q_SIGNALS:
    // Staff chose to reload the page that does not answer.
    void reloadRequested();
    // The page has not answered for 15 s (hung), or it answers again or
    // has gone; staff choosing to wait changes nothing.
    void hungChanged(bool hung);

private:
    void ask();
    void check();
    void restart();

    QWebEnginePage *m_page = nullptr;
    QTimer m_ask;
    QTimer m_check;
    // Since the unanswered question was asked; invalid when none is.
    QElapsedTimer m_waiting;
    // Answers to questions of an earlier document or renderer are dropped.
    quint64 m_round = 0;
    // Staff chose to wait: the next notice comes this long after that.
    QElapsedTimer m_waitChosen;
};

} // namespace ostrivan
