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
export DISPLAY=":$num"
# One idle client stays connected for the life of the server. Xvfb resets itself whenever its
# last client leaves, and a program connecting just then (the next program of a test, or a panel
# right after its start question's box went) loses its windows to the reset. Held, the server
# never empties, so it never resets during a test.
held=$(mktemp)
stdbuf -oL xprop -root -spy ZERAFIN_SERVER_HELD >"$held" 2>&1 &
hpid=$!
trap 'kill $hpid 2>/dev/null; kill $xpid 2>/dev/null; wait $hpid $xpid 2>/dev/null; rm -f "$held"' EXIT
# Its first line comes once it is connected (bounded: 20 s).
for _ in $(seq 400); do
  [ -s "$held" ] && break
  kill -0 "$hpid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$held" ] && kill -0 "$hpid" 2>/dev/null ||
  { echo "with_xvfb.sh: no client could hold the X server :$num: $(cat "$held")" >&2; exit 1; }
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
set +e
"$@"
rc=$?
exit $rc
