#!/usr/bin/env bash
# zerafinSIM.exe's sources under Wine, through the real Windows link: the demo flight and the
# FlightGear feed (its packets sent from this side), each read back by `zerafinSIM.exe record`.
# Usage: sources_win_e2e_test.sh ZERAFINSIM_EXE WINE_RUN_SH
set -u
exe=$1
wine_run=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-sources-win.XXXXXX")
sender=
cleanup() {
  if [ -n "$sender" ]; then kill "$sender" 2>/dev/null; wait "$sender" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.out "$work"/*.err "$work"/*.txt; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2; exit 1; }

cp "$exe" "$work/zerafinSIM.exe"
port=$(( 30000 + RANDOM % 30000 ))
port2=$(( port == 59999 ? 30000 : port + 1 ))
cat >"$work/run.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --demo > demo.out 2> demo.err
ping -n 3 127.0.0.1 > nul
zerafinSIM.exe record --out demo.txt --duration-s 0.5 --offsets 0x0580:4,0x034E:2,0x0574:4 2> demo_record.err
BAT
# A second Wine session: the end of the first one stopped its zerafinSIM.
cat >"$work/run2.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --flightgear $port > fg.out 2> fg.err
ping -n 4 127.0.0.1 > nul
zerafinSIM.exe record --out fg.txt --duration-s 0.3 --offsets 0x0580:4,0x034E:2,0x0354:2 2> fg_record.err
BAT
# A third: bound to 127.0.0.1 with only 127.0.0.2 allowed, the packets from 127.0.0.1 are dropped
# (and the feed's values have no data).
cat >"$work/run3.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --flightgear 127.0.0.1:$port2 --allow 127.0.0.2/32 > refused.out 2> refused.err
ping -n 4 127.0.0.1 > nul
zerafinSIM.exe record --out refused.txt --duration-s 0.3 --offsets 0x0580:4,0x0354:2 2> refused_record.err
BAT

# FlightGear's side: good and bad packets until the recording is there.
packet="90.000,88.000,2.000,-10.000,3280.8,100.00,0.000,123.450,121.900,118.000,108.100,117.800,90.0,330.0,0.0000,0.0000,0.0000,1234.5,45.00,7000"
(
  for _ in $(seq 600); do
    echo "$packet" >"/dev/udp/127.0.0.1/$port" 2>/dev/null
    echo "bad" >"/dev/udp/127.0.0.1/$port" 2>/dev/null
    echo "$packet" >"/dev/udp/127.0.0.1/$port2" 2>/dev/null
    [ -f "$work/refused.txt" ] && sleep 1 && exit 0
    sleep 0.2
  done
) &
sender=$!

"$wine_run" cmd.exe /c "Z:${work//\//\\}\\run.bat" >"$work/wine.out" 2>&1
"$wine_run" cmd.exe /c "Z:${work//\//\\}\\run2.bat" >>"$work/wine.out" 2>&1
"$wine_run" cmd.exe /c "Z:${work//\//\\}\\run3.bat" >>"$work/wine.out" 2>&1

grep -q '^0 0x0580 4 0xC0000000' "$work/demo.txt" 2>/dev/null || fail "demo heading"
grep -q '^0 0x034E 2 0x1805' "$work/demo.txt" || fail "demo COM1"
grep -q '^0 0x0574 4 0x00000078' "$work/demo.txt" || fail "demo altitude"
grep -q '^0 0x0580 4 0x40000000' "$work/fg.txt" 2>/dev/null || fail "feed heading"
grep -q '^0 0x034E 2 0x2345' "$work/fg.txt" || fail "feed COM1"
grep -q '^0 0x0354 2 0x7000' "$work/fg.txt" || fail "feed squawk"
grep -q 'FlightGear packet rejected: field 1' "$work/fg.err" || fail "no rejection message"
# Only refused packets: the feed has never been live, so its values have no data.
grep -q 'exchange with the peer failed' "$work/refused_record.err" 2>/dev/null ||
  fail "a refused sender gave data"
if grep -q '0x0580' "$work/refused.txt" 2>/dev/null; then fail "a refused sender reached the area"; fi
grep -q 'waiting for FlightGear at 127.0.0.1:' "$work/refused.err" || fail "no waiting line"
grep -q 'FlightGear is sending' "$work/fg.err" || fail "no sending line"
grep -q 'refused 127.0.0.1:[0-9]*: FlightGear packet not in --allow' "$work/refused.err" ||
  fail "no refusal logged"
echo "Windows sources end to end: all passed"
