#!/usr/bin/env bash
# What a .deb holds, for any architecture (the arm64 one cannot be installed here): its
# architecture, the five programs built for it and stripped, beside every picture, and the
# commands with their man pages, the menu entries with their icons, zerafinSIM's web folder (the
# pages, and the displays in WebAssembly when the web build was there), the licences, the shared
# libraries it depends on, and lintian's verdict (no errors).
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
  entry=$work/root/usr/share/applications/zerafin-$d.desktop
  [ -f "$entry" ] || fail "no menu entry $d"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -n "$icon" ] && [ -f "$work/root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] ||
    fail "menu entry $d: no icon '$icon'"
done
for c in ZerafinRADIO zerafinGL135 zerafinGL136 zerafinGLVOR zerafinSIM zerafin-demo; do
  page=$work/root/usr/share/man/man1/$c.1.gz
  zcat "$page" 2>/dev/null | grep -q '^\.SH NAME' || fail "no man page for $c"
done
# zerafinSIM --http's web folder: the pages, and the displays' web build when it was there.
. "$root/tests/packaging/web_folder_lib.sh"
check_web_folder "$work/root/usr/share/zerafin/web" "$(dirname "$deb")/bin/web"
copyright=$work/root/usr/share/doc/zerafin/copyright
for notice in "MIT License" stb_image Asio inih libsodium SDL2 CLI11; do
  grep -q "$notice" "$copyright" 2>/dev/null || fail "the copyright file lacks $notice"
done
# Debian's shared libsodium and inih, so their security updates reach the programs.
depends=$(dpkg-deb -f "$deb" Depends)
for shared in libsodium23 libinih1; do
  [[ $depends == *"$shared"* ]] || fail "Depends lacks $shared: $depends"
done
readelf -d "$lib/zerafinSIM" | grep -q "NEEDED.*libsodium\.so" || fail "zerafinSIM does not use the shared libsodium"
readelf -d "$lib/zerafinGL135" | grep -q "NEEDED.*libinih\.so" || fail "zerafinGL135 does not use the shared inih"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\.[a-z]+\>$ ]] && [[ $maintainer != *.invalid* ]] ||
  fail "maintainer '$maintainer'"
if command -v lintian >/dev/null; then
  lintian --allow-root "$deb" >"$work/lintian" 2>&1
  if grep -q '^E: ' "$work/lintian"; then
    fail "lintian reports errors: $(grep '^E: ' "$work/lintian" | tr '\n' ';')"
  else
    echo "ok: lintian, no errors ($(grep -c '^W: ' "$work/lintian") warnings)"
  fi
else
  fail "lintian is not installed"
fi
[ $failures -eq 0 ] && echo "ok: $deb holds the $arch programs, pictures, commands and menu entries"
[ $failures -eq 0 ]
