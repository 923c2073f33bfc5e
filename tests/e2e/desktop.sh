# Sourced by the end-to-end scripts: a display of our own (Xvfb picks a free number)
# with openbox on it, torn down on exit with the program the script started ($APP_PID).
# Sets WORK (a scratch folder, removed on exit) and DISPLAY; fail() prints the script's
# report and ends it.
WORK=$(mktemp -d /tmp/sorvik_e2e_XXXXXX)
XVFB_PID=""
WM_PID=""
APP_PID=""
desktopCleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    [ -n "$WM_PID" ] && wait "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap desktopCleanup EXIT
report() { :; }
fail() {
    echo "FAIL: $*"
    report
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
waitFor() {
    local n=$1
    shift
    for _ in $(seq 1 "$n"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.txt" 2>&1 &
XVFB_PID=$!
waitFor 300 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
waitFor 300 xdpyinfo || fail "Xvfb did not start"
openbox >"$WORK/wm.txt" 2>&1 &
WM_PID=$!
waitFor 300 wmctrl -m || fail "openbox did not start"
unset SDL_VIDEODRIVER
# Frames go to the window through the X server's shared memory; SDL's accelerated window
# surface would go through Mesa's software GL, whose allocations are reported as leaks once
# it is unloaded.
export SDL_FRAMEBUFFER_ACCELERATION=0
