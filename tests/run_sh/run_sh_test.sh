#!/usr/bin/env bash
# ./run.sh as a user runs it, on a private X server: --help; a replay named relative to the
# caller's folder, looped; the windows laid out by the cockpit's settings, with no start
# question; Ctrl+C (SIGINT to its process group, as a terminal sends it) ends everything it
# started and exits 130, also while the panels' start questions wait; --http with no screen
# serves the browsers alone.
# Usage: tests/run_sh/run_sh_test.sh
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${ZERAFIN_RUN_IN_XVFB:-}" ]; then
  exec env ZERAFIN_FRESH_XVFB=1 "$root/tests/with_xvfb.sh" env ZERAFIN_RUN_IN_XVFB=1 "$0" "$@"
fi
work=$(mktemp -d /tmp/run_sh_test.XXXXXX)
run=
trap '[ -n "$run" ] && kill -TERM -- -"$run" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
bin=$root/build/release/bin
# A link folder of its own: no other test's or user's zerafinSIM answers these displays.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

out=$("$root/run.sh" --help) && [[ $out == *--replay*--no-loop* ]] && pass "--help explains and exits 0" ||
  fail "--help: exit $?, '$out'"

# Over SSH or from a console: one line saying what it looked for, exit 1, nothing built.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$root/run.sh" 2>&1); rc=$?
[ $rc -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && [[ $out == "run.sh: no display"*DISPLAY*WAYLAND_DISPLAY* ]] &&
  pass "no display: '$out', exit 1" || fail "no display: exit $rc, '$out'"

# Job control: the background run.sh gets a process group of its own and takes SIGINT.
set -m
# As a terminal starts it: SIGINT in its default state. A test run started in the background
# (CI, nohup ... &) inherits SIGINT ignored, and a script cannot take back an ignored signal.
as_from_a_terminal="env --default-signal=INT"
left() { pgrep -f "$root/run.sh|$bin/" 2>/dev/null; }
wait_window() {  # TITLE SECONDS
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.2
  done
  return 1
}
interrupt() {  # what: sends SIGINT to run.sh's group, checks 130 and that nothing is left
  kill -INT -- -"$run"
  local rc=0 end=$((SECONDS + 20))
  while kill -0 "$run" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$run" 2>/dev/null; then
    fail "$1: run.sh still runs 20 s after Ctrl+C; its processes: $(ps -eo pid=,ppid=,pgid=,stat=,wchan:24=,args= | awk -v g="$run" '$3 == g || $2 == g || $1 == g' | tr '\n' ';')"
    return
  fi
  wait "$run"; rc=$?
  run=
  [ $rc -eq 130 ] && pass "$1: Ctrl+C exits 130" || fail "$1: Ctrl+C exited $rc"
  sleep 0.5
  local rest
  rest=$(left)
  [ -z "$rest" ] && pass "$1: nothing it started is left" ||
    fail "$1: left running: $(ps -o pid=,args= -p "$(echo $rest | tr ' ' ,)")"
}

# A recording named relative to the caller's folder; the build comes first (not timed here).
mkdir "$work/caller"
cp "$root/peer/sources/recordings/demo_flight.rec" "$work/caller/flight.rec"
(cd "$work/caller" && ZERAFIN_SETTINGS=$work/cockpit.ini exec $as_from_a_terminal "$root/run.sh" --replay flight.rec \
   >"$work/run.out" 2>&1) &
run=$!
if id=$(wait_window "Proyecto Zerafin RADIO 1.0" 600); then
  pass "the cockpit starts with a replay named relative to the caller's folder"
  sim=$(pgrep -f "$bin/zerafinSIM" | head -n 1)
  args=$(ps -o args= -p "$sim" 2>/dev/null)
  [[ $args == *"--replay flight.rec"*--loop* ]] && pass "the replay loops: $args" ||
    fail "zerafinSIM runs as '$args'"
  for t in "Proyecto Zerafin 1.35 - OpenGL." "Proyecto Zerafin 1.36 - OpenGL." \
           "Proyecto Zerafin - Sistema VOR & ADF 1.01"; do
    wait_window "$t" 60 >/dev/null || fail "no window '$t'"
  done
  placed=0
  for _ in $(seq 50); do
    xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Position: 20,20" && { placed=1; break; }
    sleep 0.2
  done
  [ $placed -eq 1 ] && pass "the radio's window is laid out at 20,20 by the cockpit's settings" ||
    fail "the radio's window: $(xdotool getwindowgeometry "$id" 2>&1 | tr '\n' ' ')"
  interrupt "running cockpit"
  # The displays were ended before zerafinSIM: none of them saw the link go.
  grep -q "link lost" "$work/run.out" && fail "a display lost its link at Ctrl+C: $(grep "link lost" "$work/run.out")" ||
    pass "Ctrl+C ends the displays before zerafinSIM (no 'link lost')"
  # Each line on standard error says who wrote it.
  . "$bin/zerafin_programs.sh" || { echo "FAIL: no list of programs in $bin" >&2; exit 1; }
  names=$(IFS='|'; echo "${ZERAFIN_PROGRAMS[*]}")
  unnamed=$(grep -vE "^($names|run\.sh|\[[0-9]+/[0-9]+\]|ninja:|-- )" "$work/run.out" | grep -v '^$')
  [ -z "$unnamed" ] && pass "every line the cockpit wrote names its program" ||
    fail "lines without their program's name: $unnamed"
else
  fail "no radio window: $(tail -5 "$work/run.out")"
fi

# No start question in the cockpit's own settings, and none in the output.
grep -q '^fullscreen = no$' "$work/cockpit.ini" && ! grep -Eq '^[A-Za-z0-9]+: message box: Modo?' "$work/run.out" &&
  pass "the cockpit's settings answer the start question" ||
  fail "settings: $(cat "$work/cockpit.ini" 2>&1); output: $(tail -5 "$work/run.out")"

# Ctrl+C while the panels ask their start question (settings that leave it to them): the boxes
# and what they started must go too.
: >"$work/ask.ini"
(cd "$work/caller" && ZERAFIN_SETTINGS=$work/ask.ini exec $as_from_a_terminal "$root/run.sh" >"$work/run2.out" 2>&1) &
run=$!
asked=0
for _ in $(seq 600); do
  [ "$(grep -Ec '^zerafinGL[0-9A-Z]+: message box: Modo?' "$work/run2.out")" -eq 3 ] && { asked=1; break; }
  sleep 0.2
done
if [ $asked -eq 1 ]; then
  interrupt "start questions waiting"
else
  fail "no start question: $(tail -5 "$work/run2.out")"
fi

# Serving browsers where there is no screen for the desktop displays (over SSH): zerafinSIM
# alone, serving the pages (and the displays' web build, built first), the address said,
# Ctrl+C as before.
(cd "$work/caller" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $as_from_a_terminal \
   "$root/run.sh" --http 127.0.0.1:0 >"$work/run3.out" 2>&1) &
run=$!
port=
for _ in $(seq 3000); do
  port=$(sed -n 's/^zerafinSIM: serving browsers on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/run3.out")
  [ -n "$port" ] && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.2
done
if [ -n "$port" ]; then
  got=$(python3 - "$port" <<'PY'
import sys, urllib.request
base = "http://127.0.0.1:%s/" % sys.argv[1]
for path in ("", "display.html?display=gl135", "display.js"):
    with urllib.request.urlopen(base + path, timeout=10) as answer:
        print(path or "/", answer.status, len(answer.read()))
PY
  )
  [ "$(grep -c ' 200 ' <<<"$got")" -eq 3 ] && pass "--http with no screen: zerafinSIM serves the pages ($(tr '\n' ';' <<<"$got"))" ||
    fail "--http with no screen: the pages: $got"
  grep -q "serving the displays to browsers only" "$work/run3.out" &&
    grep -q "open the displays in a browser at the port zerafinSIM names above" "$work/run3.out" &&
    pass "--http with no screen: it says so, and where to look for the address" ||
    fail "--http with no screen: $(grep '^run.sh' "$work/run3.out")"
  pgrep -f "$bin/zerafinGL|$bin/ZerafinRADIO" >/dev/null && fail "--http with no screen: a desktop display started"
  interrupt "serving browsers alone"
else
  fail "--http with no screen: zerafinSIM did not serve: $(tail -5 "$work/run3.out")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
