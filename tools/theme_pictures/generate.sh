#!/usr/bin/env bash
# Rebuilds the picture-theme backgrounds into src/app/theme/assets/images/themes/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -fPIC "$here/theme_pictures.cpp" -o "$tmp/theme_pictures" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/theme_pictures" "$root/src/app/theme/assets/images/themes"
