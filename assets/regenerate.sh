#!/usr/bin/env bash
# Redraws every picture into assets/ and the contact sheet into docs/assets_sheet.png.
# Needs a C++20 compiler, Cairo (libcairo2-dev) and libstb-dev; any extra arguments go to the
# generator (for example --preview <folder> for the composed panels).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool_dir=$(mktemp -d)
trap 'rm -rf "$tool_dir"' EXIT
# Built on its own, so that a tree mid-change elsewhere does not stop the pictures.
# shellcheck disable=SC2046
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -I"$root" -isystem /usr/include/stb \
  "$root/assets/draw_assets.cpp" -o "$tool_dir/draw_assets" $(pkg-config --cflags --libs cairo)
mkdir -p "$root/docs"
"$tool_dir/draw_assets" "$root/assets" --sheet "$root/docs/assets_sheet.png" "$@"
echo "pictures written to $root/assets, contact sheet to $root/docs/assets_sheet.png"
