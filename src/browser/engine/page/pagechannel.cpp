#include "pagechannel.h"

#include "keepscripts.h"
#include "logging.h"
#include "webpage.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace ostrivan {

namespace {

const QString kScriptName = QStringLiteral("ostrivan-channel");

QString resourceText(const QString &path)
{
    static QHash<QString, QString> read;
    auto found = read.constFind(path);
    if (found != read.cend())
        return *found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPage, "The page script %ls is missing.", qUtf16Printable(path));
        return {};
    }
    return *read.insert(path, QString::fromUtf8(file.readAll()));
}

// A function expression kept in a resource, without a closing semicolon.
QString functionFrom(const QString &path)
{
    QString function = resourceText(path).trimmed();
    if (function.endsWith(u';'))
        function.chop(1);
    return function;
}

// What marks a document in which the script has run: its page's copy and
// the profile's both run in it (see keepScript). Random for the run, so
// that no page has it before; a page may read it, and gains nothing by it.
const QString &ranKey()
{
    static const QString key
        = QStringLiteral("ostrivan-channel-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return key;
}

// The channel's client lives inside the script, and the transport is taken
// before the page's own scripts could replace it. A renderer that the engine
// has just started again (after a crash) may give the page its transport a
// moment after the document is made: the top document's parts are there at
// once all the same, and reach the program once the transport has come.
QString scriptWith(const QList<std::pair<QString, QVariantMap>> &parts)
{
    QString script
        = QStringLiteral("(() => {\n'use strict';\n"
                         "if (Object.prototype.hasOwnProperty.call(window, '%1'))\n    return;\n"
                         "Object.defineProperty(window, '%1', {value: true});\n"
                         "const transportNow = () => typeof qt === 'object' && qt && qt.webChannelTransport;\n")
              .arg(ranKey());
    script += resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    script += QStringLiteral(
        "\nconst objects = window.top !== window ? null : new Promise(resolve => {\n"
        "    const connect = transport => new QWebChannel(transport, channel => resolve(channel.objects));\n"
        "    let tries = 0;\n"
        "    const wait = () => {\n"
        "        const transport = transportNow();\n"
        "        if (transport)\n            connect(transport);\n"
        "        else if (++tries < 500)\n            setTimeout(wait, 10);\n"
        "    };\n"
        "    const transport = transportNow();\n"
        "    if (transport)\n        connect(transport);\n"
        "    else\n        setTimeout(wait, 10);\n"
        "});\n"
        "const shared = objects ? (%1)(objects) : {};\n")
                  .arg(functionFrom(QStringLiteral(":/ostrivan/page/pagechannel.js")));
    for (const auto &[part, given] : parts) {
        const QString told
            = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(given)).toJson(QJsonDocument::Compact));
        script += QStringLiteral("(%1)(objects, shared, %2);\n").arg(functionFrom(part), told);
    }
    script += QStringLiteral("})();\n");
    return script;
}

QWebEngineScript channelScript(const QList<std::pair<QString, QVariantMap>> &parts)
{
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setSourceCode(scriptWith(parts));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

} // namespace

PageChannel::PageChannel(WebPage *page)
    : QObject(page)
    , m_page(page)
    , m_channel(new QWebChannel(this))
{
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
}

void PageChannel::add(
    WebPage *page, const QString &name, QObject *object, const QString &part, const QVariantMap &given)
{
    auto *shared = page->findChild<PageChannel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!shared)
        shared = new PageChannel(page);
    shared->m_channel->registerObject(name, object);
    shared->addPart(part, given);
}

void PageChannel::addPart(const QString &part, const QVariantMap &given)
{
    m_parts.append({part, given});
    // The profile's has every page's parts, in the order the first page
    // added them: a page that has not added all of its own yet does not
    // take any away from the others.
    static QList<std::pair<QString, QVariantMap>> everyPagesParts;
    if (!everyPagesParts.contains(std::pair {part, given}))
        everyPagesParts.append({part, given});
    keepScript(m_page, channelScript(m_parts), channelScript(everyPagesParts));
}

} // namespace ostrivan
