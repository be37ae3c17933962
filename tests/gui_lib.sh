# Helpers for tests that drive the programs on an X display like a user. Source from bash.
# Every wait here is bounded, and a key is pressed only once the program has shown what the key
# answers; nothing is pressed twice.
#
#   gui_x TOOL ARGS...          an X tool (xdotool, xwininfo, import, xwd, xprop, xset) that
#                               cannot hang: it is ended after GUI_X_SECONDS (default 30)
#   gui_until SECONDS CMD...    runs CMD every 50 ms until it succeeds; 1 when SECONDS ran out
#   gui_reap PID [SECONDS]      waits for the child PID to end (default 10 s) and sets GUI_RC to
#                               its status; returns 1 (and kills it) when it did not end in time
#   gui_plain FILE              FILE's lines without carriage returns (Windows programs write
#                               them) and without the display's name each line begins with
#   gui_lines FILE PATTERN      how many lines of FILE are exactly PATTERN (as gui_plain gives
#                               them)
#   gui_wait_lines FILE PATTERN COUNT [SECONDS]   until FILE has COUNT such lines (default 60 s)
#   gui_window TITLE            prints the id of the viewable top-level window of that title
#   gui_wait_window TITLE [SECONDS]   gui_window, waited for (default 60 s)
#   gui_focus ID                gives the keyboard focus to the window and checks that it has it
#   gui_answer ERRFILE COUNT TITLE KEY   answers a message box: waits until the program has said
#                               for the COUNT-th time that the box TITLE is up (a line
#                               "message box: TITLE" on its standard error, ERRFILE) and its
#                               window is viewable, focuses it, presses KEY once and waits for
#                               the window to go
#   gui_hold KEY SECONDS CMD... holds KEY down in the focused window until CMD succeeds (the
#                               program read the key between two of its frames), then lets go
#   gui_results                 fail TEXT and pass TEXT: print "FAIL: TEXT" or "ok: TEXT",
#                               failures counting the first
#   gui_test_start NAME BIN_DIR PROGRAM...   the start of a test of programs in BIN_DIR: bin
#                               (BIN_DIR, absolute), work (a new folder, /tmp/NAME.XXXXXX) with a
#                               runtime folder of its own for the link, started=() (the PIDs the
#                               exit trap ends and reaps before it removes work) and gui_results;
#                               ends the script when a PROGRAM is not built in BIN_DIR
#
# Auto-repeat is switched off on the display (gui_no_repeat): a held key is one key press.

GUI_X_SECONDS=${GUI_X_SECONDS:-30}
GUI_RC=

gui_results() {
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  pass() { echo "ok: $*"; }
}

gui_test_start() {
  local name=$1 program
  bin=$(cd "$2" && pwd) || exit 1
  shift 2
  work=$(mktemp -d "/tmp/$name.XXXXXX")
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  started=()
  trap gui_test_cleanup EXIT
  gui_results
  for program; do
    [ -x "$bin/$program" ] || { echo "FAIL: $bin/$program is not built"; exit 1; }
  done
}

gui_test_cleanup() {
  local p
  for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${started[@]}"; do gui_reap "$p" 10; done
  rm -rf "$work"
}

gui_x() {
  timeout -k 5 "$GUI_X_SECONDS" "$@"
}

# Microseconds of the wall clock. Deadlines are kept in these: bash's SECONDS counts whole seconds
# since the shell began, so "SECONDS + 3" may come round in a little over 2 s.
gui_now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

gui_until() {
  local seconds=$1 end
  shift
  end=$(($(gui_now_us) + seconds * 1000000))
  while :; do
    "$@" && return 0
    [ "$(gui_now_us)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

gui_alive() { kill -0 "$1" 2>/dev/null; }
gui_dead() { ! kill -0 "$1" 2>/dev/null; }

gui_reap() {
  local pid=$1 seconds=${2:-10}
  GUI_RC=
  if ! gui_until "$seconds" gui_dead "$pid"; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    GUI_RC=137
    return 1
  fi
  # The process has ended: wait returns at once.
  wait "$pid"
  GUI_RC=$?
  return 0
}

# The displays begin each line on standard error with their name (zerafinSIM's own lines keep
# theirs: tests match them whole).
GUI_DISPLAY_NAMES='ZerafinRADIO|zerafinGL135|zerafinGL136|zerafinGLVOR|glpanel_test_panel'
gui_plain() {
  tr -d '\r' <"$1" 2>/dev/null | sed -E "s/^($GUI_DISPLAY_NAMES): //"
}

gui_lines() {
  gui_plain "$1" | grep -c -x -F -- "$2"
}

gui_has_lines() { [ "$(gui_lines "$1" "$2")" -ge "$3" ]; }

gui_wait_lines() {
  gui_until "${4:-60}" gui_has_lines "$1" "$2" "$3"
}

# The viewable one: a panel program also has a hidden window of its title (its picture source
# on Windows), and a box's window carries its title a moment before it is mapped.
gui_window() {
  local id
  for id in $(gui_x xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}'); do
    if gui_x xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

gui_wait_window() {
  local seconds=${2:-60} end id
  end=$(($(gui_now_us) + seconds * 1000000))
  while :; do
    id=$(gui_window "$1") && { echo "$id"; return 0; }
    [ "$(gui_now_us)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# gui_window_gone ID TITLE: no viewable window of that id and title. (The server hands a freed
# id to the next client: the next box may well have the same id.)
gui_window_gone() {
  local info
  info=$(gui_x xwininfo -id "$1" 2>/dev/null) || return 0
  ! { grep -q 'Map State: IsViewable' <<<"$info" && grep -qF "\"$2\"" <<<"$info"; }
}

# gui_box_done ERRFILE BOXES ID TITLE: the box has gone, or the program has shown another one
# since (which may have the same title and id).
gui_box_done() {
  [ "$(gui_plain "$1" | grep -c '^message box: ')" -gt "$2" ] || gui_window_gone "$3" "$4"
}

gui_has_focus() {
  [ "$(gui_x xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]
}

# Setting the focus again is harmless, unlike a second key press.
gui_focus() {
  gui_until 20 gui_focus_once "$1"
}

gui_focus_once() {
  gui_has_focus "$1" && return 0
  gui_x xdotool windowfocus "$1" 2>/dev/null
  gui_has_focus "$1"
}

gui_no_repeat() {
  gui_x xset r off 2>/dev/null || true
}

gui_answer() {
  local err=$1 count=$2 title=$3 key=$4 id boxes
  gui_wait_lines "$err" "message box: $title" "$count" ||
    { echo "the program did not show the box \"$title\" (#$count)" >&2; return 1; }
  id=$(gui_wait_window "$title") || { echo "the box \"$title\" did not appear" >&2; return 1; }
  gui_focus "$id" || { echo "the box \"$title\" does not take the focus" >&2; return 1; }
  boxes=$(gui_plain "$err" | grep -c '^message box: ')
  gui_x xdotool key "$key"
  gui_until 60 gui_box_done "$err" "$boxes" "$id" "$title" ||
    { echo "the box \"$title\" is still open after $key" >&2; return 1; }
}

gui_hold() {
  local key=$1 seconds=$2 rc=0
  shift 2
  gui_x xdotool keydown "$key"
  gui_until "$seconds" "$@" || rc=1
  gui_x xdotool keyup "$key"
  return $rc
}
