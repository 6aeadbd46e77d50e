#include "noticebar.h"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

namespace ostrivan {

namespace {
const QColor kNoticeColour(0xFF, 0xF4, 0xCE);
constexpr QMargins kMargins(8, 2, 4, 2);
} // namespace

NoticeBar::NoticeBar(const QString &objectName, Tone tone, const QString &closeName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    if (tone == Tone::Notice) {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, kNoticeColour);
        setPalette(colours);
    }
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(kMargins);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAccessibleName(closeName);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, &NoticeBar::closeRequested);
    if (tone == Tone::Notice)
        connect(this, &NoticeBar::closeRequested, this, &QWidget::hide);
}

NoticeBar::~NoticeBar() = default;

QLabel *NoticeBar::addText()
{
    auto *text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    addWidget(text, 1);
    return text;
}

void NoticeBar::addWidget(QWidget *widget, int stretch)
{
    widget->setParent(this);
    if (qobject_cast<QAbstractButton *>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
    m_layout->insertWidget(m_layout->count() - 1, widget, stretch);
}

} // namespace ostrivan
