# What a package's web folder must hold (sourced by the package checks): exactly the files of
# the build's bin/web (the pages of web/, the web build's displays when that build was there,
# and a gzip copy of each that compresses), every page as it is in web/, every copy the same
# bytes as its file once unpacked, no file executable, and the displays' three files each
# together or not at all.
# check_web_folder PACKAGED BUILT: calls fail (the caller's) for each fault; says what it found.
check_web_folder() {
  local packaged=$1 built=$2 root f name ext missing
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  [ -d "$packaged" ] || { fail "no web folder in the package ($packaged)"; return; }
  # A build without the network (no --http) has no bin/web: the package carries the pages alone.
  if [ ! -d "$built" ]; then
    if diff <(cd "$root/web" && find . -type f | sort) <(cd "$packaged" && find . -type f | sort) >/dev/null; then
      echo "ok: web folder: the pages alone (a build without the network)"
    else
      fail "the package's web folder is not web/ (a build without the network, no $built)"
    fi
    return
  fi
  if ! diff <(cd "$built" && find . -type f | sort) <(cd "$packaged" && find . -type f | sort) \
       >/tmp/web_folder_diff.$$; then
    fail "the package's web folder differs from the build's bin/web (< missing, > extra):"
    cat /tmp/web_folder_diff.$$
  fi
  rm -f /tmp/web_folder_diff.$$
  while IFS= read -r f; do
    cmp -s "$root/web/$f" "$packaged/$f" || fail "web page $f missing or different"
  done < <(cd "$root/web" && find . -type f | sed 's|^\./||')
  while IFS= read -r f; do
    if [ ! -f "$packaged/${f%.gz}" ] || ! gzip -dc "$packaged/$f" 2>/dev/null | cmp -s - "$packaged/${f%.gz}"; then
      fail "web/$f is not the gzip of web/${f%.gz}"
    fi
  done < <(cd "$packaged" && find . -type f -name '*.gz' | sed 's|^\./||')
  for f in "$packaged"/*.html "$packaged"/*.js "$packaged"/*.css; do
    [ -f "$f" ] && [ ! -f "$f.gz" ] && fail "web/$(basename "$f") has no gzip copy"
  done
  [ -z "$(find "$packaged" -type f -perm /111)" ] || fail "executable files in the web folder: $(find "$packaged" -type f -perm /111 | tr '\n' ' ')"
  local with=() without=()
  for name in "${ZERAFIN_DISPLAYS[@]}"; do
    missing=0
    for ext in js wasm data; do [ -f "$packaged/$name.$ext" ] || missing=$((missing + 1)); done
    case $missing in
      0) with+=("$name") ;;
      3) without+=("$name") ;;
      *) fail "web/$name: only some of $name.js, .wasm and .data" ;;
    esac
  done
  echo "ok: web folder checked; the displays in the browser: ${with[*]:-none (built without the web build)}"
}
