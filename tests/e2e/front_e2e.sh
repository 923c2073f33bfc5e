#!/usr/bin/env bash
# End to end: the front end's other screens from a fresh home, as a player uses them, under
# Xvfb with a window manager and the software rasteriser. OPTIONS: the master volume lowered
# on the sound tab, the grass detail turned on on the graphics tab, a key assigned to the
# accelerator on the controls tab; EXIT saves them. The game is left and started again: the
# options are kept. CHAMPIONSHIP: the first season made by itself and its schedule, a new
# season created through the new-file dialog, its schedule and standings opened. DRIVER INFO:
# the car files screen, the driver information, a step through the drivers, a driver's
# hometown edited and saved, and the screen opened again on that driver. MULTIPLAYER: its
# entry fields and buttons are seen, and a user ID typed shows. Every screen is kept as a
# picture in the artefacts folder.
#   front_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
set -uo pipefail
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameArgs "$@"
gameHome

start() {
    runGame
    toMainMenu
}
# EXIT on the main menu, through the credits.
leave() {
    click 185 500
    await 30 matches readme.pcx 430 0 370 56 || fail "EXIT did not roll the credits"
    xdotool key --window "$WID" Escape
    waitForEnd
    [ "$RC" = 0 ] || fail "exit code $RC"
}

start
keep menu

# ---- OPTIONS ----
click 185 374
await 20 screen_is optsound.pcx || await 1 screen_is optgraph.pcx ||
    await 1 screen_is optcntrl.pcx || fail "OPTIONS did not open the options"
click 76 81
await 20 screen_is optsound.pcx || fail "the sound tab did not open"
changed options_sound 20000
# The master volume's bar, clicked left of its thumb: the volume goes down.
mark
click 200 157
pace
click 200 157
awaitOrFail 30 "the volume's thumb moved" moved 20
keep options_sound_lowered

click 202 81
await 20 screen_is optgraph.pcx || fail "the graphics tab did not open"
changed options_graphics 20000
# Grass: the drop-down's button, then its second row ("On").
after "the grass drop-down" 200 click 321 153
after "On chosen in the grass drop-down" 200 click 220 182
keep options_graphics_grass

click 328 81
await 20 screen_is optcntrl.pcx || fail "the controls tab did not open"
changed options_controls 20000
# The accelerator's button opens the capture; the key Q is taken. Its box stands in the middle
# of the screen (400 x 170 at 200 215), its title ("Acceleration") whole in the middle of it.
after "the key capture of the accelerator" 20 click 266 193
keep control_capture
# The bright columns of the box's title row: their width and where they start.
titleWhole() {
    region capture_title 200 229 400 26
    read -r TITLE_W TITLE_X < <(convert "$WORK/capture_title.png" -colorspace gray \
        -threshold 80% -trim -format '%w %[fx:page.x]\n' info: 2>/dev/null)
    [ "${TITLE_X:-0}" -ge 20 ] && [ $((TITLE_X + TITLE_W / 2 - 200)) -le 8 ] &&
        [ $((200 - TITLE_X - TITLE_W / 2)) -le 8 ] 2>/dev/null
}
awaitOrFail 20 "the capture box's title whole in its middle" titleWhole
after "the key Q on the accelerator" 20 xdotool key --window "$WID" q
keep options_controls_assigned

click 80 578
await 20 screen_is mainmenu.pcx || fail "EXIT did not leave the options"
changed menu_after_options 20000
VOLUME=$(record_int options.cfg 79)
GRASS=$(record_byte options.cfg 0)
[ -n "$VOLUME" ] && [ "$VOLUME" -lt 100 ] || fail "the master volume was not lowered ($VOLUME)"
[ $((GRASS & 7)) = 1 ] || fail "the grass detail was not turned on ($GRASS)"
[ -s wcntrls.cfg ] || fail "no controls file written"
# The accelerator's assignment: kind 0 (keyboard) and the key Q (81).
[ "$(od -An -t d4 -j 12 -N 8 wcntrls.cfg | tr -s ' ')" = " 0 81" ] ||
    fail "the accelerator is not the key Q: $(od -An -t d4 -j 12 -N 8 wcntrls.cfg)"
echo "options saved: master volume $VOLUME, grass $GRASS, accelerator Q"

# ---- the options kept over a new start ----
leave
start
click 185 374
await 20 screen_is optsound.pcx || await 1 screen_is optgraph.pcx ||
    await 1 screen_is optcntrl.pcx || fail "OPTIONS did not open after the new start"
keep options_again
click 80 578
await 20 screen_is mainmenu.pcx || fail "EXIT did not leave the options"
[ "$(record_int options.cfg 79)" = "$VOLUME" ] || fail "the master volume was not kept"
[ "$(record_byte options.cfg 0)" = "$GRASS" ] || fail "the grass detail was not kept"
echo "options kept over a new start"

# ---- CHAMPIONSHIP ----
click 185 218
await 20 screen_is champion.pcx || fail "CHAMPIONSHIP did not open the championship"
changed championship 20000
[ -f SEASONS/Myseason.se2 ] || fail "no first season made"
# SCHEDULE on the season made by itself opens its schedule too; BACK returns.
click 700 578
await 20 screen_is ssched.pcx || fail "SCHEDULE did not open the first season's schedule"
changed first_schedule 20000
click 80 578
await 20 screen_is champion.pcx || fail "BACK did not return to the championship"
changed championship_again 20000
# NEW: the new-file dialog, a name, Enter to leave the field and Enter for OK.
after "the new-file dialog" 3000 click 327 146
keep new_season_dialog
xdotool type --window "$WID" league
awaitOrFail 30 "the name typed in the new-file dialog" gone like new_season_dialog 20
xdotool key --window "$WID" Return
pace
xdotool key --window "$WID" Return
waitFor 300 eval 'test -s SEASONS/League.se2 || test -s SEASONS/league.se2' ||
    fail "no season file for the new season: $(ls SEASONS)"
awaitOrFail 30 "the new-file dialog closed" gone like new_season_dialog 3000
keep championship_new
echo "season created: $(ls SEASONS | tr '\n' ' ')"
# RACE: the season's schedule.
click 700 578
await 20 screen_is ssched.pcx || fail "RACE did not open the season schedule"
changed schedule 20000
# STANDINGS: the new season's table before its first race, the season's name above it.
click 420 578
await 20 screen_is csstand.pcx || fail "STANDINGS did not open the season standings"
changed season_standings 20000
click 80 578
await 20 screen_is ssched.pcx || fail "BACK did not return to the season schedule"
keep schedule_back
click 80 578
await 20 screen_is champion.pcx || fail "EXIT did not return to the championship"
keep championship_back
click 80 578
await 20 screen_is mainmenu.pcx || fail "EXIT did not leave the championship"
keep menu_after_championship

# ---- DRIVER INFO ----
click 185 322
await 20 screen_is entrylst.pcx || fail "DRIVER INFO did not open the car files"
changed car_files 20000
click 626 578
await 20 screen_is dinfo.pcx || fail "PLAYER INFO did not open the driver information"
changed driver_info 20000
for step in 1 2; do
    click 204 578
    changed "driver_info_next$step" 200
done
# The hometown edited, SAVE: the driver's car file holds it.
click 290 277
xdotool key --window "$WID" End
xdotool type --window "$WID" " Lakeview"
pace
click 728 578
waitFor 300 grep -lq "Lakeview" cars/*.car cars/*.CAR || fail "SAVE did not write the driver's file"
origin
shot
keep driver_info_saved
SAVED=$(grep -l "Lakeview" cars/*.car cars/*.CAR 2>/dev/null | head -n1)
echo "driver saved into $SAVED"
click 80 578
await 20 screen_is entrylst.pcx || fail "EXIT did not return to the car files"
keep car_files_back
# Reopened, the same driver shows the edit: the file is read again.
click 626 578
await 20 screen_is dinfo.pcx || fail "PLAYER INFO did not open the driver information again"
changed driver_info_again 20000
for step in 1 2; do
    click 204 578
    changed "driver_info_again_next$step" 200
done
keep driver_info_reopened
region saved_hometown 100 266 204 22
cp "$WORK/saved_hometown.png" "$ART/driver_info_hometown.png"
click 80 578
await 20 screen_is entrylst.pcx || fail "EXIT did not return to the car files"
click 80 578
await 20 screen_is mainmenu.pcx || fail "EXIT did not leave the car files"
keep menu_end

# ---- MULTIPLAYER ----
# shows <picture in LAYOUT> x y: the screen shows that whole picture with its corner there.
shows() {
    local size w h d
    size=$(identify -format "%w %h" "$LAYOUT/$1") || return 1
    w=${size% *} h=${size#* }
    region part "$2" "$3" "$w" "$h"
    d=$(compare -metric AE -fuzz 6% "$WORK/part.png" "$LAYOUT/$1" null: 2>&1)
    [ "${d%%.*}" -le $((w * h / 50)) ] 2>/dev/null
}
click 185 270
await 20 screen_is multmain.pcx || fail "MULTIPLAYER did not open the multiplayer screen"
changed multiplayer 20000
# The entry fields show where they are, and the buttons have bodies as on the other screens.
for part in "mpfld184.pcx 178 319" "mpnewn.pcx 32 508" "rsbkn.pcx 20 562" "mpconn.pcx 660 562"; do
    # shellcheck disable=SC2086
    shows $part || fail "the multiplayer screen does not show ${part%% *} at ${part#* }"
done
# What is typed into the User ID field shows in its box.
click 260 329
xdotool type --window "$WID" racer
await 10 eval '! shows mpfld184.pcx 178 319' || fail "the typed user ID does not show"
keep multiplayer_typed
click 80 578
await 20 screen_is mainmenu.pcx || fail "BACK did not leave the multiplayer screen"

leave
echo "PASS: exit $RC, pictures in $ART"
exit 0
