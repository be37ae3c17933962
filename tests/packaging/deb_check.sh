#!/usr/bin/env bash
# What a .deb holds, for any architecture (the arm64 one cannot be installed here): its
# architecture, the five programs built for it and stripped, beside every picture, and the
# commands and menu entries.
# Usage: tests/packaging/deb_check.sh DEB ARCH   (ARCH: amd64 or arm64)
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 DEB ARCH" >&2; exit 2; }
deb=$1 arch=$2
case $arch in amd64) machine=x86-64 ;; arm64) machine=aarch64 ;; *) echo "unknown $arch" >&2; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
got=$(dpkg-deb -f "$deb" Architecture) || { echo "FAIL: $deb is no package"; exit 1; }
[ "$got" = "$arch" ] || fail "architecture $got, expected $arch"
dpkg-deb -x "$deb" "$work/root"
lib=$work/root/usr/lib/zerafin
# The list of programs of the build that made the package.
. "$(dirname "$deb")/bin/zerafin_programs.sh" ||
  { echo "FAIL: no list of programs beside $deb (bin/zerafin_programs.sh)" >&2; exit 1; }
for p in "${ZERAFIN_PROGRAMS[@]}"; do
  info=$(file -b "$lib/$p")
  case $info in *ELF*"$machine"*) ;; *) fail "$p: $info" ;; esac
  case $info in *", stripped"*) ;; *) fail "$p is not stripped" ;; esac
  [ -e "$work/root/usr/bin/$p" ] || fail "no /usr/bin/$p"
done
for f in "$root"/assets/*.BMP "$root"/assets/*.JPG; do
  cmp -s "$f" "$lib/$(basename "$f")" || fail "picture $(basename "$f") missing or different"
done
for d in radio gl135 gl136 glvor demo; do
  [ -f "$work/root/usr/share/applications/zerafin-$d.desktop" ] || fail "no menu entry $d"
done
[ $failures -eq 0 ] && echo "ok: $deb holds the $arch programs, pictures, commands and menu entries"
[ $failures -eq 0 ]
