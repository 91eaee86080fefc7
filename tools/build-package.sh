#!/usr/bin/env bash
# Builds the client's Debian package, build/corvalin_<version>_<arch>.deb: installs what the
# build needs (setup-deps.sh), configures build/ as the other commands do, builds the client and
# its icons only, and packs them with CPack (dependencies from dpkg-shlibdeps and
# packaging/package.cmake). Prints the package's path. CORVALIN_BUILD_DIR picks another build
# folder, CORVALIN_CMAKE_ARGS (space-separated) adds CMake options.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALIN_BUILD_DIR:-$root/build}"

"$root/tools/setup-deps.sh"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${CORVALIN_CMAKE_ARGS:-} >&2
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" \
    --target corvalin corvalin_icons >&2
rm -f "$build"/corvalin_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/corvalin_*.deb
