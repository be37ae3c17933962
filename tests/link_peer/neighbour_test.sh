#!/usr/bin/env bash
# Another local user tries to lock a user out of the link: names made in /dev/shm beforehand
# change nothing (the link's block has no name), nor does a folder made beforehand under the
# fixed name in /tmp (without XDG_RUNTIME_DIR the link lives in the user's home). Needs root to make the two users; skipped (77) otherwise.
# Usage: neighbour_test.sh ZERAFIN_SIM LINK_PROBE
set -u
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "SKIPPED: making the two users of this test needs root, useradd and runuser"
  exit 77
fi
# A /dev/shm of its own (a private mount namespace), so that the names made here are seen by no
# other test and no other program of this machine.
if [ -z "${ZERAFIN_PRIVATE_SHM:-}" ]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "SKIPPED: no private mount namespace (unshare) for a /dev/shm of this test's own"
    exit 77
  fi
  exec unshare --mount --propagation private env ZERAFIN_PRIVATE_SHM=1 bash -c \
    'mount -t tmpfs -o mode=1777,size=64m zerafin-shm /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi
victim=zfvictim$$
neighbour=zfneigh$$
work=$(mktemp -d)
chmod 755 "$work"
cp "$1" "$work/zerafinSIM"
cp "$2" "$work/link_probe"
chmod 755 "$work/zerafinSIM" "$work/link_probe"
sim=
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  for u in "$victim" "$neighbour"; do
    if id "$u" >/dev/null 2>&1; then
      uid=$(id -u "$u")
      find /dev/shm -maxdepth 1 -user "$uid" -delete 2>/dev/null
      rm -rf "/tmp/zerafin-$uid"
      userdel "$u" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
useradd -M -N -s /usr/sbin/nologin "$victim" && useradd -M -N -s /usr/sbin/nologin "$neighbour" ||
  { echo "FAIL: useradd"; exit 1; }
vuid=$(id -u "$victim")
nuid=$(id -u "$neighbour")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Each user with a home of its own, and no XDG_RUNTIME_DIR.
for u in "$victim" "$neighbour"; do
  mkdir -m 0700 "$work/home-$u" && chown "$u" "$work/home-$u"
done
as() { local u=$1; shift; runuser -u "$u" -- env -u XDG_RUNTIME_DIR HOME="$work/home-$u" "$@"; }

# 1. Every block name the victim's programs could once have used, made by the neighbour first.
(cd /dev/shm && seq 1 32768 | awk -v u="$vuid" '{ printf "zerafin-%s-FSASMLIB:IPC:%X:1\n", u, $1 }' |
   as "$neighbour" xargs touch) || fail "the neighbour could not make the names"
made=$(find /dev/shm -maxdepth 1 -user "$nuid" | wc -l)
# runuser itself in the background (not a subshell around it), so that killing $sim reaches it and
# it passes the signal on to the peer.
start_sim() {
  rm -f "$work/sim.out"
  runuser -u "$victim" -- env -u XDG_RUNTIME_DIR HOME="$work/home-$victim" "$work/zerafinSIM" \
    --set 0x0580=0x2A:4 >"$work/sim.out" 2>"$work/sim.err" </dev/null &
  sim=$!
  for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.1; done
  grep -q ready "$work/sim.out" || fail "the victim's zerafinSIM did not get ready: $(cat "$work/sim.err")"
}
start_sim
# And the very name of the victim's next program: its process id is known before it starts.
mkdir -m 1777 "$work/run"
(echo "read 0x0580 4" | as "$victim" timeout 30 sh -c \
   'echo $$ >"$0/pid"; for _ in $(seq 200); do [ -e "$0/go" ] && exec "$1"; sleep 0.05; done' \
   "$work/run" "$work/link_probe" >"$work/probe.out" 2>&1) &
probe=$!
for _ in $(seq 200); do [ -s "$work/run/pid" ] && break; sleep 0.05; done
pid=$(cat "$work/run/pid" 2>/dev/null)
[ -n "$pid" ] && printf 'zerafin-%s-FSASMLIB:IPC:%X:1\n' "$vuid" "$pid" |
  (cd /dev/shm && as "$neighbour" xargs touch)
touch "$work/run/go"
wait "$probe"
out=$(cat "$work/probe.out")
if grep -q "^open 0" <<<"$out" && grep -q "^value 2A result 0" <<<"$out"; then
  echo "ok: with $made names taken in /dev/shm the victim's link opens and reads"
else
  fail "the victim's link with names taken in /dev/shm: $out"
fi
[ -z "$(find /dev/shm -maxdepth 1 -user "$vuid")" ] || fail "the victim's link made names in /dev/shm"
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
sim=

# 2. The fixed folder name in /tmp a link once used, made by the neighbour first: nothing changes,
#    the victim's link lives in its home.
rm -rf "/tmp/zerafin-$vuid"
as "$neighbour" mkdir -m 0777 "/tmp/zerafin-$vuid" || fail "the neighbour could not make the folder"
start_sim
out=$(echo "read 0x0580 4" | as "$victim" timeout 30 "$work/link_probe" 2>&1)
if grep -q "^open 0" <<<"$out" && grep -q "^value 2A result 0" <<<"$out"; then
  echo "ok: with /tmp/zerafin-$vuid taken the victim's link opens and reads"
else
  fail "a taken /tmp/zerafin-$vuid: $out"
fi
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
sim=
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
