/*
 * Finds out, before the toolkit connects, whether the Wayland compositor offers a seat, by
 * speaking a little of the wire protocol over a plain socket. The environment gives the socket's
 * path, a short-lived connection sends two requests, and the events that come back are read until
 * a seat or the end of the list turns up. A failure on the way gives the same false as a seat that
 * was found. Telling whether Wayland is used at all needs only the environment.
 */
#include "waylandseat.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace ostrivan {

#if defined(Q_OS_LINUX)
namespace {

// The compositor's socket, as the toolkit's Wayland platform finds it.
QByteArray socketPath()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    // A platform that is set decides alone: "wayland-egl" passes, while "xcb" gives an empty path
    // even if WAYLAND_DISPLAY is set. The empty path means "not on Wayland" to both callers.
    if (platform.isEmpty() ? display.isEmpty() : !platform.startsWith("wayland"))
        return {};
    const QByteArray name = display.isEmpty() ? QByteArrayLiteral("wayland-0") : display;
    if (name.startsWith('/'))
        return name;
    QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    path.append('/').append(name);
    return path;
}

// Owns the socket. A failed constructor leaves it at -1, which send() reports at once, so send
// comes before receive().
class Connection
{
public:
    explicit Connection(const QByteArray &path)
    {
        sockaddr_un address {};
        // The path must leave room for its closing NUL, which the zeroed address supplies.
        if (path.size() >= qsizetype(sizeof(address.sun_path)))
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket >= 0 && ::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    ~Connection()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool send(const std::uint32_t *words, size_t count) const
    {
        const auto bytes = ssize_t(count * sizeof(std::uint32_t));
        // Without MSG_NOSIGNAL, a compositor that has hung up would end the program with SIGPIPE.
        // A partial write counts as failure.
        return m_socket >= 0 && ::send(m_socket, words, size_t(bytes), MSG_NOSIGNAL) == bytes;
    }
    // Exactly size bytes, or false after a second without them.
    bool receive(char *into, size_t size) const
    {
        while (size > 0) {
            // A stream may deliver a message in pieces. The second starts again with each piece.
            pollfd ready {m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 1000) != 1)
                return false;
            const ssize_t got = ::recv(m_socket, into, size, 0);
            if (got <= 0)
                return false;
            into += got;
            size -= size_t(got);
        }
        return true;
    }

private:
    int m_socket = -1;
};

} // namespace
#endif

bool showsOnWayland()
{
#if defined(Q_OS_LINUX)
    return !socketPath().isEmpty();
#else
    return false;
#endif
}

bool waylandWithoutSeat()
{
#if defined(Q_OS_LINUX)
    const QByteArray path = socketPath();
    if (path.isEmpty())
        return false;
    Connection compositor(path);
    // wl_display.get_registry (the registry: object 2), then wl_display.sync
    // (its callback: object 3), whose "done" follows every global.
    constexpr std::uint32_t kDisplay = 1, kRegistry = 2, kCallback = 3;
    // Each request is three words: the object, then size and opcode in one word, then the id for
    // the new object. The size, 12, counts all three words.
    const std::uint32_t requests[] = {kDisplay, (12u << 16) | 1u, kRegistry, kDisplay, (12u << 16) | 0u, kCallback};
    if (!compositor.send(requests, std::size(requests)))
        return false;
    for (;;) {
        std::uint32_t header[2];
        if (!compositor.receive(reinterpret_cast<char *>(header), sizeof(header)))
            return false;
        // A seat's event has 28 in the upper half and 0 in the lower: 8 bytes of header and 20 of
        // body.
        const std::uint32_t size = header[1] >> 16, opcode = header[1] & 0xffffu;
        // A size below 8 would wrap around in the subtraction that follows; the upper limit bounds
        // the allocation.
        if (size < sizeof(header) || size > 4096)
            return false;
        QByteArray body(qsizetype(size - sizeof(header)), Qt::Uninitialized);
        if (!compositor.receive(body.data(), size_t(body.size())))
            return false;
        if (header[0] == kCallback && opcode == 0)
            return true; // every global told, and no seat among them
        // Other events are skipped only after their body has been read, so the next read starts at
        // a header.
        if (header[0] != kRegistry || opcode != 0 || body.size() < 8)
            continue;
        // wl_registry.global: name, interface (length with its NUL, then the text), version.
        std::uint32_t length = 0;
        std::memcpy(&length, body.constData() + 4, sizeof(length));
        // "wl_seat" comes with length 8, of which 7 bytes are compared. A length of 0 must be
        // ruled out first, since mid() takes -1 to mean the whole rest.
        if (length > 0 && 8 + qsizetype(length) <= body.size() && body.mid(8, qsizetype(length) - 1) == "wl_seat")
            return false;
    }
#else
    return false;
#endif
}

} // namespace ostrivan
