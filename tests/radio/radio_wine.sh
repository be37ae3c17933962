#!/usr/bin/env bash
# ZerafinRADIO.exe under Wine against zerafinSIM.exe: it opens, ticks, shows the values (the
# window's pixels against the same form drawn off screen by GDI) and ends when closed.
# Usage: tests/radio/radio_wine.sh BIN_DIR   (a Windows build's bin folder)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
if [ -z "${ZERAFIN_WINE_IN_XVFB:-}" ]; then
  exec "$here/../with_xvfb.sh" env ZERAFIN_WINE_IN_XVFB=1 "$0" "$@"
fi
. "$here/../wine/wine_lib.sh"
. "$here/../gui_lib.sh"
work=$(mktemp -d /tmp/radio_wine.XXXXXX)
prefix=$(zw_prefix_new) || { echo "no Wine prefix"; exit 1; }
trap 'zw_stop "$prefix"; rm -rf "$work"' EXIT
gui_results
caption="Proyecto Zerafin RADIO 1.0"

picture=$work/GRUPORADIO.JPG
if [ -f "$bin/GRUPORADIO.JPG" ]; then
  cp "$bin/GRUPORADIO.JPG" "$picture"
else
  convert -size 320x240 xc:'#c8a676' -fill black -draw 'rectangle 86,30 154,58' \
    -draw 'rectangle 86,86 154,114' -draw 'rectangle 214,30 282,58' \
    -draw 'rectangle 214,86 282,114' -draw 'rectangle 214,134 282,162' \
    -draw 'rectangle 214,182 282,210' "$picture"
fi

zw_start "$prefix" "$bin/zerafinSIM.exe" --set 0x034F=0x18 --set 0x034E=0x05 \
  --set 0x3119=0x23 --set 0x3118=0x45 --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 \
  --set 0x0352=0x95 --set 0x0355=0x07 --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 \
  --set 0x034D=0x02 --set 0x034C=0x05 </dev/null >"$work/sim.out" 2>&1
for _ in $(seq 300); do grep -q ready "$work/sim.out" && break; sleep 0.1; done
grep -q ready "$work/sim.out" || { fail "zerafinSIM.exe did not get ready: $(cat "$work/sim.out")"; exit 1; }

(cd "$work" && WINEPREFIX=$prefix WINEDEBUG=-all wine "$bin/ZerafinRADIO.exe") >"$work/radio.out" 2>&1 &
radio=$!
if zw_wait_window "$caption" 60; then
  pass "the window is shown"
  wid=$(gui_wait_window "$caption" 60)
  shows_values() {
    gui_x import -window "$wid" "BMP3:$work/shot.bmp" 2>/dev/null &&
      zw_run "$prefix" "$bin/radio_screen_check.exe" "$work/GRUPORADIO.JPG" "$work/shot.bmp" \
        118.05 123.45 110.30 113.95 0700 0205.5 >"$work/check.out" 2>&1
  }
  if gui_until 90 shows_values; then pass "the window shows the six values"; else
    fail "the window does not show the six values"; cat "$work/check.out"
  fi
  cp "$work/shot.bmp" "${ZERAFIN_RADIO_WINE_SHOT:-/dev/null}" 2>/dev/null
  zw_run "$prefix" "$bin/win_close_window.exe" "$caption" || fail "could not close the window"
  if ! gui_reap $radio 30; then fail "the radio did not end after WM_CLOSE"; else
    rc=$GUI_RC
    [ $rc -eq 0 ] && pass "closing ends the program with 0" || fail "the radio ended with $rc"
  fi
else
  fail "no window: $(cat "$work/radio.out")"
fi
# Settings: placed where the file says, twice the size, the same texts at twice the size, and
# the place written back on close with the file's comment kept.
cat >"$work/zerafin.ini" <<'INI'
; the radio top left, twice its size
[ZerafinRADIO]
x = 100
y = 60
width = 640
height = 482
remember = yes
INI
winini="Z:$(echo "$work/zerafin.ini" | tr / '\\')"
(cd "$work" && ZERAFIN_SETTINGS=$winini WINEPREFIX=$prefix WINEDEBUG=-all wine "$bin/ZerafinRADIO.exe") \
  >"$work/radio2.out" 2>&1 &
radio=$!
if zw_wait_window "$caption" 60; then
  wid=$(xdotool search --name "^$caption\$" | head -1)
  shown=0
  for _ in $(seq 100); do
    import -window "$wid" "BMP3:$work/shot2.bmp" 2>/dev/null &&
      zw_run "$prefix" "$bin/radio_screen_check.exe" --size 640x482 "$work/GRUPORADIO.JPG" \
        "$work/shot2.bmp" 118.05 123.45 110.30 113.95 0700 0205.5 >"$work/check2.out" 2>&1 &&
      { shown=1; break; }
    sleep 0.2
  done
  if [ $shown -eq 1 ]; then pass "at twice the size the window shows the six values, twice as big"; else
    fail "at twice the size the window does not show the six values"; cat "$work/check2.out"
  fi
  # Wine draws the frame itself: equal borders left, right and below, the caption above.
  read -r w h x y < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h, x, y}')
  # (the client size itself is what radio_screen_check matched above)
  border=$(((w - 640) / 2))
  top=$((h - 482 - border))
  client="$((w - 2 * border))x$((h - top - border))+$((x + border))+$((y + top))"
  [ "$client" = "640x482+100+60" ] && pass "the settings place the client area at 640x482+100+60" ||
    fail "the client area is at $client (window ${w}x${h}+$x+$y)"
  zw_run "$prefix" "$bin/win_close_window.exe" "$caption" || fail "could not close the window"
  for _ in $(seq 100); do kill -0 $radio 2>/dev/null || break; sleep 0.1; done
  if kill -0 $radio 2>/dev/null; then fail "the radio did not end after WM_CLOSE"; else
    wait $radio
    if grep -q '^; the radio top left, twice its size' "$work/zerafin.ini" &&
      grep -Eq '^x ?= ?100' "$work/zerafin.ini" && grep -Eq '^monitor ?= ?0' "$work/zerafin.ini"; then
      pass "remember = yes wrote the place back, keeping the comment"
    else
      fail "the settings file after closing: $(cat "$work/zerafin.ini")"
    fi
  fi
else
  fail "no window with settings: $(cat "$work/radio2.out")"
fi

# Without its picture the program shows a message box naming the file and ends non-zero.
mkdir "$work/empty"
(cd "$work/empty" && WINEPREFIX=$prefix WINEDEBUG=-all wine "$bin/ZerafinRADIO.exe") \
  >"$work/nopicture.out" 2>&1 &
radio=$!
# Closed once the program has said that the box is up.
if gui_wait_lines "$work/nopicture.out" "message box: ZerafinRADIO" 1 60 &&
  zw_wait_window "ZerafinRADIO" 60; then
  zw_run "$prefix" "$bin/win_close_window.exe" "ZerafinRADIO" || fail "could not close the box"
  if ! gui_reap $radio 30; then fail "the message box did not end the program"; else
    rc=$GUI_RC
    [ $rc -ne 0 ] && pass "without its picture: a message box, then exit $rc" ||
      fail "without its picture the program ended with 0"
  fi
else
  fail "no message box for the missing picture: $(cat "$work/nopicture.out")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
