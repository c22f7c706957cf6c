#!/usr/bin/env bash
# Installs what is missing, builds Fenmoor (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENMOOR_TESTS=OFF -DFENMOOR_BENCH=OFF >/dev/null
cmake --build build/release --target Fenmoor
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Fenmoor needs a display: no DISPLAY or WAYLAND_DISPLAY is set. Start it from a desktop session." >&2
  exit 1
fi
exec build/release/src/Fenmoor "$@"
