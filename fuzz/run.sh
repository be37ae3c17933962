#!/usr/bin/env bash
# Builds every fuzz target (the fuzz preset, clang, into build/fuzz/) and runs each for SECONDS
# from its seeds; what a target finds stays in build/fuzz/corpus/<target>.
# Usage: fuzz/run.sh SECONDS
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZERAFIN_JOBS:-$(nproc)}" >/dev/null
build=$root/build/fuzz
status=0
while read -r program seeds; do
  target=$(basename "$program")
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  if ! "$program" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$corpus" "$seeds" \
         2>"$build/$target.log"; then
    echo "$target FAILED; see $build/$target.log" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
  fi
done <"$build/fuzzers.txt"
exit $status
