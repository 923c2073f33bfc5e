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
# Driving the race itself waits for the driving screen: the hub's DRIVE does nothing until it
# is built, so the race part of the weekend is left out here (see RACE_DRIVEN below).
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
desktopProgram
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png

"$DATAKIT" "$DATA" "$WORK/home" >"$WORK/datakit.txt" 2>&1 || fail "datakit failed"
LAYOUT="$WORK/home/LAYOUT"
cd "$WORK/home" || fail "no home"
SORVIK_HOME="$WORK/home" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
running() { kill -0 "$APP_PID" 2>/dev/null; }
waitForGameWindow
origin() { windowOrigin "$WID"; }

# The window's client area as a picture; region <name> x y w h: a part of the last one.
shot() {
    import -window root "$WORK/root.png" 2>/dev/null &&
        convert "$WORK/root.png" -crop "800x600+$OX+$OY" +repage "$WORK/screen.png"
}
region() { convert "$WORK/screen.png" -crop "$4x$5+$2+$3" +repage "$WORK/$1.png"; }
# matches <picture in LAYOUT> x y w h: the screen there shows that part of the picture.
matches() {
    local pic=$1 x=$2 y=$3 w=$4 h=$5
    region cut "$x" "$y" "$w" "$h"
    convert "$LAYOUT/$pic" -crop "${w}x${h}+${x}+${y}" +repage "$WORK/want.png" || return 1
    local diff
    diff=$(compare -metric AE -fuzz 6% "$WORK/cut.png" "$WORK/want.png" null: 2>&1)
    [ "${diff%%.*}" -le $((w * h / 100)) ] 2>/dev/null
}
await() {
    local limit=$1
    shift
    for _ in $(seq 1 $((limit * 4))); do
        running || return 1
        origin
        shot && "$@" && return 0
        sleep 0.25
    done
    return 1
}
# keep <name>: the last picture into the artefacts, and how much of it differs from the one
# kept before it (in pixels).
LAST=""
keep() {
    cp "$WORK/screen.png" "$ART/$1.png"
    if [ -n "$LAST" ]; then
        CHANGED=$(compare -metric AE -fuzz 3% "$ART/$LAST.png" "$ART/$1.png" null: 2>&1)
        CHANGED=${CHANGED%%.*}
    else
        CHANGED=0
    fi
    LAST=$1
}
changed() { # <name> <at least>
    keep "$1"
    [ "$CHANGED" -ge "$2" ] || fail "the screen did not change at $1 ($CHANGED pixels)"
    echo "$1: $CHANGED pixels changed"
}
click() { xdotool mousemove $((OX + $1)) $((OY + $2)) click 1; }
# The header bar of a screen's picture: the screen is shown.
screen_is() { matches "$1" 0 0 700 56; }
# A number of a saved option record (little-endian 32 bits at an offset).
record_int() { od -An -t d4 -j "$2" -N 4 "$WORK/home/$1" 2>/dev/null | tr -d ' '; }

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
click 200 351
xdotool key --window "$WID" BackSpace BackSpace BackSpace 1 Return
click 200 379
xdotool key --window "$WID" BackSpace BackSpace BackSpace 1 0 Return
sleep 0.5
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
sleep 3
shot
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
sleep 1
shot
changed hub_race 200

RACE_DRIVEN=0
# (When the driving screen is built: DRIVE, keys held to go round, the winner or
# did-not-finish screen, a key back to the hub.)

# The race's standings, saved as an export.
click 395 578
await 20 screen_is rstand.pcx || fail "STANDINGS did not show the race standings"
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
grep -q "^Race Current" "$WORK/home/EXPORTS/racerun.stn" || fail "the export is not the race's"
echo "race standings exported to EXPORTS/racerun.stn"
sleep 0.5
click 80 578
await 20 screen_is weekend.pcx || fail "BACK did not return to the hub"
keep hub_back

# LEAVE: the race is far from its end, so the save question comes; No leaves.
click 64 578
sleep 1
xdotool key --window "$WID" n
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
[ "$RACE_DRIVEN" = 1 ] || echo "NOTE: the race itself waits for the driving screen"
echo "PASS: exit $RC, pictures in $ART"
exit 0
