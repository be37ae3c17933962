#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server: the one already set when it answers, else a
# private Xvfb started here (and stopped here when the command ends).
# Usage: tests/with_xvfb.sh [--screen WxHxD] command [args...]
set -euo pipefail
screen=1024x768x24
if [ "${1:-}" = "--screen" ]; then screen=$2; shift 2; fi
if [ -n "${DISPLAY:-}" ] && [ -z "${ZERAFIN_FRESH_XVFB:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 "$screen" -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r num <"$fifo"
rm -f "$fifo"
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null || true' EXIT
export DISPLAY=":$num"
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
set +e
"$@"
rc=$?
exit $rc
