#!/usr/bin/env bash
# Runs the framework's test panel on a private Xvfb and drives it like a user: answers the
# message boxes, presses F1 and Escape, and checks what the program did.
# Usage: test_panel_xvfb.sh PROGRAM CASE    (a PROGRAM ending in .exe runs under Wine)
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
wine=
[ "${program%.exe}" != "$program" ] && wine=1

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
wine_prefix=
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  if [ -n "$wine_prefix" ]; then zw_stop "$wine_prefix"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

if [ -z "${ZERAFIN_IN_XVFB:-}" ] && { [ "$case_name" != missing ] || [ -n "$wine" ]; }; then
  screen=1024x768x24
  [ "$case_name" = fullscreen ] && screen=800x600x16
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_IN_XVFB=1 exec "$here/../with_xvfb.sh" --screen "$screen" \
    "$0" "$@"
fi

fail() {
  echo "FAIL: $*" >&2
  echo "--- program output:" >&2
  cat "$work/out" >&2
  echo "--- errors:" >&2
  cat "$work/err" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}
# wait_line PATTERN [COUNT]: waits until the output has COUNT lines matching PATTERN.
wait_line() {
  local n=${2:-1}
  for _ in $(seq 600); do
    [ "$(tr -d '\r' <"$work/out" | grep -c -x -- "$1")" -ge "$n" ] && return 0
    sleep 0.05
  done
  fail "no line '$1' (x$n)"
}
# wait_window TITLE: prints the id of the top-level window with that title.
wait_window() {
  local id
  for _ in $(seq 600); do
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
  # A real key press into the focused box: a key sent to one window alone leaves its release
  # unsent once the box has closed, and the next box would see the key still down. A box that
  # was not yet taking keys loses the press: after 10 s still open, press again.
  for _ in 1 2 3; do
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key "$2"
    for _ in $(seq 200); do
      xwininfo -id "$id" >/dev/null 2>&1 || return 0
      sleep 0.05
    done
  done
  fail "box \"$1\" still open"
}
finish() {  # finish EXPECTED_CODE
  local rc
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "still running"
  wait "$pid"
  rc=$?
  pid=
  [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"
}

# press KEY: a key press from the keyboard into the focused window, held like a finger holds it
# (the program reads which keys are down between frames; a press and release inside one event
# pump would pass unseen).
press() {
  xdotool keydown "$1"
  sleep 0.5
  xdotool keyup "$1"
}

start() {  # start [ENV=VALUE...]
  if [ -n "$wine" ]; then
    . "$here/../wine/wine_lib.sh"
    wine_prefix=$(zw_prefix_new) || fail "no Wine prefix"
    env "$@" WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" \
      wine "$program" >"$work/out" 2>"$work/err" &
  else
    env "$@" "$program" >"$work/out" 2>"$work/err" &
  fi
  pid=$!
}

case $case_name in
  fallback)
    start
    answer "Modo?" Return
    answer "Qora GL" Return
    wait_line "first frame 1"
    wait_line "tick"
    press F1
    answer "Qora GL" Return
    wait_line "first frame 2"
    [ "$(grep -c '^loaded' "$work/out")" -eq 2 ] || fail "F1 did not rebuild exactly once"
    wait_window "Zerafin test panel" >/dev/null || fail "no panel window"
    press Escape
    finish 0
    ;;
  fullscreen)
    start ZERAFIN_FULLSCREEN=yes
    wait_line "first frame 1"
    # The shown one of the windows with that title (the picture source has one too on Windows).
    geometry=
    for id in $(xwininfo -root -tree | grep -F '"Zerafin test panel"' | awk '{print $1}'); do
      xwininfo -id "$id" | grep -q 'IsViewable' &&
        geometry=$(xwininfo -root -tree | grep -F "$id " | awk '{print $(NF-1)}')
    done
    # The window covers the whole 800 x 600 screen (a maximised frame may reach past it).
    read -r w h x y <<<"$(echo "$geometry" | sed -E 's/^([0-9]+)x([0-9]+)\+?(-?[0-9]+)\+?(-?[0-9]+)$/\1 \2 \3 \4/')"
    [ "$x" -le 0 ] && [ "$y" -le 0 ] && [ $((x + w)) -ge 800 ] && [ $((y + h)) -ge 600 ] ||
      fail "full-screen window is $geometry"
    press Escape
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
    if [ -n "$wine" ]; then
      start ZERAFIN_FULLSCREEN=no ZERAFIN_TEST_PANEL_DIAL=no_such_dial.bmp
      answer "ERROR" Return
    else
      # No display: the message goes to standard error.
      start -u DISPLAY SDL_VIDEODRIVER=offscreen ZERAFIN_FULLSCREEN=no \
        ZERAFIN_TEST_PANEL_DIAL=no_such_dial.bmp
    fi
    finish 1
    [ -n "$wine" ] || grep -q "no_such_dial.bmp" "$work/err" ||
      fail "the message does not name the file"
    grep -q "first frame" "$work/out" && fail "drew without its bitmaps"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
