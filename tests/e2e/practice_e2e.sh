#!/usr/bin/env bash
# End to end: the first thing a newcomer does. QUICK RACE with its defaults, START RACE, and in
# the weekend hub, which opens on practice, DRIVE; holding the up arrow for 5 seconds takes the
# car down the pit lane above 20 mph.
#   practice_e2e.sh <race_host> <datakit> <data folder> <artefacts folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameHome
rm -f "$ART/pilot.txt"
PILOT="$WORK/pilot.txt"
# The watcher only reports the car's speed: nobody creates its keys file, the test holds the key.
SORVIK_HOME="$WORK/home" SORVIK_PILOT_STATE="$PILOT" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
waitForGameWindow
START=$SECONDS

toMainMenu
click 185 166
await 20 screen_is qrace.pcx || fail "QUICK RACE did not open the quick race screen"
click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
keep hub_practice

not_hub() { ! screen_is weekend.pcx; }
click 745 578
await 30 not_hub || fail "DRIVE did not open the driving screen"
changed drive_stall 20000
xdotool windowactivate --sync "$WID" 2>/dev/null
PACE=1 pace # the focus reaches the program before the key goes down
xdotool keydown --window "$WID" Up
top=0
for _ in $(seq 1 20); do
    sleep 0.25
    read -r _ _ mph _ <"$PILOT" 2>/dev/null || continue
    echo "$mph" >>"$ART/pilot.txt"
    [ "${mph:-0}" -gt "$top" ] 2>/dev/null && top=$mph
done
xdotool keyup --window "$WID" Up
shot
keep drive_after_5s
running || fail "the program ended while the car was driven"
[ "$top" -gt 20 ] || fail "holding the up arrow for 5 s in practice gave $top mph"
echo "practice: $top mph after 5 s of the up arrow"

xdotool key --window "$WID" Escape
PACE=1 pace
kill "$APP_PID" 2>/dev/null
echo "PASS in $((SECONDS - START)) s, pictures in $ART"
exit 0
