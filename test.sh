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
ctest --preset linux -j "$jobs"

step "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
step "Sanitizer tests"
ctest --preset asan -j "$jobs"
ctest --preset asan-gl -j "$jobs"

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
