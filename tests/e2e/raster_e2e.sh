#!/usr/bin/env bash
# End to end: sorvik with a hardware rasteriser library ("RAST 1" 3dfx Glide, "RAST 2"
# Direct 3D) in a sample home folder under Xvfb with a window manager. It must load that
# library (no fall-back to the software one), show the title screen and then the main menu
# as their pictures are; when another window takes the focus and gives it back the library
# lets go of its device and takes it again (Glide: its window is closed and opened), and the
# menu is shown again; closed from the desktop, it ends with exit code 0.
#   raster_e2e.sh <sorvik> <datakit> <data folder> <rast: 1|2>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
RAST=$4
case "$RAST" in
1) LIBRARY=libvexglide.so ;;
2) LIBRARY=libvexd3d.so ;;
*) echo "unknown RAST $RAST"; exit 2 ;;
esac

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
# The 16-bit frame buffer rounds colours a little, the rest must match closely.
MATCH_SHARE=200
gameHome
LOG="$WORK/home/sorvik.log"
sed -i "s/^RAST .*/RAST $RAST/" ve.ini
grep -q "^RAST $RAST" ve.ini || echo "RAST $RAST" >>ve.ini
runGame
# The library is loaded after the window shows.
waitFor 600 sh -c "grep -q '^Loaded rasterizer ' '$LOG'" || fail "no rasteriser was loaded"
grep -q "^Loaded rasterizer $LIBRARY" "$LOG" || fail "$LIBRARY was not loaded"
grep -q "Defaulting to software" "$LOG" "$WORK/out.txt" && fail "the program fell back to the software rasteriser"

title_shown() { matches title.pcx 0 24 800 28 0 24 && matches title.pcx 0 470 800 60 0 470; }
await 90 title_shown || fail "the title screen did not show"
echo "title screen shown through $LIBRARY"

windowOrigin "$WID"
xdotool mousemove $((OX + 560)) $((OY + 250))
menu_shown() {
    matches mainmenu.pcx 0 0 800 56 || return 1
    local b
    for b in mmqrn.pcx:146 mmexn.pcx:480; do
        matches "${b%%:*}" 69 $((${b##*:} + 4)) 232 32 4 4 || return 1
    done
}
await 90 menu_shown || fail "the main menu is not drawn as its pictures are"
echo "main menu drawn"

# Another window takes the focus, then the game's window gets it back.
xmessage -name sorvik-other "another window" >/dev/null 2>&1 &
OTHER_PID=$!
OTHER=""
for _ in $(seq 1 100); do
    OTHER=$(xdotool search --classname '^sorvik-other$' 2>/dev/null | head -n1)
    [ -n "$OTHER" ] && break
    sleep 0.1
done
[ -n "$OTHER" ] || fail "no other window"
xdotool windowactivate --sync "$OTHER" 2>/dev/null
case "$RAST" in
1) waitFor 100 grep -q "^3DFX: screenShutdown()" "$LOG" ||
    fail "losing the focus did not close the Glide window" ;;
esac
xdotool windowactivate --sync "$WID" 2>/dev/null
case "$RAST" in
1) reopened() { awk '/^3DFX: screenShutdown\(\)/ { s = 1 } s && /^3DFX: screenRestart\(\)/ { f = 1 } END { exit !f }' "$LOG"; }
   waitFor 100 reopened || fail "regaining the focus did not open the Glide window again" ;;
esac
kill "$OTHER_PID" 2>/dev/null
wait "$OTHER_PID" 2>/dev/null
await 30 menu_shown || fail "the main menu is not drawn again after the focus came back"
echo "focus lost and regained, the menu drawn again"

wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
waitForEnd
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: $LIBRARY, exit $RC"
exit 0
