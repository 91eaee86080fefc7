#!/usr/bin/env bash
# Proof that the client's package installs and runs on a fresh Debian 12 with Debian's packages
# only: builds the package (build-package.sh), makes a fresh Debian 12 root with debootstrap,
# installs the package there with apt-get, checks that `corvalin` is on the PATH there, and runs
# the player's whole flow (launcher, typed login, main window) with the client of that root
# against the demo portal. The portal, the headless display (Xvfb with openbox) and the driver
# that types and clicks (tests/packaging/freshroot_main.cpp, with xdotool) run outside the root;
# the root shares the host's /tmp (the X socket, the client's temporary home) and loopback.
# Needs root (debootstrap, chroot, mounts) and Debian's mirror; takes several minutes, so it is
# not part of tools/run-tests.sh. CORVALIN_BUILD_DIR as for the other commands;
# CORVALIN_DEBIAN_MIRROR picks another mirror; CORVALIN_KEEP_ROOT=1 keeps the root afterwards.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALIN_BUILD_DIR:-$root/build}"
mirror="${CORVALIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
started=$(date +%s)
say() { printf '\n== %s (%ds)\n' "$*" "$(($(date +%s) - started))"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "run as root: debootstrap, chroot and the mounts need it" >&2
    exit 1
fi

say "building the package"
deb=$("$root/tools/build-package.sh" | tail -n 1)
echo "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" \
    --target corvalin-portal corvalin-freshroot-check
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

fresh=$(mktemp -d /var/tmp/corvalin-fresh-root.XXXXXX)
scratch=$(mktemp -d /tmp/corvalin-fresh-check.XXXXXX)
mounted=()
pids=()
cleanup() {
    local status=$?
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    # Never remove the root while anything is mounted in it: /tmp there is the host's.
    if findmnt -rn -o TARGET | grep -qF "$fresh/"; then
        echo "still mounted below $fresh: left in place" >&2
    elif [ -z "${CORVALIN_KEEP_ROOT:-}" ]; then
        rm -rf "$fresh"
    else
        echo "root kept at $fresh" >&2
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bind() { mount --bind "$1" "$2"; mounted+=("$2"); }

say "making a fresh Debian 12 root with debootstrap in $fresh"
debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
    { tail -n 30 "$scratch/debootstrap.log"; exit 1; }
tail -n 2 "$scratch/debootstrap.log"
cat >"$fresh/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
echo "packages in the fresh root: $(chroot "$fresh" dpkg-query -W | wc -l)"
mount -t proc proc "$fresh/proc"; mounted+=("$fresh/proc")
mount -t sysfs sysfs "$fresh/sys"; mounted+=("$fresh/sys")
bind /dev "$fresh/dev"
bind /dev/pts "$fresh/dev/pts"
bind /dev/shm "$fresh/dev/shm"

say "apt-get install ./$(basename "$deb") in the fresh root"
cp "$deb" "$fresh/root/"
chroot "$fresh" apt-get update -q
chroot "$fresh" env DEBIAN_FRONTEND=noninteractive \
    sh -c "cd /root && apt-get install -y --no-install-recommends ./$(basename "$deb")" \
    >"$scratch/apt.log" 2>&1 || { tail -n 40 "$scratch/apt.log"; exit 1; }
grep -E '^(Setting up corvalin|[0-9]+ upgraded)' "$scratch/apt.log"
echo "packages in the root now: $(chroot "$fresh" dpkg-query -W | wc -l)"
chroot "$fresh" dpkg-query -W corvalin
echo "corvalin on the PATH: $(chroot "$fresh" sh -c 'command -v corvalin')"
chroot "$fresh" sh -c 'command -v corvalin' >/dev/null
chroot "$fresh" sh -c 'ls -l /usr/share/applications/*.desktop /usr/share/metainfo/*.xml'

say "the player's flow against the demo portal, with the root's client"
bind /tmp "$fresh/tmp"
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -ac >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" display_number || { echo "Xvfb did not start" >&2; exit 1; }
exec {displayfd}<&-
export DISPLAY=":$display_number"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvalin-no-session-bus
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/tests/corvalin-freshroot-check" "$fresh"

say "done: the package installs and runs in a fresh Debian 12 root"
