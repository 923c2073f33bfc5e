#!/usr/bin/env bash
# End to end: the paint shop as a player uses it, under Xvfb with a window manager and the
# software rasteriser. From the driver information, PAINT CAR opens the shop on the driver's
# car; IMPORT with no picture says where it looked, and EXIT then asks nothing (nothing was
# changed); in the shop again, a red from the palette fills a body panel and the hood, the
# brush size menu is held down and let go over a size and off the menu, the decal dialog (the
# stamp button's right click) gives a number and the text dialog a letter that are stamped on
# the car; EXPORT says where the picture went (both boxes can be read), and a pencil stroke
# after it shows the canvas's edge as before; the chassis shop paints the car's side, turns
# its preview and changes the tyres, the pit-crew shop shades a suit, closing the window asks
# about the unsaved paint (Cancel keeps the game), SAVE writes the car file and EXIT goes
# back. The driver information's 3D view of the car then shows the new paint in the colour
# painted. Every step is kept as a picture in the artefacts folder.
#   paint_e2e.sh <sorvik> <datakit> <data folder> <artefacts folder>
set -uo pipefail
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameArgs "$@"

# The shop's header left of its buttons.
shop_is() { matches detail.pcx 0 0 150 56; }
rclick() { xdotool mousemove $((OX + $1)) $((OY + $2)) click 3; }
# The car's 3D view on the driver information.
CAR_VIEW="336 96 444 226"

startGame
toMainMenu
keep menu

click 185 322
await 20 screen_is entrylst.pcx || fail "DRIVER INFO did not open the car files"
changed car_files 20000
click 626 578
await 20 screen_is dinfo.pcx || fail "PLAYER INFO did not open the driver information"
changed driver_info 20000
# The car's 3D view drawn over the screen's picture.
# shellcheck disable=SC2086
awaitOrFail 30 "the car's 3D view on the driver information" gone matches dinfo.pcx $CAR_VIEW
keep driver_info_before
# shellcheck disable=SC2086
region car_before $CAR_VIEW
cp "$WORK/car_before.png" "$ART/car_view_before.png"
CARS_BEFORE=$(md5sum cars/* 2>/dev/null | sort)

# ---- the paint shop ----
click 516 578
await 20 shop_is || fail "PAINT CAR did not open the paint shop"
changed paint_shop 20000

# IMPORT before any export: a box says that the picture is not there, naming the folder it
# looked in, its lettering bright on the box. OK closes it; nothing was changed, so EXIT leaves
# the shop without a question, and PAINT CAR opens it again.
bright() { # <x> <y> <w> <h>: the pixels of the last picture there at 85 % of white or more
    convert "$WORK/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 85% \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}
after "the import's box" 2000 click 488 28
keep import_box
boxTop || fail "the import's box is not in the middle of the screen"
IMPORT_BRIGHT=$(bright $((BOX_X + 20)) $((BOX_TOP + 44)) 360 40)
[ "$IMPORT_BRIGHT" -ge 300 ] 2>/dev/null ||
    fail "the import's box is hard to read (bright pixels: $IMPORT_BRIGHT)"
xdotool key --window "$WID" Return
awaitOrFail 30 "the import's box closed by OK" gone like import_box 2000
click 746 28
awaitOrFail 20 "driver information after EXIT with nothing changed (a question came?)" \
    screen_is dinfo.pcx
click 516 578
await 20 shop_is || fail "PAINT CAR did not open the paint shop again"
changed paint_shop_again 20000

# The red of the palette's third column, then the fill tool on a body panel and on the hood.
click 34 120
click 402 546
click 574 122
click 250 220
changed paint_filled 5000
# The paint colour as the shop shows it (its swatch), which the car's 3D view must show.
PAINT_RGB=$(convert "$WORK/screen.png" -crop 1x1+15+82 -depth 8 -format "%[pixel:p{0,0}]" info:)

# The brush size: held down on its button, its menu shows, the cell under the mouse lit;
# let go over "thick", the button shows the thick brush. Let go off the menu, nothing changes.
shows() { # <picture in LAYOUT> x y: the screen there shows the whole picture
    local w h d
    read -r w h < <(identify -format "%w %h" "$LAYOUT/$1")
    region cut "$2" "$3" "$w" "$h"
    d=$(compare -metric AE -fuzz 6% "$WORK/cut.png" "$LAYOUT/$1" null: 2>&1)
    [ "${d%%.*}" -le $((w * h / 20)) ] 2>/dev/null
}
hold() { xdotool mousemove $((OX + $1)) $((OY + $2)) mousedown 1; }
to() { xdotool mousemove $((OX + $1)) $((OY + $2)); }
shows pkthnn.pcx 74 566 || fail "the brush size button does not show the thin brush"
after "the brush size menu" 200 hold 100 580
to 142 583
awaitOrFail 30 "the brush size menu with thick lit" shows mnudrp3.pcx 132 531
keep size_menu
xdotool mouseup 1
awaitOrFail 30 "the thick brush on the brush size button" shows pkthkn.pcx 74 566
awaitOrFail 30 "the brush size menu gone once a size is chosen" gone shows mnudrp.pcx 132 531
keep size_chosen
after "the brush size menu again" 200 hold 100 580
to 300 450
awaitOrFail 30 "the brush size menu with no cell lit (the pointer off it)" shows mnudrp.pcx 132 531
xdotool mouseup 1
awaitOrFail 30 "the brush size menu gone once let go off it" gone shows mnudrp.pcx 132 531
keep size_kept
shows pkthkn.pcx 74 566 || fail "letting go off the menu changed the brush size"
convert "$ART/size_chosen.png" -crop 720x464+74+62 +repage "$WORK/area_a.png"
convert "$ART/size_kept.png" -crop 720x464+74+62 +repage "$WORK/area_b.png"
AREA_CHANGED=$(compare -metric AE -fuzz 6% "$WORK/area_a.png" "$WORK/area_b.png" null: 2>&1)
[ "${AREA_CHANGED%%.*}" -le 400 ] 2>/dev/null || fail "letting go off the menu painted the car"
# The shape menu on the right button: let go over the filled ellipse, whose button then
# shows, pressed; the brush size stays.
mark
xdotool mousemove $((OX + 342)) $((OY + 546)) mousedown 3
awaitOrFail 30 "the shape menu" moved 500
to 402 548
awaitOrFail 30 "the shape menu with the filled ellipse lit" shows mnushp4.pcx 372 518
xdotool mouseup 3
awaitOrFail 30 "the filled ellipse on the shape button" shows pkdscs.pcx 314 532
keep shape_chosen
shows pkthkn.pcx 74 566 || fail "the shape menu changed the brush size"
click 402 546

# The decal dialog: the third decal (a 3), OK, and the stamp on the car's side.
after "the decal dialog" 5000 rclick 582 546
keep decal_dialog
after "the third decal picked" 20 click 440 200
keep decal_picked
after "the decal dialog closed by OK" 5000 click 340 431
click 500 150
changed paint_stamped 100

# TEXT: the dialog's preview shows the kept text "AB12"; typed text, another lettering and a
# refused key change it (or not), and OK gives the stamp its brush.
textArea() { # <kept picture> <kept picture>: pixels that differ in the dialog's preview
    convert "$ART/$1.png" -crop 160x40+240+160 +repage "$WORK/text_a.png"
    convert "$ART/$2.png" -crop 160x40+240+160 +repage "$WORK/text_b.png"
    local d
    d=$(compare -metric AE -fuzz 6% "$WORK/text_a.png" "$WORK/text_b.png" null: 2>&1)
    echo "${d%%.*}"
}
click 190 28
changed text_dialog 20000
click 400 264
xdotool key BackSpace BackSpace BackSpace BackSpace
xdotool type "k9"
xdotool key Return
textChanged() { # <kept picture> <at least> (for await): the preview differs from it so much
    cp "$WORK/screen.png" "$ART/text_now.png"
    [ "$(textArea "$1" text_now)" -ge "$2" ] 2>/dev/null
}
awaitOrFail 30 "the typed text in the preview" textChanged text_dialog 30
keep text_typed
# The lettering list: Typewriter, whose capitals-only font takes no digits.
after "the lettering list" 500 click 381 319
click 270 351
awaitOrFail 30 "the preview in the lettering chosen" textChanged text_typed 20
keep text_lettering
# A refused key leaves no trace: in the field again, the digit, then a capital and Enter: the
# capital shows; then BackSpace and Enter take the capital away, and the preview is as before
# the digit (had the digit been taken, it would stay).
click 400 264
xdotool key End
xdotool type "7"
xdotool type "Q"
xdotool key Return
awaitOrFail 30 "the capital typed after the digit in the preview" textChanged text_lettering 6
click 400 264
xdotool key End BackSpace Return
awaitOrFail 30 "the preview as before the digit (the capitals-only font took a digit)" \
    gone textChanged text_lettering 6
keep text_digit
after "the text dialog closed by OK" 5000 click 340 431
keep text_ok
click 236 456
rm -f "$ART/text_now.png"
changed text_stamped 30

# ZOOM: the frame placed by a click shows that quarter of the drawing four times as large;
# ZOOM again shows it whole.
click 416 28
click 200 150
changed zoomed 20000
click 416 28
changed unzoomed 20000

# EXPORT: a box says where the picture went, its lettering as bright on the box as in the
# other screens (the shop shows another palette than the box was drawn in), and the picture
# is there. OK closes the box.
after "the export's box" 2000 click 572 28
keep export_box
EXPORTED=$(ls "$WORK"/home/X*.PCX 2>/dev/null | head -n1)
[ -n "$EXPORTED" ] || fail "EXPORT wrote no picture into the home folder"
boxTop || fail "the export's box is not in the middle of the screen"
TEXT_BRIGHT=$(bright $((BOX_X + 20)) $((BOX_TOP + 44)) 360 40)
TITLE_BRIGHT=$(bright $((BOX_X + 10)) $((BOX_TOP + 4)) 80 20)
echo "export box: message $TEXT_BRIGHT bright pixels, title $TITLE_BRIGHT"
[ "$TEXT_BRIGHT" -ge 300 ] && [ "$TITLE_BRIGHT" -ge 150 ] 2>/dev/null ||
    fail "the export's box is hard to read (bright pixels: message $TEXT_BRIGHT, title $TITLE_BRIGHT)"
xdotool key --window "$WID" Return
awaitOrFail 30 "the export's box closed by OK" gone like export_box 2000
# A pencil stroke after the export redraws the canvas: its bottom edge shows the drawing as
# before the export (the export's three data rows once showed there in palette colours).
after "the pencil chosen" 200 click 102 546
mark
xdotool mousemove $((OX + 170)) $((OY + 120)) mousedown 1
for x in 200 240 280 300; do to "$x" 130 && pace; done
xdotool mouseup 1
awaitOrFail 30 "the pencil's stroke on the hood" movedIn 160 100 150 40 60
keep pencil_after_export
convert "$ART/unzoomed.png" -crop 720x24+74+502 +repage "$WORK/edge_before.png"
convert "$ART/pencil_after_export.png" -crop 720x24+74+502 +repage "$WORK/edge_after.png"
EDGE_CHANGED=$(compare -metric AE -fuzz 6% "$WORK/edge_before.png" "$WORK/edge_after.png" null: 2>&1)
[ "${EDGE_CHANGED%%.*}" -le 20 ] 2>/dev/null ||
    fail "the canvas's bottom edge changed after the export ($EDGE_CHANGED pixels)"

# CHASSIS: the car's side in the red, then CREW: the first suit shaded from it, and DETAIL
# back to the body's drawing.
click 268 28
await 20 matches ubody.pcx 0 0 150 56 || fail "CHASSIS did not open the chassis shop"
changed chassis_shop 20000
# The preview's camera: turned round the car by the rotate control's up button, lifted by
# the tilt control's; the decals switched off and on again.
# The clicks are paced (one too soon after the last would be a double click).
for _ in 1 2 3 4 5; do click 602 265 && pace; done
for _ in 1 2 3; do click 602 293 && pace; done
changed camera_moved 3000
click 582 546
changed decals_off 300
click 582 546
awaitOrFail 30 "the decals back on the preview" like camera_moved 400
keep decals_on
click 274 182
changed chassis_painted 500
# The tyre list: Gold, whose picture then shows.
after "the tyre list" 500 click 265 371
keep tyre_list
click 150 434
convert "$ART/chassis_painted.png" -crop 48x48+300+340 +repage "$WORK/tyre_before.png"
tyresChanged() {
    region tyre_after 300 340 48 48
    TYRE_CHANGED=$(compare -metric AE -fuzz 6% "$WORK/tyre_before.png" "$WORK/tyre_after.png" null: 2>&1)
    [ "${TYRE_CHANGED%%.*}" -ge 200 ] 2>/dev/null
}
awaitOrFail 30 "the tyres changed by the tyre list" tyresChanged
# The car's 3D view, turned to show its side, shows the gold hubs on its wheels.
region hubs_after 600 150 200 120
convert "$ART/chassis_painted.png" -crop 200x120+600+150 +repage "$WORK/hubs_before.png"
HUBS_CHANGED=$(compare -metric AE -fuzz 6% "$WORK/hubs_before.png" "$WORK/hubs_after.png" null: 2>&1)
echo "preview hubs: ${HUBS_CHANGED%%.*} pixels changed"
[ "${HUBS_CHANGED%%.*}" -ge 40 ] 2>/dev/null || fail "the car's 3D view did not change its hubs"
keep tyre_chosen
click 542 28
await 20 matches pitcrew.pcx 0 0 150 56 || fail "CREW did not open the pit-crew shop"
changed crew_shop 20000
click 124 360
changed crew_shaded 500
click 440 28
await 20 shop_is || fail "DETAIL did not go back to the detail shop"
changed paint_back 20000

# Closing the window over unsaved paint asks first; Cancel (Esc) keeps the game in the shop.
wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
awaitOrFail 20 "the question over unsaved paint" boxTop
changed close_asked 2000
xdotool key --window "$WID" Escape
awaitOrFail 20 "the question gone after Cancel" gone boxTop
running || fail "closing the window ended the game over unsaved paint"
await 20 shop_is || fail "Cancel did not keep the paint shop"

# SAVE writes the car file; EXIT goes back without a question.
click 644 28
waitFor 300 bash -c "[ \"\$(md5sum cars/* 2>/dev/null | sort)\" != \"$CARS_BEFORE\" ]" ||
    fail "SAVE did not change the car file"
origin
shot
keep paint_saved
click 746 28
await 20 screen_is dinfo.pcx || fail "EXIT did not return to the driver information"
# shellcheck disable=SC2086
awaitOrFail 30 "the car's 3D view on the driver information" gone matches dinfo.pcx $CAR_VIEW
keep driver_info_after
# shellcheck disable=SC2086
region car_after $CAR_VIEW
cp "$WORK/car_after.png" "$ART/car_view_after.png"
CAR_CHANGED=$(compare -metric AE -fuzz 6% "$WORK/car_before.png" "$WORK/car_after.png" null: 2>&1)
CAR_CHANGED=${CAR_CHANGED%%.*}
[ "${CAR_CHANGED:-0}" -ge 300 ] 2>/dev/null ||
    fail "the car's 3D view does not show the new paint ($CAR_CHANGED pixels changed)"
echo "car view: $CAR_CHANGED pixels changed"
# The car's paint in the 3D view is the colour painted: its pixels in that colour.
painted() {
    convert "$1" -alpha off -fuzz 10% -fill magenta -opaque "$PAINT_RGB" -fill black \
        +opaque magenta -format "%[fx:int(mean.r*w*h+0.5)]" info:
}
RED_BEFORE=$(painted "$WORK/car_before.png")
RED_AFTER=$(painted "$WORK/car_after.png")
echo "car view in $PAINT_RGB: $RED_BEFORE pixels before, $RED_AFTER after"
[ "$RED_AFTER" -ge 800 ] && [ "$RED_AFTER" -ge $((RED_BEFORE + 800)) ] 2>/dev/null ||
    fail "the car's 3D view does not show the painted colour $PAINT_RGB"

click 80 578
await 20 screen_is entrylst.pcx || fail "EXIT did not return to the car files"
click 80 578
await 20 screen_is mainmenu.pcx || fail "EXIT did not leave the car files"
click 185 500
await 30 matches readme.pcx 430 0 370 56 || fail "EXIT did not roll the credits"
xdotool key --window "$WID" Escape
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
grep -q "ERROR\|Couldn't\|Unable" "$WORK/home/sorvik.log" 2>/dev/null &&
    echo "log: $(grep "Couldn't\|Unable" "$WORK/home/sorvik.log" | head -5)"
echo "PASS: exit $RC, pictures in $ART"
exit 0
