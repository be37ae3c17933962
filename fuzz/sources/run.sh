#!/bin/sh
# Fuzzes the recording parser and the FlightGear packet parser for SECONDS (default 60) in all,
# half each, with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: fuzz/sources/run.sh [SECONDS]
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${ZERAFIN_FUZZ_DIR:-$root/build-fuzz/sources}
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root"
common="$root/peer/sources/encodings.cpp $root/peer/data_area.cpp"

$cxx $flags -o "$out/fuzz_recording" "$here/fuzz_recording.cpp" \
  "$root/peer/sources/recording.cpp" $common
$cxx $flags -o "$out/fuzz_flightgear_packet" "$here/fuzz_flightgear_packet.cpp" \
  "$root/peer/sources/flightgear.cpp" "$root/platform/posix/udp_receiver_posix.cpp" $common

half=$(( (seconds + 1) / 2 ))
for target in recording flightgear_packet; do
  corpus="$out/corpus_$target"
  mkdir -p "$corpus"
  cp "$here/corpus/$target/"* "$corpus/"
  echo "fuzzing $target for ${half}s"
  "$out/fuzz_$target" -max_total_time="$half" -max_len=8192 -print_final_stats=1 "$corpus" \
    2>"$out/fuzz_$target.log" || { tail -40 "$out/fuzz_$target.log"; exit 1; }
  grep -E "^stat::number_of_executed_units" "$out/fuzz_$target.log" || true
done
echo "fuzzing found nothing"
