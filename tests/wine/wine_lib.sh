# Wine helpers for tests of the Windows build. Source this file from bash:
#   . tests/wine/wine_lib.sh
#
#   zw_template            prints the template prefix, booting it once when missing (cached in
#                          $ZERAFIN_WINE_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/zerafin-wine)
#   zw_prefix_new          prints a new private prefix: a cp -a copy of the template
#   zw_run PREFIX PROG ARGS...   runs PROG in the prefix in the foreground, returns its exit code
#   zw_start PREFIX PROG ARGS... starts PROG in the background; sets ZW_PID and remembers it
#   zw_wait_window TITLE [SECONDS]  waits (default 30 s) for a window of that exact title on
#                          $DISPLAY; returns 1 on time-out
#   zw_screenshot FILE     saves the whole screen of $DISPLAY (ImageMagick import)
#   zw_stop PREFIX         ends every Wine process of that prefix (wineserver -k), waits (bounded)
#                          for the programs started with zw_start and removes the prefix
#
# All programs run with WINEDEBUG=-all. Every prefix has its own wineserver, so tests with their
# own prefixes may run side by side; zw_stop touches only its own prefix. A display must be set
# (run under tests/with_xvfb.sh).

ZW_PIDS=()

zw_cache_dir() {
  echo "${ZERAFIN_WINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zerafin-wine}"
}

# The template depends on the Wine build; a new Wine gets a new template.
zw_template_key() {
  local version inf_time
  version=$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_')
  inf_time=$(stat -c %Y /usr/share/wine/wine.inf 2>/dev/null || echo 0)
  echo "${version}-${inf_time}"
}

# Boots a fresh prefix in $1 and sets it up for unattended tests.
zw_boot_prefix() {
  local prefix=$1
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all
    # No Mono or Gecko installers (there is no network), no menu entries on the host.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wineboot --init >/dev/null 2>&1 || exit 1
    # Unmanaged windows: the window manager-free Xvfb shows them exactly where they ask to be.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || exit 1
    # A crashing program must end, not wait on a crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 || exit 1
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f \
      >/dev/null 2>&1 || exit 1
    # No sound devices: probing them only slows every start.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null 2>&1 || exit 1
    wineserver -w
  ) || return 1
  # The prefix holds copies of Wine's builtin modules; Wine loads those from its own folder, so
  # the copies only need to exist. Dropping their debug sections makes each test's copy 3x cheaper.
  find "$prefix/drive_c/windows" -type f -size +64k \
    \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' \
    -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' -o -iname '*.ds' \) \
    -print0 | xargs -0 -r -P4 -n64 sh -c '
      for f; do
        grep -q "Wine builtin DLL" "$f" 2>/dev/null || continue
        x86_64-w64-mingw32-strip --strip-debug "$f" 2>/dev/null ||
          i686-w64-mingw32-strip --strip-debug "$f" 2>/dev/null || true
      done' sh
  return 0
}

zw_template() {
  local cache key template lock
  cache=$(zw_cache_dir)
  key=$(zw_template_key)
  template="$cache/prefix-$key"
  if [ -f "$template/.zerafin-ready" ]; then
    echo "$template"
    return 0
  fi
  mkdir -p "$cache" || return 1
  lock="$cache/template.lock"
  (
    flock -x 9 || exit 1
    if [ ! -f "$template/.zerafin-ready" ]; then
      local work
      work=$(mktemp -d "$cache/boot.XXXXXX") || exit 1
      echo "wine: booting a template prefix in $template (once)" >&2
      if ! zw_boot_prefix "$work/prefix"; then
        echo "wine: could not boot a prefix (wineboot failed)" >&2
        WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
        rm -rf "$work"
        exit 1
      fi
      touch "$work/prefix/.zerafin-ready"
      rm -rf "$template"
      mv "$work/prefix" "$template" && rm -rf "$work"
    fi
  ) 9>"$lock" || return 1
  echo "$template"
}

zw_prefix_new() {
  local template prefix tmp
  template=$(zw_template) || return 1
  tmp=${ZERAFIN_WINE_TMP:-${TMPDIR:-/tmp}}
  # Prefixes of runs that were killed outright (no cleanup ran); no test runs for a day.
  find "$tmp" -maxdepth 1 -name 'zerafin-wine.*' -type d -user "$(id -u)" -mmin +1440 \
    -exec rm -rf {} + 2>/dev/null
  prefix=$(mktemp -d "$tmp/zerafin-wine.XXXXXX") || return 1
  # A real copy: programs write to their prefix, and the template must stay as it is.
  if ! cp -a "$template/." "$prefix/"; then
    rm -rf "$prefix"
    return 1
  fi
  # cp -a gave the folder the template's time; the stale-prefix sweep goes by this one.
  touch "$prefix"
  echo "$prefix"
}

zw_run() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" wine "$@"
}

zw_start() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" wine "$@" &
  ZW_PID=$!
  ZW_PIDS+=("$ZW_PID")
}

zw_wait_window() {
  local title=$1 seconds=${2:-30} end
  end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do
    if timeout -k 5 30 xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then return 0; fi
    sleep 0.2
  done
  echo "wine: no window titled \"$title\" after ${seconds}s" >&2
  return 1
}

zw_screenshot() {
  timeout -k 5 30 import -window root "$1"
}

zw_stop() {
  local prefix=$1 pid
  [ -n "$prefix" ] || return 0
  WINEPREFIX=$prefix timeout -k 5 30 wineserver -k >/dev/null 2>&1
  for pid in "${ZW_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    # Bounded: a program that outlives its wineserver is ended outright.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  ZW_PIDS=()
  WINEPREFIX=$prefix timeout -k 5 60 wineserver -w >/dev/null 2>&1
  case $prefix in
    */zerafin-wine.*) rm -rf "$prefix" ;;
  esac
}
