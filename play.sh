#!/usr/bin/env bash
# Installs what is missing, builds Release into build/, makes the sample home folder with
# the data kit (or brings it up to date, never touching what the player changed) and starts
# the game in it. The home folder is $SORVIK_HOME when set, else build/home. Arguments are
# passed on to sorvik.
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
# A tree configured so already is left to the build, which configures it again itself when a
# CMakeLists.txt changes.
configured() {
    local o
    [ -f build/CMakeCache.txt ] || return 1
    for o in "${OPTIONS[@]}"; do
        o=${o#-D}
        grep -q "^${o%%=*}:[A-Z]*=${o#*=}\$" build/CMakeCache.txt || return 1
    done
}
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja "${OPTIONS[@]}"
elif ! configured; then
    cmake -S . -B build "${OPTIONS[@]}"
fi
cmake --build build -j "$(nproc)"

GAME_HOME=${SORVIK_HOME:-$ROOT/build/home}
# Status 3: the game runs in that home folder, and the kit left it alone; the copy started
# below says so and ends.
KIT=0
build/bin/datakit "$ROOT/data" "$GAME_HOME" || KIT=$?
[ "$KIT" = 0 ] || [ "$KIT" = 3 ] || exit "$KIT"
cd "$GAME_HOME"
export SORVIK_HOME="$GAME_HOME"
exec "$ROOT/build/bin/sorvik" "$@"
