#!/usr/bin/env bash
# Installs what is missing, builds Release into build/, builds the sample home folder with
# the data kit and starts the game in it. The home folder is $SORVIK_HOME when set, else
# build/home. Arguments are passed on to sorvik.
set -euo pipefail
# A relative $SORVIK_HOME names a folder under the one play.sh was started in.
case "${SORVIK_HOME:-}" in
"" | /*) ;;
*) SORVIK_HOME="$(pwd)/$SORVIK_HOME" ;;
esac
cd "$(dirname "$0")"
ROOT=$(pwd)
tools/deps.sh

OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DSORVIK_SANITIZE=OFF -DSORVIK_TESTS=OFF -DSORVIK_BENCH=OFF)
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build "${OPTIONS[@]}"
else
    cmake -S . -B build -G Ninja "${OPTIONS[@]}"
fi
cmake --build build -j "$(nproc)"

GAME_HOME=${SORVIK_HOME:-$ROOT/build/home}
build/bin/datakit "$ROOT/data" "$GAME_HOME"
cd "$GAME_HOME"
export SORVIK_HOME="$GAME_HOME"
exec "$ROOT/build/bin/sorvik" "$@"
