#pragma once

// Fixed at build time; the program reads no settings at run time. The
// build's settings are defined in the appconfig.cpp that CMake writes for
// each program (see src/CMakeLists.txt): a test's build of the program
// differs from the build's own in that file only.
namespace ostrivan::config {

// The business's name: the application's title and the top bar's.
inline constexpr char title[] = "Ostrivan";

extern const char version[];

// Names the desktop knows the program by: its desktop entry and icon.
inline constexpr char desktopId[] = "com.ostrivan.Ostrivan";

// The root of the business's web application (https, host only).
extern const char startUrl[];

// Origins the till shows besides the start address's site: the business's
// sign-in and payment providers (https, host and optional port). This list
// and the others end with a null pointer.
extern const char *const trustedOrigins[];

// Whether the trusted origins' pages print straight to the printer, with no
// dialog, and to which printer (empty: the system's default).
extern const bool printDirect;
extern const char printer[];

// The client certificate that the till sends its own sites without asking,
// when exactly one in the user's store meets every condition
// ("subject.CN=till-07", "issuer.O=Shop Ltd"); none: staff choose.
extern const char *const clientCertificate[];

// The shop's network devices that the till's pages reach over https and
// wss, each with the SHA-256 fingerprint of the certificate it serves
// ("https://192.168.1.50=5F:2A:...:9C").
extern const char *const networkDevices[];

// Whether the window fills the primary screen from the start and stays so.
extern const bool fullScreen;

// Whether the program types on Qt's on-screen keyboard (a till with no
// keyboard).
extern const bool onScreenKeyboard;

// Whether two fingers on a touch screen may zoom the page.
extern const bool pinchZoom;

// The languages the till's pages hear, best first, comma-separated; empty:
// the user's, as the system reports them.
extern const char webLanguages[];

// A test build's stand-ins for serial devices (pseudo-terminals), offered
// beside the system's ports. Empty in every build that is shipped.
extern const char *const testSerialPorts[];

} // namespace ostrivan::config
