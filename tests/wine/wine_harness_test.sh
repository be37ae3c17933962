#!/usr/bin/env bash
# Checks the Wine harness with wine_probe.exe: exit codes and standard input pass through
# wine_run.sh, no prefix is left behind, and the helpers find, photograph and stop a window.
# Usage: wine_harness_test.sh PATH/TO/wine_probe.exe
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe=$1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

ZERAFIN_WINE_TMP=$(mktemp -d)
export ZERAFIN_WINE_TMP
trap 'rm -rf "$ZERAFIN_WINE_TMP"' EXIT

for code in 0 3 42; do
  out=$(echo "line $code" | "$here/wine_run.sh" "$probe" exit "$code")
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit $code came back as $rc"
  [[ $out == *"echo: line $code"* ]] || fail "standard input did not reach the program: '$out'"
done
left=$(find "$ZERAFIN_WINE_TMP" -mindepth 1 -maxdepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "$left prefixes left behind"

# The window helpers, on a display of their own.
ZERAFIN_FRESH_XVFB=1 "$here/../with_xvfb.sh" bash -c '
  set -u
  . "$1/wine_lib.sh"
  prefix=$(zw_prefix_new) || exit 10
  zw_start "$prefix" "$2" window "Zerafin probe"
  pid=$ZW_PID
  rc=0
  zw_wait_window "Zerafin probe" 60 || rc=11
  if [ $rc -eq 0 ]; then
    zw_screenshot "$ZERAFIN_WINE_TMP/shot.png" || rc=12
    [ -s "$ZERAFIN_WINE_TMP/shot.png" ] || rc=12
  fi
  zw_stop "$prefix"
  kill -0 "$pid" 2>/dev/null && rc=13
  [ -e "$prefix" ] && rc=14
  xwininfo -root -tree | grep -qF "\"Zerafin probe\"" && rc=15
  exit $rc
' bash "$here" "$probe"
rc=$?
[ "$rc" -eq 0 ] || fail "window helpers: code $rc (11 no window, 12 no screenshot, 13-15 not stopped)"

[ "$failures" -eq 0 ] && echo "wine harness: all checks passed"
exit $((failures > 0))
