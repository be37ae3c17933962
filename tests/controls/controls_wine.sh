#!/usr/bin/env bash
# The displays' controls under Wine against zerafinSIM.exe: the wheel over COM1's right half
# moves 0x034E by one channel, over the upper course knob 0x0C4E by one degree, and a key bound
# in zerafin.ini turns its knob; through a cockpit zerafinSIM.exe (--connect) a write is refused
# by a server without --allow-writes (and said so) and applied by one with it.
# Usage: tests/controls/controls_wine.sh BIN_DIR   (a Windows build's bin folder)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
if [ -z "${ZERAFIN_WINE_IN_XVFB:-}" ]; then
  exec "$here/../with_xvfb.sh" env ZERAFIN_WINE_IN_XVFB=1 "$0" "$@"
fi
. "$here/../wine/wine_lib.sh"
. "$here/../gui_lib.sh"
work=$(mktemp -d /tmp/controls_wine.XXXXXX)
prefix=$(zw_prefix_new) || { echo "no Wine prefix"; exit 1; }
server_prefix=$(zw_prefix_new) || { echo "no Wine prefix"; exit 1; }
cockpit_prefix=$(zw_prefix_new) || { echo "no Wine prefix"; exit 1; }
trap 'zw_stop "$prefix"; zw_stop "$server_prefix"; zw_stop "$cockpit_prefix"; rm -rf "$work"' EXIT
gui_results
cp "$bin/GRUPORADIO.JPG" "$work/" || exit 1

zw_start "$prefix" "$bin/zerafinSIM.exe" --set 0x034F=0x18 --set 0x034E=0x00 --set 0x0C4E=90:2 \
  --set 0x0C5E=10:2 </dev/null >"$work/sim.out" 2>&1
gui_until 30 grep -q ready "$work/sim.out" || { fail "zerafinSIM.exe did not get ready: $(cat "$work/sim.out")"; exit 1; }
value() { zw_run "$prefix" "$bin/net_probe.exe" wait "$1" "$2" "$3" "${4:-10000}" >/dev/null 2>&1; }

# The window of that title and client size; sets wid and the client area's corner (cx, cy)
# inside it (Wine draws the frame itself).
find_window() {
  local caption=$1 cw=$2 ch=$3 w h border
  zw_wait_window "$caption" 60 || return 1
  wid=$(gui_wait_window "$caption" 30) || return 1
  read -r w h < <(gui_x xwininfo -id "$wid" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  border=$(((w - cw) / 2))
  cx=$border
  cy=$((h - ch - border))
}
wheel() { gui_x xdotool mousemove --window "$wid" $((cx + $1)) $((cy + $2)) click "$3"; }

printf '[zerafinGLVOR]\ncourse2.up = key W\n' >"$work/zerafin.ini"
winini="Z:$(echo "$work/zerafin.ini" | tr / '\\')"

caption="Proyecto Zerafin RADIO 1.0"
(cd "$work" && WINEPREFIX=$prefix WINEDEBUG=-all wine "$bin/ZerafinRADIO.exe") >"$work/radio.out" 2>&1 &
radio=$!
if find_window "$caption" 320 241; then
  sleep 1
  wheel 137 44 4
  value 0x034E 2 0x1802 && pass "the wheel over COM1's right half moves 0x034E by one channel" ||
    fail "the wheel over COM1's right half did not move 0x034E"
  wheel 104 44 4
  value 0x034E 2 0x1902 && pass "the wheel over COM1's left half moves its MHz" ||
    fail "the wheel over COM1's left half did not move the MHz"
  zw_run "$prefix" "$bin/win_close_window.exe" "$caption" || fail "could not close the radio"
  gui_reap "$radio" 30 || fail "the radio did not end"
else
  fail "no radio window: $(cat "$work/radio.out")"
fi

caption="Proyecto Zerafin - Sistema VOR & ADF 1.01"
(cd "$work" && ZERAFIN_SETTINGS=$winini ZERAFIN_FULLSCREEN=no WINEPREFIX=$prefix WINEDEBUG=-all \
  wine "$bin/zerafinGLVOR.exe") >"$work/vor.out" 2>&1 &
vor=$!
if find_window "$caption" 320 267; then
  sleep 1
  wheel 34 119 4
  value 0x0C4E 2 0x5B && pass "the wheel over the upper course knob moves 0x0C4E by 1 degree" ||
    fail "the wheel over the upper course knob did not move 0x0C4E"
  if gui_focus "$wid"; then
    gui_x xdotool key w
    value 0x0C5E 2 0xB && pass "the key bound in zerafin.ini (W) turns C2" || fail "the bound key did not turn C2"
  else
    fail "the VOR panel does not take the focus"
  fi
  zw_run "$prefix" "$bin/win_press_key.exe" "$caption" 27 >/dev/null 2>&1
  gui_reap "$vor" 30 || fail "the VOR panel did not end on Escape"
else
  fail "no VOR window: $(cat "$work/vor.out")"
fi

# Through a cockpit zerafinSIM.exe (--connect) to a server: refused without --allow-writes, then
# applied by a server started with it. Each in a Wine prefix of its own (a PC each).
port=$((30000 + RANDOM % 30000))
server() {
  zw_start "$server_prefix" "$bin/zerafinSIM.exe" --listen "127.0.0.1:$port" "$@"     --set 0x034F=0x18 --set 0x034E=0x00 </dev/null >"$work/server.out" 2>"$work/server.err"
  server_pid=$ZW_PID
  gui_until 30 grep -q ready "$work/server.out"
}
server_value() {
  WINEPREFIX=$server_prefix WINEDEBUG=-all wine "$bin/net_probe.exe" wait "$1" 2 "$2" 10000     >/dev/null 2>&1
}
cockpit_value() {
  WINEPREFIX=$cockpit_prefix WINEDEBUG=-all wine "$bin/net_probe.exe" wait "$1" 2 "$2" 10000     >/dev/null 2>&1
}
server || fail "the server did not start: $(cat "$work/server.err")"
zw_start "$cockpit_prefix" "$bin/zerafinSIM.exe" --connect "127.0.0.1:$port" </dev/null   >"$work/cockpit.out" 2>"$work/cockpit.err"
gui_until 30 grep -q ready "$work/cockpit.out" || fail "the cockpit did not start: $(cat "$work/cockpit.err")"
cockpit_value 0x034E 0x1800 || fail "the cockpit does not copy the server's COM1"
caption="Proyecto Zerafin RADIO 1.0"
(cd "$work" && WINEPREFIX=$cockpit_prefix WINEDEBUG=-all wine "$bin/ZerafinRADIO.exe")   >"$work/radio2.out" 2>&1 &
radio=$!
if find_window "$caption" 320 241; then
  sleep 1
  wheel 137 44 4
  gui_until 15 grep -q 'did not take the write of COM1 (0x034E)' "$work/radio2.out" &&
    pass "through --connect, a write the server refuses is said on the radio's standard error" ||
    fail "the radio did not say the refusal: $(cat "$work/radio2.out")"
  server_value 0x034E 0x1800 && pass "the server's COM1 stays as it was" || fail "a refused write changed the server"
  kill "$server_pid" 2>/dev/null
  WINEPREFIX=$server_prefix wineserver -k 2>/dev/null
  gui_reap "$server_pid" 20
  server --allow-writes || fail "the server with --allow-writes did not start: $(cat "$work/server.err")"
  cockpit_value 0x3304 0x19980005 && cockpit_value 0x034E 0x1800 && sleep 1
  wheel 137 44 4
  server_value 0x034E 0x1802 && pass "with --allow-writes the server's COM1 moves one channel" ||
    fail "with --allow-writes the write did not reach the server"
  zw_run "$cockpit_prefix" "$bin/win_close_window.exe" "$caption" || fail "could not close the radio"
  gui_reap "$radio" 30 || fail "the radio did not end"
else
  fail "no radio window on the cockpit: $(cat "$work/radio2.out")"
fi

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
