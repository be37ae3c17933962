#!/usr/bin/env bash
# Installs the Debian packages Zerafin needs, only those that are missing: with everything in
# place it runs no apt-get at all.
# Usage: scripts/install_deps.sh run    what building and running the cockpit on Linux needs
#        scripts/install_deps.sh web    that, plus the build of the displays for browsers
#                                       (Emscripten), as ./run.sh --http builds them
#        scripts/install_deps.sh test   all of that, plus the browser the tests drive, the test
#                                       frameworks, the Windows and arm64 cross builds, Wine,
#                                       qemu, Xvfb, packaging and fuzzing
set -euo pipefail
what=${1:-run}

run_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libstb-dev
  libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri fonts-liberation fonts-dejavu-core
  xdotool libinih-dev libasio-dev libsodium-dev libcli11-dev libboost-dev)
test_pkgs=(libgtest-dev googletest libbenchmark-dev lintian help2man python3
  xvfb x11-utils imagemagick unzip mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386 libgl1-mesa-dri:i386 clang clang-tidy libclang-rt-14-dev libcairo2-dev
  debootstrap qemu-user g++-aarch64-linux-gnu libsdl2-dev:arm64 libsdl2-ttf-dev:arm64
  libfontconfig-dev:arm64 libgl-dev:arm64 libglu1-mesa-dev:arm64 libx11-dev:arm64 libinih-dev:arm64
  libsodium-dev:arm64)
# The web build runs Emscripten's tools on node (the machine's own, or Debian's) and installs
# the pages' hashes with npm (platform/web/package-lock.json): what ./run.sh --http needs. The
# browser tests drive Debian's chromium with playwright-core from npm (tests/web/package-lock.json).
web_pkgs=(emscripten nodejs)
# A node that brings its own npm (as NodeSource's does) conflicts with Debian's npm package.
command -v npm >/dev/null || web_pkgs+=(npm)
browser_test_pkgs=(chromium)

pkgs=("${run_pkgs[@]}")
case $what in
  run) ;;
  web) pkgs+=("${web_pkgs[@]}") ;;
  test) pkgs+=("${web_pkgs[@]}" "${browser_test_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: scripts/install_deps.sh run|web|test" >&2; exit 2 ;;
esac

# A name without an architecture means the machine's own; dpkg lists a multi-arch package
# once per installed architecture, so each line is matched on its own.
native=$(dpkg --print-architecture)
installed() {
  local want=$1 name status
  while read -r name status; do
    if [ "$status" = "install ok installed" ] &&
       { [ "$name" = "$want" ] || [ "$name" = "$want:$native" ]; }; then
      return 0
    fi
  done < <(dpkg-query -W -f='${binary:Package} ${Status}\n' "$want" 2>/dev/null)
  return 1
}
missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
  fi
done
# Another apt-get may hold the lock for a while (an unattended upgrade): wait for it.
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300)
"${apt[@]}" update -q
"${apt[@]}" install -y -q "${missing[@]}"
