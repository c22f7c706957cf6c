#!/usr/bin/env bash
# The ThreadSanitizer check, run by hand (CI has no time for it): builds the given test
# targets in build/tsan and runs the tests whose names match the pattern under the
# checker, each in a process of its own (ctest). Every report goes to build/tsan/tsan-logs;
# a test with a report fails (REPEAT=n runs each n times). How to read the reports:
# docs/threads.md.
#   scripts/tsan-check.sh <ctest -R pattern> <test target>...
#   scripts/tsan-check.sh '^PhotoTrackThreads\.' test_photo_track
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,8p' "$0" >&2; exit 2; }
pattern=$1
shift
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD/..} CCACHE_NOHASHDIR=true
jobs=${JOBS:-3}
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENMOOR_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target fm_tsan_fork_spawn "$@"
logs=$PWD/build/tsan/tsan-logs
rm -rf "$logs" && mkdir -p "$logs"
# Interceptors called from libraries that are not built for the checker (Qt, FFmpeg,
# libstdc++) do not report; their locks still count.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/tests/tsan.supp log_path=$logs/report"
export LD_PRELOAD=$PWD/build/tsan/tests/libfm_tsan_fork_spawn.so
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
status=0
ctest --test-dir build/tsan -R "$pattern" -j "$jobs" --repeat "until-fail:${REPEAT:-1}" --output-on-failure || status=$?
reports=$(cat "$logs"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
echo "ThreadSanitizer reports: $reports (in $logs)"
[ "$reports" -eq 0 ] && exit "$status"
exit 1
