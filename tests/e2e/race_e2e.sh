#!/usr/bin/env bash
# End to end: a quick race weekend from the main menu, as a player drives it with the mouse
# and the keyboard, under Xvfb with a window manager and the software rasteriser. QUICK RACE,
# the rookie series' opener at the sample short oval (Millbrook) with the shortest race the
# length allows (1 % of 150 laps gives its 3) and 10 opponents, realistic driving (arcade
# would skip qualifying), START RACE; the weekend hub; qualifying through the qualify screen
# and its standings, exported under the name proposed; warm-up; the race driven through the
# keyboard every lap to the chequered flag while the computer cars race; the winner's or the
# race-over screen; back to the hub, the race's final result exported under the name proposed
# (the race's) and under one typed, each save told; the boxes where they stand (the middle of
# the screen, the hub's beside its SESSION panel); leaving the weekend, the quick race screen
# and the main menu; EXIT through the credits; exit code 0. Every screen is kept as a picture
# in the artefacts folder, and the pictures must change where the game moves on.
#   race_e2e.sh <race_host> <datakit> <data folder> <artefacts folder>
#
# The program is sorvik with a driver (race_host.cpp): once told to, it presses the arrow keys
# on the display as a player following the track would, and says when the car has taken the
# flag and when the race is over.
set -uo pipefail
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameArgs "$@"
gameHome
rm -f "$ART/pilot.txt" "$ART"/*.stn
PILOT="$WORK/pilot.txt"
GO="$WORK/go"
# A moderate driver: at most 57 mph, 56 % of the racing line's speed through the turns.
SORVIK_PILOT_MPH=${RACE_PILOT_MPH:-57} SORVIK_PILOT_SHARE=${RACE_PILOT_SHARE:-56} \
    SORVIK_PILOT_STATE="$PILOT" SORVIK_PILOT_KEYS="$GO" runGame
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
# Race length 1 %, 10 opponents: typed into the spin controls' fields.
typeInto 200 351 1
typeInto 200 379 1 0
changed qrace_set 500

click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
changed hub_practice 20000
[ "$(record_int race.cfg 94)" = 2 ] || fail "the series chosen is not the rookie series"
[ "$(record_int options.cfg 99)" = 0 ] || fail "the event chosen is not the series' opener"
[ "$(record_int race.cfg 4)" = 1 ] || fail "the race length did not reach the race settings"
[ "$(record_int race.cfg 21)" = 10 ] || fail "the opponents did not reach the race settings"
[ "$(record_int race.cfg 8)" = 0 ] || fail "the race has a pace lap"
echo "weekend at the short oval, 1 % length, 10 opponents"

# Qualifying: NEXT SESSION, then DRIVE opens the qualify screen; the queue serves the cars.
after "the next session (qualifying) in the hub" 200 click 625 578
click 745 578
await 20 screen_is qualify.pcx || fail "DRIVE in qualifying did not open the qualify screen"
changed qualify 20000
await 30 differs 20 || true
changed qualify_queue 20
# DONE gives every car its time and shows the qualifying standings.
click 80 578
await 20 screen_is qstand.pcx || fail "leaving qualifying did not show its standings"
changed qualifying_standings 20000
# Saved under the name proposed (the track's and the session's), and the player told where.
after "the qualifying export's save dialog" 3000 click 595 578
awaitOrFail 20 "the save dialog in the middle of the screen" boxAt $FILE_BOX_X $FILE_BOX_Y
xdotool key --window "$WID" Return
pace
xdotool key --window "$WID" Return
waitFor 300 test -s "$WORK/home/EXPORTS/millbrok_qualifying.stn" ||
    fail "the qualifying was not exported under the name proposed: $(ls "$WORK/home/EXPORTS")"
awaitOrFail 30 "the box that says where the export went" boxAt $BOX_X $BOX_Y
keep export_saved
boxOnlyOk $BOX_X $BOX_Y
awaitOrFail 20 "the box closed" gone boxAt $BOX_X $BOX_Y
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"
changed hub_qualifying 20000

# Warm-up, then the race: its buttons show (ACCELERATE), NEXT SESSION goes.
after "the next session (warm-up) in the hub" 200 click 625 578
click 625 578
changed hub_race 200

not_hub() { ! screen_is weekend.pcx; }
# The winner's and the race-over screen differ in their title.
race_won_shown() { matches winrace.pcx 200 95 400 60; }
race_end_shown() { race_won_shown || matches dnf.pcx 200 95 400 60; }
# DRIVE: the race from the grid. Once the driving screen shows, the program's driver takes
# the arrow keys (steering Left/Right, throttle Up, brake Down) until the car has taken the
# flag, every lap of the race; the computer cars race round it.
click 745 578
await 30 not_hub || fail "DRIVE did not open the driving screen"
changed drive_grid 20000
xdotool windowactivate --sync "$WID" 2>/dev/null
touch "$GO"
DRIVE_LIMIT=${RACE_DRIVE_LIMIT:-240}
drive_start=$SECONDS
next_shot=$((SECONDS + 10))
shots=0
top=0
status=""
while running && [ $((SECONDS - drive_start)) -lt "$DRIVE_LIMIT" ]; do
    read -r steer pedal mph laps fin over kind target status <"$PILOT" 2>/dev/null || {
        sleep 0.2
        continue
    }
    echo "$((SECONDS - drive_start)) $steer $pedal $mph $laps $fin $over $kind $target $status" \
        >>"$ART/pilot.txt"
    [ "${mph:-0}" -gt "$top" ] 2>/dev/null && top=$mph
    [ "$status" = done ] || [ "$status" = over ] && break
    if [ $SECONDS -ge $next_shot ]; then
        next_shot=$((SECONDS + 10))
        shots=$((shots + 1))
        # The view moves on as the car goes round.
        origin
        shot && changed "drive_$shots" 2000
    fi
    sleep 0.25
done
running || fail "the program ended while the race was driven"
[ "$top" -ge 40 ] || fail "the player's car did not get going (top speed $top mph)"
[ "$status" = done ] || [ "$status" = over ] ||
    fail "the player's car did not take the flag in $DRIVE_LIMIT s (lap ${laps:-0}, $top mph top)"
# Lapped by the leader, the car takes the flag a lap short.
[ "$laps" -ge 2 ] || fail "the flag came after $laps laps"
echo "driven $laps laps to the flag in $((SECONDS - drive_start)) s, top speed $top mph"

# The field comes in behind; once the race is over Escape leaves the driving screen for the
# winner's or the race-over screen, and a key goes back to the hub.
waitFor 1200 grep -q " over\$" "$PILOT" || fail "the race was not over two minutes after the flag"
xdotool key --window "$WID" Escape
await 30 race_end_shown || fail "no winner or race-over screen"
race_won_shown && echo "the winner's screen: the player won" || echo "the race-over screen"
changed race_end 20000
# The end screen takes keys a moment after it shows (seen on a LAN client): the key paced.
PACE=1 pace
xdotool key --window "$WID" space
await 20 screen_is weekend.pcx || fail "the race's end did not lead back to the hub"
changed hub_after_race 20000
click 395 578
await 20 screen_is rfstand.pcx || fail "STANDINGS did not show the race's final result"

# The race's standings (the final result once it has been run), saved as an export: the
# name proposed is the race's (not the qualifying export's), as the field shows it and as
# the file saved under it is named.
changed race_standings 20000
after "the export's save dialog" 3000 click 725 578
awaitOrFail 20 "the save dialog in the middle of the screen" boxAt $FILE_BOX_X $FILE_BOX_Y
keep save_proposed
# The field (at 292 358 in the box) shows what typing "millbrok_race" over it shows.
nameField() { sleep 0.5 && origin && shot && region "$1" 292 358 280 18; }
xdotool key --window "$WID" End
nameField name_proposed
xdotool key --window "$WID" --delay 40 $(printf 'BackSpace %.0s' $(seq 24))
xdotool type --window "$WID" --delay 40 millbrok_race
nameField name_typed
d=$(compare -metric AE -fuzz 6% "$WORK/name_proposed.png" "$WORK/name_typed.png" null: 2>&1)
cp "$WORK/name_proposed.png" "$ART/"
[ "${d%%.*}" -le 60 ] 2>/dev/null || fail "the save dialog does not propose millbrok_race ($d pixels differ)"
xdotool key --window "$WID" Return
pace
xdotool key --window "$WID" Return
waitFor 300 test -s "$WORK/home/EXPORTS/millbrok_race.stn" ||
    fail "no export under the race's name: $(ls "$WORK/home/EXPORTS")"
grep -q "^Qualifying" "$WORK/home/EXPORTS/millbrok_qualifying.stn" ||
    fail "the qualifying export was written over"
awaitOrFail 30 "the box that says where the export went" boxAt $BOX_X $BOX_Y
boxOnlyOk $BOX_X $BOX_Y
awaitOrFail 20 "the box closed" gone boxAt $BOX_X $BOX_Y
echo "race standings exported under the name proposed, millbrok_race"
# Saved again under a name of the player's: typed over the one proposed.
after "the export's save dialog" 3000 click 725 578
keep save_dialog
# The name, then Enter: the first leaves the name field, the second is the dialog's OK.
xdotool type --window "$WID" racerun
awaitOrFail 30 "the name typed in the save dialog" gone like save_dialog 20
xdotool key --window "$WID" Return
pace
xdotool key --window "$WID" Return
waitFor 300 test -s "$WORK/home/EXPORTS/racerun.stn" || fail "no export file written"
grep -q "^Race Final" "$WORK/home/EXPORTS/racerun.stn" || fail "the export is not the race's"
cp "$WORK/home/EXPORTS/racerun.stn" "$ART/"
echo "race standings exported to EXPORTS/racerun.stn"
awaitOrFail 30 "the save dialog closed" gone like save_dialog 3000
awaitOrFail 30 "the box that says where the export went" boxAt $BOX_X $BOX_Y
boxOnlyOk $BOX_X $BOX_Y
awaitOrFail 20 "the box closed" gone boxAt $BOX_X $BOX_Y
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"
keep hub_back

# LEAVE: the race over, the question whether to leave, which Ok answers. It stands in the
# middle of the session replay, beside the SESSION panel.
after "the question whether to leave" 2000 click 64 578
awaitOrFail 20 "the question in the middle of the hub's replay" boxAt $HUB_BOX_X $HUB_BOX_Y
keep leave_question
boxOk $HUB_BOX_X $HUB_BOX_Y
await 20 screen_is qrace.pcx || fail "leaving the weekend did not return to the quick race screen"
changed qrace_back 20000
click 80 578
await 20 screen_is mainmenu.pcx || fail "BACK did not return to the main menu"
changed menu_back 20000
click 185 500
await 30 matches readme.pcx 430 0 370 56 || fail "EXIT did not roll the credits"
keep credits
xdotool key --window "$WID" Escape

waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: exit $RC in $((SECONDS - START)) s, pictures in $ART"
exit 0
