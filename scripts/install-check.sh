#!/usr/bin/env bash
# Installs the build into a temporary prefix and converts a generated
# version-6 database with the installed program alone: the smallest set-up a
# conversion needs (a Windows directory with kx_soft.ini, a reference folder
# with the empty containers and the reference database, writable ODBC files).
# Usage: install-check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing installed may reach into the build tree: no search path of an
# installed program or library names it, and every library resolves inside
# the prefix or the system.
for f in "$prefix"/bin/* "$prefix"/lib/kestrin/*; do
  if readelf -d "$f" 2>/dev/null | grep -E 'RUNPATH|RPATH' | grep -qF "$build"; then
    echo "install-check: $f searches the build folder for libraries" >&2
    exit 1
  fi
done
if ldd "$prefix/bin/kestrin" | grep -F "$build"; then
  echo "install-check: the installed program loads libraries from the build folder" >&2
  exit 1
fi

run=$work/run
mkdir -p "$run/windows" "$run/c/kx_soft/refdata" "$run/c/kx_soft/telvaris" "$run/odbc" "$run/data"
: >"$run/odbc/odbc.ini"
: >"$run/odbc/odbcinst.ini"
cp "$prefix"/share/kestrin/refdata/*.mdb "$run/c/kx_soft/refdata/"
# The same settings as the sample run's.
. "$(dirname "$0")/sample-env.sh"
write_kx_soft_ini "$run"

export KX_WINDIR=$run/windows KX_DRIVE_C=$run/c ODBCSYSINI=$run/odbc ODBCINI=$run/odbc/odbc.ini
export QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset LD_LIBRARY_PATH

"$prefix/bin/kx_layoutgen" fixture --version 6 --notices 40 --seed 1 "$run/data/in.mdb" >/dev/null
"$prefix/bin/kestrin" "DBIN=$run/data/in.mdb," "DBOUT=$run/data/out.mdb," "PAUSE=no"

version=$(sqlite3 "$run/data/out.mdb" 'select version_no from krv_ooak')
notices=$(sqlite3 "$run/data/out.mdb" 'select count(*) from notice')
[ "$notices" -eq "$(sqlite3 "$run/data/in.mdb" 'select count(*) from notice')" ] || {
  echo "install-check: $notices notices converted" >&2
  exit 1
}
# The driver entry names the installed setup library; the data sources the installed extension.
grep -qF "$prefix/lib/kestrin/" "$run/odbc/odbcinst.ini" || {
  echo "install-check: the driver entry does not name the installed setup library" >&2
  cat "$run/odbc/odbcinst.ini" >&2
  exit 1
}
echo "install-check: converted 40 notices to version $version with the program installed in $prefix"
