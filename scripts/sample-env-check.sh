#!/usr/bin/env bash
# prepare_sample_env, sourced into a shell as a walk by hand does (no set -e),
# stops with status 2 and plain words when the folder it is given holds no
# build, before it makes or empties anything: a folder that does not exist
# (build/ of a clone built into $KX_BUILD_DIR), an empty one, and a build
# lacking one of the files the world takes from it. Given the build, it makes
# the world. The folders' names hold a space and an apostrophe.
# The README's walk, run as written from a clone whose path holds an
# apostrophe: with KX_BUILD_DIR it converts 3 to 4 to 6 to 7; without it, its
# first conversion step stops naming the path and the steps after it do not
# run. Its version check reads an Access file (of the Access test data, when
# given) as one and prints no SQLite error for it.
# Usage: sample-env-check.sh <build folder> [<Access test data folder>]
set -euo pipefail
build=$(cd "$1" && pwd)
access=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-sample-env-check.XXXXXX")
walkbuild=""
trap 'rm -rf "$work" ${walkbuild:+"$walkbuild"}' EXIT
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

# The walk: the README's commands of "Converting your own database", as a
# user pastes them, in a shell of its own from the clone.
walk=$(awk '/^## Converting your own database/ { on = 1; next } /^## / { on = 0 } on && /^    / { print substr($0, 5) }' \
  "$top/README.md")
[ -n "$walk" ] || fail "the README holds no walk"
# walk_from <clone> [KX_BUILD_DIR]: sets status and said.
walk_from() {
  status=0
  said=$(cd "$1" && env -u KX_BUILD_DIR ${2:+"KX_BUILD_DIR=$2"} bash -c "$walk" 2>&1) || status=$?
}
# count <text> <word>: how many lines of the text hold the word.
count() { grep -cF -- "$2" <<<"$1" || true; }
# What the walk takes from a build, linked into a folder of its own (a
# build folder's path holds no apostrophe, the README says, nor may this one).
build_links() {
  local folder=$1 f
  mkdir -p "$folder/refdata" "$folder/convert" "$folder/tools/exporter" "$folder/layout"
  for f in "$build"/refdata/*.mdb; do ln -s "$f" "$folder/refdata/"; done
  for f in convert/Kestrin.pdf convert/kestrin tools/exporter/Pellorin.exe layout/kx_layoutgen; do
    ln -s "$build/$f" "$folder/$f"
  done
}
mkdir -p "$clone/scripts"
cp "$top/scripts/sample-env.sh" "$clone/scripts/"
case $work in
  *"'"*) walkbuild=$(mktemp -d /tmp/kx-walk-build.XXXXXX) ;;
  *) walkbuild=$work/walk-build ;;
esac
build_links "$walkbuild"
walk_from "$clone" "$walkbuild"
[ "$(count "$said" "exit 0")" -eq 3 ] || fail "the walk with KX_BUILD_DIR did not convert 3 to 4 to 6 to 7: $said"
[ "$(sqlite3 -readonly "$walkbuild/my-run/data/mine_v7.mdb" 'select version_no from krv_ooak' 2>&1)" = 7 ] ||
  fail "the walk with KX_BUILD_DIR made no version-7 database: $said"
case $said in *"not run"* | *"Error"*) fail "the walk with KX_BUILD_DIR says: $said" ;; esac
# Without it, the clone's own build (whose databases lie in the clone).
build_links "$clone/build"
walk_from "$clone"
[ "$(count "$said" "exit 2")" -eq 1 ] || fail "the walk without KX_BUILD_DIR did not stop at its first step: $said"
[ "$(count "$said" "not run: a step before ended with status 2")" -eq 2 ] ||
  fail "the walk without KX_BUILD_DIR ran a step after the one that stopped: $said"
[ ! -e "$clone/build/my-run/data/mine_v6.mdb" ] || fail "the walk without KX_BUILD_DIR made a version-6 database"
grep -qF "$clone/build/my-run/data/mine_v4.mdb" "$clone/build/my-run/data/mine_v4.err" ||
  fail "the first step's standard error does not name the path: $(cat "$clone/build/my-run/data/mine_v4.err")"
# An Access file at the walk's name: the version check reads it as one.
if [ -n "$access" ] && [ -f "$access/nwind.mdb" ]; then
  check=$(grep -F 'head -c 15' <<<"$walk")
  said=$(cd "$clone" && KX_BUILD_DIR=$walkbuild bash -c \
    '. scripts/sample-env.sh; b=$KX_BUILD_DIR; d=$b/my-run/data; cp "$1" "$d/mine_v3.mdb"; eval "$2"' _ \
    "$access/nwind.mdb" "$check" 2>&1) || true
  case $said in "own tables, "*) ;; *) fail "the version check of an Access file says: $said" ;; esac
else
  echo "sample-env-check: no Access test data given: the version check of an Access file is not tried"
fi

[ "$failures" -eq 0 ] || exit 1
echo "sample-env-check: a folder without a build stops prepare_sample_env in plain words; the build makes its world;"
echo "the README's walk converts from a clone whose path holds an apostrophe, with KX_BUILD_DIR, and stops in plain words without it"
