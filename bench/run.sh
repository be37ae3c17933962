#!/usr/bin/env bash
# Builds the project (release, Linux) and runs every benchmark side by side with its floor; each
# prints its figure lines with the spread of its rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)"
export LP_NUM_THREADS=2 ZERAFIN_NO_VSYNC=1
status=0
for script in bench/*/run.sh; do
  "$script" "$PWD/build/bench" || { echo "$script failed" >&2; status=1; }
done
bench/relay.sh "$PWD/build/bench/bin" || { echo "bench/relay.sh failed" >&2; status=1; }
exit $status
