#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) in a
# build folder of their own, then runs each target over its seed corpus in tests/fuzz/corpus and
# for a short while on new inputs. Fails on any crash, sanitizer report or broken property; the
# input that caused it is kept in <build folder>/artifacts. The test command runs this as the
# test fuzz_smoke; see tests/fuzz/README.md for long runs.
#
#   tools/run-fuzz-smoke.sh [build folder]     (default: build-fuzz)
#
# CORVALIN_FUZZ_SECONDS sets the fuzzing time per target (default 25). The inputs come from a
# fixed seed (CORVALIN_FUZZ_SEED, default 1), so a run that fails fails again for anyone who
# reruns it, and the test command does not fail on whatever a new random run happens to find
# first; long runs with other seeds (tests/fuzz/README.md) are where new faults are looked for.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-fuzz}") # each target runs in a folder of its own
seconds="${CORVALIN_FUZZ_SECONDS:-25}"
seed="${CORVALIN_FUZZ_SEED:-1}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVALIN_FUZZ=ON >/dev/null
cmake --build "$build" --parallel 2

# New inputs and the files the targets write go to memory when it can: the archive and profile
# targets write files on every input, and a disk makes them a hundred times slower.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
scratch=$(mktemp -d "$base/corvalin-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

status=0
for corpus in "$root"/tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    mkdir -p "$scratch/$name/new" "$scratch/$name/tmp"
    echo "== fuzz_$name: seeds, then ${seconds} s" >&2
    # A run starts in its own folder, since libFuzzer may drop files into the working folder.
    if ! (cd "$scratch/$name" && TMPDIR="$scratch/$name/tmp" "$build/bin/fuzz_$name" \
            -seed="$seed" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
            -artifact_prefix="$build/artifacts/${name}-" \
            "$scratch/$name/new" "$corpus" >"$scratch/$name.log" 2>&1); then
        echo "fuzz_$name FAILED:" >&2
        tail -n 60 "$scratch/$name.log" >&2
        status=1
        continue
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$name.log" >&2 || true
done
exit "$status"
