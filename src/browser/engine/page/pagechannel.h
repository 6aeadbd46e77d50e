#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

class QWebChannel;

namespace ostrivan {

class WebPage;

// The one web channel of a page, shared by the program's features that a
// page's script reaches: each adds its object and the part of the script
// that uses it. The parts run in one script, put in before the page's own
// scripts in every frame; each is a function of the channel's objects (a
// promise), given null in frames and where the channel is missing, and
// what the program tells that part (its third argument). The script is the
// page's and the profile's (see keepScript): every page has the same parts.
class PageChannel final : public QObject
{
    Q_OBJECT

public:
    // part: the resource that holds the feature's part of the script;
    // given: what that part is told, as a JSON object.
    static void add(
        WebPage *page, const QString &name, QObject *object, const QString &part, const QVariantMap &given = {});

private:
    explicit PageChannel(WebPage *page);
    // Puts the part in the profile's script, if it is not there yet.
    void addPart(const QString &part, const QVariantMap &given);

    WebPage *m_page;
    QWebChannel *m_channel;
    // Each part's resource, and what it is told.
    QList<std::pair<QString, QVariantMap>> m_parts;
};

} // namespace ostrivan
