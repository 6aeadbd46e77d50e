#pragma once

#include <QPointer>
#include <QWidget>

namespace ostrivan {

class BrowserController;

// The view bound to a controller. It looks at the controller only when it is
// rebuilt: until a rebuild finds the controller initialised it draws nothing,
// and from then on it shows the page widget, filling all of its own space.
class BrowserView final : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserView(BrowserController *controller, QWidget *parent = nullptr);
    ~BrowserView() override;
    Q_DISABLE_COPY_MOVE(BrowserView)

    void rebuild();
    bool showsPage() const { return !m_page.isNull(); }

private:
    BrowserController *m_controller = nullptr;
    QPointer<QWidget> m_page;
};

} // namespace ostrivan
