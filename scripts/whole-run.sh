#!/usr/bin/env bash
# Runs a test program whole, as CTest's "<name>.whole" tests do
# (cmake/KxTest.cmake): what it says goes to CTest and, beside its results
# (GTEST_OUTPUT=xml:<folder>/), to <folder>/<program>.log, and once it has
# ended its status goes to <folder>/<program>.status. A program that crashes,
# aborts or is ended at its time limit writes no results: the report after
# the tests (cmake/KxWholeRunReport.cmake) names it from these files, with
# its last lines. Without a results folder the program just runs.
# Usage: whole-run.sh <program> [arguments...]
set -uo pipefail
program=$1
shift
folder=${GTEST_OUTPUT:-}
folder=${folder#xml:}
if [ -z "$folder" ] || [ "$folder" = "${GTEST_OUTPUT:-}" ]; then exec "$program" "$@"; fi
name=$(basename "$program")
mkdir -p "$folder"
rm -f "$folder/$name.status"
"$program" "$@" 2>&1 | tee "$folder/$name.log"
status=${PIPESTATUS[0]}
echo "$status" >"$folder/$name.status"
exit "$status"
