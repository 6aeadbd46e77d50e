#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace ostrivan {

class BrowserController;

// The program's one screen: a top bar with the title and the back, forward
// and reload buttons, above the page. It owns the browser for its whole life
// and sets it up the first time it is shown.
class WebPageViewer final : public QWidget
{
    Q_OBJECT

public:
    using ControllerFactory = std::function<std::unique_ptr<BrowserController>()>;

    // With the program's own browser, over Qt WebEngine.
    explicit WebPageViewer(QWidget *parent = nullptr);
    // With a browser from factory, called once, now.
    explicit WebPageViewer(const ControllerFactory &factory, QWidget *parent = nullptr);
    ~WebPageViewer() override;
    Q_DISABLE_COPY_MOVE(WebPageViewer)

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class WebPageViewerState;
    std::unique_ptr<WebPageViewerState> m_state;
    bool m_firstShown = false;
    bool m_askingToLeave = false;
    bool m_leaveAgreed = false;
};

} // namespace ostrivan
