#!/usr/bin/env bash
# The main job for a newcomer: sets up (packages, build, reference containers,
# a generated sample version-6 database), converts the sample to version 7 in
# batch mode and shows where the converted database and its log are, with the
# log's summary. Safe to run again: each run starts from a fresh copy.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${KX_BUILD_DIR:-$top/build}

# Everything the run reads and writes lives in one folder of the build.
run=$build/sample-run
. "$top/scripts/sample-env.sh"
prepare_sample_env "$build" "$run"

source_db=$run/data/sample_v6.mdb
target_db=$run/data/sample_v7.mdb
log=${target_db%.mdb}.log
cp "$build/refdata/sample_v6.mdb" "$source_db"

echo "Converting $source_db (version 6) to version 7 ..."
status=0
"$build/convert/kestrin" "DBIN=$source_db," "DBOUT=$target_db," "PAUSE=no" || status=$?

echo
echo "Converted database: $target_db"
echo "Transfer log:       $log"
if [ -f "$log" ]; then
  echo
  echo "Summary of the log:"
  sed -n '2p;4p' "$log"
  awk -F: '/^  - / { tables++; split($2, a, " "); rows += a[1] }
           END { printf "Tables copied: %d, rows copied: %d\n", tables, rows }' "$log"
  grep -E '^=> |failed|bypassed' "$log" || echo "No table failed."
fi
if [ -f "$target_db" ]; then
  echo "Version of the converted database: $(sqlite3 "$target_db" 'select version_no from krv_ooak')"
  echo "History row: $(sqlite3 -separator '  ' "$target_db" 'select d_update, prog_mne, f_success, comments from upd_hist')"
fi
if [ "$status" -ne 0 ]; then
  echo "The conversion failed (exit status $status)." >&2
fi
exit "$status"
