#include "shownpdf.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

namespace ostrivan {

namespace {

// In the program's own world, so the page's scripts cannot change what is
// read. A synchronous request: a script's result cannot wait for a promise.
// The bytes come as characters U+F700 to U+F7FF (x-user-defined).
constexpr char kReadPdfScript[] = R"((() => {
    if (document.contentType !== 'application/pdf')
        return null;
    try {
        const request = new XMLHttpRequest();
        request.open('GET', location.href, false);
        request.overrideMimeType('text/plain; charset=x-user-defined');
        request.send();
        return request.status === 200 ? request.responseText : '';
    } catch (e) {
        return '';
    }
})())";

} // namespace

void readShownPdf(QWebEnginePage *page, std::function<void(const ShownPdf &shown)> done)
{
    page->runJavaScript(QString::fromLatin1(kReadPdfScript), QWebEngineScript::ApplicationWorld,
        [done = std::move(done)](const QVariant &result) {
            // null: no PDF; a string, empty when it could not be read.
            ShownPdf shown {.shown = result.typeId() == QMetaType::QString, .pdf = {}};
            const QString text = result.toString();
            shown.pdf.resize(text.size());
            for (qsizetype i = 0; i < text.size(); ++i)
                shown.pdf[i] = char(text.at(i).unicode() & 0xff);
            done(shown);
        });
}

} // namespace ostrivan
