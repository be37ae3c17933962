#!/usr/bin/env bash
# The rules the tree keeps (docs/architecture.md), checked over the sources:
#   1. no module above platform/ includes an OS header or tests a platform macro;
#   2. no CMakeLists.txt chooses by platform (if(WIN32), APPLE, UNIX) outside platform/, the
#      top-level CMakeLists.txt and cmake/ (the toolchains and the build's own helpers);
#   3. every backend file under platform/ opens with what it implements, emulates and leaves out
#      (in its own opening comment, or in that of its header of the same name);
#   4. with a compile database and clang-tidy, no production function is longer than 120 lines.
# Usage: tests/tree/tree_rules_test.sh [BUILD_DIR]   (BUILD_DIR holds compile_commands.json)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
failed=0
fail() {
  echo "tree rules: $*" >&2
  failed=1
}

# The production modules: every top folder with a CMakeLists.txt but platform/, tests/, bench/,
# fuzz/ and the build folders; their tests/ and testing/ folders aside (tests may use anything).
modules=()
for d in */; do
  d=${d%/}
  case $d in platform | tests | bench | fuzz | build | cmake | docs | packaging | scripts) continue ;; esac
  [ -f "$d/CMakeLists.txt" ] && modules+=("$d")
done
sources() {
  find "${modules[@]}" \( -name tests -o -name testing \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -print
}

os_headers='windows\.h|winsock2?\.h|ws2tcpip\.h|bcrypt\.h|mmsystem\.h|shlobj\.h|io\.h|direct\.h|process\.h'
os_headers+='|unistd\.h|fcntl\.h|poll\.h|signal\.h|sched\.h|pthread\.h|dlfcn\.h|dirent\.h|pwd\.h|netdb\.h|termios\.h'
os_headers+='|sys/[a-z_]+\.h|netinet/[a-z_]+\.h|arpa/[a-z_]+\.h|linux/[a-z_]+\.h|X11/[A-Za-z_]+\.h|SDL[A-Za-z_0-9]*\.h|sodium\.h'
macros='_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__linux__|__linux|__unix__|__APPLE__|__x86_64__|__i386__|__aarch64__|__arm__|__EMSCRIPTEN__'

while IFS= read -r file; do
  grep -nHE "^\s*#\s*include\s*<($os_headers)>" "$file" | while IFS= read -r hit; do
    echo "tree rules: an OS header above platform/: $hit" >&2
  done
  grep -nHE "^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b($macros)\b" "$file" | while IFS= read -r hit; do
    echo "tree rules: a platform macro above platform/: $hit" >&2
  done
done < <(sources) 2>&1 | tee /tmp/tree_rules.$$ >&2
[ -s /tmp/tree_rules.$$ ] && failed=1
rm -f /tmp/tree_rules.$$

while IFS= read -r hit; do
  fail "a platform choice outside platform/: $hit"
done < <(find . -path ./platform -prune -o -path ./cmake -prune -o -path './build*' -prune -o \
           -name CMakeLists.txt -print | grep -v '^\./CMakeLists\.txt$' |
         xargs grep -nHE '^\s*(else)?if\s*\(.*\b(WIN32|APPLE|UNIX|MINGW|MSVC)\b')

opening() {  # the comment lines before the first line of code
  awk '/^[[:space:]]*(\/\/|$)/ { print; next } { exit }' "$1"
}
for file in platform/*/*.cpp; do
  text=$(opening "$file")
  header=${file%.cpp}.h
  [ -f "$header" ] && text+=$'\n'$(opening "$header" | sed '/^#pragma/d'; sed -n '2,/^#include/p' "$header")
  for word in Implements: Emulates: 'Leaves out:'; do
    grep -q "^// *$word" <<<"$text" || fail "$file: its opening lacks \"$word\" (what it implements, emulates and leaves out)"
  done
done

build=${1:-}
if [ -n "$build" ] && [ -f "$build/compile_commands.json" ] && command -v clang-tidy >/dev/null; then
  config='{Checks: "-*,readability-function-size",
           CheckOptions: [{key: readability-function-size.LineThreshold, value: 120}]}'
  list=$(python3 - "$build/compile_commands.json" "$root" "${modules[@]}" platform <<'PY'
import json, sys
db, root, dirs = sys.argv[1], sys.argv[2].rstrip('/') + '/', sys.argv[3:]
for entry in json.load(open(db)):
    rel = entry['file'][len(root):] if entry['file'].startswith(root) else None
    if rel is None or rel.split('/')[0] not in dirs:
        continue
    parts = rel.split('/')
    if 'tests' in parts or 'testing' in parts:
        continue
    print(entry['file'])
PY
  )
  long=$(printf '%s\n' $list | xargs -P "${ZERAFIN_JOBS:-4}" -n 4 clang-tidy -p "$build" \
           --config="$config" --quiet 2>/dev/null | grep -E 'warning: function .* exceeds' | sort -u)
  if [ -n "$long" ]; then
    fail "functions longer than 120 lines (clang-tidy readability-function-size):"
    echo "$long" >&2
  fi
else
  echo "tree rules: function lengths not checked (no compile database or no clang-tidy)"
fi

if [ "$failed" -ne 0 ]; then
  echo "tree rules: FAILED" >&2
  exit 1
fi
echo "tree rules: all kept"
