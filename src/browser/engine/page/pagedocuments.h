#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class QWebEnginePage;

namespace ostrivan {

class TrustedOrigins;

// What a page's documents tell the program's own script, in a world of the
// program's that the page's scripts cannot see: each document as it is made,
// in the main frame and in every frame, a frame's document that takes the
// screen, and the user's clicks and keys each gets. From these it knows which
// frames the page holds and where the user's input went, never from
// addresses, which a frame can steer.
class PageDocuments final : public QObject
{
    Q_OBJECT

public:
    PageDocuments(QWebEnginePage *page, const TrustedOrigins *trusted);
    ~PageDocuments() override;
    Q_DISABLE_COPY_MOVE(PageDocuments)

    // Takes a console message of the page: true when it was the program's
    // script's, which nobody else hears of.
    bool take(const QString &message);

    // The origin of the document now in the main frame, as its script told
    // it ("null" for an opaque one; empty when none is there).
    const QString &origin() const { return m_origin; }
    // The main frame's document has gone (its renderer ended).
    void forget() { m_origin.clear(); }
    // Whether a frame of an origin without the till's powers (see
    // TrustedOrigins::hasPowers) is in the main frame's document.
    bool hasUntrustedFrames() const { return m_untrustedFrames; }
    // A frame of the document is about to show url.
    void noteFrameNavigation(const QUrl &url);

    // The user clicked or typed in the page's view, as the program saw it.
    void noteUserInput();
    // Whether a frame of origin, one without the till's powers, has just had
    // the user's click or key (as long as Chromium's user activation lasts).
    bool frameActivated(const QString &origin) const;
    // Whether a frame without the till's powers may have had the user's
    // click or key just now: it said so, or no document of the till's own
    // (the page, a frame of the shop's own origins) reported it.
    bool untrustedFrameActivated() const;

Q_SIGNALS:
    // A new document has taken the main frame's place, of that origin.
    // Told as the document is made, before any of its own scripts run.
    void documentCreated(const QString &origin);
    // Whether the main frame's document holds a frame without powers changed.
    void untrustedFramesChanged();
    // A frame of an origin without the till's powers has taken the screen
    // (its document is full screen), whether or not the engine asked.
    void untrustedFrameFullScreen(const QString &origin);

private:
    void note(const QString &told);
    // Whether a document of the till's own reported the user's last click or key.
    bool tillHadInput() const;

    const TrustedOrigins *m_trusted = nullptr;
    QString m_origin;
    bool m_untrustedFrames = false;
    // When each frame of an origin without powers last had the user's click or key.
    QHash<QString, QElapsedTimer> m_frameActivations;
    // When a document of the till's own last reported the user's click or key.
    QElapsedTimer m_tillActivation;
    // The user's last click or key, and the last that no document of the
    // till's reported.
    QElapsedTimer m_lastInput;
    QElapsedTimer m_inputNotTheTills;
};

} // namespace ostrivan
