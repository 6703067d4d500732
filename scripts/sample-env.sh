# Sourced by the scripts that run the program by hand: prepare_sample_env
# <build> <folder> makes <folder> (emptied first) the program's whole world
# and exports the variables that point the program into it: the Windows
# directory with kx_soft.ini, drive C: with the reference folder, the ODBC
# files and a folder for the databases (<folder>/data).
prepare_sample_env() {
  local build=$1 run=$2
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
  write_kx_soft_ini "$run"
}

# Writes the settings a conversion needs into the world of prepare_sample_env
# (or one laid out the same way): kx_soft.ini naming the reference folder, its
# containers and the query product's INI file, and that INI file.
write_kx_soft_ini() {
  local run=$1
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
}
