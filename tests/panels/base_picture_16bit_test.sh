#!/usr/bin/env bash
# The three panels full screen on a 16-bit display (800 x 600 x 16, what the start question's Yes
# gives): drawn through the base picture, every pixel is the one drawing every layer in its place
# gives (ZERAFIN_DRAW_ALL=1). Such a frame rounds after every layer, so the order of the layers
# shows there.
# Usage: tests/panels/base_picture_16bit_test.sh BIN_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${1:?usage: base_picture_16bit_test.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The screenshot script's own status is that of its clean-up; what counts is that it wrote them.
"$here/take_screenshots.sh" "$bin" "$work/base" >/dev/null || true
ZERAFIN_DRAW_ALL=1 "$here/take_screenshots.sh" "$bin" "$work/all" >/dev/null || true
failed=0
for shot in gl135 gl136 glvor; do
  if [ ! -s "$work/base/$shot.png" ] || [ ! -s "$work/all/$shot.png" ]; then
    echo "FAIL: $shot: no screenshot taken"
    failed=1
    continue
  fi
  differing=$(compare -metric AE "$work/base/$shot.png" "$work/all/$shot.png" null: 2>&1 || true)
  if [ "$differing" = 0 ]; then
    echo "ok: $shot: the same pixels"
  else
    echo "FAIL: $shot: $differing pixels differ from drawing every layer"
    failed=1
  fi
done
exit "$failed"
