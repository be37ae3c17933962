#!/usr/bin/env bash
# zerafinSIM.exe --xplane under Wine against the scripted X-Plane (the Linux build's, on this
# side) over loopback, read through the Windows link by net_probe.exe: a value arrives, a write
# becomes a DREF and shows once X-Plane reports it back, and once X-Plane goes silent the reads
# fail. Every wait is bounded.
# Usage: xplane_win_e2e_test.sh ZERAFINSIM_EXE NET_PROBE_EXE WINE_RUN_SH LINUX_BIN_DIR
set -u
exe=$1
probe_exe=$2
wine_run=$3
stand_in=$4/xplane_stand_in
[ -x "$stand_in" ] || { echo "FAIL: no $stand_in (build the linux preset first)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-xplane-win.XXXXXX")
. "$(dirname "$0")/../../../tests/background_lib.sh"
. "$(dirname "$0")/xplane_lib.sh"
background_at_exit
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err "$work"/*.rc "$work"/wine.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  grep -v '^ok\|^subscribe' "$work/xp.out" >&2
  exit 1
}
cp "$exe" "$work/zerafinSIM.exe"
cp "$probe_exe" "$work/net_probe.exe"

xplane_start "$stand_in"
echo "set sim/cockpit2/radios/actuators/com1_frequency_hz 11805" >&"$xp"
echo "set sim/cockpit2/radios/actuators/nav1_frequency_hz 11030" >&"$xp"  # what "down" reads

cat >"$work/run.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --xplane 127.0.0.1:$port > sim.out 2> sim.err
net_probe.exe wait 0x0350 2 0x1030 60000 2> p0.err
echo %errorlevel% > p0.rc
net_probe.exe wait 0x034E 2 0x1805 10000 2> p1.err
echo %errorlevel% > p1.rc
net_probe.exe write 0x034E 2 0x1925 2> p2.err
echo %errorlevel% > p2.rc
net_probe.exe wait 0x034E 2 0x1925 20000 2> p3.err
echo %errorlevel% > p3.rc
net_probe.exe down 30000 2> p4.err
echo %errorlevel% > p4.rc
BAT
# X-Plane goes silent once the written value has been read back.
(
  for _ in $(seq 1200); do
    [ -f "$work/p3.rc" ] && { echo pause >&"$xp"; exit 0; }
    sleep 0.1
  done
) &
pids+=($!)
timeout 300 "$wine_run" cmd.exe /c "Z:${work//\//\\}\\run.bat" >"$work/wine.out" 2>&1

rc() { tr -d ' \r\n' <"$work/$1.rc" 2>/dev/null; }
[ "$(rc p0)" = 0 ] || fail "NAV1 did not arrive"
[ "$(rc p1)" = 0 ] || fail "COM1 did not arrive"
[ "$(rc p2)" = 0 ] || fail "the write's exchange failed"
grep -q '^dref sim/cockpit2/radios/actuators/com1_frequency_hz 11925' "$work/xp.out" || fail "no DREF"
[ "$(rc p3)" = 0 ] || fail "the written COM1 did not come back"
[ "$(rc p4)" = 0 ] || fail "reads still succeed while X-Plane is silent"
grep -q "waiting for X-Plane at 127.0.0.1:$port" "$work/sim.err" || fail "no waiting line"
grep -q "no packets from X-Plane for 1 s" "$work/sim.err" || fail "no silence line"
echo "Windows X-Plane end to end: all passed"
