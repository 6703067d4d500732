#!/usr/bin/env bash
# prepare_sample_env, sourced into a shell as a walk by hand does (no set -e),
# stops with status 2 and plain words when the folder it is given holds no
# build, before it makes or empties anything: a folder that does not exist
# (build/ of a clone built into $KX_BUILD_DIR), an empty one, and a build
# lacking one of the files the world takes from it. Given the build, it makes
# the world. The folders' names hold a space and an apostrophe.
# Usage: sample-env-check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-sample-env-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "sample-env-check: $1" >&2
  failures=$((failures + 1))
}

# prepare <build> <run folder> [KX_BUILD_DIR]: runs prepare_sample_env in a
# shell of its own; sets status and said (its standard output and error).
prepare() {
  status=0
  said=$(env -u KX_BUILD_DIR ${3:+"KX_BUILD_DIR=$3"} bash -c \
    '. "$1/scripts/sample-env.sh"; prepare_sample_env "$2" "$3"' _ "$top" "$1" "$2" 2>&1) || status=$?
}

# A copy of what the world takes from the build, less one file.
partial() {
  local folder=$work/$1 f
  mkdir -p "$folder/refdata" "$folder/convert" "$folder/tools/exporter"
  for f in "$build"/refdata/*.mdb; do ln -s "$f" "$folder/refdata/"; done
  ln -s "$build/convert/Kestrin.pdf" "$folder/convert/"
  ln -s "$build/tools/exporter/Pellorin.exe" "$folder/tools/exporter/"
  rm "$folder/$2"
  echo "$folder"
}

clone="$work/Ann's work/kestrin"
mkdir -p "$clone/empty"
# folder | what the words name | KX_BUILD_DIR | what the words advise
cases=(
  "$clone/build|the folder does not exist||Build first"
  "$clone/build|the folder does not exist|$build|KX_BUILD_DIR names the build"
  "$clone/empty|it lacks refdata/Brellowick.mdb, refdata/ap4_v5.mdb, refdata/ap4_v6.mdb, refdata/ap4_v7.mdb, convert/Kestrin.pdf, tools/exporter/Pellorin.exe||Build first"
  "$(partial "no exporter" tools/exporter/Pellorin.exe)|it lacks tools/exporter/Pellorin.exe||Build first"
  "$(partial "no help" convert/Kestrin.pdf)|it lacks convert/Kestrin.pdf||Build first"
  "$(partial "no container" refdata/ap4_v7.mdb)|it lacks refdata/ap4_v7.mdb||Build first"
)
for c in "${cases[@]}"; do
  IFS='|' read -r folder lacks named advice <<<"$c"
  run="$clone/my run"
  rm -rf "$run"
  mkdir -p "$run"
  echo kept >"$run/mine.mdb"
  prepare "$folder" "$run" "$named"
  [ "$status" -eq 2 ] || fail "$folder: prepare_sample_env ended with status $status, not 2: $said"
  case $said in *"prepare_sample_env: no build in $folder: $lacks; nothing was made or emptied."*) ;;
    *) fail "$folder: the words do not name the folder and that $lacks: $said" ;; esac
  case $said in *"$advice"*) ;; *) fail "$folder: the words do not say \"$advice\": $said" ;; esac
  case $said in *"cp: "* | *"mkdir: "*) fail "$folder: a step ran after the check: $said" ;; esac
  if [ "$(ls -A "$run")" != mine.mdb ] || [ "$(cat "$run/mine.mdb")" != kept ]; then
    fail "$folder: the run folder was changed: $(ls -A "$run")"
  fi
done

# The build itself makes the world, with every container and none of the samples.
prepare "$build" "$clone/my run"
[ "$status" -eq 0 ] || fail "the build's world ended with status $status: $said"
[ -z "$said" ] || fail "the build's world says: $said"
world="$clone/my run"
for f in windows/kx_soft.ini c/kx_soft/refdata/Brellowick.mdb c/kx_soft/refdata/ap4_v7.mdb c/kx_soft/Kestrin.pdf \
  c/kx_soft/System32/Pellorin.exe odbc/odbc.ini; do
  [ -f "$world/$f" ] || fail "the build's world lacks $f"
done
[ ! -e "$world/mine.mdb" ] || fail "the build's world was not emptied first"
for f in "$world"/c/kx_soft/refdata/sample_*; do
  [ ! -e "$f" ] || fail "the build's world holds a sample: $f"
done

[ "$failures" -eq 0 ] || exit 1
echo "sample-env-check: a folder without a build stops prepare_sample_env in plain words; the build makes its world"
