#!/usr/bin/env bash
# The Windows link under Wine: an exchange of the i686 link with zerafinSIM.exe against a bare
# SendMessageTimeout round trip between two processes, side by side in one run. Prints
#   wine_exchange_vs_sendmessage_ratio R (rounds N, spread LOW-HIGH, +-H)
# and each side's p50 on standard error. Skipped, with a message, without wine or mingw-w64.
# Every process of the run (the two programs, zerafinSIM.exe and the Wine server) shares the
# CPU that was the least busy when it started: across CPUs each call waits for a sleeping CPU to
# wake, which swamps both sides with noise; on one CPU the two differ by the work alone, and the
# round trip is at its cheapest, so the ratio is the harder one. ZERAFIN_BENCH_CPUS=N gives the
# run the N least busy CPUs instead.
# Usage: bench/wine/run.sh [BUILD_DIR] [ROUNDS] [PER_ROUND]
#   BUILD_DIR: a Windows (i686) build; any other (bench/run.sh passes its Linux one) means the
#   windows preset's build/windows, configured and built here when it has no benchmark yet.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/windows}
rounds=${2:-21}
per_round=${3:-300}

if ! command -v wine >/dev/null 2>&1; then
  echo "bench/wine: skipped: wine is not installed (scripts/install_deps.sh test installs it)" >&2
  exit 0
fi
if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^CMAKE_SYSTEM_NAME:.*=Windows' "$build/CMakeCache.txt"; then
  build=$root/build/windows
fi
bin=$build/bin/wine_exchange_bench.exe
if [ ! -f "$bin" ] || [ "$build" = "$root/build/windows" ]; then
  if ! command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
    echo "bench/wine: skipped: no Windows build in $build and no mingw-w64 to make one" >&2
    exit 0
  fi
  if [ "$build" = "$root/build/windows" ]; then
    (cd "$root" && cmake --preset windows >/dev/null &&
      cmake --build build/windows -j "${ZERAFIN_JOBS:-6}" --target wine_exchange_bench >/dev/null)
  else
    cmake --build "$build" --target wine_exchange_bench >/dev/null
  fi
fi
[ -f "$bin" ] || { echo "bench/wine: $bin was not built" >&2; exit 1; }

. "$here/../lib.sh"
cpus=$(bench_idle_cpus "${ZERAFIN_BENCH_CPUS:-1}")
echo "  on CPU(s) $cpus" >&2

# A private Wine prefix and X server; both go when the run ends.
exec "$root/tests/with_xvfb.sh" bash -c '
  . "$1/tests/wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || { echo "bench/wine: no Wine prefix" >&2; exit 1; }
  trap "zw_stop \"\$prefix\"" EXIT
  # The benchmark ends its children itself; the time-out only bounds a run that hangs.
  timeout -k 10 600 taskset -c "$5" env WINEPREFIX="$prefix" WINEDEBUG=${ZERAFIN_BENCH_WINEDEBUG:--all} WINEDLLOVERRIDES="winemenubuilder.exe=d" \
    wine "$2" "$3" "$4" ${ZERAFIN_BENCH_SIM:+--sim "$ZERAFIN_BENCH_SIM"} </dev/null | tr -d "\r"
  exit "${PIPESTATUS[0]}"
' bash "$root" "$bin" "$rounds" "$per_round" "$cpus"
