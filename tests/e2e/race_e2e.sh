#!/usr/bin/env bash
# End to end: a quick race weekend from the main menu, as a player drives it with the mouse
# and the keyboard, under Xvfb with a window manager and the software rasteriser. QUICK RACE,
# the sample short oval (Millbrook) with a 5-lap race (1 % of its 500 laps) and 10 opponents,
# START RACE; the weekend hub; qualifying through the qualify screen and its standings; the
# race's standings saved as an export file; leaving the weekend, the quick race screen and the
# main menu; EXIT through the credits; exit code 0. Every screen is kept as a picture in the
# artefacts folder, and the pictures must change where the game moves on.
#   race_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
#
# The race is driven through the keyboard: the program (sorvik with a watcher) names the keys
# that follow the racing line; a build without the driving screen leaves the race out.
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
desktopProgram
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png "$ART/pilot.txt"

makeHome "$DATAKIT" "$DATA"
LAYOUT="$WORK/home/LAYOUT"
cd "$WORK/home" || fail "no home"
PILOT="$WORK/pilot.txt"
DRIVE_LIMIT=${RACE_DRIVE_LIMIT:-240}
SORVIK_HOME="$WORK/home" SORVIK_PILOT_STATE="$PILOT" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
waitForGameWindow

xdotool key --window "$WID" Escape
await 60 screen_is mainmenu.pcx || fail "the main menu did not show"
keep menu

click 185 166
await 20 screen_is qrace.pcx || fail "QUICK RACE did not open the quick race screen"
changed qrace 20000
# The sample short oval is the calendar's third event: two steps right.
click 370 143
sleep 0.3
click 370 143
sleep 0.3
# Race length 1 % (5 of 500 laps), 10 opponents: typed into the spin controls' fields.
# Each field takes the keys once it has the focus (a busy machine is slow to give it).
typeInto() { # x y keys...
    click "$1" "$2"
    shift 2
    sleep 0.5
    xdotool key --delay 80 --window "$WID" BackSpace BackSpace BackSpace "$@" Return
    sleep 0.5
}
typeInto 200 351 1
typeInto 200 379 1 0
shot
changed qrace_set 500

click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
changed hub_practice 20000
[ "$(record_int options.cfg 99)" = 2 ] || fail "the event chosen is not the short oval"
[ "$(record_int race.cfg 4)" = 1 ] || fail "the race length did not reach the race settings"
[ "$(record_int race.cfg 21)" = 10 ] || fail "the opponents did not reach the race settings"
echo "weekend at the short oval, 1 % length, 10 opponents"

# Qualifying: NEXT SESSION, then DRIVE opens the qualify screen; the queue serves the cars.
click 625 578
sleep 1
click 745 578
await 20 screen_is qualify.pcx || fail "DRIVE in qualifying did not open the qualify screen"
changed qualify 20000
await 30 differs 20 || true
changed qualify_queue 20
# DONE gives every car its time and shows the qualifying standings.
click 80 578
await 20 screen_is qstand.pcx || fail "leaving qualifying did not show its standings"
changed qualifying_standings 20000
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"
changed hub_qualifying 20000

# Warm-up, then the race: its buttons show (ACCELERATE), NEXT SESSION goes.
click 625 578
sleep 1
click 625 578
await 30 differs 200 || true
changed hub_race 200

RACE_DRIVEN=0
RACE_ENDED=0
# DRIVE: the race from the grid, driven with the arrow keys the program's watcher names
# (steering L/R, pedal U/D). By default the player drives the opening laps for
# $RACE_DRIVE_SECONDS and goes back to the hub, where ACCELERATE runs the rest of the race;
# with RACE_DRIVE_FULL=1 the player drives to the chequered flag, and Escape then leads to
# the winner's or the race-over screen and a key back to the hub.
DRIVE_FULL=${RACE_DRIVE_FULL:-0}
DRIVE_SECONDS=${RACE_DRIVE_SECONDS:-15}
[ "$DRIVE_FULL" = 1 ] && DRIVE_SECONDS=$DRIVE_LIMIT
held_steer=""
held_pedal=""
hold() { # <current key var> <wanted key or empty>
    local now=${!1} want=$2
    [ "$now" = "$want" ] && return
    [ -n "$now" ] && xdotool keyup --window "$WID" "$now"
    [ -n "$want" ] && xdotool keydown --window "$WID" "$want"
    printf -v "$1" '%s' "$want"
}
releaseAll() { hold held_steer ""; hold held_pedal ""; }
click 745 578
sleep 2
shot
HAVE_DRIVE=1
if screen_is weekend.pcx; then
    # Without the driving screen nothing steps the race either.
    echo "NOTE: DRIVE stayed on the hub: this build has no driving screen"
    HAVE_DRIVE=0
else
    changed drive_grid 20000
    finished=0
    top=0
    laps=0
    start=$SECONDS
    next_shot=$((SECONDS + 5))
    shots=0
    while running && [ $((SECONDS - start)) -lt "$DRIVE_SECONDS" ]; do
        read -r steer pedal mph laps fin rest <"$PILOT" 2>/dev/null || { sleep 0.1; continue; }
        echo "$((SECONDS - start)) $steer $pedal $mph $laps $fin $rest" >>"$ART/pilot.txt"
        case $steer in L) hold held_steer Left ;; R) hold held_steer Right ;; *) hold held_steer "" ;; esac
        case $pedal in U) hold held_pedal Up ;; D) hold held_pedal Down ;; *) hold held_pedal "" ;; esac
        [ "${mph:-0}" -gt "$top" ] 2>/dev/null && top=$mph
        if [ "$fin" = 1 ]; then finished=1; break; fi
        if [ $SECONDS -ge $next_shot ]; then
            next_shot=$((SECONDS + 5))
            shots=$((shots + 1))
            origin
            # The view moves on as the car goes round.
            shot && changed "drive_$shots" 2000
        fi
        sleep 0.1
    done
    releaseAll
    running || fail "the program ended while the race was driven"
    [ "$top" -ge 20 ] || fail "the player's car did not get going (top speed $top mph)"
    echo "driven for $((SECONDS - start)) s: lap $laps, top speed $top mph"
    if [ "$DRIVE_FULL" = 1 ]; then
        [ "$finished" = 1 ] || fail "the player's car did not finish in $DRIVE_LIMIT s (laps $laps)"
        # The field finishes behind; Escape leaves the driving screen once the race is over.
        for _ in $(seq 1 60); do
            xdotool key --window "$WID" Escape
            sleep 1
            origin
            shot
            if screen_is winrace.pcx || screen_is dnf.pcx; then break; fi
        done
        screen_is winrace.pcx || screen_is dnf.pcx || fail "no winner or race-over screen"
        screen_is winrace.pcx && echo "the player won" || echo "the player did not win"
        changed race_end 20000
        xdotool key --window "$WID" space
        RACE_ENDED=1
    else
        # Escape before the race's end goes back to the hub.
        xdotool key --window "$WID" Escape
    fi
    await 20 screen_is weekend.pcx || fail "the driving screen did not lead back to the hub"
    changed hub_after_drive 20000
    RACE_DRIVEN=1
fi

EXPORT_KIND="Race Final"
if [ "$HAVE_DRIVE" = 0 ]; then
    click 395 578
    await 20 screen_is rstand.pcx || fail "STANDINGS did not show the race standings"
    EXPORT_KIND="Race Current"
elif [ "$RACE_ENDED" = 0 ]; then
    # ACCELERATE, OK: the player's car is withdrawn and the field runs the rest of the race
    # at accelerated time; ACCELERATE again shows that race's standings as it runs.
    click 511 578
    sleep 1
    shot
    keep accelerate_question
    click 258 275
    sleep 1
    click 511 578
    await 20 screen_is astand.pcx || fail "ACCELERATE did not show the accelerated race"
    changed accelerated_race 20000
    echo "the rest of the race runs at accelerated time"
    # At the race's end the accelerated standings give way to the final result.
    await 300 screen_is rfstand.pcx || fail "the accelerated race did not end on its result"
else
    click 395 578
    await 20 screen_is rfstand.pcx || fail "STANDINGS did not show the race's final result"
fi

# The race's standings (the final result once it has been run), saved as an export.
changed race_standings 20000
click 725 578
sleep 1
shot
keep save_dialog
# The name, then Enter: the first leaves the name field, the second is the dialog's OK.
xdotool type --window "$WID" racerun
xdotool key --window "$WID" Return
sleep 0.3
xdotool key --window "$WID" Return
waitFor 50 test -s "$WORK/home/EXPORTS/racerun.stn" || fail "no export file written"
grep -q "^$EXPORT_KIND" "$WORK/home/EXPORTS/racerun.stn" || fail "the export is not the race's"
cp "$WORK/home/EXPORTS/racerun.stn" "$ART/"
echo "race standings exported to EXPORTS/racerun.stn"
sleep 0.5
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"
keep hub_back

# LEAVE: over a race far from its end comes the save question, which No answers; once the
# race is over, the question whether to leave, which Ok answers.
click 64 578
sleep 1
if [ "$HAVE_DRIVE" = 0 ]; then
    xdotool key --window "$WID" n
else
    shot
    keep leave_question
    click 258 275
fi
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
[ "$RACE_DRIVEN" = 1 ] || echo "NOTE: the race was not driven: this build has no driving screen"
echo "PASS: exit $RC, pictures in $ART"
exit 0
