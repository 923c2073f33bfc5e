#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test through CTest: the unit tests first, then the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
JOBS=$(nproc)
BUILD=build-asan
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVIK_SANITIZE=ON
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE e2e
if ctest --test-dir "$BUILD" -N -L e2e | grep -q "Total Tests: [1-9]"; then
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L e2e
fi
fuzz/run.sh
