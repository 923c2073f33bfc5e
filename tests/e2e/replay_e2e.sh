#!/usr/bin/env bash
# End to end: a replay saved in the weekend hub and watched from the main menu, under Xvfb
# with a window manager and the software rasteriser. QUICK RACE, START RACE: the hub's
# practice runs the field and records it; SAVE stores it in REPLAYS; out to the main menu,
# REPLAYS lists the file; LOAD plays it; the tape buttons move the tape position, a camera
# change changes the picture, Escape leaves to the list. Pictures kept in the artefacts folder.
#   replay_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
set -uo pipefail
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameArgs "$@"
startGame

# The labels over the view, read from the last picture.
# tape_text <name>: the read-out's yellow pixels of the last picture, as a mask; the count
# in TEXT.
tape_text() {
    region tape 34 338 160 16
    convert "$WORK/tape.png" -fx '(r>0.85&&g>0.65&&b<0.45)?1:0' "$WORK/$1.png" &&
        TEXT=$(convert "$WORK/$1.png" -format '%[fx:round(mean*w*h)]' info:)
}
# lap_text: the white pixels of the lap label over the view's top-left corner, in TEXT.
lap_text() {
    region lap 34 104 200 16
    TEXT=$(convert "$WORK/lap.png" -fx '(r>0.96&&g>0.96&&b>0.96)?1:0' \
        -format '%[fx:round(mean*w*h)]' info:)
}
# same_tape <mask>: the read-out shows what it showed in that mask.
same_tape() {
    tape_text tape_now || return 1
    local d
    d=$(compare -metric AE "$WORK/$1.png" "$WORK/tape_now.png" null: 2>&1)
    [ "${d%%.*}" -lt 12 ] 2>/dev/null
}
# lap_shadow: the dark pixels under and beside the lap label (its shadow over a bright sky),
# in TEXT.
lap_shadow() {
    TEXT=$(convert "$WORK/lap.png" -fx '(r<0.2&&g<0.2&&b<0.2)?1:0' \
        -format '%[fx:round(mean*w*h)]' info:)
}
# labels_shown <where>: the read-out and the lap label show over the view, the label with
# its shadow.
labels_shown() {
    tape_text "tape_$1" || fail "no picture of the tape position ($1)"
    [ "${TEXT:-0}" -ge 40 ] 2>/dev/null || fail "the tape position is not shown over the view ($1: $TEXT pixels)"
    lap_text
    [ "${TEXT:-0}" -ge 20 ] 2>/dev/null || fail "the lap label is not shown over the view ($1: $TEXT pixels)"
    lap_shadow
    [ "${TEXT:-0}" -ge 20 ] 2>/dev/null || fail "the lap label has no shadow over the view ($1: $TEXT pixels)"
}
# viewChanged (for await): the view differs from view_before by many pixels.
viewChanged() {
    region view_after 26 100 460 258
    VIEW=$(compare -metric AE -fuzz 3% "$WORK/view_before.png" "$WORK/view_after.png" null: 2>&1)
    [ "${VIEW%%.*}" -gt 2000 ] 2>/dev/null
}
tape_moved() {
    tape_text tape_now || return 1
    local d
    d=$(compare -metric AE "$WORK/tape_start.png" "$WORK/tape_now.png" null: 2>&1)
    [ "${d%%.*}" -ge 12 ] 2>/dev/null
}

toMainMenu
keep menu

click 185 166
await 20 screen_is qrace.pcx || fail "QUICK RACE did not open the quick race screen"
changed qrace 20000
click 700 578
await 30 screen_is weekend.pcx || fail "START RACE did not open the weekend hub"
changed hub 20000
# The practice runs a while, recorded into the replay ring. The hub's view stands at the
# tape's start (the sample home's processor setting pauses it there), its labels over it.
labelsUp() {
    tape_text tape_hub && [ "${TEXT:-0}" -ge 40 ] 2>/dev/null || return 1
    lap_text
    [ "${TEXT:-0}" -ge 20 ] 2>/dev/null
}
awaitOrFail 60 "the tape position and the lap label over the hub's view" labelsUp
# Some seconds of practice on the tape: the tick thread's count (logged every 128 ticks) up
# by three.
awaitLog 120 "practice on the tape (384 ticks)" "^Timer executed" $(($(logLines "^Timer executed") + 3))
origin
shot
keep hub_running
labels_shown hub

# The full-screen button ("[ ]"): the tape's picture over the whole window, drawn (a scene of
# many colours, not a blank), the hub's bars gone; Escape brings the hub back whole, its
# labels over the view and its tape buttons answering (Play moves the read-out, Play again
# stops it).
click 410 384
fullDrawn() {
    ! screen_is weekend.pcx && ! matches weekend.pcx 0 540 800 60 &&
        [ "$(convert "$WORK/screen.png" -format '%k' info: 2>/dev/null)" -ge 48 ] 2>/dev/null
}
awaitOrFail 30 "the full-screen replay drawn" fullDrawn
keep hub_full_screen
xdotool key --window "$WID" Escape
hubBack() { screen_is weekend.pcx && labelsUp; }
awaitOrFail 30 "the hub back from the full screen, its labels over the view" hubBack
keep hub_after_full_screen
tape_text tape_before_play
click 104 384
hubTapeMoved() {
    tape_text tape_now || return 1
    local d
    d=$(compare -metric AE "$WORK/tape_before_play.png" "$WORK/tape_now.png" null: 2>&1)
    [ "${d%%.*}" -ge 12 ] 2>/dev/null
}
awaitOrFail 30 "the hub's Play moving the tape after the full screen" hubTapeMoved
click 104 384
pace

# The in-car camera (the camera list's fifth row): the cockpit, kept as a picture; then TV 1.
shot
region view_before 26 100 460 258
click 48 487
awaitOrFail 30 "the picture changed by the in-car camera" viewChanged
keep hub_incar
click 48 431
pace

# CUT: the first press sets a mark, shown beside the read-out ("Cut mark" and its time, yellow
# over the view); the second, further on the tape, asks for the cut's name; Cancel saves
# nothing and says so.
cutMark() {
    region cut_mark 200 338 200 16
    TEXT=$(convert "$WORK/cut_mark.png" -fx '(r>0.85&&g>0.65&&b<0.45)?1:0' \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "${TEXT:-0}" -ge 40 ] 2>/dev/null
}
REPLAYS_BEFORE=$(ls "$WORK/home/REPLAYS")
shot
cutMark && fail "a cut mark is shown before CUT"
click 493 384
awaitOrFail 20 "the cut mark beside the read-out after the first CUT" cutMark
keep hub_cut_mark
tape_text tape_before_play
click 104 384
awaitOrFail 30 "the tape moving on past the cut mark" hubTapeMoved
click 104 384
pace
click 493 384
awaitOrFail 20 "the cut's save dialog after the second CUT" \
    boxAt $HUB_FILE_BOX_X $HUB_FILE_BOX_Y rdlg_top.tga
keep cut_save_dialog
click $((HUB_FILE_BOX_X + 267)) $((HUB_FILE_BOX_Y + 265))
awaitOrFail 20 "the box that says the cut was not saved" boxAt $HUB_BOX_X $HUB_BOX_Y rdlg_top.tga
boxOnlyOk $HUB_BOX_X $HUB_BOX_Y
awaitOrFail 20 "the box closed" gone boxAt $HUB_BOX_X $HUB_BOX_Y rdlg_top.tga
[ "$(ls "$WORK/home/REPLAYS")" = "$REPLAYS_BEFORE" ] ||
    fail "a cut cancelled left a file: $(ls "$WORK/home/REPLAYS")"

# SAVE: the name, then Enter twice (the field, then the dialog's OK). The box stands in the
# middle of the session replay, beside the SESSION panel; a box then says where the file is.
after "the save dialog" 3000 click 450 384
awaitOrFail 20 "the save dialog in the middle of the hub's replay" \
    boxAt $HUB_FILE_BOX_X $HUB_FILE_BOX_Y rdlg_top.tga
keep save_dialog
xdotool type --window "$WID" hubrun
# The name in the field before Enter.
awaitOrFail 30 "the name typed in the save dialog" gone like save_dialog 20
xdotool key --window "$WID" Return
pace
xdotool key --window "$WID" Return
waitFor 300 test -s "$WORK/home/REPLAYS/hubrun.rpl" || fail "no replay file saved"
echo "replay saved: $(stat -c %s "$WORK/home/REPLAYS/hubrun.rpl") bytes"
awaitOrFail 30 "the save dialog closed" gone like save_dialog 3000
awaitOrFail 30 "the box that says where the replay went" boxAt $HUB_BOX_X $HUB_BOX_Y rdlg_top.tga
keep replay_saved
boxOnlyOk $HUB_BOX_X $HUB_BOX_Y
awaitOrFail 20 "the box closed" gone boxAt $HUB_BOX_X $HUB_BOX_Y rdlg_top.tga

# LEAVE, No to the save question, BACK to the main menu.
after "the save question on LEAVE" 2000 click 64 578
xdotool key --window "$WID" n
await 20 screen_is qrace.pcx || fail "leaving the weekend did not return to the quick race screen"
click 80 578
await 20 screen_is mainmenu.pcx || fail "BACK did not return to the main menu"
keep menu_back

# REPLAYS: the list shows the file.
click 185 426
await 20 screen_is rpload2.pcx || fail "REPLAYS did not open the replay list"
changed replay_list 2000
# The first row: its text differs from the empty table of the screen's picture.
matches rpload2.pcx 28 128 748 16 && fail "the replay list shows no row"
click 200 132
pace
click 727 578
await 30 screen_is replay.pcx || fail "LOAD did not open the replay screen"
changed replay_playing 2000
# The tape plays from the load. Start: back to the session's start, paused, the read-out the
# hub showed at the start; the position read-out (yellow over the view) and the lap label
# show. Playing moves the read-out (practice cars may stand in their stalls, so the picture
# need not move); pausing and Start come back; End goes to the end of the tape.
click 36 384
awaitOrFail 30 "the read-out of the session's start (Start)" same_tape tape_hub
keep replay_start
labels_shown start
click 104 384
await 15 tape_moved || fail "playing did not move the tape position"
keep replay_played
click 104 384
pace
click 36 384
await 15 same_tape tape_start || fail "Start did not come back to the start"
keep replay_back
click 172 384
await 15 tape_moved || fail "End did not move the tape position"
# The read-out holds still at the end: two pictures in a row show the same.
tapeStill() {
    [ -f "$WORK/tape_prev.png" ] && cp "$WORK/tape_prev.png" "$WORK/tape_last.png"
    tape_text tape_prev && [ -f "$WORK/tape_last.png" ] || return 1
    local d
    d=$(compare -metric AE "$WORK/tape_last.png" "$WORK/tape_prev.png" null: 2>&1)
    [ "${d%%.*}" -lt 12 ] 2>/dev/null
}
awaitOrFail 30 "the read-out still at the tape's end" tapeStill
keep replay_end
labels_shown end
screen_is replay.pcx || fail "the tape buttons left the replay screen"

# A camera change changes the picture of the tape, paused at its end.
region view_before 26 100 460 258
xdotool key --window "$WID" c
awaitOrFail 30 "the picture changed by the camera change" viewChanged
cp "$WORK/screen.png" "$ART/replay_camera_shot.png"
changed replay_camera 2000

# Escape leaves to the list, BACK to the main menu, EXIT through the credits.
xdotool key --window "$WID" Escape
await 20 screen_is rpload2.pcx || fail "Escape did not leave the replay screen"
keep replay_left
click 64 578
await 20 screen_is mainmenu.pcx || fail "BACK did not return to the main menu"
click 185 500
await 30 matches readme.pcx 430 0 370 56 || fail "EXIT did not roll the credits"
xdotool key --window "$WID" Escape

waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: exit $RC, pictures in $ART"
exit 0
