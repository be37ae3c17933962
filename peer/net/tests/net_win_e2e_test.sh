#!/usr/bin/env bash
# The network between Windows and Linux zerafinSIMs, the Windows ones under Wine, over loopback:
#  1. zerafinSIM.exe relay, a client of zerafinSIM.exe standing in for the simulator's interface
#     module, serves a Linux cockpit (values, the simulator code, a write passed on);
#  2. zerafinSIM.exe --connect, with a key, serves a Windows link client from a Linux server.
# Every wait is bounded.
# Usage: net_win_e2e_test.sh ZERAFINSIM_EXE NET_PROBE_EXE WINE_RUN_SH LINUX_BIN_DIR
set -u
exe=$1
probe_exe=$2
wine_run=$3
linux_bin=$4
sim=$linux_bin/zerafinSIM
probe=$linux_bin/net_probe
[ -x "$sim" ] && [ -x "$probe" ] || { echo "FAIL: no Linux build in $linux_bin (build the linux preset first)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-net-win.XXXXXX")
. "$(dirname "$0")/../../../tests/background_lib.sh"
background_at_exit
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err "$work"/*.out "$work"/*.rc; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  exit 1
}
cp "$exe" "$work/zerafinSIM.exe"
cp "$probe_exe" "$work/net_probe.exe"
winwork="Z:${work//\//\\}"
mkdir -m 700 "$work/linux"
export XDG_RUNTIME_DIR=$work/linux
# The batch files wait for done.flag, once a second, at most 90 times.
wait_flag='set n=0
:wait
if exist done.flag goto end
set /a n+=1
if %n% geq 90 goto end
ping -n 2 127.0.0.1 > nul
goto wait
:end'

# 1. The relay under Wine serves the Linux cockpit.
port=$(( 30000 + RANDOM % 30000 ))
cat >"$work/relay.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --sim 7 --set 0x0350=0x1234:2 > peer.out 2> peer.err
ping -n 2 127.0.0.1 > nul
start /b zerafinSIM.exe relay --listen 127.0.0.1:$port --allow-writes > relay.out 2> relay.err
$wait_flag
BAT
(
  "$sim" --connect "127.0.0.1:$port" </dev/null >"$work/cockpit.out" 2>"$work/cockpit.err" &
  cockpit=$!
  rc=0
  "$probe" wait 0x0350 2 0x1234 60000 2>"$work/probe1.err" || rc=1
  [ $rc = 0 ] && { "$probe" wait 0x3308 4 0xFADE0007 5000 2>>"$work/probe1.err" || rc=2; }
  [ $rc = 0 ] && { "$probe" write 0x0350 2 0x0777 2>>"$work/probe1.err" || rc=3; }
  [ $rc = 0 ] && { "$probe" wait 0x0350 2 0x0777 10000 2>>"$work/probe1.err" || rc=4; }
  echo $rc >"$work/linux1.rc"
  kill $cockpit; wait $cockpit 2>/dev/null
  touch "$work/done.flag"
) &
pids+=($!)
timeout 180 "$wine_run" cmd.exe /c "$winwork\\relay.bat" >"$work/wine1.out" 2>&1
wait "${pids[-1]}" 2>/dev/null
case "$(cat "$work/linux1.rc" 2>/dev/null)" in
  0) ;;
  1) fail "the Linux cockpit never got the Windows relay's values" ;;
  2) fail "the Linux cockpit does not show the Windows simulator's code" ;;
  3) fail "the write exchange failed" ;;
  4) fail "a write through the Windows relay did not reach its peer" ;;
  *) fail "the Linux side did not finish" ;;
esac
grep -q "the simulator is there" "$work/relay.err" || fail "the relay never said it serves its peer"
rm -f "$work/done.flag"

# 2. zerafinSIM.exe --connect under Wine, with a key made by zerafinSIM.exe --make-key, serves a
# Windows client from Linux.
printf '@echo off\r\ncd /d %%~dp0\r\nzerafinSIM.exe --make-key zerafin.key > makekey.out 2>&1\r\n' >"$work/makekey.bat"
timeout 120 "$wine_run" cmd.exe /c "$winwork\\makekey.bat" >"$work/wine_makekey.out" 2>&1
grep -qxE '[0-9a-f]{64}.?' "$work/zerafin.key" 2>/dev/null ||
  fail "zerafinSIM.exe --make-key made no key: $(cat "$work/makekey.out" 2>&1)"
# Wine makes files as Linux does (the umask's mode): the Linux side takes the key only once it
# is its owner's alone, as a user does who copies a key from Windows.
chmod 600 "$work/zerafin.key"
"$sim" --listen 127.0.0.1:0 --key-file "$work/zerafin.key" --sim 8 --set 0x0350=0x2468:2 \
  </dev/null >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 200); do grep -q 'port [0-9]' "$work/server.err" && break; sleep 0.05; done
sport=$(grep -o 'port [0-9]*' "$work/server.err" | head -1 | cut -d' ' -f2)
[ -n "$sport" ] || fail "the Linux server did not start"
cat >"$work/connect.bat" <<BAT
@echo off
cd /d %~dp0
start /b zerafinSIM.exe --connect 127.0.0.1:$sport --key-file zerafin.key > connect.out 2> connect.err
net_probe.exe wait 0x0350 2 0x2468 60000 2> probe2.err
echo %errorlevel% > win2.rc
net_probe.exe wait 0x3308 4 0xFADE0008 5000 2>> probe2.err
echo %errorlevel% >> win2.rc
BAT
timeout 180 "$wine_run" cmd.exe /c "$winwork\\connect.bat" >"$work/wine2.out" 2>&1
[ "$(tr -d '\r ' <"$work/win2.rc" 2>/dev/null | head -1)" = 0 ] || fail "the Windows client never got the Linux server's values"
[ "$(tr -d '\r ' <"$work/win2.rc" | sed -n 2p)" = 0 ] || fail "the Windows client does not show the Linux simulator's code"
grep -q "connected with the key" "$work/server.err" || fail "the Windows cockpit did not log in with the key"
echo "net Windows end to end: all passed"
