#!/usr/bin/env bash
# Installs what is missing, builds Linux, Linux with sanitizers, Linux arm64, and Windows (i686
# and x86_64), and runs every test: Linux natively (GUI tests under Xvfb), the arm64 unit tests
# under qemu-user, Windows under Wine; makes the packages and checks them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh test

jobs=$(nproc)
export LP_NUM_THREADS=2
export ZERAFIN_NO_VSYNC=1

step() { printf '\n=== %s ===\n' "$*"; }
version=$(sed -n 's/^project(Zerafin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# First, so the Linux build finds the displays' WebAssembly and serves them from its bin/web/.
step "Web build (the displays for browsers, Emscripten)"
cmake --preset web >/dev/null || { echo "FAIL: cmake --preset web did not configure" >&2; exit 1; }
cmake --build --preset web -j "$jobs" ||
  { echo "FAIL: the web build (cmake --build --preset web) failed" >&2; exit 1; }
step "Linux build"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
step "Linux tests"
ctest --preset linux -j "$jobs" -LE web
step "Browser tests (headless Chromium against zerafinSIM --http)"
tests/web/npm_ci.sh
ctest --preset linux -j 4 -L web

step "./run.sh as a user runs it (builds the five programs alone, in build/release)"
tests/run_sh/run_sh_test.sh

step "Linux package"
cmake --build --preset linux --target package >/dev/null
tests/packaging/deb_check.sh "build/linux/zerafin_${version}_amd64.deb" amd64
tests/packaging/deb_root_test.sh "build/linux/zerafin_${version}_amd64.deb" "$version"

step "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
step "Sanitizer tests"
ctest --preset asan -j "$jobs"
ctest --preset asan-gl -j "$jobs"

step "Linux arm64 build (cross), its unit tests under qemu-user, its package"
cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 -j "$jobs"
# The unit tests; the tests that start programs or windows need an arm64 machine.
tests/cross/run_emulated_tests.sh build/linux-arm64 qemu-aarch64 -j "$jobs" --output-on-failure \
  --timeout 600
cmake --build --preset linux-arm64 --target package >/dev/null
tests/packaging/deb_check.sh "build/linux-arm64/zerafin_${version}_arm64.deb" arm64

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
step "Windows zips; the win32 zip's programs under Wine"
cmake --build --preset windows --target package >/dev/null
cmake --build --preset windows64 --target package >/dev/null
tests/packaging/zip_wine_test.sh "build/windows/Zerafin-${version}-win32.zip" "$version" build/windows/bin

step "All tests passed"
