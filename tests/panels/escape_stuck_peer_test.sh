#!/usr/bin/env bash
# Escape pressed as a person does (down and up within 0.1 s) while zerafinSIM is stopped: the
# panel's pass is held up by the link, the press and its release come in one pump, and the
# panel still ends, within 3 s. Runs the Linux build under X, or the Windows build under Wine.
# Usage: escape_stuck_peer_test.sh BIN_DIR [linux|wine]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
platform=${2:-linux}
if [ -z "${ZERAFIN_PANEL_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 exec "$here/../with_xvfb.sh" --screen 1024x768x24 \
    env ZERAFIN_PANEL_IN_XVFB=1 bash "$0" "$@"
fi
. "$here/../gui_lib.sh"
program=zerafinGL135
caption="Proyecto Zerafin 1.35 - OpenGL."
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
panel_pid= sim_pid= prefix=
if [ "$platform" = wine ]; then
  . "$here/../wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || { echo "FAIL: no Wine prefix"; exit 1; }
  exe=.exe
  run() { WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" wine "$@"; }
  settings=Z:$(echo "$work/zerafin.ini" | tr / '\\')
else
  exe=
  run() { exec "$@"; }  # in the background: $! is the program itself
  settings=$work/zerafin.ini
fi
cleanup() {
  [ -n "$sim_pid" ] && kill -CONT "$sim_pid" 2>/dev/null && kill "$sim_pid" 2>/dev/null
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
  [ -n "$prefix" ] && zw_stop "$prefix"
  [ -n "$panel_pid" ] && gui_reap "$panel_pid" 10
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($platform): $*"; exit 1; }
gui_no_repeat

run "$bin/zerafinSIM$exe" --set 0x0350=0x1234:2 </dev/null >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
gui_until 60 grep -q ready "$work/sim.out" || fail "zerafinSIM did not start: $(cat "$work/sim.err")"
if [ "$platform" = wine ]; then
  # The Windows zerafinSIM runs inside Wine: the process to stop is the .exe, not the loader.
  gui_until 30 pgrep -f 'zerafinSIM\.exe' >/dev/null || fail "no zerafinSIM.exe process"
  stop_pid=$(pgrep -f 'zerafinSIM\.exe' | head -1)
else
  stop_pid=$sim_pid
fi
printf '[zerafinGL135]\nfullscreen = no\n' >"$work/zerafin.ini"
ZERAFIN_SETTINGS=$settings ZERAFIN_NO_VSYNC=1 run "$bin/$program$exe" >"$work/panel.out" 2>&1 &
panel_pid=$!
window=$(gui_wait_window "$caption" 90) || fail "no window: $(cat "$work/panel.out")"
drawn() {
  gui_x import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null &&
    [ "$(identify -format %k "$work/shot.ppm" 2>/dev/null)" -gt 1 ]
}
gui_until 60 drawn || fail "the panel drew nothing"
gui_focus "$window" || fail "the window does not take the focus"

kill -STOP "$stop_pid" || fail "cannot stop zerafinSIM"
sleep 0.5  # the panel's exchange is now waiting for the stopped peer
start=$(gui_now_us)
# Through the X server's keyboard, as a person presses it (Wine turns it into the window's
# key messages).
gui_x xdotool keydown Escape
sleep 0.1
gui_x xdotool keyup Escape
gui_until 10 gui_dead "$panel_pid"
took=$((($(gui_now_us) - start) / 1000))
gui_alive "$panel_pid" && fail "the panel still runs 10 s after a 0.1 s Escape with the peer stopped"
[ "$took" -le 3000 ] || fail "the panel took $took ms to end after Escape with the peer stopped"
echo "ok ($platform): a 0.1 s Escape with the peer stopped ended the panel in $took ms"
panel_pid=
kill -CONT "$stop_pid"
