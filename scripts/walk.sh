#!/usr/bin/env bash
# A walk through the desktop program as a person meets it: a real X server
# (Xvfb) with a window manager, the program's main dialog on it, the user's
# keys and mouse from xdotool and pictures of the screen.
#
#   scripts/walk.sh start [--version V] [--notices N]
#       prepares a world of its own in build/walk (like the sample run), writes
#       a generated source database of layout version V (default 6) with N
#       notices (default 2000) to build/walk/data/source.mdb, starts the X
#       server, the window manager and the program, and prints the DISPLAY
#   scripts/walk.sh shot <file.png>   a picture of the whole screen as it shows
#       (the server's screen memory: the root window's image leaves a window
#       that overlaps another one of the program black on this X server)
#   scripts/walk.sh stop              ends the program, the window manager and the server
#
# Between them drive the program with xdotool on that DISPLAY, for example
#   xdotool search --name 'KRV Conversion Utility'      the main dialog's window
#   xdotool type '/path/source.mdb'; xdotool key Tab     a source typed and left
#   xdotool key Return / Escape / F1 / Menu / shift+F10  keys as a person presses them
#   xdotool mousemove X Y click 1                        a click
# and look at each window with "shot". The program's output is in build/walk/kestrin.out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$top/build}
walk=$build/walk
display=${KX_WALK_DISPLAY:-:37}

stop() {
  if [ -f "$walk/pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$walk/pids"
    rm -f "$walk/pids"
  fi
}

case ${1:-} in
  start)
    shift
    version=6 notices=2000
    while [ $# -gt 0 ]; do
      case $1 in
        --version) version=$2; shift 2 ;;
        --notices) notices=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
      esac
    done
    stop
    . "$top/scripts/sample-env.sh"
    prepare_sample_env "$build" "$walk"
    "$build/layout/kx_layoutgen" fixture --version "$version" --notices "$notices" --seed 1 \
      "$walk/data/source.mdb" >/dev/null
    mkdir -p "$walk/screen"
    Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp -fbdir "$walk/screen" >"$walk/xvfb.out" 2>&1 &
    echo $! >>"$walk/pids"
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.2; done
    DISPLAY=$display openbox >"$walk/openbox.out" 2>&1 &
    echo $! >>"$walk/pids"
    DISPLAY=$display "$build/convert/kestrin" >"$walk/kestrin.out" 2>&1 &
    echo $! >>"$walk/pids"
    echo "Walk started on DISPLAY=$display; source: $walk/data/source.mdb (version $version, $notices notices)"
    ;;
  shot)
    python3 "$top/scripts/xwd2png.py" "$walk/screen/Xvfb_screen0" "$2"
    ;;
  stop)
    stop
    ;;
  *)
    sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
