#!/usr/bin/env bash
# The whole proof on one Debian release, bookworm (Debian 12) or trixie (Debian 13), from nothing
# but that release's packages:
#   1. a fresh root of the release, made with debootstrap from the mirror this machine's apt uses;
#   2. a clean clone of this checkout's committed state copied in;
#   3. the README's test command there (set-up, build with warnings as errors, every test);
#   4. the Debian package built there;
#   5. a second fresh root of the same release;
#   6. the package installed there with apt, its dependencies taken from its own Depends;
#   7. the player's flow with that installed client on a headless display against the demo
#      portal, run as an ordinary user (nobody): typed login, main window, the browser sandbox on
#      for its renderers, F10 and back, confirmed exit.
# The roots are entered with pivot_root (tools/enter-root.sh), not chroot: a chrooted process gets
# no user namespace, and without one the browser engine cannot sandbox its renderers.
# One line per step with its verdict and how long it took; it stops at the first failure (with
# the end of that step's log) and exits non-zero. Mounts, processes and both roots are removed on
# every way out. Needs root and the mirror; takes a long while, so it is not part of the tests.
#   sudo bash tools/check-release.sh bookworm|trixie
# CORVALIN_DEBIAN_MIRROR and CORVALIN_SECURITY_MIRROR override the mirrors found in apt's
# sources; CORVALIN_KEEP_ROOT=1 keeps the roots (unmounted) for a look afterwards.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release="${1:-}"
case "$release" in
    bookworm | trixie) ;;
    *)
        echo "usage: $0 bookworm|trixie" >&2
        exit 2
        ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "run as root: debootstrap, chroot and the mounts need it" >&2
    exit 1
fi
for tool in debootstrap git findmnt; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install $tool)" >&2; exit 1; }
done

# The mirrors of this machine's apt: the URI that serves the host's release (its -security suite
# for the security archive), from the one-line and the deb822 source formats alike.
apt_uri_for_suite() {
    local suite=$1
    {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                            if ($(i + 1) == s) print $i }'
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -r "$f" ] || continue
            awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
                { uris = ""; suites = ""
                  for (n = 1; n <= NF; n++) {
                      if ($n ~ /^URIs:/) { uris = $n; sub(/^URIs:[ \t]*/, "", uris) }
                      if ($n ~ /^Suites:/) { suites = " " $n " "; sub(/^ Suites:/, " ", suites) }
                  }
                  if (uris != "" && index(suites, " " s " ")) { split(uris, u, " "); print u[1] } }' "$f"
        done
    } | head -n 1
}
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror="${CORVALIN_DEBIAN_MIRROR:-$(apt_uri_for_suite "$host_release")}"
security="${CORVALIN_SECURITY_MIRROR:-$(apt_uri_for_suite "$host_release-security")}"
if [ -z "$mirror" ]; then
    echo "no Debian mirror for '$host_release' in apt's sources; set CORVALIN_DEBIAN_MIRROR" >&2
    exit 1
fi
mirror=${mirror%/}
security=${security%/}

work=$(mktemp -d "/var/tmp/corvalin-release-$release.XXXXXX")
build_root="$work/build-root"
# The second root lives inside the first, so that the driver there can chroot into it.
install_root="$build_root/srv/install-root"
logs="$work/logs"
mkdir -p "$logs"
mounted=()

# processes_in ROOT...: the processes whose root is one of the ROOTs or below the first.
processes_in() {
    local p link r
    for p in /proc/[0-9]*; do
        link=$(readlink "$p/root" 2>/dev/null) || continue
        case "$link" in "$1" | "$1"/*) echo "${p#/proc/}"; continue ;; esac
        # A root entered with pivot_root reads as "/" from here; it is the same folder all the same.
        for r in "$@"; do
            if [ "$p/root" -ef "$r" ]; then
                echo "${p#/proc/}"
                break
            fi
        done
    done
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    # Whatever still runs in the roots (a display, a client, a test) goes first.
    for signal in TERM KILL; do
        pids=$(processes_in "$build_root" "$install_root")
        [ -n "$pids" ] || break
        # shellcheck disable=SC2086
        kill -s "$signal" $pids 2>/dev/null || true
        sleep 2
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    # Never remove a root while anything is mounted in it: /dev there is the host's.
    if findmnt -rn -o TARGET | grep -qF "$work/"; then
        echo "still mounted below $work: left in place" >&2
    elif [ -n "${CORVALIN_KEEP_ROOT:-}" ]; then
        echo "roots kept in $work" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
# step NAME COMMAND...: runs the command with its output in the step's log, prints the verdict.
step_number=0
step() {
    local name=$1
    shift
    step_number=$((step_number + 1))
    local log="$logs/$step_number.log" begin=$SECONDS
    if "$@" >"$log" 2>&1; then
        printf '%-5s %d. %s (%d s)\n' PASS "$step_number" "$name" "$((SECONDS - begin))"
    else
        printf '%-5s %d. %s (%d s)\n' FAIL "$step_number" "$name" "$((SECONDS - begin))"
        echo "---- last lines of its log ----"
        tail -n 60 "$log"
        echo "FAILED on $release after $(($(date +%s) - started)) s"
        exit 1
    fi
}
# info TEXT: a line of facts between the steps.
info() { printf '      %s\n' "$*"; }

# The step functions below run as an `if` condition, where errexit is off: each command that
# can fail says `|| return 1` itself.
mount_system() {
    local r=$1
    mount -t proc proc "$r/proc" || return 1
    mounted+=("$r/proc")
    mount -t sysfs sysfs "$r/sys" || return 1
    mounted+=("$r/sys")
    local d
    for d in dev dev/pts dev/shm; do
        mount --bind "/$d" "$r/$d" || return 1
        mounted+=("$r/$d")
    done
}

fresh_root() {
    local r=$1
    mkdir -p "$r" || return 1
    debootstrap --variant=minbase "$release" "$r" "$mirror" || return 1
    {
        echo "deb $mirror $release main"
        echo "deb $mirror $release-updates main"
        [ -z "$security" ] || echo "deb $security $release-security main"
    } >"$r/etc/apt/sources.list" || return 1
    cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null
    mount_system "$r" || return 1
    chroot "$r" apt-get update -q
}

# A command in a root, with a plain environment: what a fresh machine's root shell has. The root
# is entered with pivot_root, so that a user there may have user namespaces as on a machine.
in_root() {
    local r=$1
    shift
    sh "$repo/tools/enter-root.sh" "$r" env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG="${LANG:-C.UTF-8}" TERM="${TERM:-dumb}" "$@"
}

copy_checkout() {
    git clone --quiet --no-hardlinks "$repo" "$build_root/root/corvalin" || return 1
    git -C "$build_root/root/corvalin" log -1 --format='%h %s' | cut -c 1-100
}

engine_version() {
    in_root "$build_root" dpkg-query -W -f='${Version}' libqt6webenginecore6
}

install_package() {
    local deb
    deb=$(ls "$build_root"/root/corvalin/build/corvalin_*.deb) || return 1
    cp "$deb" "$install_root/root/" || return 1
    in_root "$install_root" env DEBIAN_FRONTEND=noninteractive sh -c \
        "cd /root && apt-get install -y --no-install-recommends ./$(basename "$deb")" || return 1
    in_root "$install_root" dpkg-query -W corvalin || return 1
    in_root "$install_root" sh -c 'command -v corvalin'
}

play_installed_client() {
    mount --bind "$build_root/tmp" "$install_root/tmp" || return 1
    mounted+=("$install_root/tmp")
    # The display, its window manager and the driver run in the build root, where the driver and
    # the demo portal were built; the driver starts the client in the second root, which it enters
    # as this script does, as nobody.
    cat >"$build_root/root/play.sh" <<'PLAY'
set -eu
scratch=$(mktemp -d /tmp/corvalin-play.XXXXXX)
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -ac >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$scratch"' EXIT
read -r -t 30 -u "$displayfd" display_number
export DISPLAY=":$display_number"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvalin-no-session-bus
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
/root/corvalin/build/tests/corvalin-freshroot-check /srv/install-root
PLAY
    [ $? -eq 0 ] || return 1
    in_root "$build_root" bash /root/play.sh
}

echo "release check: $release from $mirror${security:+ (security: $security)}, in $work"
step "fresh $release root, debootstrap" fresh_root "$build_root"
step "clean clone of the checkout copied in" copy_checkout
info "$(tail -n 1 "$logs/$step_number.log")"
step "README's test command: bash tools/run-tests.sh" \
    in_root "$build_root" bash -c 'cd /root/corvalin && bash tools/run-tests.sh'
info "$(grep -E 'tests passed|tests failed' "$logs/$step_number.log" | tail -n 1)"
info "Qt WebEngine $(engine_version)"
step "Debian package: bash tools/build-package.sh" \
    in_root "$build_root" bash -c 'cd /root/corvalin && bash tools/build-package.sh'
info "$(tail -n 1 "$logs/$step_number.log")"
step "second fresh $release root, debootstrap" fresh_root "$install_root"
step "apt-get install ./corvalin_*.deb there" install_package
info "$(grep -E 'newly installed' "$logs/$step_number.log" | tail -n 1)"
step "installed client as nobody: login, main window, sandbox on, F10 and back, exit" \
    play_installed_client
grep -E '^(ok|FAILED):' "$logs/$step_number.log" | sed 's/^/      /'
echo "PASSED on $release: every step, $(($(date +%s) - started)) s"
