# Sourced by the scripts that run the program by hand: prepare_sample_env
# <build> <folder> makes <folder> (emptied first) the program's whole world
# and exports the variables that point the program into it: the Windows
# directory with kx_soft.ini, drive C: with the reference folder, the ODBC
# files and a folder for the databases (<folder>/data). A <build> that lacks
# what the world takes from a build stops it with status 2 before anything is
# made or emptied, naming the folder and what it lacks; so does a step that
# fails.
prepare_sample_env() {
  local build=$1 run=$2 lacks f
  lacks=$(sample_env_lacks "$build")
  if [ -n "$lacks" ]; then
    echo "prepare_sample_env: no build in $build: $lacks; nothing was made or emptied." >&2
    if [ -n "${KX_BUILD_DIR:-}" ] && [ "$KX_BUILD_DIR" != "$build" ] && [ -z "$(sample_env_lacks "$KX_BUILD_DIR")" ]; then
      echo "KX_BUILD_DIR names the build: prepare_sample_env \"\$KX_BUILD_DIR\" ..." >&2
    else
      echo "Build first (./scripts/run-sample.sh or ./scripts/setup.sh), or name the folder of the build." >&2
    fi
    return 2
  fi
  rm -rf "$run" || return
  mkdir -p "$run/windows" "$run/c/kx_soft/refdata" "$run/c/kx_soft/telvaris" "$run/odbc" "$run/data" || return
  : >"$run/odbc/odbc.ini" || return
  : >"$run/odbc/odbcinst.ini" || return
  export KX_WINDIR=$run/windows KX_DRIVE_C=$run/c ODBCSYSINI=$run/odbc ODBCINI=$run/odbc/odbc.ini
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -m 700 "$run/runtime" || return
    export XDG_RUNTIME_DIR=$run/runtime
  fi
  # The reference folder is the default one, c:\kx_soft\refdata: every empty
  # container and template the programs copy (see layout/README.md) and the
  # reference database; the settings name them.
  for f in "$build"/refdata/*.mdb; do
    case $(basename "$f") in sample_*) ;; *) cp "$f" "$run/c/kx_soft/refdata/" || return ;; esac
  done
  # The help document (More Info, F1) in the root folder, c:\kx_soft.
  cp "$build/convert/Kestrin.pdf" "$run/c/kx_soft/" || return
  # The spreadsheet exporter of the list exports where the settings look for it,
  # RootDir\System32.
  mkdir -p "$run/c/kx_soft/System32" || return
  cp "$build/tools/exporter/Pellorin.exe" "$run/c/kx_soft/System32/" || return
  write_kx_soft_ini "$run"
}

# Prints what the folder <build> lacks of what prepare_sample_env takes from a
# build (nothing when it holds one): sample_env_lacks <build>.
sample_env_lacks() {
  local build=$1 lacks="" f
  if [ ! -d "$build" ]; then
    echo "the folder does not exist"
    return
  fi
  for f in refdata/Brellowick.mdb refdata/ap4_v5.mdb refdata/ap4_v6.mdb refdata/ap4_v7.mdb \
    convert/Kestrin.pdf tools/exporter/Pellorin.exe; do
    [ -f "$build/$f" ] || lacks="$lacks${lacks:+, }$f"
  done
  [ -z "$lacks" ] || echo "it lacks $lacks"
}

# Writes the settings a conversion needs into the world of prepare_sample_env
# (or one laid out the same way): kx_soft.ini naming the reference folder, its
# containers and the query product's INI file, and that INI file.
write_kx_soft_ini() {
  local run=$1
  cat >"$run/windows/kx_soft.ini" <<INI || return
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

# Prints where the converted database and its log are, when the run wrote
# them (a run that could not start wrote neither), and how the conversion
# ended, from the program's exit status and the list of tables the log says
# were not updated (the line after "The following list of tables were not
# updated ..." of the log's last run), never from words looked for in the
# log: summarise_run <exit status> <target> <log>. Returns the exit status.
summarise_run() {
  local status=$1 target=$2 log=$3 failed=""
  if [ -f "$target" ]; then echo "Converted database: $target"; fi
  if [ -f "$log" ]; then echo "Transfer log:       $log"; fi
  if [ -f "$log" ]; then
    echo
    echo "Summary of the log:"
    # The last run's part of the log: from its heading line on.
    local last
    last=$(tr -d '\r' <"$log" | awk '/^ KRV Database update on / { part = "" } { part = part $0 "\n" }
                                      END { printf "%s", part }')
    printf '%s\n' "$last" | sed -n '1p;3p'
    printf '%s\n' "$last" | awk -F: '/^  - / { tables++; split($2, a, " "); rows += a[1] }
                                     END { printf "Tables copied: %d, rows copied: %d\n", tables, rows }'
    failed=$(printf '%s\n' "$last" | awk '/^The following list of tables were not updated/ { getline; print }')
  fi
  if [ "$status" -eq 0 ] && [ -z "$failed" ]; then
    echo "No table failed."
  else
    echo "The conversion failed (exit status $status)."
    if [ -n "$failed" ]; then
      echo "Not updated, as the log lists them: $failed"
    else
      echo "The log lists no failed table: the reason is in the program's messages above."
    fi
  fi
  if [ -f "$target" ]; then
    echo "Version of the converted database: $(sqlite3 "$target" 'select version_no from krv_ooak')"
    echo "History row: $(sqlite3 -separator '  ' "$target" 'select d_update, prog_mne, f_success, comments from upd_hist')"
  fi
  return "$status"
}
