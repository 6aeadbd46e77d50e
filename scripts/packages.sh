# What Ostrivan needs from Debian, and how it is installed; sourced by
# scripts/dev and bench/run.

# The SVG icon engine, which draws the top bar's icons, has a package of its
# own from Debian 13 on.
# AppArmor 4 comes with Debian 13, and with it the check of the program's
# AppArmor profile.
svg_icon_package=qt6-svg-plugins
apparmor_package=apparmor
if grep -qs '^VERSION_CODENAME=bookworm$' /etc/os-release; then
    svg_icon_package=libqt6svg6
    apparmor_package=
fi
# Qt's on-screen keyboard and the Qt Quick modules it is drawn with, for a
# till with no keyboard (OSTRIVAN_ON_SCREEN_KEYBOARD).
keyboard_packages=(qt6-virtualkeyboard-plugin qml6-module-qtquick-virtualkeyboard qml6-module-qtquick
                   qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
                   qml6-module-qt-labs-folderlistmodel)
# make: the build tool of CMake's default generator (the presets use Ninja);
# file and dpkg-dev: what cpack's Debian package takes its dependencies with.
build_packages=(cmake ninja-build make file dpkg-dev g++ qt6-base-dev qt6-webengine-dev qt6-declarative-dev qt6-svg-dev qt6-pdf-dev qt6-serialport-dev qt6-webchannel-dev libpsl-dev libcups2-dev qt6-tools-dev qt6-l10n-tools "$svg_icon_package")
test_packages=(xvfb xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xauth xclip xdotool openbox imagemagick cups-daemon cups-client poppler-utils libnss3-tools openssl python3 python3-xlib
               lintian desktop-file-utils appstream systemd cage valgrind qt6-translations-l10n weston qt6-wayland $apparmor_package
               "${keyboard_packages[@]}")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}
