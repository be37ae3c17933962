#!/usr/bin/env bash
# Runs the framework's test panel on a private Xvfb and drives it like a user: answers the
# message boxes, presses F1 and Escape, and checks what the program did.
# Usage: test_panel_xvfb.sh PROGRAM CASE
#   fallback   start question Yes, full screen refused, windowed; F1 (refused again), Escape
#   fullscreen screen 800x600x16: the mode is accepted and the window fills the screen
#   decline    full screen refused and the fall-back declined: "Program Will Now Close."
#   terminate  a terminate signal closes the window and the program ends normally
#   missing    a missing bitmap ends the program with a message naming the file
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(realpath "$1")
case_name=$2
bin=$(dirname "$program")

# The two bitmaps the panel loads, beside it (written atomically: tests may run at once).
make_bitmap() {
  local name=$1; shift
  if [ ! -s "$bin/$name" ]; then
    local tmp
    tmp=$(mktemp "$bin/.$name.XXXXXX")
    convert "$@" "BMP3:$tmp" && mv -f "$tmp" "$bin/$name"
  fi
}
make_bitmap test_panel_dial.bmp -size 64x64 xc:navy -fill white -draw "circle 32,32 32,6"
make_bitmap test_panel_needle.bmp -size 64x64 xc:black -fill yellow -draw "rectangle 30,4 34,32"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

if [ -z "${ZERAFIN_IN_XVFB:-}" ] && [ "$case_name" != missing ]; then
  screen=1024x768x24
  [ "$case_name" = fullscreen ] && screen=800x600x16
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_IN_XVFB=1 exec "$here/../with_xvfb.sh" --screen "$screen" \
    "$0" "$@"
fi

fail() {
  echo "FAIL: $*" >&2
  echo "--- program output:" >&2
  cat "$work/out" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}
# wait_line PATTERN [COUNT]: waits until the output has COUNT lines matching PATTERN.
wait_line() {
  local n=${2:-1}
  for _ in $(seq 200); do
    [ "$(grep -c -x -- "$1" "$work/out")" -ge "$n" ] && return 0
    sleep 0.05
  done
  fail "no line '$1' (x$n)"
}
# wait_window TITLE: prints the id of the top-level window with that title.
wait_window() {
  local id
  for _ in $(seq 200); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}' | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
answer() {  # answer TITLE KEY: presses KEY in the message box titled TITLE
  local id
  id=$(wait_window "$1") || fail "no box \"$1\""
  sleep 0.2
  xdotool key --window "$id" "$2"
}
finish() {  # finish EXPECTED_CODE
  local rc
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "still running"
  wait "$pid"
  rc=$?
  pid=
  [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"
}

start() {  # start [ENV=VALUE...]
  env "$@" "$program" >"$work/out" 2>"$work/err" &
  pid=$!
}

case $case_name in
  fallback)
    start
    answer "Modo?" Return
    answer "Qora GL" Return
    wait_line "first frame 1"
    wait_line "tick"
    # Keys come from the keyboard (XTEST) into the focused panel window.
    xdotool key F1
    answer "Qora GL" Return
    wait_line "first frame 2"
    [ "$(grep -c '^loaded' "$work/out")" -eq 2 ] || fail "F1 did not rebuild exactly once"
    wait_window "Zerafin test panel" >/dev/null || fail "no panel window"
    xdotool key Escape
    finish 0
    ;;
  fullscreen)
    start ZERAFIN_FULLSCREEN=yes
    wait_line "first frame 1"
    geometry=$(xwininfo -root -tree | grep -F '"Zerafin test panel"' | awk '{print $(NF-1)}')
    [ "$geometry" = "800x600+0+0" ] || fail "full-screen window is $geometry"
    xdotool key Escape
    finish 0
    ;;
  decline)
    start ZERAFIN_FULLSCREEN=yes
    answer "Qora GL" Escape
    answer "ERROR" Return
    finish 1
    grep -q "first frame" "$work/out" && fail "drew after the user declined"
    ;;
  terminate)
    start ZERAFIN_FULLSCREEN=no
    wait_line "first frame 1"
    kill -TERM "$pid"
    finish 0
    wait_line "exit 0"
    ;;
  missing)
    # No display: the message goes to standard error.
    start -u DISPLAY SDL_VIDEODRIVER=offscreen ZERAFIN_FULLSCREEN=no \
      ZERAFIN_TEST_PANEL_DIAL=no_such_dial.bmp
    finish 1
    grep -q "no_such_dial.bmp" "$work/err" || fail "the message does not name the file"
    grep -q "first frame" "$work/out" && fail "drew without its bitmaps"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
