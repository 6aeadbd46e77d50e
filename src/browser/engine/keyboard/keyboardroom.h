#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace ostrivan {

class WebPage;

// A page's room beside an on-screen keyboard. While one shows over the
// frame's lower part, the frame leaves that part empty, so the page shows
// above it, and the focused field is brought into view there. The
// keyboard's keys follow the focused field: the engine's hints for its type,
// and those of its inputmode, which the page's script tells (keyboard.js).
class KeyboardRoom final : public QObject
{
    Q_OBJECT

public:
    // view: the page's view; frame: what leaves room, by its layout's
    // bottom margin.
    KeyboardRoom(WebPage *page, QWidget *view, QWidget *frame);
    Q_DISABLE_COPY_MOVE(KeyboardRoom)
    ~KeyboardRoom() override = default;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void watchFocusObject(QObject *focusObject);
    void watchQueries();
    void bringFocusedFieldIntoView();

    WebPage *m_page;
    QWidget *m_view;
    QWidget *m_frame;
    // The engine's item that has the focus, when it is this page's: only
    // compared, never called.
    QObject *m_input = nullptr;
    bool m_answering = false;
    bool m_watchingQueries = false;
    QString m_inputMode;
    int m_cover = 0;
};

} // namespace ostrivan
