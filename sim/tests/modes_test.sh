#!/usr/bin/env bash
# zerafinSIM's modes as a user starts them: the help of each reaches a pipe in full, and a bad
# command line ends with status 2, the error and where to look on standard error, and nothing on
# standard output. No mode is left running: each case ends by itself within its time-out.
# Usage: modes_test.sh ZERAFINSIM
set -u
sim=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-modes.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# MODE USAGE-LINE OPTION: `zerafinSIM MODE --help | cat` prints the help (the usage line first,
# OPTION among the options), and exits 0.
help_case() {
  local mode=$1 usage=$2 option=$3
  timeout 10 "$sim" $mode --help </dev/null 2>"$work/err" | cat >"$work/out"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || fail "'$mode --help' exited $status"
  [ "$(head -1 "$work/out")" = "$usage" ] || fail "'$mode --help | cat' starts '$(head -1 "$work/out")'"
  grep -q -- "^  $option" "$work/out" || fail "'$mode --help | cat' does not list $option"
  [ -s "$work/err" ] && fail "'$mode --help' wrote to standard error: $(cat "$work/err")"
}
help_case "" "Usage: zerafinSIM [options]" "--exit-after N"
help_case record "Usage: zerafinSIM record --out FILE [--offsets LIST | --all] [--interval-ms N]" "--duration-s S"
help_case relay "Usage: zerafinSIM relay --listen ADDR:PORT [options]" "--rate HZ"

# MODE ARGS... -- MESSAGE: exits 2 with "zerafinSIM[ MODE]: MESSAGE" and the pointer to the help.
bad_case() {
  local mode=$1
  shift
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  local message=$2 prefix="zerafinSIM${mode:+ $mode}"
  timeout 10 "$sim" $mode "${args[@]}" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 2 ] || fail "'$mode ${args[*]}' exited $status"
  [ -s "$work/out" ] && fail "'$mode ${args[*]}' wrote to standard output: $(cat "$work/out")"
  printf '%s: %s\nTry '\''%s --help'\''.\n' "$prefix" "$message" "$prefix" | cmp -s - "$work/err" ||
    fail "'$mode ${args[*]}' said: $(cat "$work/err")"
}
bad_case "" --sim -- "option --sim needs a value"
bad_case "" --demo=1 -- "option --demo takes no value"
bad_case "" --rate 30 -- "--rate needs --connect"
bad_case record --out f --speed 2 -- 'unknown argument "--speed"'
bad_case relay --allow 10.0.0.0/8 -- "--listen ADDR:PORT is needed"
bad_case relay --listen 127.0.0.1:0 --rate 0 -- "bad value for --rate: '0' (expected 1 to 1000 Hz)"

# Every mode's --version is zerafinSIM's.
version=$(timeout 10 "$sim" --version </dev/null | cat)
case $version in "zerafinSIM "[0-9]*) ;; *) fail "--version | cat printed '$version'" ;; esac
for mode in record relay; do
  out=$(timeout 10 "$sim" "$mode" --version </dev/null | cat)
  [ "$out" = "$version" ] || fail "$mode --version printed '$out'"
done

[ "$failed" -eq 0 ] && echo "zerafinSIM modes: all cases passed"
exit "$failed"
