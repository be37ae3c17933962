#!/usr/bin/env bash
# A panel program against zerafinSIM: one needle is moved by a known simulator value, and its
# new direction, measured from the window's pixels, must match the value; then Escape must end
# the program. Runs the Linux build under X, or the Windows build under Wine.
# Usage: panel_pixels_test.sh 135|136|vor BIN_DIR [linux|wine] [SHOT_DIR]
#   BIN_DIR holds the panel programs, zerafinSIM, needle_angle and the bitmaps.
#   SHOT_DIR, when given, keeps the two screenshots.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$(cd "$2" && pwd)
platform=${3:-linux}
shots=${4:-}
if [ -z "${ZERAFIN_PANEL_IN_XVFB:-}" ]; then
  # A screen of its own: a window of another test over this one would spoil its pixels.
  ZERAFIN_FRESH_XVFB=1 exec "$here/../with_xvfb.sh" env ZERAFIN_PANEL_IN_XVFB=1 bash "$0" "$@"
fi

# Per case: program, the form's client size, instrument centre (x y depth), the change,
# the expected angle (degrees clockwise from straight up).
case $case_name in
  135)
    # Airspeed 100 kt (raw 12800): S = 150, the needle 150 degrees clockwise from 0 kt.
    program=zerafinGL135
    client=(320 213) centre=(-2 1 5) change="set 0x02BC 12800 4" expected=150 ;;
  136)
    # Vertical speed raw 2040: V = 120, the needle 120 degrees clockwise from 9 o'clock.
    program=zerafinGL136
    client=(320 213) centre=(2 -1 5) change="set 0x02C8 2040 4" expected=30 ;;
  vor)
    # ADF bearing raw 16384: 90 degrees, the needle points right.
    program=zerafinGLVOR
    client=(320 267) centre=(1 0.7 4) change="set 0x0C6A 16384 2" expected=90 ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
. "$bin/zerafin_programs.sh" || { echo "FAIL: no list of programs in $bin" >&2; exit 1; }
caption=${ZERAFIN_TITLE[$program]}
tolerance=4
. "$here/../gui_lib.sh"

for tool in xwininfo xdotool import; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
sim_pid= panel_pid= prefix=
fail() { echo "FAIL ($case_name, $platform): $*" >&2; exit 1; }

if [ "$platform" = wine ]; then
  . "$here/../wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || fail "no Wine prefix"
  exe=.exe
  run() { WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" wine "$@"; }
else
  exe=
  run() { "$@"; }
fi

cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
  if [ -n "$sim_pid" ]; then
    echo quit >&7 2>/dev/null
    gui_until 3 gui_dead "$sim_pid" || kill "$sim_pid" 2>/dev/null
  fi
  exec 7>&- 2>/dev/null
  [ -n "$prefix" ] && zw_stop "$prefix"
  for p in $panel_pid $sim_pid; do gui_reap "$p" 10; done
  rm -rf "$work"
}
trap cleanup EXIT

# zerafinSIM reads its commands from a pipe and writes its answers to a file.
mkfifo "$work/sim.in"
run "$bin/zerafinSIM$exe" <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec 7>"$work/sim.in"
answers() { tr -d '\r' <"$work/sim.out"; }
has_answers() { [ "$(answers | wc -l)" -ge "$1" ] || { gui_alive "$sim_pid" && return 1; }; }
wait_answer() {  # wait_answer N: until the sim has written N lines (or ended)
  gui_until 60 has_answers "$1" && [ "$(answers | wc -l)" -ge "$1" ]
}
wait_answer 1 || fail "zerafinSIM did not start: $(cat "$work/sim.err")"
[ "$(answers | sed -n 1p)" = ready ] || fail "zerafinSIM said '$(answers | sed -n 1p)'"

ZERAFIN_FULLSCREEN=no ZERAFIN_NO_VSYNC=1 run "$bin/$program$exe" >"$work/panel.out" 2>&1 &
panel_pid=$!

panel_window() { window=$(gui_window "$caption") || { gui_alive "$panel_pid" && return 1; }; }
gui_until 90 panel_window
gui_alive "$panel_pid" || fail "$program ended: $(cat "$work/panel.out")"
[ -n "$window" ] || fail "no window titled \"$caption\"; windows: $(gui_x xwininfo -root -tree 2>&1 |
  grep -F '"' | head -5); program: $(cat "$work/panel.out")"

# The client area: under Wine the X window also holds the frame that Wine draws (equal borders
# left, right and below, the caption above).
shot() {
  gui_x import -window "$window" -depth 8 "ppm:$work/$1.full.ppm" || fail "no screenshot"
  local size w h border
  size=$(identify -format "%w %h" "$work/$1.full.ppm") || fail "unreadable screenshot"
  read -r w h <<<"$size"
  border=$(((w - client[0]) / 2))
  [ "$border" -ge 0 ] && [ $((h - client[1] - border)) -ge 0 ] ||
    fail "window ${w}x${h} is smaller than the form's client area"
  convert "$work/$1.full.ppm" -crop "${client[0]}x${client[1]}+${border}+$((h - client[1] - border))" \
    +repage -depth 8 "ppm:$work/$1.ppm" || fail "cannot crop the screenshot"
}
# The panel has drawn its values once two shots in a row are alike and not blank.
steady() {
  [ -f "$work/before.ppm" ] && mv "$work/before.ppm" "$work/previous.ppm"
  shot before
  [ "$(identify -format %k "$work/before.ppm")" -gt 1 ] && [ -f "$work/previous.ppm" ] &&
    cmp -s "$work/before.ppm" "$work/previous.ppm"
}
gui_until 90 steady || fail "the panel's picture did not settle"
echo "$change" >&7
wait_answer 2 || fail "zerafinSIM did not answer '$change'"
[ "$(answers | sed -n 2p)" = ok ] || fail "zerafinSIM answered '$(answers | sed -n 2p)'"
# The new value reaches the screen within a few frames; until then the needle is where it was.
within_tolerance() {
  awk -v a="$1" -v e="$expected" -v t="$tolerance" 'BEGIN {
    d = a - e; while (d > 180) d -= 360; while (d < -180) d += 360;
    exit (a == "" || d < -t || d > t) }'
}
moved() {
  shot after
  measured=$(run "$bin/needle_angle$exe" "$work/before.ppm" "$work/after.ppm" "${centre[@]}" |
    tr -d '\r')
  angle=$(echo "$measured" | awk '{print $2}')
  within_tolerance "$angle"
}
measured= angle=
gui_until 60 moved
if [ -n "$shots" ]; then
  cp "$work/before.ppm" "$shots/${case_name}_${platform}_before.ppm"
  cp "$work/after.ppm" "$shots/${case_name}_${platform}_after.ppm"
fi
[ -n "$angle" ] || fail "needle not found: $measured"
echo "$program$exe: needle at $angle degrees (expected $expected): $measured"
within_tolerance "$angle" || fail "needle at $angle, expected $expected"

# Escape ends the program. Under Wine the key goes to the window as its messages (the X focus is
# Wine's own business); the SDL window is told of its key directly.
if [ "$platform" = wine ]; then
  run "$bin/win_press_key.exe" "$caption" 27 >"$work/key.out" 2>&1 || fail "cannot press Escape: $(cat "$work/key.out")"
else
  # Held until the program has ended: it reads which keys are down between frames.
  gui_focus "$window" || fail "the window does not take the focus"
  # Pressed and let go where the focus is, through the server's own keyboard: a release sent to
  # the window once it has gone would leave the key down for the next program on this server.
  gui_hold Escape 60 gui_dead "$panel_pid"
fi
gui_reap "$panel_pid" 60 || fail "$program did not end on Escape"
status=$GUI_RC
panel_pid=
[ "$status" -eq 0 ] || fail "$program ended with status $status"
# Under ZERAFIN_GL_CHECK=1 the program ends at the first frame that leaves a GL error; with
# MESA_GL_VERSION_OVERRIDE it drew on that GL version.
if [ "${ZERAFIN_GL_CHECK:-}" = 1 ]; then
  gui_plain "$work/panel.out" | grep -q "^gl check: GL_VERSION ${MESA_GL_VERSION_OVERRIDE:-}" ||
    fail "no GL check of GL ${MESA_GL_VERSION_OVERRIDE:-}: $(grep 'gl check' "$work/panel.out")"
fi
echo "PASS ($case_name, $platform)"
