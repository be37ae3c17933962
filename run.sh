#!/usr/bin/env bash
# Installs what is missing, builds the five programs, and starts the cockpit: zerafinSIM
# (flying its demo flight unless the arguments say otherwise) and the four displays against it.
usage() {
  cat <<'TEXT'
Usage: ./run.sh [--no-loop] [zerafinSIM options...]

Builds the cockpit (the five programs only, into build/release/) and starts it: zerafinSIM,
the stand-in for the simulator's interface module, and the four displays against it
(ZerafinRADIO, zerafinGL135, zerafinGL136, zerafinGLVOR). Missing Debian packages are
installed first (apt-get, through sudo when not root); with everything there, none is.

What zerafinSIM serves:
  (nothing)              its demo flight, in a loop
  --replay FILE          a recording, in a loop (--no-loop: once, then the last values hold;
                         --speed X replays faster or slower)
  --flightgear PORT      live values from FlightGear's UDP output on PORT
  --set OFFSET=VALUE     fixed values (repeatable); with no --demo, --replay or --flightgear
                         the demo flight flies as well
Every other argument goes to zerafinSIM as it stands, e.g. --log - (one line per exchange on
standard error); file names are taken relative to the folder you run ./run.sh from.
zerafinSIM --help (build/release/bin/zerafinSIM --help) lists all of them.

The panels ask "Pantalla Completa?" at start (ZERAFIN_FULLSCREEN=yes or no answers it in
advance); windowed displays are laid out side by side. Closing the displays, or Ctrl+C here,
stops everything (Ctrl+C exits with 130).

  -h, --help             this text
TEXT
}

set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sim_args=() demo=1 replay=0 loop=1
for arg in "$@"; do
  case $arg in
    -h | --help) usage; exit 0 ;;
    --no-loop) loop=0; continue ;;
    --loop) continue ;;
    --demo | --flightgear | --flightgear=*) demo=0 ;;
    --replay | --replay=*) demo=0 replay=1 ;;
  esac
  sim_args+=("$arg")
done
[ $demo -eq 1 ] && sim_args=(--demo "${sim_args[@]}")
[ $replay -eq 1 ] && [ $loop -eq 1 ] && sim_args+=(--loop)

(
  cd "$here"
  scripts/install_deps.sh run
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
)
bin=$here/build/release/bin

pids=() helpers=()
# Every program runs in a process group of its own (job control), with whatever it starts: a
# panel's start question is a child process that the X11 message box forks.
set -m
alive() { local pid; for pid; do kill -0 -- "-$pid" 2>/dev/null && return 0; done; return 1; }
signal() { local sig=$1 pid; shift; for pid; do kill "-$sig" -- "-$pid" 2>/dev/null || true; done; }
# Ends everything started here: a terminate signal first; what a message box holds cannot act
# on it, so what still runs after 3 s is killed.
stop() {
  local pid all=("${helpers[@]}" "${pids[@]}")
  helpers=() pids=()
  [ ${#all[@]} -gt 0 ] || return 0
  signal TERM "${all[@]}"
  for _ in $(seq 30); do
    alive "${all[@]}" || break
    sleep 0.1
  done
  signal KILL "${all[@]}"
  for pid in "${all[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# The stand-in peer first, in the caller's folder (file arguments are relative to it), so the
# displays find it when they open the link.
coproc SIM { exec "$bin/zerafinSIM" "${sim_args[@]}"; }
pids+=("$SIM_PID")
line=
read -r line <&"${SIM[0]}" || true
if [ "$line" != ready ]; then
  wait "$SIM_PID" 2>/dev/null || true
  pids=()
  echo "run.sh: zerafinSIM did not start${line:+: $line}" >&2
  exit 1
fi

# The radio reads GRUPORADIO.JPG from its current folder; the panels find their bitmaps
# beside themselves.
(cd "$bin" && exec ./ZerafinRADIO) & pids+=($!)
radio=$!
for panel in zerafinGL135 zerafinGL136 zerafinGLVOR; do
  "$bin/$panel" & pids+=($!)
done
displays=("${pids[@]:1}")

# Window layout: each window opens in the middle of the screen; the windowed ones go side by
# side. A panel's window comes only once its start question is answered, so each helper waits
# as long as its program runs.
place() {  # PID TITLE X Y
  local id
  while kill -0 "$1" 2>/dev/null; do
    id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
      xdotool windowmove "$id" "$3" "$4" 2>/dev/null || true
      return 0
    fi
    sleep 0.3
  done
}
layout_windows() {
  [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null || return 0
  place "$radio" "Proyecto Zerafin RADIO 1.0" 20 20 & helpers+=($!)
  place "${displays[1]}" "Proyecto Zerafin 1.35 - OpenGL." 360 20 & helpers+=($!)
  place "${displays[2]}" "Proyecto Zerafin 1.36 - OpenGL." 360 290 & helpers+=($!)
  place "${displays[3]}" "Proyecto Zerafin - Sistema VOR & ADF 1.01" 20 290 & helpers+=($!)
}
layout_windows

# Until every display is closed.
for pid in "${displays[@]}"; do wait "$pid" 2>/dev/null || true; done
