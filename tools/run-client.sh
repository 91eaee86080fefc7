#!/usr/bin/env bash
# Installs what the client needs, builds it with the demo portal, starts the portal on loopback and
# runs the client against it. Needs a graphical session (DISPLAY). Extra arguments are ignored.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALIN_BUILD_DIR:-$root/build}"
port="${CORVALIN_PORTAL_PORT:-47800}"

"$root/tools/setup-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No graphical session: set DISPLAY (for example run under 'xvfb-run -a')." >&2
    exit 1
fi

portal_pid=
if [ -x "$build/bin/corvalin-portal" ]; then
    "$build/bin/corvalin-portal" "$port" &
    portal_pid=$!
    trap 'kill "$portal_pid" 2>/dev/null || true' EXIT
    export CORVALIN_PORTAL_URL="http://127.0.0.1:$port"
    export CORVALIN_UPDATE_URL="http://127.0.0.1:$port/update"
fi

"$build/bin/corvalin"
