#!/usr/bin/env bash
# Installs what is missing, builds the five programs, and starts the cockpit: zerafinSIM
# (flying its demo flight unless the arguments say otherwise) and the four displays against it.
usage() {
  cat <<'TEXT'
Usage: ./run.sh [--no-loop] [zerafinSIM options...]

Builds the cockpit (the five programs only, into build/release/) and starts it: zerafinSIM,
the stand-in for the simulator's interface module, and the four displays against it
(ZerafinRADIO, zerafinGL135, zerafinGL136, zerafinGLVOR). Missing Debian packages are
installed first (apt-get, through sudo when not root); with everything there, none is.

What zerafinSIM serves:
  (nothing)              its demo flight, in a loop
  --replay FILE          a recording, in a loop (--no-loop: once, then the last values hold;
                         --speed X replays faster or slower)
  --flightgear [ADDR:]PORT
                         live values from FlightGear's UDP output on PORT (on 127.0.0.1, or
                         on ADDR for FlightGear on another PC, with --allow CIDR)
  --xplane [HOST:]PORT | auto
                         live values from X-Plane's UDP interface (X-Plane's port is 49000
                         unless you changed it; auto: the first X-Plane heard on the network)
  --set OFFSET=VALUE     fixed values (repeatable); with no --demo, --replay, --flightgear or --xplane
                         the demo flight flies as well
Every other argument goes to zerafinSIM as it stands, e.g. --log - (one line per exchange on
standard error); file names are taken relative to the folder you run ./run.sh from.
zerafinSIM --help (build/release/bin/zerafinSIM --help) lists all of them.

The displays in a browser, on tablets and phones too:
  --http ADDR:PORT       zerafinSIM serves the four displays as web pages on ADDR:PORT (the
                         displays' web build, with Emscripten, is built first): e.g.
                         --http 0.0.0.0:8080 --allow 192.168.1.0/24 for the tablets of that
                         network (--key-file FILE: the key they ask for once; --allow-writes:
                         their knobs tune the radios). It says the address to open. zerafinSIM
                         then serves until Ctrl+C, also once the desktop displays are closed,
                         and with no screen for them (over SSH) it serves the browsers alone.

The displays open side by side, laid out by build/release/cockpit.ini (written on the first
run; each window's place is kept there when it closes, and deleting the file brings back the
first layout; ZERAFIN_SETTINGS=FILE uses, or first writes, that file instead).
ZERAFIN_FULLSCREEN=yes runs the panels full screen. Closing the displays, or
Ctrl+C here, stops everything (Ctrl+C exits with 130).

  -h, --help             this text
TEXT
}

set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sim_args=() demo=1 replay=0 loop=1 http= allow=0 prev=
for arg in "$@"; do
  [ "$prev" = --http ] && http=$arg
  prev=$arg
  case $arg in
    -h | --help) usage; exit 0 ;;
    --no-loop) loop=0; continue ;;
    --loop) continue ;;
    --demo | --flightgear | --flightgear=* | --xplane | --xplane=*) demo=0 ;;
    --replay | --replay=*) demo=0 replay=1 ;;
    --http=*) http=${arg#--http=} ;;
    --allow | --allow=*) allow=1 ;;
  esac
  sim_args+=("$arg")
done
# The displays need a screen: said here, before anything is built. A video driver chosen with
# SDL_VIDEODRIVER is the user's business. Serving browsers, zerafinSIM needs none.
desktop=1
if [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "$http" ]; then
    echo "run.sh: no display to open windows on (DISPLAY is not set, WAYLAND_DISPLAY is not set;" \
      "SDL_VIDEODRIVER=DRIVER picks another video driver)" >&2
    exit 1
  fi
  echo "run.sh: no display to open windows on (DISPLAY and WAYLAND_DISPLAY are not set): serving" \
    "the displays to browsers only" >&2
  desktop=0
fi
[ $demo -eq 1 ] && sim_args=(--demo "${sim_args[@]}")
[ $replay -eq 1 ] && [ $loop -eq 1 ] && sim_args+=(--loop)

(
  cd "$here"
  if [ -z "$http" ]; then
    scripts/install_deps.sh run
  else
    # The displays for browsers first (Emscripten), so the release build puts them beside the
    # pages zerafinSIM serves.
    scripts/install_deps.sh web
    if cmake --list-presets 2>/dev/null | grep -q '"web"'; then
      cmake --preset web >/dev/null
      cmake --build --preset web -j "$(nproc)"
    else
      echo "run.sh: this tree has no web build: zerafinSIM serves its index page only" >&2
    fi
  fi
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
)
bin=$here/build/release/bin
# The programs, from the list of programs that the build writes beside them.
. "$bin/zerafin_programs.sh" ||
  { echo "run.sh: the build wrote no list of programs ($bin/zerafin_programs.sh)" >&2; exit 1; }

pids=() helpers=()
# Every program runs in a process group of its own (job control), with whatever it starts: a
# panel's start question is a child process that the X11 message box forks.
set -m
alive() { local pid; for pid; do kill -0 -- "-$pid" 2>/dev/null && return 0; done; return 1; }
signal() { local sig=$1 pid; shift; for pid; do kill "-$sig" -- "-$pid" 2>/dev/null || true; done; }
# Ends what was started here: the displays first, while zerafinSIM still answers them (so
# none of them reports a lost link), then zerafinSIM. Each gets a terminate signal; what still
# runs after 3 s is killed.
stop_these() {
  local pid
  [ $# -gt 0 ] || return 0
  signal TERM "$@"
  for _ in $(seq 30); do
    alive "$@" || break
    sleep 0.1
  done
  signal KILL "$@"
  for pid; do wait "$pid" 2>/dev/null || true; done
}
stop() {
  local displays_now=("${helpers[@]}" "${pids[@]:1}") sim_now=("${pids[@]:0:1}")
  helpers=() pids=()
  stop_these "${displays_now[@]}"
  stop_these "${sim_now[@]}"
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# The stand-in peer first, in the caller's folder (file arguments are relative to it), so the
# displays find it when they open the link.
coproc SIM { exec "$bin/zerafinSIM" "${sim_args[@]}"; }
# Kept: bash unsets SIM_PID as soon as the coprocess has ended.
sim_pid=$SIM_PID
pids+=("$sim_pid")
line=
read -r line <&"${SIM[0]}" || true
if [ "$line" != ready ]; then
  wait "$sim_pid" 2>/dev/null || true
  pids=()
  echo "run.sh: zerafinSIM did not start${line:+: $line}" >&2
  exit 1
fi

# Where the browsers find the displays: this PC's addresses when it serves every network.
if [ -n "$http" ]; then
  http_host=${http%:*} http_port=${http##*:}
  http_host=${http_host#[} http_host=${http_host%]}
  case $http_host in
    0.0.0.0 | :: | "") hosts=$(hostname -I 2>/dev/null || true) ;;
    *) hosts=$http_host ;;
  esac
  [ -n "${hosts// /}" ] || hosts=$http_host
  if [ "$http_port" = 0 ]; then
    echo "run.sh: open the displays in a browser at the port zerafinSIM names above" >&2
  else
    for h in $hosts; do
      case $h in *:*) h="[$h]" ;; esac
      echo "run.sh: open the displays in a browser: http://$h:$http_port/" >&2
    done
  fi
  case $http_host in
    127.* | localhost | ::1) ;;
    *) [ $allow -eq 1 ] || echo "run.sh: only this PC may open them: add --allow CIDR (say" \
         "--allow 192.168.1.0/24) for the tablets and phones of your network" >&2 ;;
  esac
fi
if [ $desktop -eq 0 ]; then
  echo "run.sh: Ctrl+C stops zerafinSIM" >&2
  status=0
  wait "$sim_pid" 2>/dev/null || status=$?
  pids=()
  exit $status
fi

# The cockpit's layout is a settings file of its own in the build folder (the user's own
# zerafin.ini is left alone; ZERAFIN_SETTINGS names another): the four windows side by side,
# no start question, and each window's place remembered when it closes. It is written once;
# delete it for the first layout.
cockpit=${ZERAFIN_SETTINGS:-$here/build/release/cockpit.ini}
# The first layout is the one the package's demo starts with (the build writes it beside the
# programs, from the list of programs).
[ -f "$cockpit" ] || cp "$bin/cockpit.ini" "$cockpit"
export ZERAFIN_SETTINGS=$cockpit

# The radio reads its picture from its current folder; the panels find their bitmaps beside
# themselves.
for program in "${ZERAFIN_DISPLAYS[@]}"; do
  if [ "${ZERAFIN_KIND[$program]}" = radio ]; then
    (cd "$bin" && exec "./$program") &
  else
    "$bin/$program" &
  fi
  pids+=($!)
done
displays=("${pids[@]:1}")


# Until every display is closed; serving browsers, until Ctrl+C.
for pid in "${displays[@]}"; do wait "$pid" 2>/dev/null || true; done
if [ -n "$http" ]; then
  echo "run.sh: the displays are closed; zerafinSIM serves the browsers until Ctrl+C" >&2
  wait "$sim_pid" 2>/dev/null || true
fi
