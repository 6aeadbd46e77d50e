#pragma once

#include "noticebar.h"

class QLineEdit;
class QWebEnginePage;

namespace ostrivan {

// Ctrl+F's bar above the page: the text to find, the previous and next
// match, and Escape or its close button to leave it.
class FindBar final : public NoticeBar
{
    Q_OBJECT

public:
    FindBar(QWebEnginePage *page, QWidget *parent);
    ~FindBar() override;
    Q_DISABLE_COPY_MOVE(FindBar)

    // Shows the bar with its text selected, ready for typing.
    void open();
    // Whether staff are typing in it.
    bool isTyping() const;

Q_SIGNALS:
    // The bar has closed and its matches are gone; the page takes the keys.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();
    void find(bool backward);

    QWebEnginePage *m_page = nullptr;
    QLineEdit *m_text = nullptr;
};

} // namespace ostrivan
