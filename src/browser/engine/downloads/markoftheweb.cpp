#include "markoftheweb.h"

#if defined(Q_OS_WIN)
#include <QDir>
#include <qt_windows.h>

#include <string>
#endif

namespace ostrivan {

namespace {

// The zone Windows gives to the internet.
constexpr int kInternetZone = 3;

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http");
}

QByteArray named(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toUtf8();
}

} // namespace

QByteArray zoneIdentifier(const QUrl &source, const QUrl &referrer)
{
    QByteArray contents = "[ZoneTransfer]\r\nZoneId=" + QByteArray::number(kInternetZone) + "\r\n";
    if (isWebAddress(referrer))
        contents += "ReferrerUrl=" + named(referrer) + "\r\n";
    contents += "HostUrl=" + (isWebAddress(source) ? named(source) : QByteArrayLiteral("about:internet")) + "\r\n";
    return contents;
}

bool markAsDownloaded(const QString &path, const QUrl &source, const QUrl &referrer)
{
#if defined(Q_OS_WIN)
    // The file's alternate data stream, named after a colon: NTFS only
    // (on FAT or a network share without streams it fails, and the file
    // stays as it is).
    const QByteArray contents = zoneIdentifier(source, referrer);
    const std::wstring stream = QDir::toNativeSeparators(path).toStdWString() + L":Zone.Identifier";
    HANDLE file
        = ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, contents.constData(), DWORD(contents.size()), &written, nullptr)
        && written == DWORD(contents.size());
    ::CloseHandle(file);
    return ok;
#else
    Q_UNUSED(path)
    Q_UNUSED(source)
    Q_UNUSED(referrer)
    return false;
#endif
}

} // namespace ostrivan
