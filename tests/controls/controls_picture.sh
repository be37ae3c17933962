#!/usr/bin/env bash
# Draws docs/controls.png: the radio with a readout selected and the VOR & ADF panel, marked with
# where the wheel, a click or a drag turns which knob.
# Usage: tests/with_xvfb.sh tests/controls/controls_picture.sh BIN_DIR OUT.png
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../gui_lib.sh"
bin=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d /tmp/controls_picture.XXXXXX)
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait; rm -rf "$work"' EXIT
cp "$bin/GRUPORADIO.JPG" "$work/"
printf '[ZerafinRADIO]\nx = 20\ny = 20\n[zerafinGLVOR]\nfullscreen = no\nx = 400\ny = 20\n' >"$work/zerafin.ini"
export ZERAFIN_SETTINGS=$work/zerafin.ini
"$bin/zerafinSIM" --set 0x034F=0x18 --set 0x034E=0x02 --set 0x3119=0x27 --set 0x3118=0x25 \
  --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x14 --set 0x0352=0x50 --set 0x0355=0x12 \
  --set 0x0354=0x00 --set 0x034D=0x03 --set 0x034C=0x50 --set 0x0C4E=45:2 --set 0x0C5E=210:2 \
  --set 0x0C6C=30:2 --set 0x0C6A=8192:2 </dev/null >"$work/sim.out" 2>&1 &
pids+=("$!")
gui_until 30 grep -q ready "$work/sim.out"
(cd "$work" && exec "$bin/ZerafinRADIO") >/dev/null 2>&1 &
pids+=("$!")
radio=$(gui_wait_window "Proyecto Zerafin RADIO 1.0" 30)
ZERAFIN_FULLSCREEN=no "$bin/zerafinGLVOR" >/dev/null 2>&1 &
pids+=("$!")
vor=$(gui_wait_window "Proyecto Zerafin - Sistema VOR & ADF 1.01" 30)
sleep 1
gui_x xdotool mousemove --window "$radio" 250 40 click 1
sleep 0.5
# From the screen, as a person sees them.
shot() {
  local geometry
  geometry=$(gui_x xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
  gui_x import -window root -crop "$geometry" +repage "$2"
}
shot "$radio" "$work/radio.png"
shot "$vor" "$work/vor.png"
# Twice the size, so that the marks can be read.
convert "$work/radio.png" -filter point -resize 200% \
  -fill none -stroke '#ffb000' -strokewidth 2 -draw 'line 241,64 241,114' \
  -stroke none -fill white -undercolor '#000000a0' -pointsize 15 \
  -annotate +8+16 ' wheel over the left half: MHz | over the right half: kHz ' \
  -annotate +8+470 ' click: select (framed) | Tab, Shift+Tab | Up/Down: kHz | PageUp/PageDown: MHz ' \
  "$work/radio2.png"
convert "$work/vor.png" -filter point -resize 200% \
  -fill none -stroke '#ffb000' -strokewidth 3 -draw 'circle 69,238 69,280' \
  -draw 'circle 69,464 69,506' -draw 'circle 391,240 391,282' \
  -stroke none -fill white -undercolor '#000000a0' -pointsize 15 \
  -annotate +100+250 ' course1 (C1): wheel, drag, Right/Left ' \
  -annotate +100+476 ' course2 (C2): wheel, drag, Up/Down ' \
  -annotate +330+300 ' heading (ADF card): PageUp/PageDown ' \
  "$work/vor2.png"
convert "$work/radio2.png" "$work/vor2.png" -background '#202020' -gravity north -splice 0x0 \
  +append "$out"
