#!/usr/bin/env bash
# Installs the Debian packages Zerafin needs, only those that are missing.
# Usage: scripts/install_deps.sh run    what building and running the cockpit on Linux needs
#        scripts/install_deps.sh test   that, plus the Windows cross build, Wine, Xvfb and fuzzing
set -euo pipefail
what=${1:-run}

run_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libstb-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri fonts-liberation fonts-dejavu-core
  libgtest-dev googletest libbenchmark-dev xdotool)
test_pkgs=(xvfb x11-utils imagemagick mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386 libgl1-mesa-dri:i386 clang libclang-rt-14-dev libcairo2-dev)

pkgs=("${run_pkgs[@]}")
if [ "$what" = test ]; then pkgs+=("${test_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  if [[ "$p" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
    break
  fi
done
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
