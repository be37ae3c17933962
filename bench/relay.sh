#!/usr/bin/env bash
# The network on loopback, one run: a server zerafinSIM flying the demo flight with --listen,
# and a cockpit zerafinSIM --connect to it, each with a runtime folder of its own.
# Usage: bench/relay.sh [BIN_DIR] [COCKPITS]   (default build/linux/bin and 16; a private Xvfb)
# Prints: relay_staleness_ms_p99 T        from a value's change on the server (a write through
#                                         its link) to the first cockpit-side read that shows
#                                         it, on each of COCKPITS cockpits at --rate 60; 300
#                                         changes 23 ms apart, nothing else changing; with the
#                                         spread of the cockpits' own p99s
#         relay_staleness_ms_p99_in_flight T  the same with the demo flight's changes (50 a
#                                         second) on the server beside them: the two together
#                                         are more than 60 a second, so some wait for the rate
#         relay_exchange_vs_local_ratio R a cockpit-side exchange (one 4-byte read) against
#                                         the same with a local zerafinSIM
#         relay_bytes_per_s B             server to cockpit, the four displays running on the
#                                         cockpit side against the demo flight, 10 s
# Goals: T <= 5, R <= 1.1, B <= 20000.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
  exec env ZERAFIN_FRESH_XVFB=1 "$here/../tests/with_xvfb.sh" "$0" --on-display "$@"
fi
shift
bin=$(cd "${1:-$here/../build/linux/bin}" && pwd)
work=$(mktemp -d /tmp/zerafin_relay.XXXXXX)
. "$here/../tests/background_lib.sh"
background_at_exit
fail() { echo "relay bench: $*" >&2; for f in "$work"/*.err; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
for d in srv cpk cpk2 loc; do mkdir -m 700 "$work/$d"; done
# run_in DIR CMD...: CMD with DIR as its runtime folder.
run_in() { local d=$1; shift; XDG_RUNTIME_DIR=$work/$d "$@"; }
wait_ready() {
  for _ in $(seq 200); do grep -q '^ready' "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "$1: not ready"
}

cockpits=${2:-16}
# staleness NAME SERVER-ARGS...: a server, COCKPITS cockpits each with a reader, the writer on the
# server; prints the line for NAME.
staleness() {
  local name=$1 d i port started=()
  shift
  mkdir -m 700 "$work/$name"
  XDG_RUNTIME_DIR=$work/$name "$bin/zerafinSIM" "$@" --listen 127.0.0.1:0 </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!) started+=($!)
  wait_ready "$work/$name.out"
  port=$(grep -o 'port [0-9]*' "$work/$name.err" | head -1 | cut -d' ' -f2)
  for i in $(seq "$cockpits"); do
    d=$work/$name.c$i
    mkdir -m 700 "$d"
    XDG_RUNTIME_DIR=$d "$bin/zerafinSIM" --connect "127.0.0.1:$port" --rate 60 </dev/null >"$d.out" 2>"$d.err" &
    pids+=($!) started+=($!)
  done
  for i in $(seq "$cockpits"); do
    d=$work/$name.c$i
    wait_ready "$d.out"
    for _ in $(seq 200); do grep -q 'connected to the server' "$d.err" && break; sleep 0.05; done
  done
  local readers=()
  for i in $(seq "$cockpits"); do
    d=$work/$name.c$i
    XDG_RUNTIME_DIR=$d "$bin/relay_probe" reader 9500 >"$d.seen" 2>"$d.reader.err" &
    readers+=($!)
  done
  sleep 0.5
  XDG_RUNTIME_DIR=$work/$name "$bin/relay_probe" writer 300 23 >"$work/$name.written" 2>"$work/$name.writer.err" || fail "writer failed"
  wait "${readers[@]}"
  local all="" each=() stale count
  for i in $(seq "$cockpits"); do
    d=$work/$name.c$i
    stale=$(awk 'FNR == NR { w[$1] = $2; next } ($1 in w) { printf "%.3f\n", ($2 - w[$1]) / 1e6 }' \
              "$work/$name.written" "$d.seen" | sort -n)
    count=$(echo "$stale" | grep -c .)
    [ "$count" -ge 250 ] || fail "only $count of 300 changes seen on cockpit $i"
    each+=("$(echo "$stale" | awk -v n="$count" 'NR == int(n * 0.99 + 0.999) { print; exit }')")
    all="$all$stale"$'\n'
  done
  all=$(echo "$all" | grep . | sort -n)
  count=$(echo "$all" | grep -c .)
  echo "$all" | awk -v n="$count" -v name="$name" -v c="$cockpits" \
      -v lo="$(printf '%s\n' "${each[@]}" | sort -g | head -1)" \
      -v hi="$(printf '%s\n' "${each[@]}" | sort -g | tail -1)" '
    NR == int(n * 0.5 + 0.999) { p50 = $1 }
    NR == int(n * 0.99 + 0.999) { p99 = $1 }
    END { printf "%s %.3f (cockpits %d, changes seen %d, p50 %.3f, spread of the cockpits'"'"' p99 %.3f-%.3f, +-%.3f)\n", name, p99, c, n, p50, lo, hi, (hi - lo) / 2 }'
  for i in "${started[@]}"; do kill "$i" 2>/dev/null; done
  for i in "${started[@]}"; do wait "$i" 2>/dev/null; done
}

# 1. Staleness, with only the writer's changes, then with the demo flight's beside them.
staleness relay_staleness_ms_p99
staleness relay_staleness_ms_p99_in_flight --demo

XDG_RUNTIME_DIR=$work/srv "$bin/zerafinSIM" --demo --listen 127.0.0.1:0 </dev/null >"$work/srv.out" 2>"$work/srv.err" &
pids+=($!)
wait_ready "$work/srv.out"
port=$(grep -o 'port [0-9]*' "$work/srv.err" | head -1 | cut -d' ' -f2)
XDG_RUNTIME_DIR=$work/cpk "$bin/zerafinSIM" --connect "127.0.0.1:$port" --rate 60 </dev/null >"$work/cpk.out" 2>"$work/cpk.err" &
cockpit=$!
pids+=($cockpit)
wait_ready "$work/cpk.out"
for _ in $(seq 200); do grep -q 'connected to the server' "$work/cpk.err" && break; sleep 0.05; done

# 2. Exchanges: the cockpit's against a local zerafinSIM's.
XDG_RUNTIME_DIR=$work/loc "$bin/zerafinSIM" --demo </dev/null >"$work/loc.out" 2>"$work/loc.err" &
pids+=($!)
wait_ready "$work/loc.out"
best() {  # the best of three runs, in us
  local d=$1 b="" t
  for _ in 1 2 3; do
    t=$(run_in "$d" "$bin/relay_probe" exchange 20000) || fail "exchange run in $d failed"
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}
remote=$(best cpk)
local_us=$(best loc)
kill $cockpit; wait $cockpit 2>/dev/null

# 3. Bytes: a fresh cockpit with the four displays for 10 s.
XDG_RUNTIME_DIR=$work/cpk2 "$bin/zerafinSIM" --connect "127.0.0.1:$port" </dev/null >"$work/cpk2.out" 2>"$work/cpk2.err" &
cockpit2=$!
pids+=($cockpit2)
wait_ready "$work/cpk2.out"
cp "$bin/GRUPORADIO.JPG" "$work/"
displays=()
. "$bin/zerafin_programs.sh" || { echo "no list of programs in $bin" >&2; exit 1; }
for p in "${ZERAFIN_DISPLAYS[@]}"; do
  (cd "$work" && ZERAFIN_FULLSCREEN=no XDG_RUNTIME_DIR=$work/cpk2 exec "$bin/$p" >"$work/$p.out" 2>"$work/$p.err") &
  displays+=($!)
  pids+=($!)
done
sleep 10
for p in "${displays[@]}"; do kill -0 "$p" 2>/dev/null || fail "a display ended early"; done
kill $cockpit2; wait $cockpit2 2>/dev/null
for _ in $(seq 100); do [ "$(grep -c 'sent [0-9]* bytes' "$work/srv.err")" -ge 2 ] && break; sleep 0.05; done
line=$(grep -o 'sent [0-9]* bytes in [0-9.]* s' "$work/srv.err" | tail -1)
[ -n "$line" ] || fail "the server did not say what it sent"
bytes=$(echo "$line" | awk '{ print $2 }')
secs=$(echo "$line" | awk '{ print $5 }')

awk -v r="$remote" -v l="$local_us" 'BEGIN { printf "relay_exchange_vs_local_ratio %.3f\n", r / l }'
awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "relay_bytes_per_s %.0f\n", b / s }'
echo "(cockpit exchange ${remote} us, local ${local_us} us; ${bytes} bytes in ${secs} s)" >&2
