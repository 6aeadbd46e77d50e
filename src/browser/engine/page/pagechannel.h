#pragma once

#include <QObject>
#include <QStringList>

class QWebChannel;

namespace ostrivan {

class WebPage;

// The one web channel of a page, shared by the program's features that a
// page's script reaches: each adds its object and the part of the script
// that uses it. The parts run in one script, put in before the page's own
// scripts in every frame; each is a function of the channel's objects (a
// promise), given null in frames and where the channel is missing.
class PageChannel final : public QObject
{
    Q_OBJECT

public:
    // part: the resource that holds the feature's part of the script.
    static void add(WebPage *page, const QString &name, QObject *object, const QString &part);

private:
    explicit PageChannel(WebPage *page);
    void updateScript();

    WebPage *m_page;
    QWebChannel *m_channel;
    QStringList m_parts;
};

} // namespace ostrivan
