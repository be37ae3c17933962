#!/usr/bin/env bash
# Measures a ZerafinRADIO tick (16 exchanges and the six captions, all six changing at the peer
# before every tick) and one bare Unix-socket round trip in the same run, in repetitions
# interleaved at random, against zerafinSIM serving realistic radio values, and prints
#   radio_tick_vs_socket_ratio R (repetitions N, spread LOW-HIGH, +-H)
# where R is the median over repetitions of tick time / round-trip time, each repetition's tick
# paired with the round trip measured next to it.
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
"$bin/radio_bench" "$picture" --benchmark_format=csv --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1 2>"$work/bench.err" \
  >"$work/bench.csv" || { echo "run.sh: radio_bench failed: $(cat "$work/bench.err")" >&2; exit 1; }
if grep -q ',true,' "$work/bench.csv" 2>/dev/null; then
  echo "run.sh: a benchmark stopped with an error:" >&2; grep true "$work/bench.csv" >&2; exit 1
fi
awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); printf "  %s: %.2f us\n", $1, $3 / 1000 }' \
  "$work/bench.csv" >&2
awk -F, '
  { gsub(/"/, "", $1) }
  $1 == "BM_TickValuesChange" { tick[++nt] = $3 }
  $1 == "BM_SocketRoundTrip" { sock[++ns] = $3 }
  END {
    n = nt < ns ? nt : ns
    if (n == 0) { print "run.sh: no benchmark results" > "/dev/stderr"; exit 1 }
    for (i = 1; i <= n; i++) r[i] = tick[i] / sock[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    med = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    printf "radio_tick_vs_socket_ratio %.3f (repetitions %d, spread %.3f-%.3f, +-%.3f)\n", med, n, r[1], r[n], (r[n] - r[1]) / 2
  }' "$work/bench.csv"
# The radio's window: its memory and first frame against a bare SDL software window.
"$(dirname "${BASH_SOURCE[0]}")/window.sh" "$build"
