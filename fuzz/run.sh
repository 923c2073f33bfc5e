#!/usr/bin/env bash
# Builds the fuzz targets in a clang tree of their own (build-fuzz/), the data kit's sample
# home for their seeds, and runs every target on its seeds and the inputs kept in
# fuzz/regress/<target>/ (each of which once broke a loader).
#
#   fuzz/run.sh                        every target for 5 seconds (CI; test.sh runs this)
#   fuzz/run.sh --time 600             every target for 10 minutes, its corpus kept in
#                                      build-fuzz/corpus/<target> for the next run
#   fuzz/run.sh --time 600 trk season  only fuzz_trk and fuzz_season
#
# Targets run side by side, as many as there are cores ($FUZZ_JOBS when set). A crash, hang,
# leak, overflow or other undefined behaviour fails the run; the input that caused it is left
# in build-fuzz/artifacts/<target>/ and the target's report in build-fuzz/logs/<target>.log.
# So does a target whose coverage ends no higher than the empty input's alone: one that never
# reaches its reader fuzzes nothing. Each target's line, and the table at the end, give its
# coverage from the empty input, from its seeds and at the end, so that a target whose
# mutations add nothing to its seeds is seen. The fuzzers run without symbolising (on a
# loaded machine that alone can take minutes); a fault's input is run again, symbolised, for
# the report. An input that timed out (took over $FUZZ_TIMEOUT seconds, 10 unless set) is run
# again first: one that runs in time then was a stall of the machine, not a hang. To replay an input: build-fuzz/bin/fuzz_<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

TIME=5
KEEP=0
WANTED=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) TIME="$2"; KEEP=1; shift 2 ;;
    --help|-h) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) WANTED+=("fuzz_${1#fuzz_}"); shift ;;
  esac
done

BUILD=build-fuzz
JOBS=${FUZZ_JOBS:-$(nproc)}
tools/deps.sh
mkdir -p "$BUILD"
# Debug keeps the assertions; the tree's flags add -O1 (CMakeLists.txt).
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSORVIK_FUZZ=ON -DSORVIK_TESTS=OFF -DSORVIK_BENCH=OFF > "$BUILD/configure.log" ||
  { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS" --target fuzz_all datakit

# The sample home, built afresh so that the seeds are what the data kit makes today.
HOME_DIR=$PWD/$BUILD/home
rm -rf "$HOME_DIR"
# FUZZ_DATAKIT: a data kit built elsewhere (./test.sh passes the Release tree's), much faster
# than this tree's unoptimised one at making the same home.
ASAN_OPTIONS=detect_leaks=0 "${FUZZ_DATAKIT:-$BUILD/bin/datakit}" data "$HOME_DIR" > "$BUILD/datakit.log" 2>&1 ||
  { cat "$BUILD/datakit.log"; exit 1; }

# seeds <target>: the seed files of a target, one a line.
seeds() {
  local h=$HOME_DIR
  case "$1" in
    fuzz_pcx) ls -S "$h"/LAYOUT/*.pcx "$h"/FONT/*.pcx | tail -n 24 ;;
    fuzz_tga) ls "$h"/LAYOUT/*.tga ;;
    fuzz_bmap) ;;
    fuzz_mip | fuzz_mip_glide) ;;
    fuzz_viff) ls "$h"/cars/*.car | head -n 4 ;;
    fuzz_wav) ls -S "$h"/SOUND/*.wav "$h"/SOUND16/*.wav "$h"/SOUND/*.WAV | tail -n 16 ;;
    fuzz_sndtweak) ls "$h"/SOUND/sndtweak.txt "$h"/SOUND16/sndtweak.txt ;;
    fuzz_movie) ;;
    fuzz_win) ls "$h"/LAYOUT/*.win ;;
    fuzz_lyt) ls "$h"/LAYOUT/*.lyt ;;
    fuzz_fnt) ls "$h"/FONT/*.fnt ;;
    fuzz_credits) ls "$h"/credits.txt ;;
    fuzz_trk) ls "$h"/TRACKS/*/*.trk ;;
    fuzz_lp) ls "$h"/TRACKS/*/race.lp "$h"/TRACKS/*/pit.lp ;;
    fuzz_cam) ls "$h"/TRACKS/*/*.cam ;;
    fuzz_scr) ls "$h"/TRACKS/*/*.scr ;;
    fuzz_replayfx) ;;
    fuzz_tracktext) ls "$h"/TRACKS/*/*.txt | grep -v '/records.txt$' ;;
    fuzz_records) ls "$h"/TRACKS/*/records.txt ;;
    fuzz_places) ls "$h"/TRACKS/*/*.txt | grep -v '/records.txt$' ;;
    fuzz_car | fuzz_paintcar) ls "$h"/cars/*.car | head -n 8 ;;
    fuzz_paintimport) ;;
    fuzz_driverpic) ls "$h"/LAYOUT/chassis*.tga ;;
    fuzz_lst) ls "$h"/cars/*.LST ;;
    fuzz_cal) ls "$h"/*.cal "$h"/*.CAL ;;
    fuzz_setup) ls "$h"/TRACKS/*/default.st1 ;;
    fuzz_season | fuzz_options | fuzz_3do | fuzz_state | fuzz_netlink | fuzz_netgame | fuzz_hostlists | fuzz_rpl) ;;
    fuzz_restore | fuzz_frontdoor | fuzz_racesettings | fuzz_homefiles | fuzz_lobbycfg | fuzz_tracklist | fuzz_offline) ;;
    fuzz_setuppointer) ;;
    fuzz_lobbyd | fuzz_lobbyreply | fuzz_lobbytcp | fuzz_netpump | fuzz_hostadmin) ;;
    fuzz_veini) ls "$h"/ve.ini ;;
    fuzz_pklists) ls "$h"/LAYOUT/pkfonts.lst "$h"/LAYOUT/pkdecals.lst ;;
    *) echo "no seeds named for $1" >&2; return 1 ;;
  esac
}

ALL=$(cd "$BUILD/bin" && ls fuzz_*)
[ ${#WANTED[@]} -gt 0 ] || read -r -a WANTED <<< "$(echo $ALL)"
for t in "${WANTED[@]}"; do
  [ -x "$BUILD/bin/$t" ] || { echo "no fuzz target $t (have: $(echo $ALL))"; exit 1; }
done

WORK=$PWD/$BUILD/work
rm -rf "$WORK" "$BUILD/logs" "$BUILD/artifacts"
mkdir -p "$WORK" "$BUILD/logs"
export SORVIK_FUZZ_SEEDHOME=$HOME_DIR
export TMPDIR=$WORK
# Symbolised only where a fault is replayed for its report (replay_symbolised).
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:symbolize=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:symbolize=0
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null SORVIK_NO_DIALOGS=1
TIMEOUT_S=${FUZZ_TIMEOUT:-10}

# coverage_at <log> <event>: the coverage libFuzzer logged at that event (INITED: after the
# seeds; DONE: at the end; the last of any line when the run was cut short).
coverage_at() {
  case "$2" in
    any) sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$1" | tail -n 1 ;;
    *) sed -n "s/.*$2 *cov: \([0-9]*\).*/\1/p" "$1" | tail -n 1 ;;
  esac
}

# replay_symbolised <target> <input> <log>: the input once more, symbolised, into the log.
replay_symbolised() {
  echo "---- the input replayed, symbolised" >> "$3"
  ASAN_OPTIONS=${ASAN_OPTIONS/symbolize=0/symbolize=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS/symbolize=0/symbolize=1} \
    "$BUILD/bin/$1" -timeout="$TIMEOUT_S" -rss_limit_mb=2048 "$2" >> "$3" 2>&1 || true
}

# run_one <target>: seeds, then the fuzzer for TIME seconds; prints one line and keeps its
# coverage figures in $WORK/<target>.cov.
run_one() {
  local t=$1 log=$PWD/$BUILD/logs/$1.log
  local seed=$WORK/$t.seeds corpus=$WORK/$t.corpus art=$PWD/$BUILD/artifacts/$t/
  mkdir -p "$seed" "$corpus" "$art"
  seeds "$t" | while read -r f; do cp "$f" "$seed/"; done
  SORVIK_FUZZ_WRITE_SEED=$seed "$BUILD/bin/$t" -runs=0 > /dev/null 2>&1 || true
  [ -d "fuzz/regress/${t#fuzz_}" ] && cp "fuzz/regress/${t#fuzz_}"/* "$seed/" 2> /dev/null
  if [ "$KEEP" = 1 ]; then
    corpus=$PWD/$BUILD/corpus/$t
    mkdir -p "$corpus"
  fi
  # The coverage of the empty input alone, which the run has to grow past.
  local empty=$WORK/$t.empty from seeded to note=""
  mkdir -p "$empty"
  from=$("$BUILD/bin/$t" -runs=0 -close_fd_mask=3 "$empty" 2>&1 |
    sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' | head -n 1)
  local start=$SECONDS
  if ! "$BUILD/bin/$t" -max_total_time="$TIME" -timeout="$TIMEOUT_S" -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$art" "$corpus" "$seed" \
      > "$log" 2>&1; then
    local unit
    unit=$(ls -t "$art" 2> /dev/null | head -n 1)
    # A timeout that the same input does not repeat, given the same time, was the machine.
    if [ -n "$unit" ] && [[ "$unit" == timeout-* ]] &&
        "$BUILD/bin/$t" -timeout="$TIMEOUT_S" -rss_limit_mb=2048 "$art/$unit" \
          > "$log.replay" 2>&1; then
      note=" (one input stalled past ${TIMEOUT_S}s and ran in time when replayed)"
      rm -f "$art/$unit"
    else
      [ -n "$unit" ] && replay_symbolised "$t" "$art/$unit" "$log"
      printf '%-18s FAILED: see %s, input in %s\n' "$t" "$log" "$art"
      return 1
    fi
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  seeded=$(coverage_at "$log" INITED)
  to=$(coverage_at "$log" DONE)
  [ -n "$to" ] || to=$(coverage_at "$log" any)
  echo "$t ${from:-?} ${seeded:-?} ${to:-?}" > "$WORK/$t.cov"
  if [ -z "$from" ] || [ -z "$to" ] || [ "$to" -le "$from" ]; then
    printf '%-18s FAILED: coverage never grew past the empty input'"'"'s (%s to %s); see %s\n' \
      "$t" "${from:-?}" "${to:-?}" "$log"
    return 1
  fi
  printf '%-18s ok, %s inputs in %ss, coverage: empty input %s, seeds %s, end %s%s\n' "$t" \
    "${runs:-?}" $((SECONDS - start)) "$from" "${seeded:-?}" "$to" "$note"
}
export -f run_one seeds coverage_at replay_symbolised
export BUILD TIME KEEP HOME_DIR WORK TIMEOUT_S

echo "Fuzzing ${#WANTED[@]} targets for ${TIME}s each, $JOBS at a time"
status=0
printf '%s\n' "${WANTED[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}' || status=1

# What the seeds alone reach and what the mutations add, target by target.
echo
printf '%-18s %8s %8s %8s %8s\n' target empty seeds end added
for t in "${WANTED[@]}"; do
  [ -f "$WORK/$t.cov" ] || continue
  read -r _ from seeded to < "$WORK/$t.cov"
  added="?"
  [[ "$seeded" =~ ^[0-9]+$ && "$to" =~ ^[0-9]+$ ]] && added=$((to - seeded))
  printf '%-18s %8s %8s %8s %8s%s\n' "$t" "$from" "$seeded" "$to" "$added" \
    "$([ "$added" = 0 ] && echo "   (the mutations added nothing)")"
done
rm -rf "$WORK"
if [ $status -ne 0 ]; then
  for t in "${WANTED[@]}"; do
    if grep -qE "ERROR: |runtime error|==ABORTING|Test unit written" "$BUILD/logs/$t.log"; then
      echo "---- $t"
      grep -E -m 12 "ERROR: |SUMMARY|runtime error|#[0-9] .* in |Test unit written" \
        "$BUILD/logs/$t.log" || true
    fi
  done
  exit 1
fi
