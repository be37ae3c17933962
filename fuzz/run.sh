#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for SECONDS.
# Usage: fuzz/run.sh SECONDS
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build-fuzz
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
status=0
for target in fuzz_block_processing fuzz_sim_commands; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  if [ -d "$here/seeds/$target" ]; then cp -n "$here/seeds/$target"/* "$corpus"/ 2>/dev/null || true; fi
  echo "== $target for ${seconds}s"
  if ! (cd "$build" && "./$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" \
          2>"$build/$target.log"); then
    echo "$target FAILED; see $build/$target.log" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    tail -1 "$build/$target.log"
  fi
done
exit $status
