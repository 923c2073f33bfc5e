#!/usr/bin/env bash
# End to end: a newcomer's first drive into a wall. QUICK RACE, the rookie series (whose
# opener is the short oval, Millbrook), START RACE, and in the weekend hub, which opens on
# practice, DRIVE: the up arrow held with the wheel straight from the pit stall takes the car
# down the pit lane, across the track and into the outer wall of the turn, and along it. Its
# centre never stands beyond a wall (the program's watcher, race_host.cpp, checks every race
# step), and the car gets going.
#   wall_e2e.sh <race_host> <datakit> <data folder> <artefacts folder> [<steer key L/R>]
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4
STEER=${5:-}
HOLD=${WALL_HOLD_SECONDS:-30}

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameHome
rm -f "$ART/pilot.txt"
PILOT="$WORK/pilot.txt"
SORVIK_HOME="$WORK/home" SORVIK_PILOT_STATE="$PILOT" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
waitForGameWindow
START=$SECONDS

toMainMenu
keep menu
click 185 166
await 20 screen_is qrace.pcx || fail "QUICK RACE did not open the quick race screen"
changed qrace 20000
# The series list (All Tracks, CV1997, Rookie, Veldro): Rookie, whose opener is Millbrook.
click 373 113
changed series_list 500
click 200 160
changed series_chosen 500
click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
keep hub_practice
[ "$(record_int race.cfg 94)" = 2 ] || fail "the series chosen is not the rookie series"
[ "$(record_int options.cfg 99)" = 0 ] || fail "the event chosen is not the series' opener"

not_hub() { ! screen_is weekend.pcx; }
click 745 578
await 30 not_hub || fail "DRIVE did not open the driving screen"
changed drive_stall 20000
xdotool windowactivate --sync "$WID" 2>/dev/null
PACE=1 pace
xdotool keydown --window "$WID" Up
[ -n "$STEER" ] && xdotool keydown --window "$WID" "$([ "$STEER" = L ] && echo Left || echo Right)"
wall=""
for _ in $(seq 1 $((HOLD * 4))); do
    sleep 0.25
    wall=$(grep '^wall ' "$PILOT" 2>/dev/null) || continue
    echo "$wall" >>"$ART/pilot.txt"
done
[ -n "$STEER" ] && xdotool keyup --window "$WID" "$([ "$STEER" = L ] && echo Left || echo Right)"
xdotool keyup --window "$WID" Up
shot
keep drive_after
running || fail "the program ended while the car was driven"
read -r _ beyond first top d lat body <<<"$wall"
echo "held $HOLD s: top $top mph, now at $d,$lat; $beyond steps beyond a wall (first $first)"
[ "${body:-0}" = 1 ] || fail "the player's car has no collision body"
[ "${beyond:-1}" = 0 ] || fail "the car's centre stood beyond a wall in $beyond race steps"
[ "${top:-0}" -gt 20 ] || fail "the car never got going ($top mph)"

xdotool key --window "$WID" Escape
PACE=1 pace
kill "$APP_PID" 2>/dev/null
echo "PASS in $((SECONDS - START)) s, pictures in $ART"
exit 0
