#!/usr/bin/env bash
# Installs what is missing, builds, and starts the cockpit: zerafinSIM (flying its demo flight
# unless the arguments say otherwise) and the four displays against it. Close the displays (or
# press Ctrl+C here) to stop.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh run
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"

bin=$PWD/build/linux/bin
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

# The stand-in peer first, so the displays find it when they open the link. It flies the demo
# flight unless the arguments choose its values (./run.sh --flightgear 5500, --replay FILE).
mode=(--demo)
for arg in "$@"; do
  case $arg in --demo | --replay | --replay=* | --flightgear | --flightgear=*) mode=() ;; esac
done
coproc SIM { exec "$bin/zerafinSIM" "${mode[@]}" "$@"; }
pids+=("$SIM_PID")
read -r line <&"${SIM[0]}" || { echo "zerafinSIM did not start" >&2; exit 1; }
[ "$line" = ready ] || { echo "zerafinSIM: $line" >&2; exit 1; }

# The radio reads GRUPORADIO.JPG from its current folder; the panels find their bitmaps
# beside themselves.
(cd "$bin" && exec ./ZerafinRADIO) & pids+=($!)
for panel in zerafinGL135 zerafinGL136 zerafinGLVOR; do
  "$bin/$panel" & pids+=($!)
done

# Each window opens in the middle of the screen; lay the windowed ones side by side.
place() {  # title x y
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) &&
    xdotool windowmove "$id" "$2" "$3" 2>/dev/null || true
}
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  place "Proyecto Zerafin RADIO 1.0" 20 20 &
  place "Proyecto Zerafin 1.35 - OpenGL." 360 20 &
  place "Proyecto Zerafin 1.36 - OpenGL." 360 290 &
  place "Proyecto Zerafin - Sistema VOR & ADF 1.01" 20 290 &
fi
wait "${pids[@]:1}" || true
