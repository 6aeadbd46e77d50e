#include "questionbox.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ostrivan {

namespace {

// Chrome's questions are as wide on the desktop, in pixels.
constexpr int kPreferredWidth = 448;
// What a window manager puts beside a title (its buttons, its borders).
constexpr int kTitleAllowance = 120;
// The room left free around the window at the screen's edges.
constexpr int kScreenMargin = 24;
// A text cut down to fit the screen keeps at least this many lines.
constexpr int kFewestLines = 3;

} // namespace

QuestionBox::QuestionBox(const QString &title, const QString &heading, const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_heading(new QLabel(heading, this))
    , m_text(new QTextEdit(this))
    , m_layout(new QVBoxLayout(this))
    , m_buttons(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("question"));
    setWindowTitle(title);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_layout->addWidget(m_heading);

    // Read as a label reads, but it breaks a word too long for a line, and
    // scrolls when it must.
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setPlainText(text);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->document()->setDocumentMargin(0);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setVisible(!text.isEmpty());
    m_layout->addWidget(m_text);

    connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        m_clicked = button;
        const QDialogButtonBox::ButtonRole role = m_buttons->buttonRole(button);
        if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole)
            accept();
        else
            reject();
    });
    m_layout->addWidget(m_buttons);
}

QuestionBox::~QuestionBox() = default;

void QuestionBox::addWidget(QWidget *widget)
{
    m_layout->insertWidget(m_layout->indexOf(m_buttons), widget);
}

QPushButton *QuestionBox::addButton(const QString &text, QDialogButtonBox::ButtonRole role)
{
    return m_buttons->addButton(text, role);
}

QPushButton *QuestionBox::addButton(QDialogButtonBox::StandardButton button)
{
    return m_buttons->addButton(button);
}

void QuestionBox::setDefaultButton(QPushButton *button)
{
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void QuestionBox::fitText()
{
    const QScreen *on = parentWidget() ? parentWidget()->screen() : screen();
    if (!on)
        on = QGuiApplication::primaryScreen();
    const QRect area = on ? on->availableGeometry() : QRect(0, 0, 1280, 800);
    const int widest = std::max(area.width() - 2 * kScreenMargin, 1);
    const int tallest = std::max(area.height() - 2 * kScreenMargin, 1);

    // Qt adds the program's name to the title the window manager shows.
    QString shownTitle = windowTitle();
    if (const QString name = QGuiApplication::applicationDisplayName(); !name.isEmpty() && !shownTitle.contains(name))
        shownTitle += QStringLiteral(" — ") + name;
    int width = std::max({kPreferredWidth, fontMetrics().horizontalAdvance(shownTitle) + kTitleAllowance,
        m_layout->minimumSize().width()});
    width = std::min(width, widest);

    // The text as tall as it is at that width, or as tall as the screen
    // leaves it, scrolling then.
    const QMargins margins = m_layout->contentsMargins();
    // Measured apart: the view lays its own document out again for the
    // width it has now.
    const std::unique_ptr<QTextDocument> measured(m_text->document()->clone());
    measured->setDocumentMargin(0);
    measured->setDefaultFont(m_text->font());
    measured->setTextWidth(width - margins.left() - margins.right());
    const int textHeight = int(std::ceil(measured->size().height()));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFixedHeight(textHeight);
    const auto heightOf = [this](int at) {
        const int forWidth = m_layout->totalHeightForWidth(at);
        return forWidth >= 0 ? forWidth : m_layout->totalSizeHint().height();
    };
    int height = heightOf(width);
    if (height > tallest && !m_text->isHidden()) {
        const int fewest = kFewestLines * m_text->fontMetrics().lineSpacing();
        m_text->setFixedHeight(std::max(textHeight - (height - tallest), fewest));
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        height = heightOf(width);
    }
    resize(width, std::min(height, tallest));
}

void QuestionBox::showEvent(QShowEvent *event)
{
    fitText();
    QDialog::showEvent(event);
}

} // namespace ostrivan
