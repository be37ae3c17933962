#!/usr/bin/env bash
# Runs the tests of a Windows build directory under Wine (ctest uses wine_run.sh as emulator).
# Usage: tests/wine/run_windows_tests.sh BUILD_DIR [extra ctest arguments...]
# ZERAFIN_WINE_JOBS sets the parallelism (default: half the cores, 2 to 8); ZERAFIN_WINE_TIMEOUT
# the time-out per test in seconds (default 600: a link exchange that fails all its retries
# alone takes 23 s).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 1 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
  echo "usage: $0 BUILD_DIR [ctest args...]   (BUILD_DIR: a configured Windows build)" >&2
  exit 2
fi
build=$1
shift

cores=$(nproc)
jobs=${ZERAFIN_WINE_JOBS:-$((cores / 2))}
[ "$jobs" -lt 2 ] && jobs=2
[ "$jobs" -gt 8 ] && [ -z "${ZERAFIN_WINE_JOBS:-}" ] && jobs=8
timeout=${ZERAFIN_WINE_TIMEOUT:-600}
# Mesa's software GL draws in the program's own thread: with rasterizer threads of its own, a GL
# program under Wine now and then takes so long to end on a loaded machine that wineserver kills
# it (status 137 in place of its exit code).
export LP_NUM_THREADS=0

# Boot the template prefix once, before the tests start side by side.
"$here/../with_xvfb.sh" bash -c '. "$1/wine_lib.sh" && zw_template >/dev/null' bash "$here" || {
  echo "run_windows_tests: could not boot a Wine prefix" >&2
  exit 1
}
# Every test gets an X server of its own: tests that look at the screen must not see each
# other's windows.
export ZERAFIN_FRESH_XVFB=1
# The ctest flags of the build's test preset when it is one of ours, the same flags otherwise.
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "$build" && pwd)
preset=
for name in windows windows64; do
  [ "$build_dir" = "$source_dir/build/$name" ] && preset=$name
done
cd "$source_dir"
if [ -n "$preset" ]; then
  exec ctest --preset "$preset" -j "$jobs" --timeout "$timeout" "$@"
fi
exec ctest --test-dir "$build_dir" -j "$jobs" --timeout "$timeout" --output-on-failure "$@"
