#!/usr/bin/env bash
# The summary the sample run prints comes from the program's exit status and
# the log's list of tables not updated: a run that fails with a reason the
# log words in any way is never summed up as "No table failed.", and a
# complete run is. Each case runs the built program in batch mode in the
# sample run's set-up.
# Usage: summary-check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-summary-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$top/scripts/sample-env.sh"
prepare_sample_env "$build" "$work/run"
export QT_QPA_PLATFORM=offscreen
data=$work/run/data
failures=0

fail() {
  echo "summary-check: $1" >&2
  failures=$((failures + 1))
}

# summarise <source> <target>: converts and summarises; sets status and said.
summarise() {
  status=0
  "$build/convert/kestrin" "DBIN=$1," "DBOUT=$2," "PAUSE=no" 2>"$work/errors" || status=$?
  said=$(summarise_run "$status" "$2" "${2%.mdb}.log") || true
}

# A version-7 source without its e_ant table, converted into version 7: the
# log lists "e_ant: table absent;", words no pattern of the old summary knew.
"$build/layout/kx_layoutgen" fixture --version 7 --notices 20 --seed 1 "$data/lacking.mdb" >/dev/null
sqlite3 "$data/lacking.mdb" 'drop table e_ant'
summarise "$data/lacking.mdb" "$data/lacking_out.mdb"
[ "$status" -eq 1 ] || fail "the run without e_ant ended with status $status, not 1"
grep -q 'e_ant: table absent;' "$data/lacking_out.log" || fail "the log does not list e_ant as absent"
case $said in *"No table failed."*) fail "a failed run is summed up as \"No table failed.\":
$said" ;; esac
case $said in *"The conversion failed (exit status 1)."*) ;; *) fail "the summary does not say the run failed:
$said" ;; esac
case $said in *"Not updated, as the log lists them: e_ant: table absent;"*) ;; *) fail "the summary does not name e_ant:
$said" ;; esac

# The same run completes from a whole source.
"$build/layout/kx_layoutgen" fixture --version 7 --notices 20 --seed 1 "$data/whole.mdb" >/dev/null
summarise "$data/whole.mdb" "$data/whole_out.mdb"
[ "$status" -eq 0 ] || fail "the whole source ended with status $status: $(cat "$work/errors")"
case $said in *"No table failed."*) ;; *) fail "a complete run is not summed up as \"No table failed.\":
$said" ;; esac
case $said in *"Tables copied: "*) ;; *) fail "the summary does not count the tables copied:
$said" ;; esac
case $said in *"Converted database: $data/whole_out.mdb"*"Transfer log:       $data/whole_out.log"*) ;;
  *) fail "a complete run does not name its database and log:
$said" ;; esac

# A run stopped before the transfer writes no log: its status alone decides.
summarise "$data/none.mdb" "$data/none_out.mdb"
[ "$status" -eq 2 ] || fail "a missing source ended with status $status, not 2"
case $said in *"The conversion failed (exit status 2)."*"the reason is in the program's messages above"*) ;;
  *) fail "a run stopped before the transfer is not summed up as failed:
$said" ;; esac
case $said in *"Converted database:"* | *"Transfer log:"*) fail "a run that could not start names a converted database or log:
$said" ;; esac

[ "$failures" -eq 0 ] || exit 1
echo "summary-check: a failed run, a complete run and a run that could not start are summed up as they ended"
