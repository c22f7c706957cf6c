#!/usr/bin/env bash
# scripts/clang-build.sh [TARGET...]
#
# Builds Fenmoor and its tests with Debian's clang (clang 14) in build/clang, so that
# code GCC takes and clang refuses does not land (clang's builds are the sanitizer and
# fuzzing builds). Building is the check: the tests run in the GCC build (./test.sh).
# Without optimisation or debug information, to keep it quick; warnings are errors as in
# the GCC build. Builds every target, or the given ones.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --fuzz
. scripts/build-jobs.sh
jobs=${CLANG_BUILD_JOBS:-$(fm_jobs 1536)}
CC=clang-14 CXX=clang++-14 cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DFENMOOR_BENCH=OFF >/dev/null
if (($#)); then
  fm_build build/clang "$jobs" --target "$@"
else
  fm_build build/clang "$jobs"
fi
