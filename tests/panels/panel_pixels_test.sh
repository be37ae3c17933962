#!/usr/bin/env bash
# A panel program against zerafinSIM under X: one needle is moved by a known simulator value,
# and its new direction, measured from the window's pixels, must match the value.
# Usage: panel_pixels_test.sh 135|136|vor BIN_DIR [SHOT_DIR]
#   BIN_DIR holds the panel programs, zerafinSIM, needle_angle and the bitmaps.
#   SHOT_DIR, when given, keeps the two screenshots.
set -uo pipefail
case_name=$1
bin=$2
shots=${3:-}

# Per case: program, caption, instrument centre (x y depth), the change, the expected angle
# (degrees clockwise from straight up).
case $case_name in
  135)
    # Airspeed 100 kt (raw 12800): S = 150, the needle 150 degrees clockwise from 0 kt.
    program=zerafinGL135 caption="Proyecto Zerafin 1.35 - OpenGL."
    centre=(-2 1 5) change="set 0x02BC 12800 4" expected=150 ;;
  136)
    # Vertical speed raw 2040: V = 120, the needle 120 degrees clockwise from 9 o'clock.
    program=zerafinGL136 caption="Proyecto Zerafin 1.36 - OpenGL."
    centre=(2 -1 5) change="set 0x02C8 2040 4" expected=30 ;;
  vor)
    # ADF bearing raw 16384: 90 degrees, the needle points right.
    program=zerafinGLVOR caption="Proyecto Zerafin - Sistema VOR & ADF 1.01"
    centre=(1 0.7 4) change="set 0x0C6A 16384 2" expected=90 ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
tolerance=4

for tool in xwininfo xdotool import; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
sim_pid= panel_pid=
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null && wait "$panel_pid" 2>/dev/null
  if [ -n "$sim_pid" ]; then
    echo quit >&"${SIM[1]}" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

coproc SIM { exec "$bin/zerafinSIM" 2>"$work/sim.err"; }
sim_pid=$SIM_PID
read -r -t 10 line <&"${SIM[0]}" || fail "zerafinSIM did not start: $(cat "$work/sim.err")"
[ "$line" = ready ] || fail "zerafinSIM said '$line'"

ZERAFIN_FULLSCREEN=no ZERAFIN_NO_VSYNC=1 "$bin/$program" >"$work/panel.out" 2>&1 &
panel_pid=$!

window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | awk '{print $1; exit}')
  [ -n "$window" ] && break
  kill -0 "$panel_pid" 2>/dev/null || fail "$program ended: $(cat "$work/panel.out")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled \"$caption\""
sleep 1

import -window "$window" -depth 8 "ppm:$work/before.ppm" || fail "no screenshot"
echo "$change" >&"${SIM[1]}"
read -r -t 10 line <&"${SIM[0]}" || fail "zerafinSIM did not answer '$change'"
[ "$line" = ok ] || fail "zerafinSIM answered '$line' to '$change'"
sleep 1
import -window "$window" -depth 8 "ppm:$work/after.ppm" || fail "no screenshot"
if [ -n "$shots" ]; then
  cp "$work/before.ppm" "$shots/${case_name}_before.ppm"
  cp "$work/after.ppm" "$shots/${case_name}_after.ppm"
fi

measured=$("$bin/needle_angle" "$work/before.ppm" "$work/after.ppm" "${centre[@]}") ||
  fail "needle not found"
angle=$(echo "$measured" | awk '{print $2}')
echo "$program: needle at $angle degrees (expected $expected): $measured"
awk -v a="$angle" -v e="$expected" -v t="$tolerance" 'BEGIN {
  d = a - e; while (d > 180) d -= 360; while (d < -180) d += 360;
  exit (d < -t || d > t) }' || fail "needle at $angle, expected $expected"

# Escape ends the program.
xdotool windowfocus "$window" 2>/dev/null
xdotool key --window "$window" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$panel_pid" 2>/dev/null && fail "$program did not end on Escape"
wait "$panel_pid"
status=$?
panel_pid=
[ "$status" -eq 0 ] || fail "$program ended with status $status"
echo "PASS ($case_name)"
