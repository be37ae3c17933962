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

. "$here/../gui_lib.sh"
gui_no_repeat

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
  gui_wait_lines "$work/out" "$1" "${2:-1}" || fail "no line '$1' (x${2:-1})"
}
# answer COUNT TITLE KEY: presses KEY once in the COUNT-th message box titled TITLE, once the
# program has said that box is up.
answer() {
  gui_answer "$work/err" "$@" 2>>"$work/harness" || fail "$(tail -1 "$work/harness")"
}
finish() {  # finish EXPECTED_CODE
  gui_reap "$pid" 60 || fail "still running"
  pid=
  [ "$GUI_RC" -eq "$1" ] || fail "exit code $GUI_RC, expected $1"
}
# press KEY UNTIL...: holds KEY down in the panel's window until the program has acted on it
# (it reads which keys are down between frames: a press and release inside one event pump, or
# within one slow frame, would pass unseen).
press() {
  local key=$1 window
  shift
  window=$(gui_wait_window "Zerafin test panel") || fail "no panel window for $key"
  gui_focus "$window" || fail "the panel window does not take the focus"
  gui_hold "$key" 60 "$@" || fail "$key was not taken"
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
    answer 1 "Modo?" Return
    answer 1 "Qora GL" Return
    wait_line "first frame 1"
    wait_line "tick"
    press F1 gui_has_lines "$work/err" "message box: Qora GL" 2
    answer 2 "Qora GL" Return
    wait_line "first frame 2"
    [ "$(grep -c '^loaded' "$work/out")" -eq 2 ] || fail "F1 did not rebuild exactly once"
    press Escape gui_dead "$pid"
    finish 0
    ;;
  fullscreen)
    start ZERAFIN_FULLSCREEN=yes
    wait_line "first frame 1"
    # The shown one of the windows with that title (the picture source has one too on Windows).
    id=$(gui_wait_window "Zerafin test panel") || fail "no panel window"
    geometry=$(gui_x xwininfo -root -tree | grep -F "$id " | awk '{print $(NF-1)}')
    # The window covers the whole 800 x 600 screen (a maximised frame may reach past it).
    read -r w h x y <<<"$(echo "$geometry" | sed -E 's/^([0-9]+)x([0-9]+)\+?(-?[0-9]+)\+?(-?[0-9]+)$/\1 \2 \3 \4/')"
    [ "$x" -le 0 ] && [ "$y" -le 0 ] && [ $((x + w)) -ge 800 ] && [ $((y + h)) -ge 600 ] ||
      fail "full-screen window is $geometry"
    press Escape gui_dead "$pid"
    finish 0
    ;;
  decline)
    start ZERAFIN_FULLSCREEN=yes
    answer 1 "Qora GL" Escape
    answer 1 "ERROR" Return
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
  box_terminate)
    # While a box is up the timers tick (as Windows boxes dispatch them), and a terminate
    # signal ends the program within a second, as a normal close does (exit 0).
    start ZERAFIN_FULLSCREEN=no ZERAFIN_TEST_PANEL_TICKS=1
    wait_line "first frame 1"
    press F1 gui_has_lines "$work/err" "message box: Qora GL" 1
    gui_wait_window "Qora GL" >/dev/null || fail "no box"
    before=$(gui_lines "$work/out" tick)
    sleep 1
    during=$(($(gui_lines "$work/out" tick) - before))
    # 100 ms ticks: about 10 in the second.
    [ "$during" -ge 5 ] || fail "$during timer ticks in 1 s with a box up"
    t0=$(gui_now_us)
    kill -TERM "$pid"
    # The bound is the hang guard; how long the end takes is a figure, not a pass mark (under
    # the sanitizers the leak check at exit alone can take most of a second on a loaded machine).
    gui_until 2 gui_dead "$pid" || fail "still running 2 s after SIGTERM with a box up"
    ms=$((($(gui_now_us) - t0) / 1000))
    finish 0
    gui_plain "$work/err" | grep -q "message box failed" && fail "the ended box was reported as failed"
    echo "$during ticks in 1 s with the box up; ended $ms ms after SIGTERM"
    ;;
  missing)
    if [ -n "$wine" ]; then
      start ZERAFIN_FULLSCREEN=no ZERAFIN_TEST_PANEL_DIAL=no_such_dial.bmp
      answer 1 "ERROR" Return
    else
      # No display: the message goes to standard error.
      start -u DISPLAY SDL_VIDEODRIVER=offscreen ZERAFIN_FULLSCREEN=no \
        ZERAFIN_TEST_PANEL_DIAL=no_such_dial.bmp
    fi
    finish 1
    [ -n "$wine" ] || grep -q "no_such_dial.bmp" "$work/err" ||
      fail "the message does not name the file"
    # The box that could not be shown says why.
    [ -n "$wine" ] || gui_plain "$work/err" | grep -q "^message box failed: ." ||
      fail "the failed box does not give its reason"
    grep -q "first frame" "$work/out" && fail "drew without its bitmaps"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
