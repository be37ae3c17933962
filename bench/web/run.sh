#!/usr/bin/env bash
# The displays' pages in headless Chromium (SwiftShader) against zerafinSIM --http on loopback.
# Prints, each the median of its rounds with their spread:
#   web_first_data_frame_ms_NAME   from the page's navigation to its first frame with data, in a
#                                  new browser context (nothing cached); goal <= 1500
#   web_fps_ratio_PANEL            the page's frames per second at 800 x 600 against the desktop
#                                  panel's (ZERAFIN_PASS_RATE) in an 800 x 600 window under Xvfb,
#                                  both paced as they are for users and drawing every layer of
#                                  every frame (ZERAFIN_DRAW_ALL), in the demo flight in the air;
#                                  goal >= 0.8
#   web_staleness_ms_p99           a value changed on zerafinSIM's standard input to the first frame
#                                  the gl135 page put on screen holding it (p50 and max beside);
#                                  goal <= 50
#   web_radio_frame_ms_WxH         the radio's page at two device pixels a CSS pixel (1280 x 800
#                                  and 1280 x 964 CSS pixels: backing stores of 2124 x 1600 and
#                                  2560 x 1928), all six readouts changing 60 times a second on
#                                  zerafinSIM: what a frame takes to draw into the back buffer and
#                                  onto the canvas (p50, p99 and the first frame at the size beside);
#                                  within a 60 Hz screen's 16.7 ms
#   web_page_bytes_NAME            what a page downloads (bodies as sent, compressed where the
#                                  server compressed them, and headers); goal <= 2 MB
# Skipped (exit 0) when the build has no web build in its bin/web.
# Usage: bench/web/run.sh BUILD_OR_BIN_DIR [ROUNDS]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$here/../..
bin=$(cd "${1:?usage: bench/web/run.sh BUILD_OR_BIN_DIR [ROUNDS]}" && pwd)
[ -x "$bin/zerafinSIM" ] || bin=$bin/bin
rounds=${2:-5}
for f in display.html zerafinGL135.wasm zerafinGL136.wasm zerafinGLVOR.wasm ZerafinRADIO.wasm; do
  if [ ! -f "$bin/web/$f" ]; then
    echo "bench/web: skipped: $bin/web has no $f (build the web preset, then this build again)" >&2
    exit 0
  fi
done
command -v node >/dev/null || { echo "bench/web: skipped: no node" >&2; exit 0; }
"$root/tests/web/npm_ci.sh" >&2 || exit 1

work=$(mktemp -d /tmp/zerafin_bench_web.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The desktop panels' passes a second, each alone in an 800 x 600 window against the demo flight.
ZERAFIN_FRESH_XVFB=1 "$root/tests/with_xvfb.sh" --screen 800x600x24 bash -c '
  bin=$1 work=$2
  export XDG_RUNTIME_DIR=$work/run ZERAFIN_PASS_RATE=1 ZERAFIN_SETTINGS=$work/zerafin.ini ZERAFIN_DRAW_ALL=1
  unset ZERAFIN_NO_VSYNC
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  for p in zerafinGL135 zerafinGL136 zerafinGLVOR; do
    printf "[%s]\nfullscreen = no\nx = 0\ny = 0\nwidth = 800\nheight = 600\n" "$p"
  done >"$work/zerafin.ini"
  "$bin/zerafinSIM" --demo >"$work/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done
  # In the air, where every needle moves: the demo flight climbs out from about 30 s on.
  sleep 28
  for p in zerafinGL135 zerafinGL136 zerafinGLVOR; do
    "$bin/$p" >/dev/null 2>"$work/$p.err" &
    pid=$!
    sleep 7
    kill $pid; wait $pid 2>/dev/null
    # The last five whole seconds, after two to settle.
    awk -v p=$p "\$1 == \"passes_per_s\" { v[++n] = \$2 } END { s = 0; k = 0
      for (i = n - 4; i <= n; i++) if (i > 2) { s += v[i]; k++ } print p, (k ? s / k : 0) }" "$work/$p.err"
  done >"$work/desktop_rates"
  kill $sim; wait $sim 2>/dev/null
' bash "$bin" "$work" || { echo "bench/web: the desktop panels did not run" >&2; exit 1; }
echo "  desktop passes a second at 800 x 600: $(tr '\n' ' ' <"$work/desktop_rates")" >&2
node "$here/web_bench.js" "$bin" "$work/desktop_rates" "$rounds"
