#!/usr/bin/env bash
# End to end: the driving screen of the real program (drive_host: a test-built weekend in
# place of the title screen) under Xvfb with a window manager, software rasteriser. The
# cockpit shows the 3D view with its dials and the first information panel (the laps and the
# times); F2 and F9 bring up the others; the up
# arrow opens the throttle (the speed read-out and the view move); then the car is driven
# along the track through the keyboard alone, the host's watcher pressing the arrows on the
# desktop as a driver would, down the front stretch, the rev counter's needle up from idle;
# M switches the mirrors between three and one wide and back; F10 goes round the views
# behind the car and back to the cockpit; Escape leaves the screen for the main menu, and
# closing the window ends the program with 0 and every module ended. Started again with
# 1024 x 768 chosen, the scaled window shows the whole driving picture on the desktop.
# Screenshots are kept in the artefacts folder.
#   drive_e2e.sh <drive_host> <datakit> <data folder> <artefacts folder>
set -uo pipefail
HOST=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
ART=$4

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameHome
rm -f "$ART/drive.txt"
LOG="$WORK/home/sorvik.log"
STATE="$WORK/state"
SORVIK=$HOST SORVIK_DRIVE_STATE="$STATE" SORVIK_DRIVE_KEYS="$WORK/go" runGame

# snap <name>: a picture of the window's client area, kept as an artefact.
snap() { origin && shot && keep "$1"; }
# part <kept picture> <x> <y> <w> <h> <out>: a part of a kept picture.
part() { convert "$ART/$1.png" -crop "$4x$5+$2+$3" +repage "$WORK/$6.png"; }
# spread <x> <y> <w> <h>: that part of the last picture's grey standard deviation in thousandths.
spread() {
    region cut "$@"
    convert "$WORK/cut.png" -colorspace Gray -format "%[fx:round(standard_deviation*1000)]" info:
}
# differ <picture a> <picture b> <x> <y> <w> <h>: pixels of the part that differ.
differ() {
    part "$1" "$3" "$4" "$5" "$6" a
    part "$2" "$3" "$4" "$5" "$6" b
    local d
    d=$(compare -metric AE -fuzz 4% "$WORK/a.png" "$WORK/b.png" null: 2>&1)
    echo "${d%%.*}"
}
# since <kept picture> <x> <y> <w> <h> <more than> (for await): that part of the screen differs
# from the kept picture by more than that many pixels.
since() {
    cp "$WORK/screen.png" "$ART/now.png"
    [ "$(differ "$1" now "$2" "$3" "$4" "$5")" -gt "$6" ] 2>/dev/null
}
# The watcher's line: steer (L R -), pedal (U D -), travelled, lap length, mph, ...
field() { cut -d' ' -f"$1" "$STATE" 2>/dev/null; }

# The cockpit: a view with detail above the dash, the rev counter's dial below it.
cockpit_shown() {
    [ "$(spread 40 60 720 360)" -gt 60 ] && [ "$(spread 336 452 128 128)" -gt 150 ]
}
await 60 eval '[ -s "$STATE" ] && cockpit_shown' || {
    running || fail "the program ended before the cockpit showed"
    fail "no cockpit view with its dials"
}
keep cockpit
echo "cockpit shown"
# The laps, the place and the times are up from the start, without a key: the first panel
# (F1), its plate below its lines.
matches bb1p1.pcx 530 568 250 20 10 110 || fail "no panel of the laps and times at the start"
echo "the first panel shown at the start"

# Panels: F2 (the standings) and F9 (the pit summary) fill the panel's window differently.
xdotool key --window "$WID" F2
awaitOrFail 30 "a panel for F2" since cockpit 520 436 276 160 800
keep panel2
xdotool key --window "$WID" F9
awaitOrFail 30 "a panel for F9 other than F2's" since panel2 520 436 276 160 800
keep panel9
echo "panels F2 and F9 shown"

# The throttle: the rev counter's needle and the speed read-out move.
xdotool keydown --window "$WID" Up
for _ in $(seq 1 40); do
    sleep 0.25
    MPH=$(field 5)
    [ "${MPH:-0}" -gt 15 ] && break
done
snap throttle
xdotool keyup --window "$WID" Up
[ "${MPH:-0}" -gt 5 ] || fail "the throttle did not move the car (mph ${MPH:-none})"
[ "$(differ panel9 throttle 272 452 58 140)" -gt 20 ] || fail "the speed read-out did not change"
[ "$(differ panel9 throttle 40 60 720 360)" -gt 2000 ] || fail "the view did not move"
echo "throttle: $MPH mph, the speed and the view moved"

# Along the track through the keyboard: the host's watcher drives with the arrow keys on the
# desktop (see drive_host.cpp) until a 24th of the lap is behind the car: down the front
# stretch, the car brought across the track from the wall it starts by to the racing line.
xdotool windowactivate --sync "$WID" 2>/dev/null
echo 24 >"$WORK/go"
START=$SECONDS
i=0
W="" T="" MPH=""
while [ $((SECONDS - START)) -lt 240 ]; do
    i=$((i + 1))
    running || fail "the program ended while driving"
    LINE=$(cat "$STATE" 2>/dev/null)
    echo "$LINE" >>"$ART/drive.txt"
    read -r _ _ T _ MPH _ _ _ _ _ W <<<"$LINE"
    [ "$W" = done ] && break
    [ $((i % 20)) = 0 ] && snap "drive$((i / 20))"
    sleep 0.5
done
snap driven
[ "$W" = done ] || fail "the car came only ${T:-0} along the track in 4 minutes (mph $MPH)"
[ "${MPH:-0}" -gt 5 ] || fail "the car stopped on the way ($MPH mph)"
[ "$(differ cockpit driven 336 452 128 128)" -gt 40 ] || fail "the rev counter's needle did not move"
echo "driven a 24th of the lap through the keyboard, $MPH mph at the end"

# The mirrors: M switches between three flat ones and one wide view across, and back; the
# pictures in the mirror box change each time.
snap mirrors_a
xdotool key --window "$WID" m
awaitOrFail 30 "the mirrors changed by M" since mirrors_a 236 10 328 44 1500
keep mirrors_b
xdotool key --window "$WID" m
awaitOrFail 30 "the mirrors changed back by M again" since mirrors_b 236 10 328 44 1500
keep mirrors_c
echo "M switched the mirrors and back"

# F10: the view from behind the car, without the cockpit and its dials; two more bring the
# cockpit back.
xdotool key --window "$WID" F10
awaitOrFail 30 "the view from behind for F10 (the dials gone)" since mirrors_c 336 452 128 128 2000
awaitOrFail 30 "the view from behind for F10 (the view changed)" since mirrors_c 40 60 720 360 20000
keep chase
xdotool key --window "$WID" F10
awaitOrFail 30 "the second view for F10 other than the first" since chase 40 60 720 360 2000
keep chase2
xdotool key --window "$WID" F10
awaitOrFail 30 "the cockpit back after the third F10" cockpit_shown
echo "F10 went round the views and back to the cockpit"

# Escape: the main menu comes back.
xdotool key --window "$WID" Escape
MATCH_SHARE=200 awaitOrFail 30 "the main menu after Escape" matches mainmenu.pcx 0 0 800 56
keep menu
echo "Escape left the driving screen"

wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
for line in "screen loop" "tick thread" "window system" "rasteriser" "files"; do
    grep -qx "Ended: $line" "$LOG" || fail "no \"Ended: $line\" in the log"
done

# 1024 x 768 chosen on a desktop of that size: the window cannot hold its client area at that
# size with its title bar, so it is scaled down and placed so that the whole driving picture
# is on the screen, down to the GEAR label at the foot of the speed and gear panel.
[ -s options.cfg ] || fail "no options.cfg written"
printf '\x00\x04\x00\x00' | dd of=options.cfg bs=1 seek=15 conv=notrunc 2>/dev/null
[ "$(record_int options.cfg 15)" = 1024 ] || fail "the screen width was not set to 1024"
rm -f "$STATE"
SORVIK=$HOST SORVIK_DRIVE_STATE="$STATE" SORVIK_DRIVE_KEYS="$WORK/go" runGame
read -r RW RH < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# The client area as a 1024 x 768 picture (it is shown scaled); bright <x> <y> <w> <h>: the
# pixels of it there at 60 % of white or more.
whole() {
    local size
    windowOrigin "$WID"
    size=$(xwininfo -id "$WID" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    CW=${size%x*} CH=${size#*x}
    import -window root "$WORK/root.png" 2>/dev/null &&
        convert "$WORK/root.png" -crop "${size}+$OX+$OY" +repage -resize '1024x768!' \
            "$WORK/screen.png"
}
bright() {
    convert "$WORK/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 60% \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}
gearShown() { [ -s "$STATE" ] && whole && [ "$(bright 340 732 80 26)" -ge 40 ] 2>/dev/null; }
waitFor 600 gearShown || {
    [ -f "$WORK/screen.png" ] && cp "$WORK/screen.png" "$ART/cockpit_1024.failed.png"
    fail "no GEAR label at the foot of the 1024 x 768 driving screen (window at $OX,$OY, ${CW}x$CH on ${RW}x$RH)"
}
cp "$WORK/root.png" "$ART/cockpit_1024_desktop.png"
echo "1024 x 768: the client area ${CW}x$CH at $OX,$OY on a ${RW}x$RH desktop"
[ "$OX" -ge 0 ] && [ "$OY" -ge 0 ] && [ $((OX + CW)) -le "$RW" ] && [ $((OY + CH)) -le "$RH" ] ||
    fail "the 1024 x 768 window's client area is not wholly on the screen"
wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC at 1024 x 768"
echo "PASS: exit $RC, every module ended; screenshots in $ART"
exit 0
