#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder it holds exactly one folder
# with the five programs, their pictures, the web folder (the pages, and the displays' web build
# when it was there) and README.txt; every program carries the version in
# its version resource; under Wine the displays run against zerafinSIM.exe from the same folder
# (the radio shows the values zerafinSIM serves).
# Usage: tests/packaging/zip_wine_test.sh ZIP VERSION BUILD_BIN
#   BUILD_BIN: the Windows build's bin folder (for its test tools, not for the programs)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 3 ]; then echo "usage: $0 ZIP VERSION BUILD_BIN" >&2; exit 2; fi
zip=$(realpath "$1") version=$2 tools=$(cd "$3" && pwd)
if [ -z "${ZERAFIN_WINE_IN_XVFB:-}" ]; then
  exec "$root/tests/with_xvfb.sh" env ZERAFIN_WINE_IN_XVFB=1 "$0" "$@"
fi
. "$root/tests/wine/wine_lib.sh"
work=$(mktemp -d /tmp/zip_wine.XXXXXX)
prefix=
trap 'cd /; zw_stop "$prefix"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

folder=$(basename "$zip" .zip)
. "$tools/zerafin_programs.sh" || { echo "FAIL: no list of programs in $tools" >&2; exit 1; }
programs=("${ZERAFIN_PROGRAMS[@]/%/.exe}")

# The list of files, exactly.
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip") || { fail "cannot unpack $zip"; exit 1; }
{
  for p in "${programs[@]}" README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt GPL-2.txt; do
    echo "$folder/$p"
  done
  (cd "$root/assets" && ls -- *.BMP *.JPG) | sed "s|^|$folder/|"
  # zerafinSIM --http's web folder as the build put it together, in web\ beside the programs.
  (cd "$tools" && find web -type f) | sed "s|^|$folder/|"
} | sort >"$work/expected"
(cd "$work/unpacked" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort) >"$work/actual"
if diff "$work/expected" "$work/actual" >"$work/list.diff"; then
  pass "the zip holds exactly the programs, the pictures, the web pages, README.txt and the licences in $folder/"
else
  fail "the zip's files differ from the list (< missing, > extra):"; cat "$work/list.diff"
fi
dir=$work/unpacked/$folder
. "$here/web_folder_lib.sh"
check_web_folder "$dir/web" "$tools/web"

# Stripped programs with the release in their version resource.
for p in "${programs[@]}"; do
  [ -f "$dir/$p" ] || continue
  if objdump -h "$dir/$p" 2>/dev/null | grep -q '\.debug'; then fail "$p is not stripped"; fi
  got=$(python3 - "$dir/$p" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for key in ("FileVersion", "ProductVersion"):
    # A version string of the resource: key, padding to 32 bits, value, all UTF-16LE.
    at = data.find((key + "\0").encode("utf-16-le"))
    if at < 0:
        print(key + "=none"); continue
    at += len(key + "\0") * 2
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = data.find(b"\0\0", at)
    while (end - at) % 2: end = data.find(b"\0\0", end + 1)
    print(key + "=" + data[at:end].decode("utf-16-le"))
PY
)
  want=$(printf 'FileVersion=%s\nProductVersion=%s' "$version" "$version")
  [ "$got" = "$want" ] || fail "$p version resource: $(echo $got)"
done
pass "version resources checked"

prefix=$(zw_prefix_new) || { fail "no Wine prefix"; exit 1; }
out=$(cd "$dir" && zw_run "$prefix" ./zerafinSIM.exe --version 2>&1 | tr -d '\r')
[ "$out" = "zerafinSIM $version" ] && pass "zerafinSIM.exe --version: $out" ||
  fail "zerafinSIM.exe --version printed '$out'"
# The displays answer --version and --help too (here, with their output read, on it).
for p in ZerafinRADIO zerafinGL135 zerafinGL136 zerafinGLVOR; do
  out=$(cd "$dir" && zw_run "$prefix" "./$p.exe" --version 2>&1 | tr -d '\r')
  [ "$out" = "$p (Zerafin) $version" ] && pass "$p.exe --version: $out" || fail "$p.exe --version printed '$out'"
  out=$(cd "$dir" && zw_run "$prefix" "./$p.exe" --help 2>&1 | tr -d '\r')
  [[ $out == "Usage: $p "*zerafin.ini* ]] || fail "$p.exe --help printed '$out'"
done

# The cockpit from the folder alone: zerafinSIM.exe serving set values, the four displays.
cd "$dir" || exit 1
zw_start "$prefix" ./zerafinSIM.exe --set 0x034F=0x18 --set 0x034E=0x05 \
  --set 0x3119=0x23 --set 0x3118=0x45 --set 0x0351=0x10 --set 0x0350=0x30 --set 0x0353=0x13 \
  --set 0x0352=0x95 --set 0x0355=0x07 --set 0x0354=0x00 --set 0x0357=0x00 --set 0x0356=0x05 \
  --set 0x034D=0x02 --set 0x034C=0x05 </dev/null >"$work/sim.out" 2>&1
for _ in $(seq 300); do grep -q ready "$work/sim.out" && break; sleep 0.1; done
grep -q ready "$work/sim.out" || { fail "zerafinSIM.exe did not get ready: $(cat "$work/sim.out")"; exit 1; }

zw_start "$prefix" ./ZerafinRADIO.exe >"$work/radio.out" 2>&1
caption="Proyecto Zerafin RADIO 1.0"
if zw_wait_window "$caption" 60; then
  wid=$(xdotool search --name "^$caption\$" | head -1)
  shown=0
  for _ in $(seq 100); do
    import -window "$wid" "BMP3:$work/shot.bmp" 2>/dev/null &&
      zw_run "$prefix" "$tools/radio_screen_check.exe" "$dir/GRUPORADIO.JPG" "$work/shot.bmp" \
        118.05 123.45 110.30 113.95 0700 0205.5 >"$work/check.out" 2>&1 && { shown=1; break; }
    sleep 0.2
  done
  [ $shown -eq 1 ] && pass "ZerafinRADIO.exe shows zerafinSIM.exe's values" ||
    { fail "ZerafinRADIO.exe does not show the values"; cat "$work/check.out"; }
else
  fail "ZerafinRADIO.exe shows no window: $(cat "$work/radio.out")"
fi

for panel in "${ZERAFIN_PANELS[@]}"; do
  exe=$panel.exe title=${ZERAFIN_TITLE[$panel]}
  ZERAFIN_FULLSCREEN=no zw_start "$prefix" "./$exe" >"$work/$exe.out" 2>&1
  if zw_wait_window "$title" 60; then
    # A panel whose bitmaps were missing would show a box and end instead.
    sleep 2
    if kill -0 "$ZW_PID" 2>/dev/null; then pass "$exe runs from the folder"; else
      fail "$exe ended: $(cat "$work/$exe.out")"; fi
  else
    fail "$exe shows no window: $(cat "$work/$exe.out")"
  fi
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
