#!/usr/bin/env bash
# Screenshots of the desktop displays against the zerafinSIM already serving in XDG_RUNTIME_DIR,
# on a private Xvfb at 24 bits: each panel in an 800 x 600 window at the screen's corner (the
# size of its page's canvas), the radio in its own window; each taken once two shots in a row are
# alike and not blank.
# Usage: tests/web/desktop_shots.sh BIN_DIR OUT_DIR DISPLAY...   (DISPLAY: radio gl135 gl136
#        glvor; writes OUT_DIR/DISPLAY.png)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${ZERAFIN_SHOTS_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_SHOTS_IN_XVFB=1 exec "$here/../with_xvfb.sh" --screen 800x600x24 \
    bash "$0" "$@"
fi
bin=$(cd "$1" && pwd) out=$(cd "$2" && pwd)
shift 2
. "$here/../gui_lib.sh"
. "$bin/zerafin_programs.sh" || { echo "no list of programs in $bin" >&2; exit 1; }
cat >"$out/zerafin.ini" <<'INI'
[zerafinGL135]
fullscreen = no
x = 0
y = 0
width = 800
height = 600
[zerafinGL136]
fullscreen = no
x = 0
y = 0
width = 800
height = 600
[zerafinGLVOR]
fullscreen = no
x = 0
y = 0
width = 800
height = 600
[ZerafinRADIO]
x = 0
y = 0
INI
status=0
for display; do
  case $display in
    radio) program=ZerafinRADIO ;;
    gl135) program=zerafinGL135 ;;
    gl136) program=zerafinGL136 ;;
    glvor) program=zerafinGLVOR ;;
    *) echo "unknown display $display" >&2; exit 2 ;;
  esac
  (cd "$bin" && ZERAFIN_SETTINGS=$out/zerafin.ini exec "./$program") >"$out/$display.out" 2>&1 &
  pid=$!
  if ! wid=$(gui_wait_window "${ZERAFIN_TITLE[$program]}" 60); then
    echo "$program showed no window: $(cat "$out/$display.out")" >&2
    status=1
  else
    rm -f "$out/$display.prev.png" "$out/$display.png"
    steady() {
      [ -f "$out/$display.png" ] && mv "$out/$display.png" "$out/$display.prev.png"
      gui_x import -window "$wid" -depth 8 "png24:$out/$display.png" 2>/dev/null || return 1
      [ "$(identify -format %k "$out/$display.png")" -gt 1 ] && [ -f "$out/$display.prev.png" ] &&
        compare -metric AE "$out/$display.png" "$out/$display.prev.png" null: 2>/dev/null
    }
    # A second for its first values (the radio's first tick, the panel's first frames), then two
    # shots in a row alike.
    sleep 1
    if ! gui_until 60 steady; then
      echo "$program's picture did not settle" >&2
      status=1
    fi
    rm -f "$out/$display.prev.png"
  fi
  kill "$pid" 2>/dev/null
  gui_reap "$pid" 10 || true
done
exit $status
