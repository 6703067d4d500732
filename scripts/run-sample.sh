#!/usr/bin/env bash
# The main job for a newcomer: sets up (packages, build, reference containers,
# a generated sample version-6 database), converts the sample to version 7 in
# batch mode and shows where the converted database and its log are, with the
# log's summary. Safe to run again: each run starts from a fresh copy.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${KX_BUILD_DIR:-$top/build}

# Everything the run reads and writes lives in one folder of the build: the
# Windows directory with kx_soft.ini, drive C: with the reference folder, the
# ODBC files and the databases.
run=$build/sample-run
rm -rf "$run"
mkdir -p "$run/windows" "$run/c/kx_soft/refdata" "$run/c/kx_soft/telvaris" "$run/odbc" "$run/data"
: >"$run/odbc/odbc.ini"
: >"$run/odbc/odbcinst.ini"
export KX_WINDIR=$run/windows KX_DRIVE_C=$run/c ODBCSYSINI=$run/odbc ODBCINI=$run/odbc/odbc.ini
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 700 "$run/runtime"
  export XDG_RUNTIME_DIR=$run/runtime
fi

# The reference folder is the default one, c:\kx_soft\refdata: every empty
# container and template the programs copy (see layout/README.md) and the
# reference database; the settings name them.
for f in "$build"/refdata/*.mdb; do
  case $(basename "$f") in sample_*) ;; *) cp "$f" "$run/c/kx_soft/refdata/" ;; esac
done
# The help document (More Info, F1) in the root folder, c:\kx_soft.
cp "$build/convert/Kestrin.pdf" "$run/c/kx_soft/"
# The spreadsheet exporter of the list exports where the settings look for it,
# RootDir\System32.
mkdir -p "$run/c/kx_soft/System32"
cp "$build/tools/exporter/Pellorin.exe" "$run/c/kx_soft/System32/"
cat >"$run/windows/kx_soft.ini" <<INI
[Global]
RootDir=c:\\kx_soft
RefDir=c:\\kx_soft\\refdata
Brellowick=c:\\kx_soft\\refdata\\Brellowick.mdb
EmptyDBV5=c:\\kx_soft\\refdata\\ap4_v5.mdb
EmptyDBV6=c:\\kx_soft\\refdata\\ap4_v6.mdb
EmptyDBV7=c:\\kx_soft\\refdata\\ap4_v7.mdb
[TELVARIS70]
ININame=c:\\kx_soft\\telvaris\\telvaris.ini
INI
printf '[KXInternal]\nVersionOverride=No\nManualUpdate=No\n' >"$run/c/kx_soft/telvaris/telvaris.ini"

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
