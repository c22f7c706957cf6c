# Sourced by the build scripts (test.sh, scripts/clang-build.sh, scripts/fuzz.sh).
#
# fm_jobs MIB_PER_JOB: how many jobs to run at once: one per core, but no more than the
# available memory holds at MIB_PER_JOB each (a many-core machine with little memory
# otherwise has its compilers killed mid-build, silently), and at least one.
fm_jobs() {
  local per=$1 cores avail
  cores=$(nproc)
  avail=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
  if [[ "$avail" =~ ^[0-9]+$ ]] && ((avail / per < cores)); then
    cores=$((avail / per))
  fi
  ((cores >= 1)) || cores=1
  echo "$cores"
}

# fm_build BUILD_DIR JOBS [cmake --build arguments...]: builds; when that fails, builds once
# more with two jobs, so that a compiler killed for want of memory does not fail the run,
# while a real error fails again and is printed on its own.
fm_build() {
  local dir=$1 jobs=$2
  shift 2
  cmake --build "$dir" -j "$jobs" "$@" && return 0
  echo "build failed with $jobs jobs; once more with 2, to tell a real error from a lack of memory" >&2
  cmake --build "$dir" -j 2 "$@"
}
