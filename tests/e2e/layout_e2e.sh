#!/usr/bin/env bash
# End to end: a German keyboard layout (setxkbmap de) on the desktop. The player's hometown in
# the driver information takes what is typed as the layout gives it (Z and Y at each other's
# places, ':' on Shift and the full stop's key, '@' on AltGr and Q, '"' on Shift and 2), and
# SAVE writes it into the car file; the game's keys stay at their places (Escape rolls the
# credits on the way out).
#   layout_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
setxkbmap -layout de || fail "setxkbmap could not set the German layout"
startGame
source "$(dirname "$0")/screen_shots.sh"
toMainMenu 120
keep menu
# DRIVER INFO, then PLAYER: the player's driver information.
click 185 322
awaitOrFail 20 "the car files" screen_is entrylst.pcx
click 626 578
awaitOrFail 20 "the driver information" screen_is dinfo.pcx
keep driver_info
# The hometown field, its end, then the text typed through the layout's keys (xdotool
# presses the keys that give each character on the German layout).
TYPED='Zoe:1@yz-"'
click 290 277
pace
xdotool key End
xdotool type --delay 60 "$TYPED"
pace
click 728 578
waitFor 300 eval 'grep -lqF -- "$TYPED" cars/*.car cars/*.CAR' ||
    fail "the car file does not hold \"$TYPED\": $(strings cars/*.car cars/*.CAR | grep -i -m1 "zoe\|yoe")"
origin
shot
keep driver_info_saved
click 80 578
awaitOrFail 20 "the car files again" screen_is entrylst.pcx
click 80 578
awaitOrFail 20 "the main menu again" screen_is mainmenu.pcx
# Escape, by its place, rolls the credits; a key ends them.
xdotool key Escape
awaitOrFail 30 "the credits" matches readme.pcx 430 0 370 56
xdotool key Escape
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: typed \"$TYPED\" on the German layout, pictures in $ART"
