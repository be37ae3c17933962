#!/usr/bin/env bash
# The displays as a user meets them before any window: --help and --version (exit 0), an
# argument they do not know (exit 2), and no display to open windows on (over SSH, from a
# console): one line naming the program and what it looked for, exit 1, at once. A video
# driver the user chose (SDL_VIDEODRIVER) is taken as it is.
# Usage: tests/displays/display_start_test.sh BIN_DIR VERSION
set -u
bin=$1 version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
work=$(mktemp -d /tmp/display_start_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A link folder of its own: no zerafinSIM of another test answers.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

. "$bin/zerafin_programs.sh" || { echo "FAIL: no list of programs in $bin" >&2; exit 1; }
for program in "${ZERAFIN_DISPLAYS[@]}"; do
  out=$(timeout 20 "$bin/$program" --help 2>"$work/err"); rc=$?
  [ $rc -eq 0 ] && [[ $out == "Usage: $program "*--version* ]] && [ ! -s "$work/err" ] &&
    pass "$program --help" || fail "$program --help: exit $rc, '$out', stderr '$(cat "$work/err")'"
  out=$(timeout 20 "$bin/$program" --version 2>&1); rc=$?
  [ $rc -eq 0 ] && [ "$out" = "$program (Zerafin) $version" ] && pass "$program --version: $out" ||
    fail "$program --version: exit $rc, '$out'"
  out=$(timeout 20 "$bin/$program" --fullscreen 2>&1); rc=$?
  [ $rc -eq 2 ] && [ "$out" = "$program: unknown argument '--fullscreen'; try '$program --help'" ] &&
    pass "$program with an unknown argument" || fail "$program --fullscreen: exit $rc, '$out'"

  # No display at all, and a display that is not there.
  for display in "" ":97"; do
    start=$(date +%s%N)
    if [ -z "$display" ]; then
      out=$(cd "$bin" && timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
              "./$program" 2>&1); rc=$?
    else
      out=$(cd "$bin" && timeout 20 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=$display \
              "./$program" 2>&1); rc=$?
    fi
    ms=$((($(date +%s%N) - start) / 1000000))
    what=${display:-unset}
    if [ $rc -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] &&
       [[ $out == "$program: no display to open windows on ("*DISPLAY*WAYLAND_DISPLAY*")" ]]; then
      pass "$program, DISPLAY $what: '$out' after $ms ms"
    else
      fail "$program, DISPLAY $what: exit $rc after $ms ms: '$out'"
    fi
  done
done

# SDL_VIDEODRIVER=offscreen on purpose: the panel runs (drawing where nobody sees it).
(cd "$bin" && exec env -u DISPLAY SDL_VIDEODRIVER=offscreen ZERAFIN_FULLSCREEN=no ./zerafinGL135) \
  >"$work/chosen.out" 2>&1 &
pid=$!
sleep 2
if kill -0 $pid 2>/dev/null; then
  pass "a video driver the user chose is taken as it is"
else
  fail "with SDL_VIDEODRIVER=offscreen the panel ended: $(cat "$work/chosen.out")"
fi
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
