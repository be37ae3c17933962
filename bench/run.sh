#!/usr/bin/env bash
# Builds the project (release, Linux) and runs every benchmark; each prints its ratio line.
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
exit $status
