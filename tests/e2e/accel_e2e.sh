#!/usr/bin/env bash
# End to end: a quick race taken to its end with ACCELERATE, under Xvfb with a window manager
# and the software rasteriser. QUICK RACE, the rookie series' opener at the short oval
# (Millbrook), the shortest race (1 %: 3 laps) and 5 opponents, START RACE; in the hub NEXT
# SESSION up to the race; ACCELERATE, Ok to its question: the race runs in the hub to its
# end, its flags and flagman shown there, and the accelerated standings give way to its
# result; BACK, LEAVE, BACK and EXIT through the credits; exit code 0. The ThreadSanitizer stage runs it: the hub's drawing and
# the tick thread's race side by side.
#   accel_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
startGame
START=$SECONDS

toMainMenu
click 185 166
await 20 screen_is qrace.pcx || fail "QUICK RACE did not open the quick race screen"
# The series list (All Tracks, CV1997, Rookie, Veldro): Rookie, whose opener is Millbrook.
click 373 113
pace
click 200 160
pace
typeInto 200 351 1
typeInto 200 379 5
click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
keep hub
[ "$(record_int race.cfg 4)" = 1 ] || fail "the race length did not reach the race settings"
[ "$(record_int race.cfg 21)" = 5 ] || fail "the opponents did not reach the race settings"

# NEXT SESSION until the race, whose hub shows ACCELERATE, where the hub's layout puts it.
read -r AX AY AW AH < <(awk '/widget btnAcceltime/ { on = 1 }
    on && $1 == "rect" { print $2, $3, $4, $5; exit }' "$DATA/layouts/weekend.txt")
[ -n "${AH:-}" ] || fail "no ACCELERATE button in the hub's layout"
accelShown() { matches wkacn.pcx "$AX" "$AY" "$AW" "$AH" 0 0; }
for _ in 1 2 3 4; do
    accelShown && break
    click 625 578
    await 20 accelShown && break
done
accelShown || fail "no ACCELERATE in the hub after four sessions"
keep hub_race

# ACCELERATE, Ok: the race runs in the hub to its end, the hub's view with its flags and
# flagman drawn meanwhile; then the accelerated race's standings, and its result.
click $((AX + AW / 2)) $((AY + AH / 2))
pace
keep accel_question
xdotool key --window "$WID" Return
awaitLog 120 "the race accelerated in the hub (128 ticks)" "^Timer executed" \
    $(($(logLines "^Timer executed") + 1))
origin
shot
keep hub_accelerated
await 600 screen_is rfstand.pcx || fail "the accelerated race did not reach its result"
keep race_result
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"

# LEAVE, Ok to the question, BACK to the main menu, EXIT through the credits.
after "the question whether to leave" 2000 click 64 578
xdotool key --window "$WID" Return
await 20 screen_is qrace.pcx || fail "leaving the weekend did not return to the quick race screen"
click 80 578
await 20 screen_is mainmenu.pcx || fail "BACK did not return to the main menu"
click 185 500
await 30 matches readme.pcx 430 0 370 56 || fail "EXIT did not roll the credits"
xdotool key --window "$WID" Escape

waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: exit $RC in $((SECONDS - START)) s, pictures in $ART"
exit 0
