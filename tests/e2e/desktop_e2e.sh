#!/usr/bin/env bash
# End to end: the game on desktops of other sizes, under Xvfb with openbox (E2E_SCREEN sets the
# desktop's size). Each mode reaches the main menu drawn whole, answers a click on EXIT (at
# the place it is shown) and a key, and ends with exit code 0.
#   full       no WINDOWED line: full screen, the window manager's own (the window covers the
#              desktop, mapped and not iconified), the picture scaled with its shape kept and
#              centred, black bars beside it
#   small      a framed window (WINDOWED) on a desktop smaller than the game's 800 x 600: the
#              window with its frame is scaled down to fit the desktop
#   smallfull  full screen on a desktop smaller than 800 x 600
# The main menu as it showed (the screen and the picture scaled back to 800 x 600) stays in the
# artefacts folder.
#   desktop_e2e.sh <sorvik> <datakit> <data folder> <mode> <artefacts folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
MODE=$4
ART=$5

source "$(dirname "$0")/desktop.sh"
gameHome
echo NOVIDEO >>ve.ini # straight to the main menu
[ "$MODE" = small ] || sed -i '/^WINDOWED/d' ve.ini
read -r SW SH < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
runGame

# The game's window on the screen (xwininfo's client area): GX GY GW GH; the picture in it, the
# client area scaled with its shape kept and centred: VX VY VW VH.
geometry() {
    local info
    info=$(xwininfo -id "$WID" 2>/dev/null) || return 1
    GX=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *\([0-9-]*\).*/\1/p')
    GY=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *\([0-9-]*\).*/\1/p')
    GW=$(echo "$info" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
    GH=$(echo "$info" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
    MAPPED=$(echo "$info" | grep -c "Map State: IsViewable")
    if [ $((GW * 600)) -gt $((GH * 800)) ]; then
        VH=$GH VW=$((GH * 800 / 600))
    else
        VW=$GW VH=$((GW * 600 / 800))
    fi
    VX=$((GX + (GW - VW) / 2)) VY=$((GY + (GH - VH) / 2))
}
fullScreen() {
    geometry && [ "$MAPPED" = 1 ] && [ "$GX" = 0 ] && [ "$GY" = 0 ] && [ "$GW" = "$SW" ] &&
        [ "$GH" = "$SH" ] && xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN &&
        ! xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN
}
# The framed window and its frame within the desktop.
fits() {
    geometry && [ "$MAPPED" = 1 ] || return 1
    local e
    e=($(xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g'))
    [ "${#e[@]}" = 4 ] && [ $((GX - e[0])) -ge 0 ] && [ $((GY - e[2])) -ge 0 ] &&
        [ $((GX + GW + e[1])) -le "$SW" ] && [ $((GY + GH + e[3])) -le "$SH" ]
}
# The picture as the game drew it, back at 800 x 600 ($WORK/screen.png).
shot() {
    geometry && import -window root "$WORK/root.png" 2>/dev/null &&
        convert "$WORK/root.png" -crop "${VW}x${VH}+$VX+$VY" +repage -filter point \
            -resize '800x600!' "$WORK/screen.png"
}
# looksLike <picture in LAYOUT> x y w h: that part of the screen shows that part of the
# picture, near enough for a picture scaled down and up again.
looksLike() {
    convert "$WORK/screen.png" -crop "$4x$5+$2+$3" +repage "$WORK/cut.png" &&
        convert "$LAYOUT/$1" -crop "$4x$5+$2+$3" +repage "$WORK/want.png" || return 1
    local d
    d=$(compare -metric RMSE "$WORK/cut.png" "$WORK/want.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    awk -v d="$d" 'BEGIN { exit !(d < 0.15) }'
}
atMenu() { shot && looksLike mainmenu.pcx 0 0 700 56; }
notAtMenu() { shot && ! looksLike mainmenu.pcx 0 0 700 56; }
awaitOrFail() { # <seconds> <what> <condition...>
    local limit=$1 what=$2
    local end=$((SECONDS + limit * ${E2E_TIME_SCALE:-1}))
    shift 2
    until "$@"; do
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while awaiting $what"
        if [ "$SECONDS" -ge "$end" ]; then
            [ -f "$WORK/root.png" ] && cp "$WORK/root.png" "$ART/$(echo "$what" | tr -c 'a-z\n' _).failed.png"
            fail "no $what within $limit s (window $GX,$GY ${GW}x$GH mapped $MAPPED on ${SW}x$SH; $(xprop -id "$WID" _NET_WM_STATE 2>&1))"
        fi
        sleep 0.2
    done
}

case "$MODE" in
full | smallfull) awaitOrFail 60 "full-screen window" fullScreen ;;
small) awaitOrFail 60 "window within the desktop" fits ;;
*) fail "unknown mode $MODE" ;;
esac
awaitOrFail 90 "main menu" atMenu
cp "$WORK/root.png" "$ART/menu_screen.png" && cp "$WORK/screen.png" "$ART/menu.png"
if [ "$MODE" != small ] && [ "$VX" -gt 0 ]; then
    # Black beside the picture.
    MAX=$(convert "$WORK/root.png" -crop "${VX}x$SH+0+0" +repage -format '%[fx:maxima]' info:)
    [ "$MAX" = 0 ] || fail "the left bar is not black ($MAX)"
    MAX=$(convert "$WORK/root.png" -crop "${VX}x$SH+$((VX + VW))+0" +repage -format '%[fx:maxima]' info:)
    [ "$MAX" = 0 ] || fail "the right bar is not black ($MAX)"
fi
# Raised by the desktop (wmctrl -a, as a task bar does): still mapped, full screen and drawn.
if [ "$MODE" != small ]; then
    wmctrl -i -a "$WID" || fail "wmctrl could not raise the window"
    sleep 0.5
    awaitOrFail 30 "full-screen window after wmctrl -a" fullScreen
    awaitOrFail 30 "main menu after wmctrl -a" atMenu
fi
# EXIT (69,484 to 293,508 of the menu) where the scaled picture shows it rolls the credits; a
# key ends them.
xdotool mousemove $((VX + 181 * VW / 800)) $((VY + 496 * VH / 600)) click 1
awaitOrFail 60 "credits after EXIT" notAtMenu
xdotool key space
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS ($MODE on ${SW}x$SH: window $GX,$GY ${GW}x$GH, picture $VX,$VY ${VW}x$VH)"
