#!/usr/bin/env bash
# How long the desktop program's windows go without taking events during a
# conversion: for each source layout version given, a generated source of N
# notices is converted by the real program in batch mode on a real X server
# (Xvfb with openbox; off the screen when Xvfb cannot start) with the freeze
# probe loaded (bench/freeze_probe.cpp). The probe asks the event loop for a
# tick every 10 ms and reports the longest gap, the longest while each
# transfer window was open and every gap over the limit, with the processor
# time of the thread in it and what the window showed before and after.
#
#   scripts/freeze-probe.sh [--versions 3,4,6,7] [--notices 60000] [--limit 250]
#
# Version 3 runs the network download window, 4 and 5 the version-6 window, 6
# and 7 the version-7 window. Each run's world (settings, data sources, source,
# target, log, the probe's report) is in build/freeze/v<V>. The exit status is
# 1 when a gap over the limit was seen while a transfer window was open, or a
# conversion failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$top/build}
display=${KX_PROBE_DISPLAY:-:47}
versions=3,4,6,7 notices=60000 limit=250
while [ $# -gt 0 ]; do
  case $1 in
    --versions) versions=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    *) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
probe=$build/bench/libkx_freeze_probe.so
for needed in "$probe" "$build/convert/kestrin" "$build/layout/kx_layoutgen"; do
  [ -e "$needed" ] || { echo "missing $needed: build the project first" >&2; exit 2; }
done
. "$top/scripts/sample-env.sh"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
mkdir -p "$build/freeze"
screen="off the screen (QT_QPA_PLATFORM=offscreen)"
if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$build/freeze/xvfb.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.2; done
  if xdpyinfo -display "$display" >/dev/null 2>&1; then
    DISPLAY=$display openbox >"$build/freeze/openbox.out" 2>&1 &
    pids+=($!)
    sleep 1
    export DISPLAY=$display
    unset QT_QPA_PLATFORM
    screen="on Xvfb $display with openbox"
  fi
fi
[ "${DISPLAY:-}" = "$display" ] || export QT_QPA_PLATFORM=offscreen

echo "freeze probe: $notices notices, limit $limit ms, $screen; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
worst=0
for version in ${versions//,/ }; do
  world=$build/freeze/v$version
  prepare_sample_env "$build" "$world"
  "$build/layout/kx_layoutgen" fixture --version "$version" --notices "$notices" --seed 1 \
    "$world/data/source.mdb" >/dev/null
  # The generated source reaches the disk before the run, so that the run
  # does not wait behind its write-back.
  sync "$world/data/source.mdb"
  report=$world/probe.txt
  status=0
  start=$(date +%s.%N)
  LD_PRELOAD=$probe KX_FREEZE_REPORT=$report KX_FREEZE_LIMIT_MS=$limit \
    "$build/convert/kestrin" "DBIN=$world/data/source.mdb," "DBOUT=$world/data/target.mdb," "PAUSE=no" \
    >"$world/kestrin.out" 2>&1 &
  program=$!
  # Boxes come up on the screen even in batch mode (a version-3 or version-7
  # source asks whether to go on, a version-4 source with Appendix 30B data
  # says so): the default answer, as a person would give it, within half a
  # second (the box's own event loop keeps the probe ticking meanwhile).
  while kill -0 "$program" 2>/dev/null; do
    if [ "${DISPLAY:-}" = "$display" ]; then
      for box in $(xdotool search --onlyvisible --name '^(Possible Version Conflict|Appendix 30B Conversion Info!)$' 2>/dev/null); do
        echo "answered the box \"$(xdotool getwindowname "$box" 2>/dev/null)\" with Return" >>"$world/boxes.txt"
        xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
      done
    fi
    sleep 0.5
  done
  wait "$program" || status=$?
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%d", b - a }')
  echo
  echo "version $version: exit status $status in $seconds s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ -f "$report" ]; then
    sed 's/^/  /' "$report"
    [ -f "$world/boxes.txt" ] && sort "$world/boxes.txt" | uniq -c | sed 's/^ */  /'
    # Gaps over the limit while a transfer window was open.
    if grep '^  over:' "$report" | grep -vq '(no transfer window)'; then worst=1; fi
  else
    echo "  the probe wrote no report (see $world/kestrin.out)"
    worst=1
  fi
  [ "$status" -eq 0 ] || worst=1
done
exit "$worst"
