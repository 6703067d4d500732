#!/usr/bin/env bash
# A test that a whole run skips is named at the end of a plain run, while the
# whole run itself shows as passed: every whole run of the build writes its
# results where the build's CTestCustom.cmake reads them, and a plain ctest
# over a probe program with a skipped test (the build's CTestCustom.cmake
# beside it, in a scratch folder) prints "Skipped: <test>: <reason>". A test
# that fails is named there too, with what it said: "Failed: <test>: ...".
# Every whole run goes through scripts/whole-run.sh, and one whose program
# aborts (it writes no results) is named last, with how it ended and its last
# lines: "No results: <program>.whole was ended by signal 6 ...".
# Usage: skip-report-check.sh <build folder> <probe program>
set -euo pipefail
build=$(cd "$1" && pwd)
probe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
whole_run=$(cd "$(dirname "$0")" && pwd)/whole-run.sh
name=$(basename "$probe")
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-skip-report.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "skip-report-check: $1" >&2
  failures=$((failures + 1))
}

# Every whole run of the build writes its results into the folder that the
# build's CTestCustom.cmake reads (listed from a scratch folder, so that a
# running suite's own logs stay untouched).
mkdir "$work/list"
printf 'subdirs("%s")\n' "$build" >"$work/list/CTestTestfile.cmake"
results="GTEST_OUTPUT=xml:$build/Testing/WholeRuns/"
ctest --test-dir "$work/list" -L whole --show-only=json-v1 >"$work/list/tests.json"
cat >"$work/list/check.cmake" <<'EOT'
# Prints "<whole runs> <those without the results' place or not run through
# whole-run.sh>".
file(READ "${JSON}" json)
string(JSON count LENGTH "${json}" tests)
set(without 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    string(JSON runner GET "${json}" tests ${i} command 0)
    set(found OFF)
    string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${i} properties)
    string(JSON nproperties LENGTH "${properties}")
    math(EXPR plast "${nproperties} - 1")
    foreach(p RANGE ${plast})
      string(JSON pname GET "${properties}" ${p} name)
      if(pname STREQUAL "ENVIRONMENT")
        string(JSON values GET "${properties}" ${p} value)
        string(FIND "${values}" "\"${RESULTS}\"" at)
        if(at GREATER_EQUAL 0)
          set(found ON)
        endif()
      endif()
    endforeach()
    if(NOT found OR NOT runner MATCHES "/scripts/whole-run\\.sh$")
      math(EXPR without "${without} + 1")
      message(STATUS "without: ${name}")
    endif()
  endforeach()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${count} ${without}")
EOT
read -r wholes without < <(cmake -DJSON="$work/list/tests.json" -DRESULTS="$results" -P "$work/list/check.cmake" | tail -1)
[ "$wholes" -gt 0 ] || fail "no whole run is listed"
[ "$without" -eq 0 ] || fail "$without whole runs do not write their results with $results through whole-run.sh"
[ -f "$build/CTestCustom.cmake" ] || fail "the build has no CTestCustom.cmake"

# A plain run over the probe, as scripts/test.sh runs the suite.
mkdir "$work/run"
cp "$build/CTestCustom.cmake" "$work/run/"
cat >"$work/run/CTestTestfile.cmake" <<EOT
add_test($name.whole "$whole_run" "$probe" --gtest_shuffle)
set_tests_properties($name.whole PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:$work/run/Testing/WholeRuns/" LABELS whole)
EOT
# Results of an earlier run are no part of this one.
mkdir -p "$work/run/Testing/WholeRuns"
printf '<testcase name="Old" result="skipped" classname="Stale">\n<skipped message="x:1&#x0A;old"' \
  >"$work/run/Testing/WholeRuns/stale.xml"
printf 'an earlier run'"'"'s words\n' >"$work/run/Testing/WholeRuns/stale.log"
output=$(cd "$work/run" && ctest --output-on-failure -j 2 --timeout 600 2>&1) || fail "the plain run failed: $output"
grep -q 'probe\.whole .* Passed' <<<"$output" || fail "the whole run with a skipped test does not read Passed: $output"
expected='Skipped: SkipProbe.IsSkipped: the probe'"'"'s reason: "quoted" & <marked>; with a semicolon'
grep -qF "$expected" <<<"$output" || fail "the plain run does not name the skipped test: $output"
if grep -q 'SkipProbe\.Passes\|Stale\.Old\|Failed: \|No results\|earlier run' <<<"$output"; then
  fail "a test that was not skipped is named: $output"
fi

# The probe's third test fails: the run fails, and after the tests it names
# that test with both lines it said.
cat >"$work/run/CTestTestfile.cmake" <<EOT
add_test($name.whole "$whole_run" "$probe" --gtest_shuffle)
set_tests_properties($name.whole PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:$work/run/Testing/WholeRuns/;KX_PROBE_FAILS=1" LABELS whole)
EOT
if output=$(cd "$work/run" && ctest --output-on-failure -j 2 --timeout 600 2>&1); then
  fail "the plain run with a failed test passed: $output"
fi
expected='Failed: SkipProbe.FailsWhenAsked: Failed the probe'"'"'s failure: "quoted" & <marked>; with a semicolon its second line'
grep -qF "$expected" <<<"$output" || fail "the plain run does not name the failed test: $output"
grep -qF 'One test failed in the whole runs:' <<<"$output" || fail "no heading over the failed test: $output"
if grep -q 'No results' <<<"$output"; then fail "a whole run that wrote its results is named as without: $output"; fi

# The probe's fourth test aborts the program, which writes no results: the
# run fails, and after the tests it names the whole run, how it ended and its
# last lines, the aborting test's among them.
cat >"$work/run/CTestTestfile.cmake" <<EOT
add_test($name.whole "$whole_run" "$probe" --gtest_shuffle)
set_tests_properties($name.whole PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:$work/run/Testing/WholeRuns/;KX_PROBE_ABORTS=1" LABELS whole)
EOT
if output=$(cd "$work/run" && ctest --output-on-failure -j 2 --timeout 600 2>&1); then
  fail "the plain run with an aborting program passed: $output"
fi
report=$(sed -n '/One whole run ended without its results:/,$p' <<<"$output")
[ -n "$report" ] || fail "no heading over the whole run that ended without its results: $output"
grep -qF "No results: $name.whole was ended by signal 6 (status 134); its last lines:" <<<"$report" ||
  fail "the plain run does not name the aborted whole run and how it ended: $output"
grep -qF '    [ RUN      ] SkipProbe.AbortsWhenAsked' <<<"$report" ||
  fail "the aborted whole run's last lines do not show its last test: $output"
grep -qF "    the probe's last words; with a semicolon" <<<"$report" ||
  fail "the aborted whole run's last lines are not shown: $output"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "skip-report-check: $wholes whole runs write their results; a plain run names the skipped and the failed test and the whole run that aborted"
