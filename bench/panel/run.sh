#!/usr/bin/env bash
# Runs the panel benchmark for the three panels against zerafinSIM's demo flight under a private
# Xvfb of 800 x 600 x 16, full screen (800 x 600 x 16) and windowed (the form's own size,
# 320 x 213), and prints the worst ratio of panel frames per second (with the link reads) over
# the draw-only floor's of either mode, after the worst of each mode: each panel's ratio is the
# median over 15 rounds of 0.4 s of frames alternating between the two, printed with its spread.
# Usage: bench/panel/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: run.sh BUILD_DIR}
bin=$build/bin
for f in panel_bench zerafinSIM; do
  [ -x "$bin/$f" ] || { echo "run.sh: $bin/$f is not built" >&2; exit 1; }
done
export ZERAFIN_FRESH_XVFB=1
exec "$here/../../tests/with_xvfb.sh" --screen 800x600x16 bash -c '
  set -euo pipefail
  bin=$1
  work=$(mktemp -d)
  export XDG_RUNTIME_DIR=$work/run ZERAFIN_NO_VSYNC=1
  export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  coproc SIM { exec "$bin/zerafinSIM" --demo 2>"$work/sim.err"; }
  sim_pid=$SIM_PID
  trap "echo quit >&${SIM[1]} 2>/dev/null; sleep 0.3; kill $sim_pid 2>/dev/null || true; rm -rf $work" EXIT
  read -r -t 10 line <&"${SIM[0]}" && [ "$line" = ready ] ||
    { echo "run.sh: zerafinSIM did not start: $(cat "$work/sim.err")" >&2; exit 1; }
  worst=
  for mode in yes no; do
    for panel in 135 136 vor; do
      out=$(ZERAFIN_FULLSCREEN=$mode "$bin/panel_bench" "$panel" 15 0.4)
      ratio=$(echo "$out" | awk "/ratio/ {print \$NF}")
      [ -n "$ratio" ] || { echo "run.sh: panel_bench $panel gave no ratio" >&2; exit 1; }
      if [ $mode = yes ]; then
        echo "full screen 800x600x16: $out" >&2
      else
        echo "windowed 320x213: $out" >&2
      fi
      spread=$(echo "$out" | awk "{for (i = 1; i < NF; i++) if (\$i == \"spread\") print \$(i + 1)}")
      rounds=$(echo "$out" | awk "{for (i = 1; i < NF; i++) if (\$i == \"rounds\") print \$(i + 1)}")
      eval "prev=\${worst_$mode:-}"
      if [ -z "$prev" ] || awk -v a="$ratio" -v b="$prev" "BEGIN {exit !(a < b)}"; then
        eval "worst_$mode=$ratio spread_$mode=$spread rounds_$mode=$rounds panel_$mode=$panel"
      fi
    done
  done
  printf "  full screen (worst panel, %s) %.3f spread %s, windowed (worst panel, %s) %.3f spread %s\n" \
    "$panel_yes" "$worst_yes" "$spread_yes" "$panel_no" "$worst_no" "$spread_no"
  if awk -v a="$worst_yes" -v b="$worst_no" "BEGIN {exit !(a < b)}"; then
    worst=$worst_yes spread=$spread_yes rounds=$rounds_yes
  else
    worst=$worst_no spread=$spread_no rounds=$rounds_no
  fi
  half=$(echo "$spread" | awk -F- "{printf \"%.3f\", (\$2 - \$1) / 2}")
  printf "panel_vs_floor_fps_ratio %.3f (rounds %s, spread %s, +-%s)\n" "$worst" "$rounds" "$spread" "$half"
' bash "$bin"
