#pragma once

#include <QObject>
#include <QString>

namespace ostrivan {

// What the shop's page script tells of its fields over the page's channel:
// only which inputmode the field that took the focus has. Nothing it says
// reaches further than the on-screen keyboard's layout.
class FieldFocusBridge final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(FieldFocusBridge)
    ~FieldFocusBridge() override = default;

    Q_INVOKABLE void fieldFocused(const QString &inputMode) { Q_EMIT focused(inputMode.left(kLongestMode)); }

Q_SIGNALS:
    void focused(const QString &inputMode);

private:
    // Longer than any inputmode there is ("numeric", "decimal").
    static constexpr int kLongestMode = 16;
};

} // namespace ostrivan
