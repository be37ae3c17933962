#!/usr/bin/env bash
# Runs one Windows program under Wine and passes its exit code through. ctest uses it as the
# emulator of Windows builds (CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: tests/wine/wine_run.sh PROGRAM.exe [args...]
#
# Each run gets a private prefix (a copy of a cached, booted template) and its own wineserver,
# which is stopped at the end, so several runs may go at once. Without a working display the
# run happens on a private Xvfb.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [args...]" >&2
  exit 2
fi
# tests/with_xvfb.sh keeps a display that answers (unless ZERAFIN_FRESH_XVFB is set) and starts
# a private Xvfb otherwise.
if [ -z "${ZERAFIN_WINE_IN_XVFB:-}" ]; then
  exec "$here/../with_xvfb.sh" env ZERAFIN_WINE_IN_XVFB=1 "$0" "$@"
fi

. "$here/wine_lib.sh"

prefix=$(zw_prefix_new) || {
  echo "wine_run: could not make a Wine prefix" >&2
  exit 125
}
cleanup() {
  WINEPREFIX=$prefix timeout -k 5 30 wineserver -k >/dev/null 2>&1
  WINEPREFIX=$prefix timeout -k 5 60 wineserver -w >/dev/null 2>&1
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# In the background so that a signal from ctest's time-out runs the cleanup at once.
zw_run "$prefix" "$@" <&0 &
wait $!
rc=$?
exit $rc
