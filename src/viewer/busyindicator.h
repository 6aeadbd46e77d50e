#pragma once

#include <QWidget>

class QVariantAnimation;

namespace ostrivan {

// An indeterminate circular busy indicator. It animates only while it is
// shown, so a hidden indicator costs nothing.
class BusyIndicator final : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    ~BusyIndicator() override;
    Q_DISABLE_COPY_MOVE(BusyIndicator)

    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_rotation = nullptr;
    qreal m_angle = 0;
};

} // namespace ostrivan
