#!/usr/bin/env bash
# Screenshots of the three panels full screen (800 x 600) against zerafinSIM holding a climbing
# left turn: 95 kt, 12,500 ft, heading 045, 5 degrees nose up, 15 degrees of bank, 500 ft/min;
# ADF bearing 060 with the card on heading 045, VOR courses 120 and 300, needles off centre.
# Usage: tests/panels/take_screenshots.sh BIN_DIR OUT_DIR   (writes gl135.png, gl136.png, glvor.png)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "${1:?usage: take_screenshots.sh BIN_DIR OUT_DIR}" && pwd)
out=$(mkdir -p "${2:?usage: take_screenshots.sh BIN_DIR OUT_DIR}" && cd "$2" && pwd)
export ZERAFIN_FRESH_XVFB=1
exec "$here/../with_xvfb.sh" --screen 800x600x16 bash -c '
  set -euo pipefail
  bin=$1 out=$2
  work=$(mktemp -d)
  export XDG_RUNTIME_DIR=$work/run ZERAFIN_FULLSCREEN=yes
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  values=(
    --set 0x0580=536870912:4   # heading 045
    --set 0x0574=3810:4        # 12,500 ft
    --set 0x02BC=12160:4       # 95 kt
    --set 0x057C=178956971:4   # bank 15
    --set 0x0578=-59652324:4   # 5 degrees nose up
    --set 0x02C8=650:4         # 500 ft/min
    --set 0x0C6A=10923:2       # ADF bearing 060
    --set 0x0C6C=45:2          # ADF card heading 045
    --set 0x0C4E=120:2 --set 0x0C5E=300:2
    --set 0x0C48=20:1          # upper VOR needle right
    --set 0x0C59=236:1         # lower VOR needle left
    --set 0x0C49=240:1         # glideslope slightly up
  )
  coproc SIM { exec "$bin/zerafinSIM" "${values[@]}" 2>"$work/sim.err"; }
  sim_pid=$SIM_PID
  trap "echo quit >&${SIM[1]} 2>/dev/null; sleep 0.3; kill $sim_pid 2>/dev/null; rm -rf $work" EXIT
  read -r -t 10 line <&"${SIM[0]}" && [ "$line" = ready ] ||
    { echo "zerafinSIM did not start: $(cat "$work/sim.err")" >&2; exit 1; }
  shoot() {
    local program=$1 file=$2 pid
    "$bin/$program" >"$work/$program.out" 2>&1 &
    pid=$!
    sleep 3
    kill -0 $pid 2>/dev/null || { echo "$program ended: $(cat "$work/$program.out")" >&2; exit 1; }
    import -window root "$out/$file"
    xdotool key Escape
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "wrote $out/$file"
  }
  shoot zerafinGL135 gl135.png
  shoot zerafinGL136 gl136.png
  shoot zerafinGLVOR glvor.png
' bash "$bin" "$out"
