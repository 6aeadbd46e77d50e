#include "findbar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEnginePage>

namespace ostrivan {

FindBar::FindBar(QWebEnginePage *page, QWidget *parent)
    : NoticeBar(QStringLiteral("findBar"), Tone::Plain, tr("Close find bar"), parent)
    , m_page(page)
    , m_text(new QLineEdit)
{
    m_text->setPlaceholderText(tr("Find in page"));
    m_text->setClearButtonEnabled(true);
    m_text->installEventFilter(this);
    addWidget(m_text, 1);
    const auto addButton = [this](const QString &text, const QString &name, bool backward) {
        auto *button = new QToolButton;
        button->setText(text);
        button->setAccessibleName(name);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, backward] { find(backward); });
        addWidget(button);
    };
    addButton(QStringLiteral("▲"), tr("Previous match"), true);
    addButton(QStringLiteral("▼"), tr("Next match"), false);
    connect(this, &NoticeBar::closeRequested, this, &FindBar::close);
    connect(m_text, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(m_text, &QLineEdit::returnPressed, this, [this] { find(false); });
    hide();
}

FindBar::~FindBar() = default;

void FindBar::open()
{
    show();
    m_text->setFocus();
    m_text->selectAll();
}

bool FindBar::isTyping() const
{
    return m_text->hasFocus();
}

void FindBar::close()
{
    hide();
    m_page->findText(QString());
    Q_EMIT closed();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return NoticeBar::eventFilter(watched, event);
}

void FindBar::find(bool backward)
{
    m_page->findText(m_text->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

} // namespace ostrivan
