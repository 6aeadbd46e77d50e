#pragma once

#include <QDialog>
#include <QDialogButtonBox>

class QAbstractButton;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace ostrivan {

// A question put to staff for a page: who asks, said in its body (a window
// manager may cut a title short, or show none), what it says, and its
// buttons, in a window sized for its text as Chrome sizes its questions: as
// wide as Chrome's (or as its title needs), as tall as its text; a text
// taller than the screen allows scrolls. Its text is the page's, plain, and
// breaks anywhere a line must: a long address does not widen the window.
class QuestionBox final : public QDialog
{
    Q_OBJECT

public:
    // heading: who asks, or what ("https://shop.example says", "Leave
    // site?"); text: what the page or the till says.
    QuestionBox(const QString &title, const QString &heading, const QString &text, QWidget *parent);
    ~QuestionBox() override;
    Q_DISABLE_COPY_MOVE(QuestionBox)

    // Adds a widget below the text, above the buttons: a field, a form, a
    // check box.
    void addWidget(QWidget *widget);
    // A button that ends the question: accepted for the accept role,
    // rejected for any other. Escape and the window's close button reject.
    QPushButton *addButton(const QString &text, QDialogButtonBox::ButtonRole role);
    QPushButton *addButton(QDialogButtonBox::StandardButton button);
    // The button that Return presses, which has the keyboard at first.
    void setDefaultButton(QPushButton *button);
    // The button that ended the question; none for Escape or the window's
    // close button.
    QAbstractButton *clickedButton() const { return m_clicked; }

    // Sizes the window for its text on the screen it shows on; done again
    // as it is shown.
    void fitText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_heading = nullptr;
    QTextEdit *m_text = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QAbstractButton *m_clicked = nullptr;
};

} // namespace ostrivan
