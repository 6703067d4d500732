#!/usr/bin/env bash
# What CTest lists: a plain run lists each test program once whole (its
# ".whole" test) beside the script tests, and no test of a program on its own;
# a run that chooses tests lists every test on its own too, so that one test
# can be run alone by name and every test alone without the whole runs.
# Usage: test-selection-check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
# ctest writes its own logs into the folder it reads: a scratch folder that
# takes in the build's tests keeps those of a running suite untouched.
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-test-selection.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'subdirs("%s")\n' "$build" >"$work/CTestTestfile.cmake"
failures=0
fail() {
  echo "test-selection-check: $1" >&2
  failures=$((failures + 1))
}
# The names ctest -N lists, one a line.
listed() { ctest --test-dir "$work" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'; }

plain=$(listed)
each=$(listed -LE whole)
wholes=$(printf '%s\n' "$plain" | grep -c '\.whole$' || true)
[ "$wholes" -gt 0 ] || fail "a plain run lists no whole run"
if [ "$(listed -L whole | sort)" != "$(printf '%s\n' "$plain" | grep '\.whole$' | sort)" ]; then
  fail "a plain run does not list every whole run"
fi
# Each test of a program is a name with a dot that is not a whole run and not
# a script test, which a plain run lists as well.
alone=$(comm -23 <(printf '%s\n' "$each" | sort) <(printf '%s\n' "$plain" | sort))
[ -n "$alone" ] || fail "choosing tests lists no test on its own"
if printf '%s\n' "$each" | grep '\.whole$' >/dev/null; then fail "-LE whole still lists whole runs"; fi
one=$(printf '%s\n' "$alone" | sed -n 1p)
regex="^$(printf '%s' "$one" | sed 's/[][\.*^$/()+?{}|]/\\&/g')\$"
[ "$(listed -R "$regex")" = "$one" ] || fail "-R does not list the test $one alone"
[ "$(listed --tests-regex "$regex")" = "$one" ] || fail "--tests-regex does not list the test $one alone"
if [ "$failures" -gt 0 ]; then exit 1; fi
echo "test-selection-check: $wholes whole runs in a plain run, $(printf '%s\n' "$alone" | wc -l) tests on their own when chosen"
