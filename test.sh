#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest,
# headless (offscreen Qt, SDL's dummy audio driver). Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
. scripts/build-jobs.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fm_build build/test "$(fm_jobs 1536)"
./scripts/check-format.sh
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build/test --output-on-failure -j "$(fm_jobs 1024)" -LE xserver "$@"
# The few window tests that need a real X server (real drags with xdotool), one at a time
# on a virtual one.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/test --output-on-failure -L xserver --no-tests=ignore "$@"
