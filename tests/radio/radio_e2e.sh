#!/usr/bin/env bash
# ZerafinRADIO end to end on an X display, against zerafinSIM serving set BCD values.
# Usage: tests/radio/radio_e2e.sh BIN_DIR   (BIN_DIR holds ZerafinRADIO, zerafinSIM and the
# helpers radio_screen_check and x_close_window)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../gui_lib.sh"
gui_test_start radio_e2e "$1" ZerafinRADIO zerafinSIM radio_screen_check x_close_window

caption="Proyecto Zerafin RADIO 1.0"
# The picture: the shipped one beside the programs, else a stand-in with six black boxes.
picture=$work/GRUPORADIO.JPG
if [ -f "$bin/GRUPORADIO.JPG" ]; then
  cp "$bin/GRUPORADIO.JPG" "$picture"
else
  convert -size 320x240 xc:'#c8a676' -fill black -draw 'rectangle 86,30 154,58' \
    -draw 'rectangle 86,86 154,114' -draw 'rectangle 214,30 282,58' \
    -draw 'rectangle 214,86 282,114' -draw 'rectangle 214,134 282,162' \
    -draw 'rectangle 214,182 282,210' "$picture"
fi

# Starts zerafinSIM with the given arguments; its stdin stays open on a fifo.
start_sim() {
  mkfifo "$work/sim.in"
  "$bin/zerafinSIM" --log "$work/sim.log" "$@" <"$work/sim.in" >"$work/sim.out" 2>&1 &
  sim=$!
  started+=("$sim")
  exec 7>"$work/sim.in"
  gui_until 30 grep -q ready "$work/sim.out" && return 0
  fail "zerafinSIM did not get ready"; cat "$work/sim.out"
  return 1
}
stop_sim() {
  echo quit >&7
  exec 7>&-
  gui_reap "$sim" 30 || fail "zerafinSIM did not end on quit"
  rm -f "$work/sim.in"
}

# Starts the radio in the picture's folder and waits for its window (id in $wid).
start_radio() {
  (cd "$work" && exec "$bin/ZerafinRADIO") >"$work/radio.out" 2>&1 &
  radio=$!
  started+=("$radio")
  wid=$(gui_wait_window "$caption" 60) && return 0
  fail "no window titled \"$caption\"; the radio said: $(cat "$work/radio.out"); windows: $(gui_x xwininfo -root -tree | grep -F '"' | head -5)"
  return 1
}

# Closes the window through its close box and expects the program to end with 0.
close_radio() {
  gui_x "$bin/x_close_window" "$wid"
  if ! gui_reap "$radio" 30; then
    fail "the radio did not end after its window was closed"
    return 1
  fi
  local rc=$GUI_RC
  [ $rc -eq 0 ] && pass "closing the window ends the program with 0" ||
    fail "the radio ended with $rc after its window was closed"
}

# Compares the window with the expected texts, for up to SECONDS while ticks bring them in
# (0: one look).
shows_texts() {
  gui_x import -window "$wid" "BMP3:$work/shot.bmp" 2>/dev/null &&
    "$bin/radio_screen_check" ${check_size:+--size "$check_size"} "$picture" "$work/shot.bmp" \
      "$@" >"$work/check.out" 2>&1
}
expect_texts() {
  local seconds=$1
  shift
  gui_until "$seconds" shows_texts "$@" && return 0
  cat "$work/check.out"
  return 1
}

# --- 1. Live values from zerafinSIM ---------------------------------------------------------
start_sim --set 0x034F=0x18 --set 0x034E=0x05 --set 0x3119=0x23 --set 0x3118=0x45 \
  --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 --set 0x0352=0x95 \
  --set 0x0355=0x07 --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 \
  --set 0x034D=0x02 --set 0x034C=0x05 &&
  start_radio && {
  if expect_texts 60 118.05 123.45 110.30 113.95 0700 0205.5; then
    pass "the six texts are on the screen"
  else
    fail "the window does not show the six texts"
  fi
  # No maximise button: the window asks the window manager for no maximise function.
  hints=$(gui_x xprop -id "$wid" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= *//p')
  functions=$(echo "$hints" | cut -d, -f2 | tr -d ' ')
  if [ -n "$functions" ] && [ $((functions & 16)) -eq 0 ] && [ $((functions & 32)) -ne 0 ]; then
    pass "no maximise function (Motif hints $hints)"
  else
    fail "the window may be maximised (Motif hints: '$hints')"
  fi
  # New values reach the screen on the following ticks.
  printf 'set 0x034F 0x36\nset 0x034E 0x97\nset 0x0357 0x01\nset 0x034D 0x03\nset 0x034C 0x50\n' >&7
  if expect_texts 60 136.97 123.45 110.30 113.95 0700 1350.5; then
    pass "changed values are shown"
  else
    fail "changed values did not reach the screen"
  fi
  close_radio
  stop_sim
  # Every tick: 16 exchanges of one 1-byte read each, and the link was let go at the end.
  order="0x0351 0x0350 0x311F 0x311E 0x034F 0x034E 0x0353 0x0352 0x3119 0x3118 0x0355 0x0354 0x0357 0x0356 0x034D 0x034C"
  if awk -v order="$order" '
      NR == 1 { next }  # the handshake
      { n = split(order, want, " ")
        if ($0 !~ /^exchange [0-9]+: read 0x[0-9A-F]+ 1; reply 1$/) { print "not one 1-byte read: " $0; bad = 1; exit }
        if ($4 != want[(NR - 2) % n + 1]) { print "out of order: " $0; bad = 1; exit }
        count++ }
      END { if (bad || count < 32) { print count " reads"; exit 1 } }' "$work/sim.log"; then
    pass "peer log: $(($(wc -l <"$work/sim.log") - 1)) exchanges after the handshake, each one 1-byte read, ticks in order"
  else
    fail "the peer's log does not show ticks of 16 one-byte reads in order"
  fi
}
# Only names of this user: tests beside this one may make names of other users there.
find /dev/shm -maxdepth 1 -user "$(id -u)" -name '*FSASMLIB*' 2>/dev/null | grep -q . && fail "a shared block is left in /dev/shm" ||
  pass "no shared block left behind"
cp "$work/sim.log" "$work/live.log" 2>/dev/null

# --- 1b. Settings: placed where the file says, twice the size, and remembered ----------------
cat >"$work/zerafin.ini" <<'INI'
; the radio top left, twice its size
[ZerafinRADIO]
x = 100
y = 60
width = 640
height = 482
remember = yes
INI
start_sim --set 0x034F=0x18 --set 0x034E=0x05 --set 0x3119=0x23 --set 0x3118=0x45 \
  --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 --set 0x0352=0x95 \
  --set 0x0355=0x07 --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 \
  --set 0x034D=0x02 --set 0x034C=0x05 &&
  ZERAFIN_SETTINGS=$work/zerafin.ini start_radio && {
  geometry=$(gui_x xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
  [ "$geometry" = "640x482+100+60" ] && pass "the settings place the radio at 640x482+100+60" ||
    fail "the radio's window is at $geometry, not 640x482+100+60"
  if check_size=640x482 expect_texts 30 118.05 123.45 110.30 113.95 0700 0205.5; then
    pass "at twice the size the six texts are shown, twice as big, in their boxes"
  else
    fail "at twice the size the window does not show the six texts"
  fi
  [ -s "$work/radio.out" ] && fail "the radio complained about its settings: $(cat "$work/radio.out")"
  gui_x xdotool windowmove "$wid" 120 70 2>/dev/null
  gui_until 10 sh -c "xwininfo -id $wid | grep -q 'Absolute upper-left X:  120'"
  close_radio
  stop_sim
  if grep -q '^; the radio top left, twice its size$' "$work/zerafin.ini" &&
    grep -q '^x = 120$' "$work/zerafin.ini" && grep -q '^y = 70$' "$work/zerafin.ini" &&
    grep -q '^width = 640$' "$work/zerafin.ini"; then
    pass "remember = yes wrote the last place back, keeping the comment"
  else
    fail "the settings file after closing: $(cat "$work/zerafin.ini")"
  fi
}

# A bad value and an unknown key are said once, naming the file, line and key; the radio starts.
printf '[ZerafinRADIO]\nwidth = wide\ncolour = red\n' >"$work/bad.ini"
ZERAFIN_SETTINGS=$work/bad.ini start_radio && {
  expect_texts 50 ---.-- ---.-- ---.-- ---.-- ---- ----.- ||
    fail "with bad settings the radio does not show its own window"
  if [ "$(grep -c 'bad.ini, line 2: width = wide' "$work/radio.out")" = 1 ] &&
    [ "$(grep -c "bad.ini, line 3: unknown key 'colour'" "$work/radio.out")" = 1 ]; then
    pass "bad settings are reported once each and the radio still opens"
  else
    fail "bad settings were reported as: $(cat "$work/radio.out")"
  fi
  close_radio
}

# --- 2. No peer: the no-data texts; the peer started later is found -----------------------
start_radio && {
  if expect_texts 60 ---.-- ---.-- ---.-- ---.-- ---- ----.-; then
    pass "without a peer the window shows the no-data texts"
  else
    fail "without a peer the window does not show the no-data texts"
  fi
  rm -f "$work/sim.log"
  start_sim --set 0x034F=0x18 --set 0x034E=0x05 && {
    if expect_texts 60 118.05 100.00 100.00 100.00 0000 0000.0; then
      pass "a peer started after the radio is found and read"
    else
      fail "the radio did not read a peer started after it"
    fi
    stop_sim
  }
  close_radio
}

# --- 3. The window appears only after the open and its handshake ------------------------------
start_sim --delay-ms 1500 --set 0x034F=0x18 && {
  t0=$(date +%s%N)
  start_radio && {
    t1=$(date +%s%N)
    elapsed_ms=$(((t1 - t0) / 1000000))
    if [ "$elapsed_ms" -ge 1400 ]; then
      pass "the window came after the handshake (${elapsed_ms} ms)"
    else
      fail "the window came before the handshake's reply (${elapsed_ms} ms)"
    fi
    # Only the window's timing is checked here: a tick against this peer takes 16 replies of
    # 1.5 s each, and the program reads its events between ticks.
    kill -KILL "$radio" 2>/dev/null
    gui_reap "$radio" 30
  }
  stop_sim
}

# --- 4. A missing or unreadable picture: a message naming the file, a non-zero end ----------
mkdir "$work/empty" "$work/bad"
echo "not a picture" >"$work/bad/GRUPORADIO.JPG"
for dir in empty bad; do
  (cd "$work/$dir" && env -u DISPLAY SDL_VIDEODRIVER=offscreen timeout 20 "$bin/ZerafinRADIO") >"$work/$dir.out" 2>&1
  rc=$?
  if [ $rc -ne 0 ] && [ $rc -ne 124 ] && grep -q "GRUPORADIO.JPG" "$work/$dir.out"; then
    pass "picture $dir: ends with $rc and says: $(grep -m1 GRUPORADIO.JPG "$work/$dir.out")"
  else
    fail "picture $dir: rc $rc, said: $(cat "$work/$dir.out")"
  fi
done

# On a display the message is a box titled with the program's name; OK ends the program.
(cd "$work/empty" && exec "$bin/ZerafinRADIO") >"$work/box.out" 2>&1 &
radio=$!
started+=("$radio")
if gui_answer "$work/box.out" 1 ZerafinRADIO Return 2>"$work/answer.err"; then
  if ! gui_reap "$radio" 30; then
    fail "the message box did not end the program"
  else
    rc=$GUI_RC
    [ $rc -ne 0 ] && pass "the missing picture's message box ends the program with $rc" ||
      fail "after the message box the program ended with 0"
  fi
else
  fail "the missing picture's message box: $(cat "$work/answer.err"); program: $(cat "$work/box.out")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
