#!/usr/bin/env bash
# End to end: the game as cmake --install puts it under a prefix, as a packager ships it and a
# player starts it, under Xvfb with openbox.
#   - the programs, the rasteriser libraries, the data kit with its sources, the launcher, the
#     desktop entry (naming the launcher under the prefix) and the icon are there;
#   - --help and --version answer on standard output, an unknown word is refused (status 2);
#   - started in a folder that is no home (no SORVIK_HOME), the game says how to make one with
#     the installed data kit, ends with status 1 and leaves nothing in the folder;
#   - the installed data kit makes the player's home (~/.local/share/sorvik), and the launcher
#     finds it up to date and starts the game in it: the game finds its data and its
#     rasteriser, reaches the main menu, writes nothing on standard output, and ends with
#     status 0 when closed, twice.
#   install_e2e.sh <build folder> <artefacts folder>
set -uo pipefail
BUILD=$(readlink -f "$1")
ART=$2

source "$(dirname "$0")/desktop.sh"
desktopProgram
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.txt" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$WORK/install.txt")"
for f in bin/sorvik bin/sorvik-play bin/sorvik-datakit bin/lobbyd lib/sorvik/sorvik \
    lib/sorvik/libvexsoft.so lib/sorvik/libvexd3d.so lib/sorvik/libvexglide.so \
    share/sorvik/data/ve.ini share/applications/sorvik.desktop \
    share/icons/hicolor/scalable/apps/sorvik.svg; do
    [ -e "$PREFIX/$f" ] || fail "the install has no $f"
done
grep -qx "Exec=$PREFIX/bin/sorvik-play" "$PREFIX/share/applications/sorvik.desktop" ||
    fail "the desktop entry does not start the installed launcher"
grep -qx "Icon=sorvik" "$PREFIX/share/applications/sorvik.desktop" || fail "the entry names no icon"

# The command line.
GAME="$PREFIX/bin/sorvik"
"$GAME" --help >"$WORK/help.txt" 2>"$WORK/help.err" || fail "--help ended with $?"
grep -q "^Usage: sorvik " "$WORK/help.txt" || fail "--help printed no usage: $(head -n 3 "$WORK/help.txt")"
[ ! -s "$WORK/help.err" ] || fail "--help wrote on standard error"
VERSION=$("$GAME" --version 2>&1) || fail "--version ended with $?"
[[ "$VERSION" == "sorvik (Veldro Elderon) "[0-9]* ]] || fail "--version said: $VERSION"
"$GAME" --fullscreen >"$WORK/bad.txt" 2>"$WORK/bad.err"
RC=$?
[ "$RC" = 2 ] || fail "an unknown word ended with $RC, not 2"
grep -q 'unknown word "--fullscreen"' "$WORK/bad.err" || fail "no word of the unknown word"
[ ! -s "$WORK/bad.txt" ] || fail "an unknown word wrote on standard output"

# A folder that is no home.
mkdir "$WORK/empty"
(cd "$WORK/empty" && unset SORVIK_HOME && SORVIK_NO_DIALOGS=1 exec "$GAME") >"$WORK/nohome.txt" 2>&1
RC=$?
[ "$RC" = 1 ] || fail "a start in no home ended with $RC, not 1"
grep -q "sorvik-datakit FOLDER makes one in FOLDER" "$WORK/nohome.txt" ||
    fail "the box does not say how to make a home: $(grep -m1 "home folder" "$WORK/nohome.txt")"
! grep -q "play.sh" "$WORK/nohome.txt" || fail "the installed game names ./play.sh"
[ -z "$(ls -A "$WORK/empty")" ] || fail "the start left $(ls -A "$WORK/empty") behind"

# The launcher, as the desktop entry starts it.
export HOME="$WORK/player"
unset XDG_DATA_HOME SORVIK_HOME
mkdir -p "$HOME"
GAME_HOME="$HOME/.local/share/sorvik"
LOG="$GAME_HOME/sorvik.log"
# The tests' sample home, when there is one, made by this tree's data kit: the installed kit
# finds it up to date (a sanitised kit takes most of a minute to build one). The installed kit
# makes it, or finds it made, before the launcher runs, so that the wait for the window is the
# game's alone.
mkdir -p "$(dirname "$GAME_HOME")"
[ -n "${SORVIK_TEST_HOME:-}" ] && makeHome "$PREFIX/bin/sorvik-datakit" "" "$GAME_HOME"
"$PREFIX/bin/sorvik-datakit" "$GAME_HOME" >"$WORK/kit.txt" 2>&1 ||
    fail "the installed data kit failed: $(tail -n 3 "$WORK/kit.txt")"
for start in first second; do
    (cd "$HOME" && exec "$PREFIX/bin/sorvik-play") >"$WORK/out.txt" 2>"$WORK/err.txt" &
    APP_PID=$!
    waitForGameWindow
    [ -f "$GAME_HOME/datakit.stamp" ] || fail "the launcher made no home in $GAME_HOME"
    LAYOUT="$GAME_HOME/LAYOUT"
    source "$(dirname "$0")/screen_shots.sh"
    toMainMenu 120
    keep "menu_$start"
    grep -q "^Loaded rasterizer libvexsoft.so" "$LOG" || fail "the rasteriser was not loaded"
    grep -q "^Loaded 16 bit sound samples" "$LOG" || fail "the sound samples were not found"
    wmctrl -F -c "Veldro Elderon" || fail "could not close the game"
    waitForEnd
    [ "$RC" = 0 ] || fail "the $start start ended with $RC"
    [ ! -s "$WORK/out.txt" ] || fail "the game wrote on standard output: $(head -n 3 "$WORK/out.txt")"
done
grep -q "^up to date" "$GAME_HOME/datakit.log" || fail "the second start built the home again"
echo "PASS: installed under $PREFIX, pictures in $ART"
