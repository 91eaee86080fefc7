#!/usr/bin/env bash
# Installs what the build and the tests need, builds, starts one headless display (Xvfb with the
# openbox window manager) for the whole run, runs every test with CTest and exits non-zero on any
# failure. Extra arguments go to ctest (for example: -R tst_profile).
# CORVALIN_BUILD_DIR picks another build folder; CORVALIN_BUILD_TARGETS (space-separated) builds
# only those targets instead of everything, CORVALIN_NO_BUILD=1 nothing (the folder is built);
# CORVALIN_CMAKE_ARGS (space-separated) adds CMake options, e.g. -DCORVALIN_SANITIZE=address,undefined.
# Warnings are errors; -DCORVALIN_WERROR=OFF there lifts that.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALIN_BUILD_DIR:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/setup-deps.sh"

if [ -z "${CORVALIN_NO_BUILD:-}" ]; then
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALIN_WERROR=ON \
        ${CORVALIN_CMAKE_ARGS:-}
    if [ -n "${CORVALIN_BUILD_TARGETS:-}" ]; then
        # shellcheck disable=SC2086
        cmake --build "$build" --parallel "$jobs" --target $CORVALIN_BUILD_TARGETS
    else
        cmake --build "$build" --parallel "$jobs"
    fi
fi

# Everything the run starts lives in one scratch folder and goes away at the end.
scratch=$(mktemp -d /tmp/corvalin-tests.XXXXXX)
pids=()
cleanup() {
    local status=$?
    # Window manager first, display last.
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ "$status" -ne 0 ]; then
        for log in "$scratch"/*.log; do
            [ -s "$log" ] || continue
            echo "---- $(basename "$log") ----" >&2
            tail -n 50 "$log" >&2
        done
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server picks a free display number and writes it to a pipe once it accepts connections.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -ac +extension RANDR \
    >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" display_number || { echo "Xvfb did not start" >&2; exit 1; }
exec {displayfd}<&-
export DISPLAY=":$display_number"
xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY does not answer" >&2; exit 1; }

# A home of the run's own, so nothing reaches the real user's files even if a test forgets its own.
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
# The machine's configuration too: run as root, a client would otherwise write the system's.
export CORVALIN_MACHINE_DIR="$scratch/machine"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The window manager is up once it has claimed the root window's check property. It gets a few
# tries: a start that loses a race for the display is retried rather than failing the whole run.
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

export QT_QPA_PLATFORM=xcb
cd "$build"
ctest --output-on-failure --timeout 600 "$@"
