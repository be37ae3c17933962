#!/usr/bin/env bash
# One case of the fault matrix: a display against zerafinSIM while the peer misbehaves.
# Usage: tests/faults/fault_matrix.sh BIN_DIR PROGRAM CASE
#   BIN_DIR  a build's bin folder (Linux, or Windows: the .exe files run under Wine)
#   PROGRAM  a display of the list of programs (BIN_DIR/zerafin_programs.sh)
#   CASE     late     the peer starts 3 s after the display
#            kill     the peer is killed (SIGKILL) and started again
#            stop     the peer is stopped (SIGSTOP) for 10 s, then continued
#            garbage  the peer answers every request with a bad reply for a while
#            exit     the peer hangs just before the display is closed
# Checks, from screenshots and the peer's exchange log: the no-data state (the radio's no-data
# texts, the panels' red flags) within 3 s of the peer going, data again within 3 s of it coming
# back, nothing else ever on screen, and the program ends within 3 s of its close.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
program=$2
case_name=$3
exe=
[ -f "$bin/zerafinSIM.exe" ] && exe=.exe
if [ -z "${ZERAFIN_FAULTS_IN_XVFB:-}" ]; then
  exec env ZERAFIN_FRESH_XVFB=1 ZERAFIN_FAULTS_IN_XVFB=1 "$here/../with_xvfb.sh" "$0" "$@"
fi
. "$here/../gui_lib.sh"
work=$(mktemp -d /tmp/zerafin_faults.XXXXXX)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ZERAFIN_FULLSCREEN=no
# Paced as users run them: a test machine full of panels drawing flat out tells nothing.
unset ZERAFIN_NO_VSYNC
prefix=
if [ -n "$exe" ]; then
  . "$here/../wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || { echo "FAIL: no Wine prefix"; exit 1; }
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
fi
run() { if [ -n "$exe" ]; then wine "$@"; else "$@"; fi; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

sim= display=
cleanup() {
  [ -n "$sim" ] && { kill -CONT "$sim"; kill -KILL "$sim"; } 2>/dev/null
  [ -n "$display" ] && kill -KILL "$display" 2>/dev/null
  [ -n "$prefix" ] && zw_stop "$prefix"
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The peer's values: every radio a setting no failure could produce, the six-pack level at
# 100 kt, the VOR needles off their rest.
values=(--set 0x034F=0x18 --set 0x034E=0x05 --set 0x3119=0x23 --set 0x3118=0x45
  --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 --set 0x0352=0x95 --set 0x0355=0x07
  --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 --set 0x034D=0x02 --set 0x034C=0x05
  --set 0x02BC=12800 --set 0x0574=300:4 --set 0x0580=0x40000000:4 --set 0x0C6A=0x80:1)
data_texts=(118.05 123.45 110.30 113.95 0700 0205.5)
nodata_texts=(---.-- ---.-- ---.-- ---.-- ---- ----.-)
runs=0
start_sim() {
  runs=$((runs + 1))
  rm -f "$work/sim.in"
  mkfifo "$work/sim.in"
  # A session of its own: stopped in a process group that becomes orphaned, it would be hung up.
  (cd "$work" && exec setsid "${run_sim[@]}" --log "sim$runs.log" "${values[@]}") \
    <"$work/sim.in" >"$work/sim$runs.out" 2>&1 &
  sim=$!
  exec 7>"$work/sim.in"
  gui_wait_lines "$work/sim$runs.out" ready 1 60 || { fail "zerafinSIM did not get ready"; return 1; }
  sim_ready=$(now)
}
run_sim=("$bin/zerafinSIM$exe")
[ -n "$exe" ] && run_sim=(wine "$bin/zerafinSIM$exe")
# Exchanges the peer has answered with data since it started.
answered() { tr -d '\r' <"$work/sim$runs.log" 2>/dev/null | grep -c 'reply 1$'; }

. "$bin/zerafin_programs.sh" || { echo "FAIL: no list of programs in $bin" >&2; exit 1; }
title=${ZERAFIN_TITLE[$program]:-}
[ -n "$title" ] || { echo "FAIL: $program is no display of the list of programs"; exit 2; }
cp "$bin/GRUPORADIO.JPG" "$work/"
start_display() {
  (cd "$work" && exec env ZERAFIN_FULLSCREEN=no $( [ -n "$exe" ] && echo wine ) \
    "$bin/$program$exe") >"$work/display.out" 2>&1 &
  display=$!
  wid=$(gui_wait_window "$title" 60) || {
    fail "no window titled \"$title\" (the program said: $(cat "$work/display.out"))"
    echo "its state: $(cat /proc/$display/stat 2>/dev/null | cut -d' ' -f3) in" \
      "$(cat /proc/$display/wchan 2>/dev/null); windows:"
    gui_x xwininfo -root -tree 2>/dev/null | grep -F '"' | head
    [ -z "$exe" ] && timeout 20 gdb -p "$display" -batch -ex "thread 1" -ex "bt" 2>/dev/null |
      grep '^#' | head -20
    exit 1
  }
}

# What the window shows: data, nodata, or other (anything else: a value borrowed, zeros, a
# partial flag).
# shot_at: when the screenshot was taken, which is when its frame was on screen.
shot() {
  shot_at=$(now)
  gui_x import -window "$wid" "BMP3:$work/shot.bmp" 2>/dev/null
}
radio_check() {
  if [ -n "$exe" ]; then
    wine "$bin/radio_screen_check.exe" "$work/GRUPORADIO.JPG" "$work/shot.bmp" "$@"
  else
    "$bin/radio_screen_check" "$work/GRUPORADIO.JPG" "$work/shot.bmp" "$@"
  fi >/dev/null 2>&1
}
flags=$([ "$program" = zerafinGLVOR ] && echo 3 || echo 6)
state() {
  shot || { echo none; return; }
  if [ "${ZERAFIN_KIND[$program]}" = radio ]; then
    radio_check "${data_texts[@]}" && { echo data; return; }
    radio_check "${nodata_texts[@]}" && { echo nodata; return; }
    echo other
    return
  fi
  # The flag's red; each flag is over a thousand pixels of it, the instruments have none.
  local red
  red=$(convert "$work/shot.bmp" -fill black +opaque '#CC1818' -fill white -opaque '#CC1818' \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  [ -n "$red" ] || { echo none; return; }
  if [ "$red" -eq 0 ]; then echo data
  elif [ "$red" -ge $((flags * 1000)) ]; then echo nodata
  else echo other; fi
}
# Waits up to SECONDS for the state; any other state than the one before or the one awaited is
# wrong (a frame may be caught once mid-change: it is looked at again).
expect() {
  local want=$1 seconds=$2 what=$3 t0=$4 s end=$(( $(date +%s) + $2 + 1 )) second_look=0
  while :; do
    state >"$work/state"
    s=$(cat "$work/state")
    if [ "$s" = "$want" ]; then
      local took
      took=$(awk -v a="$t0" -v b="$shot_at" 'BEGIN { printf "%.1f", b - a }')
      if awk -v t="$took" -v m="$seconds" 'BEGIN { exit !(t <= m) }'; then
        pass "$what after ${took} s"
      else
        fail "$what only after ${took} s (at most $seconds)"
      fi
      return 0
    fi
    # The second look is judged like any other: it may well show the state awaited.
    if [ "$s" = other ] && [ "$second_look" = 0 ]; then
      second_look=1
      sleep 0.2
      continue
    fi
    if [ "$s" = other ]; then
      fail "$what: the window shows something else (kept in $work/wrong.bmp)"
      cp "$work/shot.bmp" "/tmp/zerafin_faults_wrong_${program}_${case_name}.bmp"
    fi
    second_look=0
    [ "$(date +%s)" -ge "$end" ] && { fail "$what: not within $seconds s (shows $s)"; return 1; }
    sleep 0.1
  done
}
# The program ends within 3 s of its close box (under Wine the panels get Escape: the close
# message could meet their hidden window of the same title), timed from the moment it is sent.
close_within() {
  local t0
  if [ -z "$exe" ]; then
    "$bin/x_close_window" "$wid"
  elif [ "${ZERAFIN_KIND[$program]}" = radio ]; then
    wine "$bin/win_close_window.exe" "$title" >/dev/null 2>&1
  else
    wine "$bin/win_press_key.exe" "$title" 27 >/dev/null 2>&1
  fi
  t0=$(now)
  if gui_reap "$display" 3; then
    [ "$GUI_RC" -eq 0 ] && pass "ended with 0 $(since "$t0") s after its close" ||
      fail "ended with $GUI_RC after its close"
  else
    fail "still running 3 s after its close"
  fi
  display=
}

case $case_name in
  late)
    start_display
    expect nodata 3 "no-data shown before the peer, from the window's first showing" "$(now)"
    sleep 3
    start_sim && expect data 3 "data once the peer started 3 s late" "$sim_ready"
    ;;
  kill)
    start_sim && start_display && expect data 10 "data" "$(now)"
    kill -KILL "$sim"; wait "$sim" 2>/dev/null; exec 7>&-; sim=
    t0=$(now)
    expect nodata 3 "no-data after the peer was killed" "$t0"
    start_sim && expect data 3 "data again after the peer restarted" "$sim_ready"
    ;;
  stop)
    start_sim && start_display && expect data 10 "data" "$(now)"
    kill -STOP "$sim"
    t0=$(now)
    expect nodata 3 "no-data while the peer is stopped" "$t0"
    before=$(answered)
    sleep $(awk -v t="$(since "$t0")" 'BEGIN { printf "%.1f", 10 - t }')
    kill -CONT "$sim"
    expect data 3 "data again after the peer continued" "$(now)"
    [ "$(answered)" -gt "$before" ] && pass "the peer's log shows exchanges again" ||
      fail "the peer's log shows no exchange after it continued"
    ;;
  garbage)
    start_sim && start_display && expect data 10 "data" "$(now)"
    handshakes() { tr -d '\r' <"$work/sim$runs.log" | grep -c '0x3304'; }
    # The display says on standard error each time it closes the link for a lost peer (a send
    # that failed or timed out), before it opens the link again.
    losses() { gui_plain "$work/display.out" | grep '^simulator link lost: '; }
    opens=$(handshakes)
    echo "fault reply 0" >&7
    t0=$(now)
    expect nodata 3 "no-data while the peer answers garbage" "$t0"
    sleep 2
    echo "fault none" >&7
    expect data 3 "data again once the peer answers right" "$(now)"
    # A bad reply is the peer's answer, not a lost peer: no new handshake. A send that really
    # ran out of time on a loaded machine is a lost peer, and the display says so; then this
    # run cannot tell, but a handshake the display gave no such reason for is always wrong.
    if [ "$(handshakes)" -eq "$opens" ]; then
      pass "the link stayed open through the bad replies"
    elif [ -n "$(losses)" ]; then
      pass "the link was opened again only after a lost peer: $(losses | head -1)"
    else
      fail "the display opened the link again for bad replies"
    fi
    ;;
  exit)
    start_sim && start_display && expect data 10 "data" "$(now)"
    kill -STOP "$sim"
    sleep 0.3
    ;;
  *) echo "FAIL: unknown case $case_name"; exit 2 ;;
esac
[ -n "$display" ] && close_within
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
