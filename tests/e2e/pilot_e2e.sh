#!/usr/bin/env bash
# End to end: a quick race driven through the keyboard by a driver near the pace of the field.
# QUICK RACE, a series and one of its events (the right arrow beside the event, as often as
# asked), a short race (a share of the event's laps, at least 3) against 9 computer cars,
# realistic driving, START RACE; qualifying left to the computer cars, warm-up, and the race
# from the grid, the program's driver (race_host.cpp) holding the arrow keys as a racer would
# (on the racing line, braking late) at a share of the racing line's speed. It must take the
# chequered flag with its best lap within 15 % of the computer cars' middle best lap. With a
# pit lap given the driver pits once after that many laps instead: it turns into pit road,
# stops in its stall with the brake held, the crew's stop runs and ends, the car drives out
# and back onto the track, and the race goes on to the flag.
#   pilot_e2e.sh <race_host> <datakit> <data folder> <artefacts folder> <series row>
#                <event steps> <share of the line> <race length %> [<pit after laps>]
# The series row is the row of the series list (0 All Tracks, 2 Rookie).
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4
SERIES=$5
EVENT=$6
SHARE=$7
LENGTH=$8
PIT=${9:-}

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameHome
rm -f "$ART/pilot.txt"
PILOT="$WORK/pilot.txt"
GO="$WORK/go"
# The driver runs in lock step with the race (a step waits for the keys chosen after the one
# before), so that late frames on a busy machine slow the race instead of leaving the
# driver's keys behind it: its pace, and in the pit run its way down pit road and out again,
# which at a few frames a second crawled so that the flag came with the car still there.
export SORVIK_PILOT_LOCKSTEP=1
if [ -n "$PIT" ]; then export SORVIK_PILOT_PIT=$PIT; fi
SORVIK_PILOT_MPH=300 SORVIK_PILOT_SHARE="$SHARE" SORVIK_PILOT_RACER=1 SORVIK_PILOT_STATE="$PILOT" \
    SORVIK_PILOT_KEYS="$GO" runGame
START=$SECONDS

toMainMenu
click 185 166
awaitOrFail 20 "the quick race screen" screen_is qrace.pcx
keep qrace
# The series list's rows are 14 pixels high from y 124.
click 373 113
changed series_list 500
click 200 $((131 + 14 * SERIES))
changed series_chosen 500
for _ in $(seq 1 "$EVENT"); do
    after "the next event" 200 click 370 143
done
# The race length, 10 cars: typed into the spin controls' fields.
typeInto 200 351 $(echo "$LENGTH" | sed 's/./& /g')
typeInto 200 379 1 0
keep qrace_set

click 700 578
awaitOrFail 30 "the weekend hub after START RACE" screen_is weekend.pcx
keep hub
[ "$(record_int options.cfg 99)" = "$EVENT" ] ||
    fail "the event chosen is $(record_int options.cfg 99), not $EVENT"
[ "$(record_int race.cfg 4)" = "$LENGTH" ] || fail "the race length did not reach the race settings"
echo "weekend: series row $SERIES (series $(record_int race.cfg 94)), event $EVENT"

# Qualifying left to the computer cars (DONE gives every car its time), warm-up, the race.
after "the next session (qualifying) in the hub" 200 click 625 578
click 745 578
awaitOrFail 20 "the qualify screen" screen_is qualify.pcx
click 80 578
awaitOrFail 20 "the qualifying standings" screen_is qstand.pcx
click 80 578
awaitOrFail 20 "the hub after qualifying" screen_is weekend.pcx
after "the next session (warm-up) in the hub" 200 click 625 578
after "the next session (the race) in the hub" 200 click 625 578

not_hub() { ! screen_is weekend.pcx; }
click 745 578
awaitOrFail 30 "the driving screen" not_hub
keep drive_grid
xdotool windowactivate --sync "$WID" 2>/dev/null
touch "$GO"

# The driver's state, a line a race step: steer pedal mph laps finished over kind target
# status; its third line "pit <phase> <stop state> <stops> best <player ms> <field ms>", its
# fourth "lock <steps held for the keys> <holds given up>".
DRIVE_LIMIT=${PILOT_DRIVE_LIMIT:-600}
drive_start=$SECONDS
status=""
top=0
stopSeen=0
stopLap=-1
backLap=-1
while running && [ $((SECONDS - drive_start)) -lt "$DRIVE_LIMIT" ]; do
    { read -r _ _ mph laps fin over _ target status; read -r _; read -r _ phase stopState stops _ best field
      read -r _ held givenUp || held=0 givenUp=0; } <"$PILOT" 2>/dev/null || {
        sleep 0.2
        continue
    }
    [ -n "${field:-}" ] || continue
    echo "$((SECONDS - drive_start)) $mph/$target lap $laps $status pit $phase $stopState $stops best $best $field lock $held $givenUp" \
        >>"$ART/pilot.txt"
    [ "${mph:-0}" -gt "$top" ] 2>/dev/null && top=$mph
    if [ "${stopState:-0}" != 0 ] && [ "$stopSeen" = 0 ]; then
        stopSeen=1
        stopLap=$laps
        echo "the crew's stop began on lap $laps"
        origin
        shot && keep pit_stop
    fi
    if [ "${phase:-0}" = 4 ] && [ "$backLap" = -1 ]; then
        backLap=$laps
        echo "back on the track on lap $laps after $stops stop"
    fi
    [ "$status" = done ] || [ "$status" = over ] && break
    sleep 0.25
done
running || fail "the program ended while the race was driven"
[ "$top" -ge 40 ] || fail "the player's car did not get going (top speed $top mph)"
[ "$status" = done ] || [ "$status" = over ] ||
    fail "the player's car did not take the flag in $DRIVE_LIMIT s (lap ${laps:-0}, $top mph top)"
origin
shot && keep flag
echo "the flag after $laps laps in $((SECONDS - drive_start)) s, top speed $top mph"
if [ -n "$PIT" ]; then
    [ "$stopSeen" = 1 ] || fail "no pit stop began (the driver was to pit after $PIT laps)"
    [ "$stopLap" = "$PIT" ] || fail "the stop began on lap $stopLap, not $PIT"
    [ "$stops" = 1 ] || fail "the crew's stop did not end ($stops stops done)"
    [ "$backLap" != -1 ] || fail "the car did not leave pit road after its stop"
    [ "$laps" -gt "$backLap" ] || fail "no lap run after the stop (the flag on lap $laps)"
fi
[ "${best:-0}" -gt 0 ] && [ "${field:-0}" -gt 0 ] || fail "no lap times (player $best, field $field)"
echo "best lap $best ms against the field's $field ms ($((best * 1000 / field / 10)).$((best * 1000 / field % 10)) %)"
if [ -z "$PIT" ]; then
    echo "the race held for the driver's keys $held times, $givenUp of them given up"
fi
if [ -z "$PIT" ]; then
    [ $((best * 100)) -le $((field * 115)) ] ||
        fail "the best lap $best ms is more than 15 % off the field's $field ms"
fi

xdotool key --window "$WID" Escape
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null
APP_PID=""
echo "PASS in $((SECONDS - START)) s, pictures in $ART"
exit 0
