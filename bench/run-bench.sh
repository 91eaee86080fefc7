#!/usr/bin/env bash
# Runs the page, memory and installation benchmarks against their references (a bare browser
# view and Debian's chromium), each several times, and prints medians and ratios. Installs what
# they need (the build's packages and chromium), builds a Release build in build-bench, starts its
# own headless display (Xvfb with the openbox window manager) and gives every run a temporary
# home. Arguments go to bench/run-bench.py (for example: --rounds 7, --verbose, --no-chromium).
# With "cpu" or "soak" first, bench/run-steady.py runs instead (CPU time shown and hidden against
# the same references; the client's soak, "soak --short" for its short mode), on a display with a
# system tray; "cpu --workload canvas" takes a full-window canvas game for its page instead of the
# demo game. CORVALIN_BENCH_BUILD_DIR picks another build folder.
set -euo pipefail

mode=pages
case "${1:-}" in
    cpu | soak) mode=$1 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALIN_BENCH_BUILD_DIR:-$root/build-bench}"

"$root/tools/setup-deps.sh"

# Only the benchmarks need the browser and the engine's Qt Quick view (the floor's second view
# kind); the tests never use them.
wanted=()
[ "$mode" != soak ] && wanted+=(chromium qml6-module-qtwebengine qml6-module-qtquick
    qml6-module-qtqml-workerscript)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 --target corvalin bench_bareview bench_ensureinstalled

scratch=$(mktemp -d /tmp/corvalin-bench-display.XXXXXX)
pids=()
cleanup() {
    local status=$?
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ "$status" -ne 0 ]; then
        for log in "$scratch"/*.log; do
            [ -s "$log" ] || continue
            echo "---- $(basename "$log") ----" >&2
            tail -n 30 "$log" >&2
        done
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The same display as the tests: the server picks a free number and reports it once it accepts
# connections; the window manager is up once it has claimed the root window's check property.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -ac +extension RANDR \
    >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" display_number || { echo "Xvfb did not start" >&2; exit 1; }
exec {displayfd}<&-
export DISPLAY=":$display_number"
xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY does not answer" >&2; exit 1; }

# Nothing the run starts reaches the real user's files; every measured program gets a home of its
# own on top of this one.
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for attempt in 1 2 3; do
    kill -0 "${pids[0]}" 2>/dev/null || { echo "Xvfb exited" >&2; exit 1; }
    openbox --sm-disable >>"$scratch/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 100); do
        wm_up && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    if wm_up; then
        pids+=("$wm_pid")
        break
    fi
    kill "$wm_pid" 2>/dev/null || true
    echo "openbox did not start (attempt $attempt)" >&2
done
wm_up || { echo "openbox did not start" >&2; exit 1; }

if [ "$mode" = pages ]; then
    python3 "$root/bench/run-bench.py" --build "$build" "$@"
    exit
fi

# The boss key hides the client's window only where a tray can bring it back.
trayer --edge top --align right --SetDockType true --SetPartialStrut true --height 24 \
    --widthtype request >"$scratch/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
done
python3 "$root/bench/run-steady.py" --build "$build" "$@"
