#!/usr/bin/env bash
# ZerafinRADIO's window against a bare SDL software window of its size (radio_sdl_floor), started
# in turns on a private Xvfb against zerafinSIM, round after round: the peak resident memory of
# each, and the time from the launch to the first frame shown. Prints, with rounds and spread:
#   radio_rss_vs_floor_ratio R   the radio's peak RSS over the floor's          (goal <= 1.3)
#   radio_first_frame_ms T       the radio's launch to its first frame shown    (goal <= 200)
# and the floor's figures on standard error.
# ZERAFIN_BENCH_RADIO_ENV="SDL_FRAMEBUFFER_ACCELERATION=1" measures the radio through a GL texture,
# as it was drawn before.
# Usage: bench/radio/window.sh BUILD_DIR [ROUNDS]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib.sh"
if [ -z "${ZERAFIN_BENCH_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_BENCH_IN_XVFB=1 exec "$here/../../tests/with_xvfb.sh" "$0" "$@"
fi
bin=$(cd "$1" && pwd)/bin
rounds=${2:-9}
for p in ZerafinRADIO radio_sdl_floor zerafinSIM GRUPORADIO.JPG; do
  [ -e "$bin/$p" ] || { echo "bench/radio: missing $bin/$p" >&2; exit 2; }
done
work=$(mktemp -d /tmp/zerafin_radio.XXXXXX)
export XDG_RUNTIME_DIR=$work
unset SDL_FRAMEBUFFER_ACCELERATION
"$bin/zerafinSIM" --demo >"$work/sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done
cp "$bin/GRUPORADIO.JPG" "$work/"

# one PROGRAM: launches it, waits for its first frame (10 s at most), lets it run 1.5 s; prints
# "FIRST_MS PEAK_KB".
one() {
  local out=$work/one.err pid first=""
  : >"$out"
  local extra=()
  [ "${1##*/}" = ZerafinRADIO ] && extra=(${ZERAFIN_BENCH_RADIO_ENV:-})
  (cd "$work" && ZERAFIN_LAUNCHED_NS=$(date +%s%N) exec env "${extra[@]}" "$1") 2>"$out" >/dev/null &
  pid=$!
  for _ in $(seq 200); do
    first=$(awk '$1 == "first_frame_ms" { print $2; exit }' "$out")
    [ -n "$first" ] && break
    sleep 0.05
  done
  sleep 1.5
  local peak
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -n "$first" ] && [ -n "$peak" ] || { echo "bench/radio: $1 showed no frame" >&2; cat "$out" >&2; exit 1; }
  echo "$first $peak"
}
ratios=() firsts=() floor_firsts=()
for i in $(seq "$rounds"); do
  # Alternate which goes first, so a drift in the machine's load hits both alike.
  if [ $((i % 2)) -eq 1 ]; then
    read -r ff fk < <(one "$bin/radio_sdl_floor"); read -r rf rk < <(one "$bin/ZerafinRADIO")
  else
    read -r rf rk < <(one "$bin/ZerafinRADIO"); read -r ff fk < <(one "$bin/radio_sdl_floor")
  fi
  echo "  round $i: radio $rk kB, first frame $rf ms; floor $fk kB, $ff ms" >&2
  ratios+=("$(awk -v a="$rk" -v b="$fk" 'BEGIN { printf "%.4f", a / b }')")
  firsts+=("$rf") floor_firsts+=("$ff")
done
bench_summary radio_rss_vs_floor_ratio rounds "${ratios[@]}"
bench_summary radio_first_frame_ms rounds "${firsts[@]}"
bench_summary "  the floor's first frame ms" rounds "${floor_firsts[@]}" >&2
