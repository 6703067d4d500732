#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ source is not formatted as
# .clang-format says. Formats nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format check: $top is no git checkout; the tracked sources cannot be listed" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0
clang-format --dry-run -Werror "${files[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "Not formatted: run  clang-format -i <file>  on the files named above." >&2
fi
exit "$status"
