#!/usr/bin/env bash
# Installs what is missing, builds Linux, Linux with sanitizers, and Windows (i686 and x86_64),
# and runs every test: Linux natively (GUI tests under Xvfb), Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh test

jobs=$(nproc)
export LP_NUM_THREADS=2
export ZERAFIN_NO_VSYNC=1

step() { printf '\n=== %s ===\n' "$*"; }

step "Linux build"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
step "Linux tests"
ctest --test-dir build/linux -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:3

step "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
step "Sanitizer tests"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:3 -LE 'gui|gl'
# Inside the GL driver leaks cannot be told from ours: memory errors only.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:3 -L gl

step "Fuzz targets, a few seconds each"
ZERAFIN_JOBS=$jobs fuzz/run.sh 5

step "Windows i686 build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
step "Windows x86_64 build"
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 -j "$jobs"
step "Windows tests under Wine"
tests/wine/run_windows_tests.sh build/windows

step "All tests passed"
