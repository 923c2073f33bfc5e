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

# For the game program on this desktop: its message boxes are shown (the scripts answer
# them), the desktop's own libraries keep some memory to the end (the project's
# suppressions), and report() shows its output and log.
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
desktopProgram() {
    unset SORVIK_NO_DIALOGS
    case "${LSAN_OPTIONS:-}" in
    *suppressions=*) ;;
    *) export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$E2E_ROOT/tools/lsan.supp:print_suppressions=0" ;;
    esac
    report() {
        echo "---- program output"
        tail -n 150 "$WORK/out.txt" 2>/dev/null
        echo "---- sorvik.log"
        tail -n 150 "$WORK/home/sorvik.log" 2>/dev/null
    }
}
