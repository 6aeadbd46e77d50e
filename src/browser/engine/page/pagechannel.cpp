#include "pagechannel.h"

#include "logging.h"
#include "webpage.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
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

// The channel's client lives inside the script, and the transport is taken
// before the page's own scripts could replace it.
QString scriptWith(const QList<std::pair<QString, QVariantMap>> &parts)
{
    QString script = QStringLiteral(
        "(() => {\n'use strict';\n"
        "const transport = window.top === window && typeof qt === 'object' && qt && qt.webChannelTransport;\n");
    script += resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    script += QStringLiteral("\nconst objects = transport ? new Promise(resolve => new QWebChannel(transport, "
                             "channel => resolve(channel.objects))) : null;\n"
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
    // Each part's resource, and what it is told, in the order the first
    // page added them.
    static QList<std::pair<QString, QVariantMap>> parts;
    if (parts.contains(std::pair {part, given}))
        return;
    parts.append({part, given});
    QWebEngineScriptCollection *scripts = m_page->profile()->scripts();
    for (const QWebEngineScript &old : scripts->find(kScriptName))
        scripts->remove(old);
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setSourceCode(scriptWith(parts));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    scripts->insert(script);
}

} // namespace ostrivan
