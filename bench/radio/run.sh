#!/usr/bin/env bash
# Measures a ZerafinRADIO tick (16 exchanges and the six captions) and one exchange in the same
# run against zerafinSIM serving realistic radio values, and prints
# "radio_tick_vs_exchange_ratio R" (R = tick time / exchange time, medians).
# Usage: bench/radio/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
bin=$build/bin
for f in radio_bench zerafinSIM; do
  [ -x "$bin/$f" ] || { echo "run.sh: $bin/$f is not built" >&2; exit 2; }
done
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -f "$bin/GRUPORADIO.JPG" ]; then
  picture=$bin/GRUPORADIO.JPG
else
  picture=$work/GRUPORADIO.JPG
  convert -size 320x240 xc:'#c8a676' "$picture"
fi
coproc SIM { exec "$bin/zerafinSIM" --set 0x034F=0x18 --set 0x034E=0x05 --set 0x3119=0x23 \
  --set 0x3118=0x45 --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 --set 0x0352=0x95 \
  --set 0x0355=0x07 --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 --set 0x034D=0x02 \
  --set 0x034C=0x05 2>"$work/sim.err"; }
sim_pid=$SIM_PID
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 10 line <&"${SIM[0]}" && [ "$line" = ready ] ||
  { echo "run.sh: zerafinSIM did not start: $(cat "$work/sim.err")" >&2; exit 1; }
"$bin/radio_bench" "$picture" --benchmark_format=csv --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null | tee "$work/bench.csv" >/dev/null
awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); printf "  %s: %.1f us\n", $1, $3 / 1000 }' \
  "$work/bench.csv" >&2
awk -F, '
  $1 ~ /"?BM_Exchange_median"?/ { one = $3 }
  $1 ~ /"?BM_Tick_median"?/ { tick = $3 }
  END {
    if (one == "" || tick == "" || one == 0) { print "run.sh: no benchmark results" > "/dev/stderr"; exit 1 }
    printf "radio_tick_vs_exchange_ratio %.3f\n", tick / one
  }' "$work/bench.csv"
