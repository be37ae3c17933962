#!/usr/bin/env bash
# The Linux package on a clean Debian: a minimal bookworm root made here with debootstrap (kept
# as a tarball in the cache, with the packages apt fetched, so later runs download little),
# the .deb installed into it by apt with the dependencies it declares, then every program
# started there from any folder: the commands, zerafinSIM's version, the menu entries, and the
# four displays against zerafinSIM's demo flight on this test's X server. The machine itself
# is never touched: the root lives in a temporary folder, its mounts in a private namespace.
# Usage: tests/packaging/deb_root_test.sh DEB VERSION
# Skips (exit 0, saying why) where a root cannot be made: not root, no debootstrap, no network.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root_dir=$(cd "$here/../.." && pwd)
if [ $# -ne 2 ]; then echo "usage: $0 DEB VERSION" >&2; exit 2; fi
deb=$(realpath "$1") version=$2
# The list of programs of the build that made the package.
programs=$(dirname "$deb")/bin/zerafin_programs.sh
[ -f "$programs" ] || { echo "FAIL: no list of programs beside $deb (bin/zerafin_programs.sh)"; exit 1; }
skip() { echo "SKIP: the package check needs a clean root: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "making one needs root (chroot, mounts)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"
if [ -z "${ZERAFIN_DEB_IN_XVFB:-}" ]; then
  exec "$root_dir/tests/with_xvfb.sh" env ZERAFIN_DEB_IN_XVFB=1 "$0" "$@"
fi

suite=bookworm mirror=${ZERAFIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${ZERAFIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerafin}
base=$cache/$suite-minbase-amd64.tar
archives=$cache/apt-archives-$suite-amd64
mkdir -p "$cache" "$archives/partial"
# Runs side by side (other worktrees on this machine) share the cache: one makes the root,
# one at a time fetches into the package cache.
lock=$cache/lock
exec 9>"$lock"
flock -w 900 9 || skip "the cache $cache stayed locked for 15 minutes"
if [ ! -f "$base" ]; then
  echo "making a minimal $suite root (once; kept in $base)"
  tmp=$(mktemp -d /tmp/zerafin-debootstrap.XXXXXX)
  if ! debootstrap --variant=minbase "$suite" "$tmp/root" "$mirror" >"$tmp/log" 2>&1; then
    tail -5 "$tmp/log"
    rm -rf "$tmp"
    skip "debootstrap could not make a $suite root from $mirror"
  fi
  tar -C "$tmp/root" -cf "$tmp/base.tar" . && mv "$tmp/base.tar" "$base"
  rm -rf "$tmp"
fi
flock -u 9

work=$(mktemp -d /tmp/zerafin-debroot.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
tar -C "$root" -xf "$base" || { echo "FAIL: cannot unpack $base"; exit 1; }
cp "$deb" "$root/tmp/zerafin.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"
display=${DISPLAY#:}
display=${display%%.*}

# Inside a mount namespace of its own: whatever is mounted there goes when it ends.
unshare --mount --propagation private bash -s "$root" "$archives" "$display" "$version" "$lock" \
  "$programs" >"$work/inside.log" 2>&1 <<'INSIDE'
set -u
root=$1 archives=$2 display=$3 version=$4 lock=$5 programs=$6
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$archives" "$root/var/cache/apt/archives"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

echo "== apt-get install ./zerafin.deb"
in_root apt-get -q update >/dev/null || { echo "FAIL: apt-get update in the root"; exit 1; }
if ! DEBIAN_FRONTEND=noninteractive flock -w 900 "$lock" chroot "$root" env -i \
     PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
     apt-get install -y -q --no-install-recommends /tmp/zerafin.deb >"$root/tmp/apt.log" 2>&1; then
  grep -E '^(E|W):|dpkg: error|rror' "$root/tmp/apt.log" | head -20
  tail -5 "$root/tmp/apt.log"
  echo "FAIL: the package does not install with its declared dependencies"; exit 1
fi
pass "installs with its declared dependencies"

. "$programs" || { echo "FAIL: cannot read $programs"; exit 1; }
for c in "${ZERAFIN_PROGRAMS[@]}" zerafin-demo; do
  in_root sh -c "command -v $c" >/dev/null || fail "no command $c"
done
for d in radio gl135 gl136 glvor demo; do
  f=$root/usr/share/applications/zerafin-$d.desktop
  exe=$(sed -n 's/^Exec=//p' "$f" 2>/dev/null)
  [ -n "$exe" ] && in_root sh -c "command -v ${exe%% *}" >/dev/null || fail "menu entry $d: '$exe'"
done
out=$(in_root zerafinSIM --version)
[ "$out" = "zerafinSIM $version" ] && pass "zerafinSIM --version: $out" || fail "zerafinSIM --version: '$out'"

# The cockpit, each program started from a folder that holds none of its files.
# exec: the background job is then the program itself, so killing its pid ends it.
x() { exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY=":$display" LP_NUM_THREADS=2 \
        ZERAFIN_FULLSCREEN=no sh -c 'cd /var/tmp && exec "$@"' sh "$@"; }
mkfifo "$root/tmp/sim.out"
x zerafinSIM --demo >"$root/tmp/sim.out" 2>&1 &
sim=$!
read -r line <"$root/tmp/sim.out"
[ "$line" = ready ] && pass "zerafinSIM --demo serves" || fail "zerafinSIM: '$line'"
cat "$root/tmp/sim.out" >/dev/null &
pids=()
for exe in "${ZERAFIN_DISPLAYS[@]}"; do
  title=${ZERAFIN_TITLE[$exe]}
  x "$exe" >"$root/tmp/$exe.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  shown=0
  for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\"" && { shown=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  # A program that missed its pictures says so in a box and ends instead.
  sleep 1
  if [ $shown -eq 1 ] && kill -0 "$pid" 2>/dev/null; then pass "$exe runs and shows its window"
  else fail "$exe: no window ($(tr '\n' ' ' <"$root/tmp/$exe.out"))"; fi
done
[ -n "${ZERAFIN_DEB_SHOT:-}" ] && import -window root "$ZERAFIN_DEB_SHOT" 2>/dev/null
kill "${pids[@]}" "$sim" 2>/dev/null
wait "${pids[@]}" "$sim" 2>/dev/null

# The packaged demo as its menu entry starts it: the four displays side by side with no
# question, laid out by its own settings file; a terminate signal ends the displays before
# zerafinSIM (none of them reports a lost link).
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY=":$display" LP_NUM_THREADS=2 \
  sh -c 'cd /var/tmp && exec zerafin-demo' >"$root/tmp/demo.out" 2>&1 &
demo=$!
places=()
for title in "Proyecto Zerafin RADIO 1.0" "Proyecto Zerafin 1.35 - OpenGL." \
             "Proyecto Zerafin 1.36 - OpenGL." "Proyecto Zerafin - Sistema VOR & ADF 1.01"; do
  place=
  for _ in $(seq 300); do
    place=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | grep -v ' 1x1+' |
            grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+' | awk '{print $2}' | head -n 1)
    [ -n "$place" ] && break
    sleep 0.2
  done
  places+=("$title at ${place:-nowhere}")
done
sleep 1
echo "demo windows: ${places[*]}"
[[ ${places[0]} == *" at +20+20" ]] && [[ ${places[1]} == *" at +360+20" ]] &&
  [[ ${places[2]} == *" at +360+290" ]] && [[ ${places[3]} == *" at +20+290" ]] &&
  pass "zerafin-demo lays the four displays out side by side" || fail "zerafin-demo: ${places[*]}"
grep -q "message box" "$root/tmp/demo.out" && fail "zerafin-demo asked: $(grep "message box" "$root/tmp/demo.out")" ||
  pass "zerafin-demo asks no question"
[ -f "$root/root/.config/zerafin/cockpit.ini" ] && pass "its layout is the user's ~/.config/zerafin/cockpit.ini" ||
  fail "no ~/.config/zerafin/cockpit.ini"
kill -TERM "$demo"
ended=0
for _ in $(seq 100); do kill -0 "$demo" 2>/dev/null || { ended=1; break; }; sleep 0.1; done
[ $ended -eq 1 ] && pass "a terminate signal ends zerafin-demo" || { fail "zerafin-demo still runs"; kill -KILL "$demo"; }
wait "$demo" 2>/dev/null
grep -q "link lost" "$root/tmp/demo.out" && fail "zerafin-demo's displays lost the link: $(grep "link lost" "$root/tmp/demo.out")" ||
  pass "the displays end before zerafinSIM"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
INSIDE
rc=$?
cat "$work/inside.log"
exit $rc
