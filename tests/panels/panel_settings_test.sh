#!/usr/bin/env bash
# A panel program started through a settings file, with no simulator: placed and sized by the
# file with no start question, its place written back on Escape with the file's comment kept;
# and full screen as a borderless window over the whole 1280 x 1024 screen with no mode change.
# Runs the Linux build under X, or the Windows build under Wine.
# Usage: panel_settings_test.sh BIN_DIR [linux|wine]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
platform=${2:-linux}
if [ -z "${ZERAFIN_PANEL_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 exec "$here/../with_xvfb.sh" --screen 1280x1024x24 \
    env ZERAFIN_PANEL_IN_XVFB=1 bash "$0" "$@"
fi
. "$here/../gui_lib.sh"
program=zerafinGL135
caption="Proyecto Zerafin 1.35 - OpenGL."

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
panel_pid= prefix=
failures=0
fail() { echo "FAIL ($platform): $*"; failures=$((failures + 1)); }
pass() { echo "ok ($platform): $*"; }
if [ "$platform" = wine ]; then
  . "$here/../wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || { echo "FAIL: no Wine prefix"; exit 1; }
  exe=.exe
  run() { WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" wine "$@"; }
  settings_path() { echo "Z:$(echo "$1" | tr / '\\')"; }
else
  exe=
  run() { exec "$@"; }  # started in the background: its pid is the program's
  settings_path() { echo "$1"; }
fi
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
  [ -n "$prefix" ] && zw_stop "$prefix"
  [ -n "$panel_pid" ] && gui_reap "$panel_pid" 10
  rm -rf "$work"
}
trap cleanup EXIT

panel_window() { window=$(gui_window "$caption") || { gui_alive "$panel_pid" && return 1; }; }

# Starts the panel with a settings file and waits for its window ($window).
start_panel() {
  ZERAFIN_SETTINGS=$(settings_path "$1") ZERAFIN_NO_VSYNC=1 run "$bin/$program$exe" \
    >"$work/panel.out" 2>&1 &
  panel_pid=$!
  window=
  gui_until 90 panel_window
  [ -n "$window" ] || { fail "no window: $(cat "$work/panel.out")"; return 1; }
}

# The window's client area as WxH+X+Y. Under Wine the X window of a framed window also holds the
# frame Wine draws: equal borders left, right and below, the caption above.
client_geometry() {  # client_geometry CLIENT_W CLIENT_H
  local w h x y border=0 top=0
  read -r w h x y < <(gui_x xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h, x, y}')
  if [ "$platform" = wine ] && [ "$w" -gt "$1" ]; then
    border=$(((w - $1) / 2))
    top=$((h - $2 - border))
  fi
  echo "$((w - 2 * border))x$((h - top - border))+$((x + border))+$((y + top))"
}

# A frame with something drawn on it: the panel is running, not just mapped.
drawn() {
  gui_x import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null &&
    [ "$(identify -format %k "$work/shot.ppm" 2>/dev/null)" -gt 1 ]
}

# Escape ends the program (held until it has: it reads the keys between frames).
escape() {
  if [ "$platform" = wine ]; then
    run "$bin/win_press_key.exe" "$caption" 27 >"$work/key.out" 2>&1 ||
      fail "cannot press Escape: $(cat "$work/key.out")"
  else
    gui_focus "$window" || fail "the window does not take the focus"
    # Pressed and let go where the focus is, through the server's own keyboard: a release sent to
    # the window once it has gone would leave the key down for the next program on this server.
    gui_hold Escape 60 gui_dead "$panel_pid"
  fi
  gui_reap "$panel_pid" 60 || fail "$program did not end on Escape"
  [ "$GUI_RC" = 0 ] || fail "$program ended with $GUI_RC"
  panel_pid=
}

# --- A window where the file says, that size, and no question ------------------------------------
cat >"$work/zerafin.ini" <<'INI'
; the six-pack, left of the radio
[zerafinGL135]
fullscreen = no
x = 100
y = 60
width = 640
height = 426
remember = yes
INI
if start_panel "$work/zerafin.ini"; then
  gui_until 60 drawn || fail "the panel drew nothing"
  where=$(client_geometry 640 426)
  [ "$where" = "640x426+100+60" ] && pass "placed and sized by the settings: $where" ||
    fail "the window's client area is $where, not 640x426+100+60"
  gui_plain "$work/panel.out" | grep -q '^message box:' && fail "a box was shown: $(cat "$work/panel.out")" ||
    pass "no start question"
  escape
  if grep -q '^; the six-pack, left of the radio' "$work/zerafin.ini" &&
    grep -Eq '^x ?= ?100' "$work/zerafin.ini" && grep -Eq '^width ?= ?640' "$work/zerafin.ini" &&
    grep -Eq '^monitor ?= ?0' "$work/zerafin.ini"; then
    pass "remember = yes wrote the place back and kept the comment"
  else
    fail "the settings file after Escape: $(cat "$work/zerafin.ini")"
  fi
fi

# --- A monitor that is off: the primary for this start, said once, the setting kept ---------------
printf '[zerafinGL135]\nfullscreen = no\nmonitor = 2\nx = 30\ny = 40\nremember = yes\n' >"$work/monitor.ini"
if start_panel "$work/monitor.ini"; then
  gui_until 60 drawn || fail "the panel drew nothing"
  where=$(client_geometry 320 213)
  [[ $where == *+30+40 ]] && pass "monitor 2 missing: opened on the primary at $where" ||
    fail "monitor 2 missing: the window is at $where"
  said=$(gui_plain "$work/panel.out" | grep -c 'monitor 2 is not there')
  [ "$said" -eq 1 ] && pass "said once: $(grep 'monitor 2' "$work/panel.out")" ||
    fail "said $said times: $(cat "$work/panel.out")"
  escape
  grep -Eq '^monitor ?= ?2' "$work/monitor.ini" && grep -Eq '^x ?= ?30' "$work/monitor.ini" &&
    pass "the setting is kept (monitor = 2)" || fail "the settings after Escape: $(cat "$work/monitor.ini")"
fi

# --- Instruments where their holes are: the attitude indicator alone, at 20,30, 100 px square ----
# No simulator here: its OFF flag shows, and follows it.
printf '[zerafinGL135]\nfullscreen = no\nx = 40\ny = 40\nattitude = 20 30 100\n' >"$work/placed.ini"
if start_panel "$work/placed.ini"; then
  gui_until 60 drawn || fail "the panel drew nothing"
  sleep 0.5
  gui_x import -window "$window" -depth 8 "ppm:$work/placed.ppm" 2>/dev/null
  # The window's inside: under Wine the X window also holds the frame Wine draws.
  read -r cw ch cx cy <<<"$(client_geometry 320 213 | sed -E 's/[x+]/ /g')"
  read -r ww wh wx wy < <(gui_x xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h, x, y}')
  ox=$((cx - wx)) oy=$((cy - wy))
  pixel() {  # pixel X Y: "R G B" of the window's inside at X, Y
    convert "$work/placed.ppm" -crop "1x1+$((ox + $1))+$((oy + $2))" -depth 8 txt:- 2>/dev/null |
      sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1
  }
  read -r r g b <<<"$(pixel 70 55)"  # its sky, above the centre of its square
  [ "${b:-0}" -gt $((${r:-0} + 40)) ] && pass "the attitude indicator's sky at its square (rgb $r $g $b)" ||
    fail "no sky at the placed attitude indicator: rgb '$r $g $b'"
  read -r r g b <<<"$(pixel 44 105)"  # its OFF flag, left of the letters
  [ "${r:-0}" -gt 150 ] && [ "${g:-255}" -lt 80 ] && pass "its OFF flag went with it (rgb $r $g $b)" ||
    fail "no OFF flag on the placed attitude indicator: rgb '$r $g $b'"
  bright=0
  for p in "160 55" "263 55" "57 160" "160 160" "263 160" "200 100"; do
    read -r r g b <<<"$(pixel $p)"  # where the others (and its own) would be, off its square
    [ $((${r:-0} + ${g:-0} + ${b:-0})) -gt 60 ] && bright=$((bright + 1))
  done
  [ $bright -eq 0 ] && pass "the instruments left out are not drawn" ||
    fail "$bright of the panel's own places are drawn on"
  escape
fi

# --- SIGTERM while a box is up (Linux): the program ends within a second, its place written as on
# a normal close. F1 asks for a full-screen mode the screen refuses: the box that offers a window.
if [ "$platform" = linux ]; then
  printf '[zerafinGL135]\nfullscreen = no\nx = 50\ny = 60\nremember = yes\n' >"$work/term.ini"
  if start_panel "$work/term.ini"; then
    gui_until 60 drawn || fail "the panel drew nothing"
    gui_focus "$window" || fail "the window does not take the focus"
    boxes() { gui_plain "$work/panel.out" | grep -c '^message box: '; }
    gui_hold F1 60 eval '[ "$(boxes)" -ge 1 ]' || fail "F1 brought no box: $(cat "$work/panel.out")"
    t0=$(gui_now_us)
    kill -TERM "$panel_pid"
    if gui_reap "$panel_pid" 5; then
      ms=$((($(gui_now_us) - t0) / 1000))
      [ "$GUI_RC" = 0 ] && [ "$ms" -le 1000 ] && pass "SIGTERM with a box up: exit 0 after $ms ms" ||
        fail "SIGTERM with a box up: exit $GUI_RC after $ms ms"
      grep -Eq '^width ?= ?320' "$work/term.ini" && grep -Eq '^x ?= ?50' "$work/term.ini" &&
        pass "its place was written as on a normal close" ||
        fail "the settings after SIGTERM: $(cat "$work/term.ini")"
    else
      fail "SIGTERM with a box up: still running after 5 s"
    fi
    panel_pid=
  fi
fi

# --- Full screen on the desktop: the whole screen, its mode unchanged -----------------------------
printf '[zerafinGL135]\nfullscreen = desktop\n' >"$work/desktop.ini"
before=$(gui_x xdpyinfo | awk '/dimensions:/ {print $2}')
if start_panel "$work/desktop.ini"; then
  covers() { [ "$(client_geometry 1280 1024)" = "1280x1024+0+0" ]; }
  gui_until 60 covers && pass "full screen covers the ${before} screen" ||
    fail "full screen is at $(client_geometry 1280 1024), the screen is $before"
  gui_until 60 drawn || fail "the panel drew nothing"
  during=$(gui_x xdpyinfo | awk '/dimensions:/ {print $2}')
  [ "$during" = "$before" ] && [ "$before" = "1280x1024" ] && pass "the screen stayed $during" ||
    fail "the screen was $before, is $during"
  gui_plain "$work/panel.out" | grep -q '^message box:' && fail "a box was shown: $(cat "$work/panel.out")"
  escape
fi

# --- No settings: the start question comes with the keyboard focus --------------------------------
# A key pressed with no window named goes where the focus is: Escape answers No.
mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config ZERAFIN_NO_VSYNC=1 run "$bin/$program$exe" \
  >"$work/ask.out" 2>&1 &
panel_pid=$!
if gui_wait_lines "$work/ask.out" "message box: Modo?" 1 60 && box=$(gui_wait_window "Modo?" 30); then
  if gui_until 10 gui_has_focus "$box"; then
    pass "the start question has the keyboard focus"
    gui_x xdotool key Escape
    if gui_until 60 panel_window; then
      pass "Escape answered it: the panel runs in a window"
      # With no place set, centred on the monitor (never where the system stacks windows).
      read -r cw ch cx cy <<<"$(client_geometry 320 213 | sed -E 's/[x+]/ /g')"
      dx=$((cx + cw / 2 - 640)) dy=$((cy + ch / 2 - 512))
      [ ${dx#-} -le 40 ] && [ ${dy#-} -le 40 ] && pass "centred on the monitor: ${cw}x${ch}+$cx+$cy" ||
        fail "not centred: ${cw}x${ch}+$cx+$cy on 1280x1024"
      escape
    else
      fail "after Escape no panel window: $(cat "$work/ask.out")"
    fi
  else
    fail "the start question does not have the keyboard focus (it is on $(gui_x xdotool getwindowfocus 2>&1))"
  fi
else
  fail "no start question: $(cat "$work/ask.out")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
