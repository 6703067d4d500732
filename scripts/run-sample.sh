#!/usr/bin/env bash
# The main job for a newcomer: sets up (packages, build, reference containers,
# a generated sample version-6 database), converts the sample to version 7 in
# batch mode and shows where the converted database and its log are, with the
# log's summary. Safe to run again: each run starts from a fresh copy.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Only what the run takes from the build: the program, the generator, the
# spreadsheet exporter, the reference folder's containers and the help
# document (./scripts/test.sh builds the rest).
"$top/scripts/setup.sh" kestrin kx_layoutgen kx_pellorin kx_refdata kestrin_help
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
summarise_run "$status" "$target_db" "$log" || true
exit "$status"
