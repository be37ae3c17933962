#!/usr/bin/env bash
# Two PCs on one machine: a server zerafinSIM and cockpit zerafinSIMs, each with a runtime folder
# of its own, joined over loopback. Every wait is bounded; traffic goes to 127.0.0.1 only.
# Usage: net_e2e_test.sh ZERAFINSIM NET_PROBE
set -u
sim=$1
probe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-net-e2e.XXXXXX")
. "$(dirname "$0")/../../../tests/background_lib.sh"
background_at_exit
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}

# start NAME ARGS...: zerafinSIM in runtime folder $work/NAME (or $work/$RUNDIR), its input a
# fifo kept open, and waits for "ready". Sets last_pid.
start() {
  local name=$1
  shift
  local dir=$work/${RUNDIR:-$name}
  mkdir -p -m 700 "$dir"
  rm -f "$work/$name.in"
  mkfifo "$work/$name.in"
  XDG_RUNTIME_DIR=$dir "$sim" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  last_pid=$!
  pids+=("$last_pid")
  exec {fd}>"$work/$name.in"
  eval "fd_$name=$fd"
  for _ in $(seq 400); do
    grep -q '^ready' "$work/$name.out" 2>/dev/null && return 0
    kill -0 "$last_pid" 2>/dev/null || fail "zerafinSIM $* did not start"
    sleep 0.05
  done
  fail "zerafinSIM $* is not ready"
}
# say NAME LINE: a command on NAME's standard input.
say() { local v="fd_$1"; echo "$2" >&"${!v}"; }
port_of() { grep -o 'port [0-9]*' "$work/$1.err" | head -1 | cut -d' ' -f2; }
probe() { local name=$1; shift; XDG_RUNTIME_DIR=$work/$name "$probe" "$@"; }
# wait_log NAME TEXT: TEXT appears in NAME's standard error within 10 s.
wait_log() {
  for _ in $(seq 200); do grep -qF -- "$2" "$work/$1.err" && return 0; sleep 0.05; done
  fail "$1 never said '$2'"
}

# 1. Values set on the server appear on the cockpit side, the server's simulator code with them.
start server --listen 127.0.0.1:0 --sim 9 --set 0x0350=0x1234:2
server=$last_pid
port=$(port_of server)
[ -n "$port" ] || fail "no port"
start cockpit --connect "127.0.0.1:$port"
probe cockpit wait 0x0350 2 0x1234 10000 || fail "cockpit does not see the server's COM1"
probe cockpit wait 0x3308 4 0xFADE0009 2000 || fail "cockpit does not show the server's simulator code"
say server "set 0x0350 0x2345 2"
probe cockpit wait 0x0350 2 0x2345 5000 || fail "cockpit does not follow a change"
# A range no display has read yet: the first reads fail while it is on its way, then it comes.
say server "set 0x6000 0x55 1"
probe cockpit wait 0x6000 1 0x55 5000 || fail "a new range never arrives"

# 2. Writes: refused (and logged once) without --allow-writes; the cockpit's copy keeps the
#    server's value. The handshake's own write stays local (it never shows as a refusal).
probe cockpit write 0x0350 2 0x1111 || fail "write exchange failed"
probe cockpit write 0x0350 2 0x2222 || fail "second write exchange failed"
wait_log server "refused a write to 0x0350"
[ "$(grep -c 'refused a write' "$work/server.err")" -le 2 ] || fail "refusals logged every time"
grep -q "refused a write to 0x330A" "$work/server.err" && fail "the handshake write went to the server"
probe cockpit wait 0x0350 2 0x2345 3000 || fail "a refused write changed the cockpit's copy"

# 3. The server killed: the cockpit's exchanges fail (no data), and come back with the server.
kill "$server"; wait "$server" 2>/dev/null
probe cockpit down 6000 || fail "cockpit still serves data without its server"
start server2 --listen "127.0.0.1:$port" --sim 9 --set 0x0350=0x4321:2 --allow-writes
probe cockpit wait 0x0350 2 0x4321 10000 || fail "cockpit does not come back with the server"
probe cockpit write 0x0350 2 0x0777 || fail "write exchange failed"
probe cockpit wait 0x0350 2 0x0777 5000 || fail "an allowed write did not reach the server and back"

# 4. The cockpit started first: no data until the server comes.
start early --connect "127.0.0.1:$((port + 1))"
probe early down 3000 || fail "the early cockpit has data without a server"
start server3 --listen "127.0.0.1:$((port + 1))" --set 0x0350=0x0999:2
probe early wait 0x0350 2 0x0999 10000 || fail "the early cockpit never got the late server"

# 5. Outside --allow: refused, logged with the address; no data on that cockpit.
start closed --listen 127.0.0.1:0 --allow 10.0.0.0/8 --set 0x0350=0x1234:2
start outsider --connect "127.0.0.1:$(port_of closed)"
wait_log closed "refused 127.0.0.1:"
grep -q "not in --allow" "$work/closed.err" || fail "refusal gives no reason"
probe outsider down 2000 || fail "a refused cockpit has data"

# 5b. zerafinSIM --make-key: a new file of 64 hex digits that only its owner may read, made so
# from the start (whatever the umask); an existing file is never overwritten.
(umask 000 && "$sim" --make-key "$work/made.key" >"$work/makekey.out" 2>&1) || fail "--make-key: $(cat "$work/makekey.out")"
[ "$(stat -c %a "$work/made.key" 2>/dev/null)" = 600 ] || fail "the made key's mode is $(stat -c %a "$work/made.key")"
grep -qxE '[0-9a-f]{64}' "$work/made.key" || fail "the made key is not 64 hex digits"
grep -q "$(cat "$work/made.key")" "$work/makekey.out" && fail "--make-key printed the key"
cp "$work/made.key" "$work/made.before"
"$sim" --make-key "$work/made.key" >"$work/makekey2.out" 2>&1 && fail "--make-key overwrote a key file"
cmp -s "$work/made.key" "$work/made.before" || fail "--make-key changed an existing file"
grep -q "^zerafinSIM: .*there already" "$work/makekey2.out" || fail "--make-key over a file said: $(cat "$work/makekey2.out")"

# 6. Keys: the right key gets in, a wrong one is refused and logged, the key never logged.
printf 'correct horse battery staple\n' >"$work/key"
printf 'wrong horse battery staple!\n' >"$work/badkey"
chmod 600 "$work/key" "$work/badkey"
start keyed --listen 127.0.0.1:0 --key-file "$work/key" --set 0x0350=0x1357:2
kport=$(port_of keyed)
start keyholder --connect "127.0.0.1:$kport" --key-file "$work/key"
probe keyholder wait 0x0350 2 0x1357 10000 || fail "the right key does not get in"
start thief --connect "127.0.0.1:$kport" --key-file "$work/badkey"
wait_log keyed "key refused"
probe thief down 2000 || fail "a wrong key gets data"
start keyless --connect "127.0.0.1:$kport"
wait_log keyless "asks for a key"
grep -q "horse" "$work"/*.err && fail "a key was logged"
# A key file others can read is refused at the start, with the command that mends it.
chmod 644 "$work/badkey"
XDG_RUNTIME_DIR=$work/keyholder "$sim" --connect "127.0.0.1:$kport" --key-file "$work/badkey" \
  </dev/null >/dev/null 2>"$work/open.err" && fail "a key file others can read was taken"
grep -q "make it private with: chmod 600" "$work/open.err" || fail "no chmod 600 hint: $(cat "$work/open.err")"
rm "$work/open.err"

# 7. A garbage and an oversized frame: that connection closed with a reason, the others served.
exec {g}<>"/dev/tcp/127.0.0.1/$kport"
printf '\x03\x00\x00\x00\x2a\x00\x00' >&$g
wait_log keyed "unknown frame type 42"
exec {g}>&-
exec {o}<>"/dev/tcp/127.0.0.1/$kport"
printf '\xff\xff\xff\x7f\x02' >&$o
wait_log keyed "frame length 2147483647 outside"
exec {o}>&-
say keyed "set 0x0350 0x2468 2"
probe keyholder wait 0x0350 2 0x2468 5000 || fail "a bad client stopped the server serving others"

# 8. Eight cockpits at once follow one server.
for i in 1 2 3 4 5 6 7 8; do start "many$i" --connect "127.0.0.1:$kport" --key-file "$work/key"; done
say keyed "set 0x0350 0x3579 2"
for i in 1 2 3 4 5 6 7 8; do
  probe "many$i" wait 0x0350 2 0x3579 10000 || fail "cockpit $i of 8 does not follow"
done
# 9. A relay on the simulator PC: a client of the local peer there, serving the network from it,
#    surviving the peer's restart, passing writes on when allowed.
RUNDIR=simpc start simpc --sim 7 --set 0x0350=0x1111:2
simpc=$last_pid
RUNDIR=simpc start relay relay --listen 127.0.0.1:0 --allow-writes
rport=$(port_of relay)
start relayed --connect "127.0.0.1:$rport"
probe relayed wait 0x0350 2 0x1111 10000 || fail "the relay does not serve the peer's values"
probe relayed wait 0x3308 4 0xFADE0007 2000 || fail "the relay does not show the peer's simulator"
say simpc "set 0x0350 0x2222 2"
probe relayed wait 0x0350 2 0x2222 5000 || fail "the relayed cockpit does not follow"
probe relayed write 0x0350 2 0x0444 || fail "relayed write exchange failed"
probe simpc wait 0x0350 2 0x0444 5000 || fail "an allowed write did not reach the relay's peer"
kill "$simpc"; wait "$simpc" 2>/dev/null
probe relayed down 6000 || fail "the relayed cockpit has data without the simulator"
RUNDIR=simpc start simpc2 --sim 7 --set 0x0350=0x3333:2
probe relayed wait 0x0350 2 0x3333 10000 || fail "the relay does not come back with its peer"
grep -q "the simulator is there" "$work/relay.err" || fail "the relay never said it serves"

# 10. Changes are pushed: at --rate 1 a change after a quiet second arrives at once, not at the
#     next tick; a second change within that second waits for the rate.
start pushsrv --listen 127.0.0.1:0
start pushed --connect "127.0.0.1:$(port_of pushsrv)" --rate 1
say pushsrv "set 0x6100 0x10 1"
probe pushed wait 0x6100 1 0x10 10000 || fail "the pushed cockpit does not see the server"
sleep 1.2
say pushsrv "set 0x6100 0x11 1"
probe pushed wait 0x6100 1 0x11 500 || fail "a change at --rate 1 waited for a tick"
say pushsrv "set 0x6100 0x12 1"
if probe pushed wait 0x6100 1 0x12 400; then fail "two changes within a second at --rate 1"; fi
probe pushed wait 0x6100 1 0x12 3000 || fail "the change held back by the rate never came"

# 11. --http on the demo flight alone, and on a cockpit beside --connect: the index page, with its
#     content type, from the web folder beside the program.
http_get() {
  python3 - "$1" "$2" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=5)
c.request("GET", sys.argv[2])
r = c.getresponse()
body = r.read().decode("utf-8", "replace")
print(r.status, r.getheader("Content-Type"), "zerafinGL135" in body)
PY
}
start websrv --demo --http 127.0.0.1:0
answer=$(http_get "$(port_of websrv)" /)
[ "$answer" = "200 text/html; charset=utf-8 True" ] || fail "--demo --http: the index page: $answer"
start webcockpit --connect "127.0.0.1:$(port_of pushsrv)" --http 127.0.0.1:0
answer=$(http_get "$(port_of webcockpit)" /index.html)
[ "$answer" = "200 text/html; charset=utf-8 True" ] || fail "--connect --http: the index page: $answer"
answer=$(http_get "$(port_of webcockpit)" /../index.html)
[ "${answer%% *}" = 400 ] || fail "--connect --http: a path out of the folder: $answer"

echo "net e2e: all cases passed"
