#!/usr/bin/env bash
# Installs the Debian packages the client, its tests and the demo portal need, on Debian 12
# (bookworm) or Debian 13 (trixie), told apart by /etc/os-release. Idempotent: packages already
# installed are skipped, so a second run is quick. Before installing anything it checks that the
# release's archive has every missing package; if one is not there it names it and installs
# nothing, so a machine is never left half set up.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config git
    # Qt 6: widgets, tests, Qt Quick (draws the pages), browser engine, HTTP server for the demo portal
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev libgl-dev
    # embedded archive, X11 window protocol, the public-suffix list (the maker's sites), the
    # browser engine's cookie file (the remembered login a game window gets)
    zlib1g-dev libminizip-dev libxcb1-dev libx11-xcb-dev libpsl-dev libsqlite3-dev
    # CJK text on the skin
    fonts-noto-cjk
    # headless display for the tests: server, window manager, input, compositor, tray
    xvfb openbox xdotool xcompmgr x11-utils trayer xdg-user-dirs
    # a Wayland compositor with XWayland, for the client under a Wayland session
    weston xwayland
    # a session bus of the tests' own, for the StatusNotifier tray and desktop notifications
    dbus-daemon
    # a sound server of the tests' own (a null sink they record from), for the game's sound
    pulseaudio pulseaudio-utils
    # checks the desktop entries the installation writes, and the package's entry and AppStream
    # record; the icon theme the package's icons join
    desktop-file-utils appstream hicolor-icon-theme
    # the skin's serif: the client's icon and the skin's pictures, drawn at build time, and a
    # title button's key the player moved, drawn at run time
    fonts-urw-base35
    # the Debian package: dpkg-shlibdeps finds the libraries' packages, file tells CPack which
    # files are executables
    dpkg-dev file
    # rebuilds the default-files archive in a test
    python3
    # the formatting check
    clang-format
    # fuzz targets: clang (below, its libFuzzer and sanitizer runtimes)
    clang
)

# What differs between the releases: the runtimes of the release's own clang.
release=unknown
if [ -r /etc/os-release ]; then
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-unknown}")
fi
case "$release" in
    bookworm) packages+=(libclang-rt-14-dev) ;;
    trixie) packages+=(libclang-rt-19-dev) ;;
    *)
        echo "setup-deps: release '$release' is neither Debian 12 (bookworm) nor Debian 13" \
            "(trixie); trying the packages by their generic names" >&2
        packages+=(libclang-rt-dev)
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq

# Every missing package must have a candidate in this release's archive before any is installed.
absent=()
for p in "${missing[@]}"; do
    candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
        absent+=("$p")
    fi
done
if [ ${#absent[@]} -ne 0 ]; then
    echo "setup-deps: release '$release' has no package named: ${absent[*]}" >&2
    echo "setup-deps: nothing was installed; install those (or their equivalents) by hand" >&2
    exit 1
fi

echo "Installing on $release: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
