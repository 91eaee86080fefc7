#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it (the committed
# .clang-format). Lists the files and the first differences; `clang-format -i <file>` fixes one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/tools/setup-deps.sh"

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/corvalin-format.$$; then
    echo "These files are not formatted (clang-format -i fixes them):" >&2
    grep -oE '^[^:]+\.(cpp|h|in):' /tmp/corvalin-format.$$ | sort -u | sed 's/:$//; s/^/  /' >&2
    head -n 40 /tmp/corvalin-format.$$ >&2
    rm -f /tmp/corvalin-format.$$
    exit 1
fi
rm -f /tmp/corvalin-format.$$
echo "formatting: ${#files[@]} files as clang-format makes them"
