#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS] [NAME...]
#
# Builds the fuzzing harnesses of the readers of outside files (fuzz/, clang with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in build/fuzz) and runs each
# named one (all by default) for SECONDS (60 by default). Corpora and any crash, hang or
# memory blow-up input are kept outside the source tree, in $FENMOOR_FUZZ_DIR (default
# ~/.cache/fenmoor-fuzz): corpus/NAME and findings/NAME. Seeds come from the shipped
# templates, fuzz/seeds/NAME and, for the archives, the photos and the kept measurements,
# from the harness itself.
#
# Prints per harness "fuzz_NAME_execs: N", "fuzz_NAME_coverage: N" (edges) and
# "fuzz_NAME_crashes: N", then "fuzz_harnesses: N" and "fuzz_crashes_total: N". Exits
# non-zero when a harness fails to build or anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
all=(plist expression composition cue subtitle templates dvdmenu archive project photo media measurements)
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${all[@]}")
for n in "${names[@]}"; do
  [[ " ${all[*]} " == *" $n "* ]] || { echo "fuzz.sh: no harness named $n (${all[*]})" >&2; exit 2; }
done

./scripts/install-deps.sh --fuzz

work=${FENMOOR_FUZZ_DIR:-$HOME/.cache/fenmoor-fuzz}
build=$src/build/fuzz
. scripts/build-jobs.sh
jobs=${FUZZ_BUILD_JOBS:-$(fm_jobs 1536)}
mkdir -p "$work"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFENMOOR_FUZZ=ON -DFENMOOR_TESTS=OFF -DFENMOOR_BENCH=OFF -DFENMOOR_WERROR=OFF >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
fm_build "$build" "$jobs" --target "${targets[@]}"

# The sanitizers' settings, for writing seeds and fuzzing alike (a harness writing its
# seeds exits like any process: without the suppressions the font caches read as a leak).
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$src/fuzz/lsan.supp QT_QPA_PLATFORM=offscreen

# The seeds of one harness, into its corpus folder (kept between runs).
seed() {
  local name=$1 corpus=$2
  case $name in
    plist)
      find resources -name '*.plist' -exec cp -n {} "$corpus/" \; ;;
    composition)
      find resources -name '*.qtz' -print0 | while IFS= read -r -d '' f; do
        cp -n "$f" "$corpus/$(basename "$f" | tr ' ' _)"; done ;;
    templates)
      # The type byte, the property list, "=====", the composition it names as Main.qtz.
      local type=0
      for folder in Slideshows Motions Subtitles Transitions Texts; do
        find "resources/Template/$folder" -name '*.plist' -print0 | while IFS= read -r -d '' p; do
          local qtz
          qtz=$(sed -n '/<key>QuartzName<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p}' "$p")
          local out
          out="$corpus/$(basename "$p" .plist | tr ' ' _)-$type"
          [ -e "$out" ] && continue
          { printf "\\x$(printf %02x $type)"
            sed "s|<string>$qtz</string>|<string>Main.qtz</string>|" "$p"
            printf '\n=====\n'
            cat "$(dirname "$p")/$qtz" 2>/dev/null || true; } >"$out"
        done
        type=$((type + 1))
      done ;;
    dvdmenu)
      find resources/menu_template.plugin/Menu -name Template.plist -print0 | while IFS= read -r -d '' p; do
        cp -n "$p" "$corpus/$(basename "$(dirname "$p")" | tr ' ' _).plist"; done ;;
    archive | project | photo | measurements)
      if ! FENMOOR_FUZZ_SEEDS="$corpus" "$build/fuzz/fuzz_$name" >"$work/$name-seeds.log" 2>&1; then
        echo "fuzz.sh: writing the seeds of $name failed (see $work/$name-seeds.log)" >&2
        return 1
      fi ;;
  esac
  if [ -d "fuzz/seeds/$name" ]; then cp -n fuzz/seeds/"$name"/* "$corpus/"; fi
}

total=0
failed=()
for n in "${names[@]}"; do
  corpus=$work/corpus/$n
  findings=$work/findings/$n
  mkdir -p "$corpus" "$findings"
  # A harness whose seeds fail still runs on the corpus it has; the run ends non-zero.
  seed "$n" "$corpus" || failed+=("$n")
  before=$(find "$findings" -type f | wc -l)
  dict=()
  [ -f "fuzz/dict/$n.dict" ] && dict=("-dict=fuzz/dict/$n.dict")
  # The project harness previews and exports what it reads: no single allocation may
  # come near what a damaged number could ask for.
  # The photo harness holds a picture to 16 MB (Qt's allocation limit, set by the harness).
  limits=()
  [ "$n" = project ] && limits=("-malloc_limit_mb=1024")
  [ "$n" = photo ] && limits=("-malloc_limit_mb=256")
  log=$work/$n.log
  # A crash stops the run; its input is in findings/NAME.
  "$build/fuzz/fuzz_$n" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "${limits[@]}" "$corpus" \
      >"$log" 2>&1 || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A harness that crashes on a seed prints no coverage line.
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | tr -dc 0-9 || true)
  crashes=$(( $(find "$findings" -type f | wc -l) - before ))
  total=$((total + crashes))
  echo "fuzz_${n}_execs: ${execs:-0}"
  echo "fuzz_${n}_coverage: ${coverage:-0}"
  echo "fuzz_${n}_crashes: $crashes"
  [ "$crashes" -gt 0 ] && echo "  (see $log and $findings)" >&2
done
echo "fuzz_harnesses: ${#names[@]}"
echo "fuzz_crashes_total: $total"
[ ${#failed[@]} -eq 0 ] || echo "fuzz.sh: seeds not written for: ${failed[*]}" >&2
[ "$total" -eq 0 ] && [ ${#failed[@]} -eq 0 ]
