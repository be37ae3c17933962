#!/usr/bin/env bash
# The displays' controls end to end on an X display, against zerafinSIM: the radio's readouts
# and the VOR panel's knobs turned with the wheel, clicks, keys, a drag, a bound key and a
# joystick (SDL's virtual joystick), each seen in zerafinSIM's data area; and through a cockpit
# zerafinSIM (--connect) to a server without and with --allow-writes.
# Usage: tests/controls/controls_e2e.sh BIN_DIR   (ZerafinRADIO, zerafinGLVOR, zerafinSIM,
# net_probe)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../gui_lib.sh"
gui_test_start controls_e2e "$1" ZerafinRADIO zerafinGLVOR zerafinSIM net_probe
cp "$bin/GRUPORADIO.JPG" "$work/" || exit 1
radio_caption="Proyecto Zerafin RADIO 1.0"
vor_caption="Proyecto Zerafin - Sistema VOR & ADF 1.01"

# start_sim NAME ARGS...: zerafinSIM with its input on a fifo kept open (fd in sim_fd_NAME).
start_sim() {
  local name=$1
  shift
  rm -f "$work/$name.in"
  mkfifo "$work/$name.in"
  "$bin/zerafinSIM" --log "$work/$name.log" "$@" <"$work/$name.in" >"$work/$name.out" \
    2>"$work/$name.err" &
  started+=("$!")
  eval "${name}_pid=$!"
  exec {fd}>"$work/$name.in"
  eval "sim_fd_$name=$fd"
  gui_until 30 grep -q '^ready' "$work/$name.out" && return 0
  fail "zerafinSIM $name did not get ready: $(cat "$work/$name.err")"
  return 1
}
# value OFFSET WIDTH VALUE [MS]: the data area holds VALUE within MS (default 5000).
value() { "$bin/net_probe" wait "$1" "$2" "$3" "${4:-5000}" >/dev/null 2>&1; }
now_value() { "$bin/net_probe" wait "$1" "$2" "$3" 1 >/dev/null 2>&1; }

# A display with the settings file and the virtual joystick's fifo given; sets wid and pid.
start_display() {
  local program=$1 caption=$2 name=$3
  rm -f "$work/$name.joy"
  mkfifo "$work/$name.joy"
  exec {joy}<>"$work/$name.joy"
  eval "joy_$name=$joy"
  (cd "$work" && ZERAFIN_SETTINGS=$work/zerafin.ini ZERAFIN_FULLSCREEN=no \
    ZERAFIN_VIRTUAL_JOYSTICK=$work/$name.joy exec "$bin/$program") >"$work/$name.out" 2>&1 &
  pid=$!
  started+=("$pid")
  wid=$(gui_wait_window "$caption" 60) && return 0
  fail "no window \"$caption\": $(cat "$work/$name.out")"
  return 1
}
# joystick NAME WHAT: presses a button or pushes a hat as a person does: down, then up 50 ms later.
joystick() {
  local fd="joy_$1"
  case $2 in
    button*) echo "$2 down" >&"${!fd}"; sleep 0.05; echo "$2 up" >&"${!fd}" ;;
    hat*) echo "$2" >&"${!fd}"; sleep 0.05; echo "${2% *} centre" >&"${!fd}" ;;
  esac
}
# The colour of one pixel of the window, as "R,G,B".
pixel() {
  gui_x import -window "$wid" -crop "1x1+$1+$2" +repage txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
framed() { [ "$(pixel "$1" "$2")" = "255,176,0" ]; }
wheel() { gui_x xdotool mousemove --window "$wid" "$1" "$2" click "$3"; }
key() { gui_x xdotool key "$1"; }

# --- 1. The radio --------------------------------------------------------------------------
cat >"$work/zerafin.ini" <<'INI'
[ZerafinRADIO]
nav1.inner.up = key W
adf.outer.up = joystick 0 hat 0 up
transponder.inner.up = bogus
INI
start_sim sim --set 0x034F=0x18 --set 0x034E=0x00 --set 0x0351=0x10 --set 0x0350=0x30 &&
  start_display ZerafinRADIO "$radio_caption" radio && {
  gui_until 30 grep -q 'read 0x034E 1' "$work/sim.log" || fail "the radio does not tick"
  sleep 0.2
  [ "$(grep -c write "$work/sim.log")" = 1 ] && pass "nothing written but the handshake before any input" ||
    fail "written before any input: $(grep write "$work/sim.log" | head -3)"
  # COM1 lies at 88,32 (65 x 25): its right half turns the kHz, its left half the MHz.
  wheel 137 44 4
  value 0x034E 2 0x1802 && pass "the wheel over COM1's right half: 118.00 to 118.025" ||
    fail "the wheel over COM1's right half did not move 0x034E by one channel"
  wheel 104 44 4
  value 0x034E 2 0x1902 && pass "the wheel over COM1's left half: one MHz up" ||
    fail "the wheel over COM1's left half did not move the MHz"
  wheel 137 44 5 && sleep 0.1 && wheel 137 44 5
  value 0x034E 2 0x1997 && pass "two notches down wrap the kHz within the MHz: 119.975" ||
    fail "two notches down did not wrap to 119.97"
  # A click selects NAV1 (216,32): its frame is drawn.
  framed 217 40 && fail "NAV1 is framed before it is selected"
  gui_x xdotool mousemove --window "$wid" 240 40 click 1
  gui_until 5 framed 217 40 && pass "a click selects NAV1 and frames it" || fail "NAV1 is not framed after a click"
  gui_focus "$wid" || fail "the radio does not take the focus"
  key Up
  value 0x0350 2 0x1035 && pass "Up turns the selected NAV1's kHz: 110.35" || fail "Up did not turn NAV1"
  key Tab
  gui_until 5 framed 89 96 && pass "Tab selects COM2" || fail "Tab did not frame COM2"
  key Prior
  value 0x3118 2 0x1900 && pass "PageUp turns COM2's MHz (from no frequency into the band: 119.00)" ||
    fail "PageUp did not turn COM2's MHz"
  key shift+Tab
  gui_until 5 framed 217 40 && pass "Shift+Tab goes back to NAV1" || fail "Shift+Tab did not frame NAV1"
  key w
  value 0x0350 2 0x1040 && pass "the key bound in zerafin.ini (W) turns NAV1" || fail "the bound key W did not turn NAV1"
  gui_until 10 grep -q 'joystick 0: ' "$work/radio.out" && pass "the joystick is named at start: $(grep -m1 'joystick 0: ' "$work/radio.out")" ||
    fail "the joystick was not named on standard error"
  joystick radio "hat 0 up"
  value 0x034C 2 0x0290 && pass "the joystick's hat bound to adf.outer.up: 290 kHz" ||
    fail "the joystick's hat did not turn the ADF"
  joystick radio "button 7"
  gui_until 5 grep -q 'joystick 0 button 7 is bound to nothing' "$work/radio.out" &&
    pass "an unbound button is named so that it can be bound" || fail "an unbound button was not named"
  [ "$(gui_plain "$work/radio.out" | grep -c 'zerafin.ini, line 4: transponder.inner.up = bogus')" = 1 ] &&
    pass "a bad binding is reported once with file, line and key" ||
    fail "the bad binding was reported as: $(cat "$work/radio.out")"
  bad=$(grep -o 'write 0x[0-9A-F]* [0-9]*' "$work/sim.log" | sort -u |
    grep -v -x -e 'write 0x330A 2' -e 'write 0x034E 2' -e 'write 0x0350 2' -e 'write 0x3118 2' -e 'write 0x034C 2')
  [ -z "$bad" ] && pass "every write is 2 bytes of a readout's own value" || fail "writes elsewhere: $bad"
  kill "$pid"
}

# --- 2. The VOR & ADF panel ----------------------------------------------------------------
cat >"$work/zerafin.ini" <<'INI'
[zerafinGLVOR]
course2.up = joystick 0 button 3
INI
echo "set 0x0C4E 90 2" >&"$sim_fd_sim"
echo "set 0x0C5E 10 2" >&"$sim_fd_sim"
value 0x0C5E 2 0xA
start_display zerafinGLVOR "$vor_caption" vor && {
  gui_until 30 grep -q 'read 0x0C4E 2' "$work/sim.log" || fail "the VOR panel does not read"
  # The knobs in the 320 x 267 window: the upper course knob at 34,119, the lower at 34,232,
  # the ADF's heading knob at 196,120.
  wheel 34 119 4
  value 0x0C4E 2 0x5B && pass "the wheel over the upper course knob: C1 90 to 91" ||
    fail "the wheel over the upper course knob did not move 0x0C4E by 1"
  gui_focus "$wid" || fail "the panel does not take the focus"
  key Right
  value 0x0C4E 2 0x5C && pass "Right (bound by default) turns C1 up" || fail "Right did not turn C1"
  gui_x xdotool mousemove --window "$wid" 34 232 mousedown 1 mousemove --window "$wid" 34 212 mouseup 1
  value 0x0C5E 2 0xC && pass "a drag 20 pixels up over the lower knob: C2 10 to 12" ||
    fail "the drag did not turn C2 by 2"
  joystick vor "button 3"
  value 0x0C5E 2 0xD && pass "joystick 0 button 3 bound to course2.up: C2 13" ||
    fail "the joystick's button did not turn C2"
  wheel 196 120 5
  value 0x0C6C 2 0x167 && pass "the wheel down over the ADF's heading knob wraps 0 to 359" ||
    fail "the ADF's heading knob did not turn"
  kill "$pid"
}

# --- 3. Through a cockpit zerafinSIM: refused without --allow-writes, applied with it ---------
rm -f "$work/zerafin.ini"
echo quit >&"$sim_fd_sim"
gui_reap "$sim_pid" 10 || fail "zerafinSIM did not end on quit"
server_rt=$work/server_rt
mkdir -m 700 "$server_rt"
XDG_RUNTIME_DIR=$server_rt start_sim server --listen 127.0.0.1:0 --set 0x034F=0x18 --set 0x034E=0x00 && {
  port=$(grep -o 'port [0-9]*' "$work/server.err" | head -1 | cut -d' ' -f2)
  start_sim cockpit --connect "127.0.0.1:$port" &&
    value 0x034E 2 0x1800 10000 && start_display ZerafinRADIO "$radio_caption" relayed && {
    wheel 137 44 4
    gui_until 10 grep -q 'did not take the write of COM1 (0x034E)' "$work/relayed.out" &&
      pass "a write the server refuses is said on the radio's standard error" ||
      fail "the radio did not say the write was refused: $(cat "$work/relayed.out")"
    grep -q 'refused a write to 0x034E' "$work/server.err" && pass "the server refused and logged it" ||
      fail "the server did not log the refusal: $(cat "$work/server.err")"
    XDG_RUNTIME_DIR=$server_rt now_value 0x034E 2 0x1800 && now_value 0x034E 2 0x1800 &&
      pass "the server's COM1 and the cockpit's copy stay as they were" || fail "a refused write changed COM1"
    wheel 137 44 4
    sleep 3
    [ "$(grep -c 'did not take the write' "$work/relayed.out")" = 1 ] && pass "the refusal is said once" ||
      fail "the refusal was said $(grep -c 'did not take the write' "$work/relayed.out") times"
    kill "$server_pid"
    gui_reap "$server_pid" 10
    XDG_RUNTIME_DIR=$server_rt start_sim server2 --listen "127.0.0.1:$port" --allow-writes \
      --set 0x034F=0x18 --set 0x034E=0x00 &&
      value 0x034E 2 0x1800 10000 && {
      sleep 0.5
      wheel 137 44 4
      XDG_RUNTIME_DIR=$server_rt value 0x034E 2 0x1802 && pass "with --allow-writes the server's COM1 moves one channel" ||
        fail "with --allow-writes the write did not reach the server"
      value 0x034E 2 0x1802 && pass "and the cockpit's copy follows" || fail "the cockpit's copy did not follow"
    }
    kill "$pid"
  }
}

# --- 4. FlightGear: a setting goes to its input port and comes back in its output ------------
echo quit >&"$sim_fd_cockpit" 2>/dev/null
[ -n "${cockpit_pid:-}" ] && gui_reap "$cockpit_pid" 10
fg_port=$((20000 + RANDOM % 20000))
fg_input=$((fg_port + 1))
python3 "$here/scripted_flightgear.py" "$fg_port" "$fg_input" 60 >"$work/fg.out" 2>&1 &
fg=$!
started+=("$fg")
start_sim fg --flightgear "$fg_port" --flightgear-input "127.0.0.1:$fg_input" &&
  value 0x034E 2 0x1805 10000 && start_display ZerafinRADIO "$radio_caption" fgradio && {
  wheel 137 44 4
  gui_until 10 grep -q '^input 118.075,127.250,110.300,114.500,272,200,350.0,4521$' "$work/fg.out" &&
    pass "the wheel over COM1 sends FlightGear 118.075 with its other settings as they were" ||
    fail "FlightGear's input got: $(cat "$work/fg.out")"
  value 0x034E 2 0x1807 && pass "FlightGear's answer is what the radio reads" ||
    fail "COM1 did not come back from FlightGear"
  grep -q 'did not take' "$work/fgradio.out" && fail "a write FlightGear took was said refused"
  kill "$pid"
}
kill "$fg" 2>/dev/null

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
