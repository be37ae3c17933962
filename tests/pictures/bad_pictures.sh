#!/usr/bin/env bash
# Every program given each bad picture of tests/pictures/bad (and a pipe, a folder and a device
# in the picture's place): it reports a file error naming the picture and ends with 1, with no
# crash and no hang. On Linux the error goes to standard error (no display); a Windows build
# runs under Wine, where the error is a message box whose text is read and then answered.
# Usage: tests/pictures/bad_pictures.sh BIN_DIR   (BIN_DIR holds *.exe: the Windows build)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
wine=
[ -f "$bin/ZerafinRADIO.exe" ] && wine=1
if [ -n "$wine" ] && [ -z "${ZERAFIN_WINE_IN_XVFB:-}" ]; then
  exec "$here/../with_xvfb.sh" env ZERAFIN_WINE_IN_XVFB=1 "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bad_pictures.XXXXXX")
prefix=
cleanup() {
  [ -n "$prefix" ] && zw_stop "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "$wine" ]; then
  . "$here/../wine/wine_lib.sh"
  prefix=$(zw_prefix_new) || { echo "FAIL: no Wine prefix"; exit 1; }
fi
failures=0
slowest_ms=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$bin/zerafin_programs.sh" || { echo "FAIL: no list of programs in $bin" >&2; exit 1; }
# Every picture a display loads, from the list of programs.
pictures=()
for program in "${ZERAFIN_DISPLAYS[@]}"; do
  for name in ${ZERAFIN_PICTURES[$program]}; do
    [[ " ${pictures[*]} " == *" $name "* ]] || pictures+=("$name")
  done
done

# A folder holding the program and, under every picture name it loads, the bad picture (the
# panels read their bitmaps beside the program, the radio its picture from the current folder).
# make_folder DIR KIND SOURCE   KIND: file (a copy of SOURCE), fifo, folder or device
make_folder() {
  local dir=$1 kind=$2 source=${3:-} name
  mkdir -p "$dir"
  for name in "${pictures[@]}"; do
    case $kind in
      file) cp "$source" "$dir/$name" ;;
      fifo) mkfifo "$dir/$name" ;;
      folder) mkdir "$dir/$name" ;;
      device) ln -s /dev/zero "$dir/$name" ;;
    esac
  done
}

# run_linux PROGRAM DIR CASE: no display, so the file error is a line on standard error.
run_linux() {
  local program=$1 dir=$2 what=$3 start rc ms
  cp "$bin/$program" "$dir/$program"
  start=$(date +%s%N)
  (cd "$dir" && exec env -u DISPLAY SDL_VIDEODRIVER=offscreen ZERAFIN_FULLSCREEN=no \
     XDG_RUNTIME_DIR="$work" timeout 20 "./$program") >"$dir/out" 2>"$dir/err" </dev/null
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ $ms -gt $slowest_ms ] && slowest_ms=$ms
  rm -f "$dir/$program"
  if [ $rc -ne 1 ]; then
    fail "$program, $what: ended with $rc (124: did not end within 20 s); said: $(head -3 "$dir/err")"
  elif ! grep -qE "'[^']*(GRUPORADIO\.JPG|\.BMP)' (is not a readable|is not a regular)" "$dir/err"; then
    fail "$program, $what: no file error naming the picture: $(head -3 "$dir/err")"
  else
    echo "ok: $program, $what: exit 1 after $ms ms: $(head -1 "$dir/err")"
  fi
}

# run_wine PROGRAM DIR CASE TITLE: the message box is read, answered, and the exit code checked.
run_wine() {
  local program=$1 dir=$2 what=$3 title=$4 start pid rc ms text
  cp "$bin/$program" "$dir/$program"
  start=$(date +%s%N)
  (cd "$dir" && ZERAFIN_FULLSCREEN=no XDG_RUNTIME_DIR="$work" exec timeout 60 \
     env WINEPREFIX="$prefix" WINEDEBUG=-all wine "./$program") >"$dir/out" 2>&1 </dev/null &
  pid=$!
  text=$(zw_run "$prefix" "$bin/win_box_text.exe" "$title" 30 2>&1 | tr -d '\r')
  for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  wait $pid
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ $ms -gt $slowest_ms ] && slowest_ms=$ms
  rm -f "$dir/$program"
  if [ $rc -ne 1 ]; then
    fail "$program, $what: ended with $rc; box: $text"
  elif ! grep -qE "(GRUPORADIO\.JPG|\.BMP)' (is not a readable|is not a regular)" <<<"$text"; then
    fail "$program, $what: the box does not name the picture: $text"
  else
    echo "ok: $program, $what: box, then exit 1 after $ms ms: $(head -1 <<<"$text")"
  fi
}

cases=()
for f in "$here"/bad/*; do cases+=("file:$f"); done
cases+=(folder:)
[ -z "$wine" ] && cases+=(fifo: device:)  # Wine maps neither to a Windows file

n=0
for c in "${cases[@]}"; do
  kind=${c%%:*}
  source=${c#*:}
  what=${source:+$(basename "$source")}
  what=${what:-a $kind}
  for program in "${ZERAFIN_DISPLAYS[@]}"; do
    n=$((n + 1))
    dir=$work/case$n
    make_folder "$dir" "$kind" "$source"
    if [ -n "$wine" ]; then
      title=ERROR
      [ "${ZERAFIN_KIND[$program]}" = radio ] && title=$program
      run_wine "$program.exe" "$dir" "$what" "$title"
    else
      run_linux "$program" "$dir" "$what"
    fi
    rm -rf "$dir"
  done
done
echo "slowest: $slowest_ms ms from start to exit"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
