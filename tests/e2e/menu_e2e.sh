#!/usr/bin/env bash
# End to end: sorvik in a sample home folder under Xvfb with a window manager, software
# rasteriser. The title screen shows, then the main menu, whose buttons hold their pictures
# on the screen. Then either EXIT is clicked, the credits roll (the text moves between two
# screenshots) and Escape ends the program, or (mode close) the intro is cut short with its
# Skip button (which lights up under the pointer), PrintScreen on the main menu saves
# "vess01.tga" (ImageMagick reads the menu in it), and the window is closed from the desktop.
# Either way: exit code 0 and a log that shows every module ended.
# With the rasteriser 2 (Direct 3D) the game is started with "RAST 2": its box about the
# desktop's depth is answered OK, libvexd3d.so draws, and in mode close the window also loses
# and regains the focus first: the surfaces are made again and the menu is drawn on them.
#   menu_e2e.sh <sorvik> <datakit> <data folder> <mode: exit|close> [<rasteriser: 0|2>]
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
MODE=${4:-exit}
RAST=${5:-0}

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
# The 16-bit screen rounds colours a little, the rest must match closely.
MATCH_SHARE=200
gameHome
LOG="$WORK/home/sorvik.log"
sed -i "s/^RAST .*/RAST $RAST/" ve.ini
runGame

if [ "$RAST" = 2 ]; then
    # The Direct3D library wants a 16-bit desktop; the box asks whether to go on: OK.
    box() { wmctrl -lG 2>/dev/null | awk '$5 < 700 && $8 " " $9 == "Veldro Elderon" { print $1 }' | head -n1; }
    for _ in $(seq 1 300); do
        running || fail "sorvik ended before it loaded its rasteriser"
        grep -q "^Loaded rasterizer" "$LOG" 2>/dev/null && break
        B=$(box)
        [ -n "$B" ] && xdotool windowactivate --sync "$B" key Return 2>/dev/null
        sleep 0.1
    done
    grep -q "^Loaded rasterizer libvexd3d.so" "$LOG" ||
        fail "libvexd3d.so was not loaded: $(grep -i "rasteri\|vexd3d" "$LOG" | tail -n 3)"
    echo "libvexd3d.so loaded"
fi

# The title screen: its checkered band and its picture's frame round the movie.
title_shown() { matches title.pcx 0 24 800 28 0 24 && matches title.pcx 0 470 800 60 0 470; }
if [ "$MODE" = close ]; then
    # Over Skip the button lights up (the pointer covers its right end); a click cuts the
    # intro short, long before its 135 frames have played.
    origin
    xdotool mousemove $((OX + 700)) $((OY + 560))
    skip_lit() { matches tiskiph.pcx 628 544 60 12 4 4; }
    await 30 skip_lit || fail "the Skip button does not light up under the pointer"
    xdotool click 1
    waitFor 100 grep -q "^Title: intro cut short at frame" "$WORK/home/sorvik.log" ||
        fail "a click on Skip did not cut the intro short"
    echo "Skip lit up and cut the intro short"
else
    await 90 title_shown || fail "the title screen did not show"
    echo "title screen shown"
fi

# The main menu, with the pointer over the picture rather than a button.
xdotool mousemove $((OX + 560)) $((OY + 250))
BUTTONS="mmqrn.pcx:146 mmchn.pcx:198 mmmpn.pcx:250 mmdin.pcx:302 mmopn.pcx:354 mmrpn.pcx:406 mmexn.pcx:480"
menu_shown() {
    matches mainmenu.pcx 0 0 800 56 || return 1
    local b
    for b in $BUTTONS; do
        # The buttons' rounded corners are transparent: their inner part is compared.
        matches "${b%%:*}" 69 $((${b##*:} + 4)) 232 32 4 4 || return 1
    done
}
await 60 menu_shown || fail "the main menu is not drawn as its pictures are"
echo "main menu drawn"

if [ "$MODE" = close ] && [ "$RAST" = 2 ]; then
    # Away and back: the surfaces go with the focus and the next frame makes them again.
    MADE=$(grep -c "^D3D: PixelType 565 Destination" "$LOG")
    xdotool windowminimize --sync "$WID" 2>/dev/null || xdotool windowminimize "$WID"
    waitFor 100 sh -c "xwininfo -id $WID | grep -q 'Map State: IsUnMapped'" ||
        fail "the window was not minimised"
    # The program's turn to see the focus go (nothing of it shows): paced, not awaited.
    pace
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowactivate "$WID"
    waitFor 100 sh -c "[ \$(grep -c '^D3D: PixelType 565 Destination' '$LOG') -gt $MADE ]" ||
        fail "the surfaces were not made again after the focus came back"
    await 30 menu_shown || fail "the main menu is not drawn again on the new surfaces"
    echo "focus lost and regained: surfaces made again, menu drawn"
fi

if [ "$MODE" = close ]; then
    # PrintScreen: the screen as a TGA file in the home folder.
    xdotool key Print
    # Logged once the file is whole.
    waitFor 100 grep -q "^Screenshot vess01.tga" "$WORK/home/sorvik.log" ||
        fail "PrintScreen saved no vess01.tga (ls: $(ls "$WORK/home" | grep -i vess))"
    [ "$(identify -format '%wx%h' "$WORK/home/vess01.tga" 2>/dev/null)" = 800x600 ] ||
        fail "ImageMagick does not read vess01.tga as an 800x600 picture"
    convert "$WORK/home/vess01.tga" -crop 800x56+0+0 +repage "$WORK/shot.png"
    convert "$LAYOUT/mainmenu.pcx" -crop 800x56+0+0 +repage "$WORK/want.png"
    D=$(compare -metric AE -fuzz 6% "$WORK/shot.png" "$WORK/want.png" null: 2>&1)
    [ "${D%%.*}" -le 224 ] 2>/dev/null || fail "vess01.tga does not show the main menu ($D)"
    echo "PrintScreen saved the main menu"
    wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
else
    xdotool mousemove $((OX + 185)) $((OY + 500)) click 1
    credits_shown() { matches readme.pcx 430 0 370 56 430 0; }
    await 30 credits_shown || fail "the credits did not show"
    # The text rolls: bright lettering in the text area, and it moves.
    lit() {
        region roll1 160 100 500 412
        LIT=$(convert "$WORK/roll1.png" -colorspace Gray -threshold 70% -format "%[fx:round(mean*w*h)]" info:)
        [ "$LIT" -gt 200 ] 2>/dev/null
    }
    awaitOrFail 30 "text in the credits (over 200 bright pixels)" lit
    cp "$WORK/roll1.png" "$WORK/rolled.png"
    rolled() {
        region roll2 160 100 500 412
        MOVED=$(compare -metric AE "$WORK/rolled.png" "$WORK/roll2.png" null: 2>&1)
        [ "${MOVED%%.*}" -gt 100 ] 2>/dev/null
    }
    awaitOrFail 30 "the credits rolling (over 100 pixels moved)" rolled
    echo "credits roll"
    xdotool key --window "$WID" Escape
fi

waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"

grep -q "^Movie intro.bik: 640x360" "$LOG" || fail "the intro movie was not played"
for line in "screen loop" "tick thread" "window system" "online glue" \
    "camber pictures, joystick, sound" "flags, effects, drive modules, screen" "rasteriser" \
    "library files" "files"; do
    grep -qx "Ended: $line" "$LOG" || fail "no \"Ended: $line\" in the log"
done
echo "PASS ($MODE, rasteriser $RAST): exit $RC, every module ended"
exit 0
