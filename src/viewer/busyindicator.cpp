/*
 * Draws a three-quarter ring that turns clockwise once a second. Showing the widget starts the
 * animation and hiding it stops it. Each animation value is stored as the current angle and
 * schedules a repaint, and the paint code reads nothing else that changes.
 */
#include "busyindicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace ostrivan {

namespace {
constexpr int kDiameter = 48;
constexpr int kStrokeWidth = 4;
constexpr int kTurnMilliseconds = 1000;
constexpr int kArcDegrees = 270;
} // namespace

BusyIndicator::BusyIndicator(QWidget *parent)
    : QWidget(parent)
    , m_rotation(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // Input goes to whatever lies under the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(kTurnMilliseconds);
    // Repeats until stop() is called. 0 and 360 degrees draw the same picture, so the wrap does
    // not show.
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

BusyIndicator::~BusyIndicator() = default;

bool BusyIndicator::isAnimating() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

QSize BusyIndicator::sizeHint() const
{
    return {kDiameter, kDiameter};
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen straddles the circle's edge, so half of it would be cut off at the widget's border.
    // 4 / 2 + 1 = 3 pixels on each side leave a 42 pixel circle in the 48 pixel widget.
    const qreal inset = kStrokeWidth / 2.0 + 1;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt measures arcs in 1/16 degree, counter-clockwise; turn clockwise.
    painter.drawArc(circle, int(-m_angle * 16), kArcDegrees * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_rotation->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_rotation->stop();
    QWidget::hideEvent(event);
}

} // namespace ostrivan
