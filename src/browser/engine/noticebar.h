#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ostrivan {

// A bar across a window: what it says or holds, the buttons that act on
// it, and a close button at its end. The find bar, the notices above a
// page, a popup's origin bar and each download's row are such bars, alike
// in their margins and their close button.
class NoticeBar : public QWidget
{
    Q_OBJECT

public:
    enum class Tone {
        // The window's own colours.
        Plain,
        // The pale yellow that tells a notice from the page below it.
        Notice,
    };

    // closeName: the close button's name for screen readers.
    NoticeBar(const QString &objectName, Tone tone, const QString &closeName, QWidget *parent);
    ~NoticeBar() override;
    Q_DISABLE_COPY_MOVE(NoticeBar)

    // Adds a plain-text label that takes the bar's spare width.
    QLabel *addText();
    // Adds a widget before the close button; the bar's buttons never take
    // the keyboard from the page.
    void addWidget(QWidget *widget, int stretch = 0);

Q_SIGNALS:
    // The close button was pressed. A notice hides itself; other bars say
    // what closing means for them.
    void closeRequested();

private:
    QHBoxLayout *m_layout = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace ostrivan
