#!/usr/bin/env bash
# Installs what is missing, checks that every include and link runs down the module layers,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test through CTest: the unit tests first, then the end-to-end tests.
# Then builds the Release tree (the one ./play.sh makes, with its tests and benchmarks)
# with warnings as errors and runs the full-distance race sweep (label "sweep") there, and
# runs the threaded tests (label "threads") once more in a ThreadSanitizer tree that builds
# only them; there the dedicated-host, LAN, replay and ACCELERATE end-to-end runs carry the
# label too, the real tick thread beside the window loop.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
JOBS=$(nproc)

# Every include and every link runs down the module layers (docs/architecture.md).
python3 tools/layers.py

# A tree keeps the generator it was made with (./play.sh may have made build/).
configure() {
    local dir=$1
    shift
    if [ -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" "$@"
    else
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
}

BUILD=build-asan
# The benchmarks are built and run in the Release tree only.
configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DSORVIK_SANITIZE=ON -DSORVIK_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE 'e2e|sweep'
if ctest --test-dir "$BUILD" -N -L e2e | grep -q "Total Tests: [1-9]"; then
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L e2e
fi

# Some warnings come only from the optimiser: the Release tree must have none.
configure build -DCMAKE_BUILD_TYPE=Release -DSORVIK_SANITIZE=OFF -DSORVIK_WERROR=ON \
    -DSORVIK_TESTS=ON -DSORVIK_BENCH=ON
cmake --build build -j "$JOBS"
# The full-distance races over many weekends (label "sweep") run in the Release tree: hours of
# racing each, several times slower under the sanitizers.
ctest --test-dir build --output-on-failure -j "$JOBS" -L sweep

TSAN=build-tsan
# Its tests' sample home is made by the Release tree's data kit (the same data, in seconds).
configure "$TSAN" -DCMAKE_BUILD_TYPE=Debug -DSORVIK_SANITIZE=OFF -DSORVIK_TSAN=ON \
    -DSORVIK_BENCH=OFF -DSORVIK_TEST_DATAKIT="$PWD/build/bin/datakit"
# The threaded tests are programs of the same names; a fixture they need comes with them.
# The end-to-end runs need the programs and the rasteriser libraries.
mapfile -t TARGETS < <(ctest --test-dir "$TSAN" -N -L threads |
    sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p' | grep -v '_e2e$' |
    sed 's/^datakit_home$/datakit/')
[ ${#TARGETS[@]} -gt 0 ] || { echo "no threaded tests"; exit 1; }
TARGETS+=(datakit sorvik race_host vexsoft vexd3d vexglide)
cmake --build "$TSAN" -j "$JOBS" --target "${TARGETS[@]}"
# Every report goes to a file: a program of an end-to-end run that halts on one may not
# fail its test by itself.
REPORTS=$PWD/$TSAN/tsan-reports
rm -rf "$REPORTS" && mkdir -p "$REPORTS"
rc=0
TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1:log_path=$REPORTS/report" \
    ctest --test-dir "$TSAN" --output-on-failure -j "$JOBS" -L threads || rc=$?
if compgen -G "$REPORTS/report*" >/dev/null; then
    cat "$REPORTS"/report*
    echo "ThreadSanitizer reported the races above"
    rc=1
fi
[ "$rc" = 0 ] || exit "$rc"
FUZZ_DATAKIT=$PWD/build/bin/datakit fuzz/run.sh
