#!/usr/bin/env bash
# Runs the unit tests of a cross build under its emulator (qemu-user for linux-arm64): the tests
# that are one program of the build, which ctest starts through CMAKE_CROSSCOMPILING_EMULATOR.
# Tests that are scripts, or that start further programs of the build, need a machine of that
# architecture and are left out, as are the GUI and GL tests.
# Usage: tests/cross/run_emulated_tests.sh BUILD_DIR EMULATOR [ctest args...]
#   EMULATOR: the program the build's toolchain names as its emulator, e.g. qemu-aarch64
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR EMULATOR [ctest args...]" >&2; exit 2; }
build=$1 emulator=$2
shift 2
# Tests that start other programs of this build from inside the emulated one.
starts_programs='^link_peer'
names=$(ctest --test-dir "$build" -N -V -LE 'gui|gl' |
  awk -v emu="$emulator" '
    /^[0-9]+: Test command: / { cmd = $4; sub(/^"/, "", cmd); sub(/"$/, "", cmd); n = split(cmd, part, "/"); is_emu = (part[n] == emu) }
    /^ *Test +#[0-9]+: / && is_emu { print $3 }' | grep -Ev "$starts_programs" || true)
[ -n "$names" ] || { echo "no emulated unit tests in $build" >&2; exit 1; }
echo "under $emulator: $(echo $names)"
ctest --test-dir "$build" -R "^($(echo $names | tr ' ' '|'))\$" "$@"
