#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

namespace ostrivan {

// What a page, or a frame in it, asks to print.
struct PrintRequest
{
    // The document that asked: the page, or on newer engines the frame.
    QUrl url;
    // The documents that frame sits in, from the page down: a frame of the
    // till's own inside another origin's prints what that origin shows too.
    QList<QUrl> embeddedIn;
    // Older engines report a frame's request as the page's, so that the
    // document that asked may be any frame in the page.
    bool anyFrame = false;
    // What is printed: the whole page, as its view shows it.
    QPointer<QWebEngineView> view;
};

} // namespace ostrivan
