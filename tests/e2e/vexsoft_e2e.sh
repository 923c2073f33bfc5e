#!/usr/bin/env bash
# End to end: sorvik with the software rasteriser (RAST 0, no rasteriser name: "None") in a
# sample home folder under Xvfb with a window manager. It must load libvexsoft.so; once it
# begins its 800x600 screen, an X screenshot of its window must be 800x600 and show what the
# library presented (not all black). Closed as a user closes it (wmctrl -c).
#   vexsoft_e2e.sh <sorvik> <datakit> <data folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
TITLE="Veldro Elderon"

source "$(dirname "$0")/desktop.sh"
desktopProgram

makeHome "$DATAKIT" "$DATA"
cd "$WORK/home" || fail "no home"
SORVIK_HOME="$WORK/home" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!
LOG="$WORK/home/sorvik.log"

# The library sizes the window for its first mode ("D3D: window size") and shows a frame.
began() { grep -q "^D3D: window size" "$LOG"; }
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
# A start-up that ends before the screen shows its error in a message box and waits there.
waitFor 600 sh -c "grep -q '^D3D: window size' '$LOG' || grep -q 'Startup error' '$WORK/out.txt' '$LOG' || ! kill -0 $APP_PID" ||
    fail "sorvik neither began a screen nor stopped"
grep -q "^Loaded rasterizer libvexsoft.so" "$LOG" || fail "libvexsoft.so was not loaded"
# A program that ends (or stops at an error box) before its screen is the failure this
# test is for.
began || fail "libvexsoft.so loaded, but sorvik stopped before beginning a screen"

# The window as the X server shows it, once the library has presented a frame in it.
waitFor 100 sh -c "xdotool search --name '^$TITLE\$' | head -n1 | grep -q ." || fail "no window"
WID=$(xdotool search --name "^$TITLE\$" | head -n1)
presented() {
    import -window "$WID" "$WORK/shot.png" || return 1
    SIZE=$(identify -format '%wx%h' "$WORK/shot.png")
    MAX=$(convert "$WORK/shot.png" -format '%[fx:maxima]' info:)
    [ "$SIZE" = 800x600 ] && [ "$MAX" != 0 ]
}
waitFor 300 presented || {
    [ "${SIZE:-}" = 800x600 ] || fail "the window is ${SIZE:-not to be pictured}, not 800x600"
    fail "the window shows nothing but black"
}

# Moved while it has the focus, the window confines the pointer to its client area on the
# screen and logs that rectangle as left,top right,bottom.
xdotool windowactivate --sync "$WID" 2>/dev/null
xdotool windowmove "$WID" 40 30
waitFor 50 sh -c "xwininfo -id $WID | grep -q 'Absolute upper-left X: *4[0-9]$'" ||
    fail "the window did not move"
# The frame settles after the move: the rectangle is the client area's where it ends up.
clipLogged() {
    windowOrigin "$WID"
    grep -qx "WM_MOVE: Set clip rect to $OX,$OY $((OX + 800)),$((OY + 600))" "$LOG"
}
waitFor 100 clipLogged ||
    fail "no clip rectangle $OX,$OY $((OX + 800)),$((OY + 600)) in the log: $(grep WM_MOVE "$LOG" | tail -n 2)"

wmctrl -c "$TITLE" 2>/dev/null
waitFor 300 ended || fail "sorvik did not end when its window was closed"
wait "$APP_PID"
RC=$?
APP_PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
echo "PASS: libvexsoft.so presented an 800x600 screen"
exit 0
