#!/usr/bin/env bash
# Runs the framework benchmark panel and the floor program in turns on one private Xvfb, vsync
# off, and prints the median over the rounds of the ratio of their frame rates:
#   framework_vs_floor_fps_ratio R
# Usage: bench/framework/run.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "$1")
rounds=${2:-9}
panel=$build/bin/framework_bench_panel
floor=$build/bin/framework_bench_floor
for p in "$panel" "$floor"; do
  [ -x "$p" ] || { echo "missing $p (build the framework_bench_* targets)" >&2; exit 2; }
done

if [ -z "${ZERAFIN_BENCH_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_BENCH_IN_XVFB=1 exec "$here/../../tests/with_xvfb.sh" \
    --screen 1024x768x24 "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work ZERAFIN_NO_VSYNC=1 ZERAFIN_FULLSCREEN=no
export ZERAFIN_BENCH_FRAMES=${ZERAFIN_BENCH_FRAMES:-2000}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
fps() { "$1" | awk '$1 == "fps" {print $2}'; }

# Each round runs the two back to back; the ratio of a round cancels the machine's load at that
# moment, and the median of the rounds drops the rounds that a burst of load hit on one side.
ratios=()
for i in $(seq "$rounds"); do
  # Alternate which goes first so that a drift in machine load hits both alike.
  if [ $((i % 2)) -eq 1 ]; then
    f=$(fps "$floor"); p=$(fps "$panel")
  else
    p=$(fps "$panel"); f=$(fps "$floor")
  fi
  [ -n "$p" ] && [ -n "$f" ] || { echo "a run printed no frame rate" >&2; exit 1; }
  echo "round $i: framework $p fps, floor $f fps" >&2
  ratios+=("$(awk -v p="$p" -v f="$f" 'BEGIN {printf "%.6f", p / f}')")
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR] = $1} END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
printf 'framework_vs_floor_fps_ratio %.3f\n' "$median"
