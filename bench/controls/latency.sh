#!/usr/bin/env bash
# How long a wheel notch takes to reach zerafinSIM's data area, and so the screen (the tick or
# frame that writes it reads it back and draws it): the radio's COM1 and the VOR panel's C1,
# each turned N times (default 40) under Xvfb by notch_latency. Prints min, median, 90th
# percentile and max in milliseconds.
# Usage: tests/with_xvfb.sh bench/controls/latency.sh BIN_DIR [N]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../tests/gui_lib.sh"
bin=$(cd "$1" && pwd)
n=${2:-40}
work=$(mktemp -d /tmp/controls_latency.XXXXXX)
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait; rm -rf "$work"' EXIT
cp "$bin/GRUPORADIO.JPG" "$work/"
"$bin/zerafinSIM" --set 0x034F=0x18 --set 0x034E=0x00 --set 0x0C4E=0:2 </dev/null \
  >"$work/sim.out" 2>&1 &
pids+=("$!")
gui_until 30 grep -q ready "$work/sim.out"
summary() {
  sort -n | awk '{a[NR]=$1} END {printf "min %.1f ms, median %.1f ms, 90%% %.1f ms, max %.1f ms (%d notches)\n",
    a[1], a[int((NR+1)/2)], a[int(NR*0.9+0.5)], a[NR], NR}'
}
(cd "$work" && exec "$bin/ZerafinRADIO") >/dev/null 2>&1 &
pids+=("$!")
radio=$(gui_wait_window "Proyecto Zerafin RADIO 1.0" 30)
sleep 1
echo -n "radio (50 ms ticks), COM1's right half: "
"$bin/notch_latency" "$radio" 137 44 0x034E "$n" | summary
kill "${pids[-1]}"
ZERAFIN_FULLSCREEN=no "$bin/zerafinGLVOR" >/dev/null 2>&1 &
pids+=("$!")
vor=$(gui_wait_window "Proyecto Zerafin - Sistema VOR & ADF 1.01" 30)
sleep 1
echo -n "VOR panel (frames at the display's rate), the upper course knob: "
"$bin/notch_latency" "$vor" 34 119 0x0C4E "$n" | summary
