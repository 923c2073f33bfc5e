# Sourced by the end-to-end scripts: a display of our own (a free number)
# with openbox on it, torn down on exit with the program the script started ($APP_PID).
# Sets WORK (a scratch folder, removed on exit) and DISPLAY; fail() prints the script's
# report with what the X server and the window manager said, and ends it.
WORK=$(mktemp -d /tmp/sorvik_e2e_XXXXXX)
XVFB_PIDS=()
WM_PIDS=()
APP_PID=""
desktopCleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    local p
    for p in "${WM_PIDS[@]}" "${XVFB_PIDS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${WM_PIDS[@]}" "${XVFB_PIDS[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$WORK"
}
trap desktopCleanup EXIT
report() { :; }
fail() {
    echo "FAIL: $*"
    report
    echo "---- X server"
    cat "$WORK/xvfb.txt" 2>/dev/null
    echo "---- window manager"
    cat "$WORK/wm.txt" 2>/dev/null
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
waitFor() {
    local n=$(($1 * ${E2E_TIME_SCALE:-1}))
    shift
    for _ in $(seq 1 "$n"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# desktopOpen: one more display (the first is opened below), made the current one (DISPLAY).
# -noreset: without it the server resets when its last client leaves, and a client that
# connects during the reset is refused; the readiness probe below is such a last client.
desktopOpen() {
    local wm d pid up=""
    # A display number of our own, claimed by the server's lock file: -displayfd tells
    # displays apart by their abstract socket only, which is per network namespace, so a
    # server started in another test's namespace could take the same number and the
    # socket file that this test's players in namespaces of their own connect through.
    for d in $(seq $((20 + $$ % 400)) 999); do
        [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ] && continue
        Xvfb ":$d" -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
            >>"$WORK/xvfb.txt" 2>&1 &
        pid=$!
        for _ in $(seq 1 300); do
            kill -0 "$pid" 2>/dev/null || break
            # Ours when the lock names it (another server may hold the number).
            # (The lock is read only once it is there: the shell's own complaint about a
            # missing file would read like a cause in a failure report.)
            [ -f "/tmp/.X$d-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X$d-lock")" = "$pid" ] &&
                xdpyinfo -display ":$d" >/dev/null 2>&1 && { up=1; break; }
            sleep 0.1
        done
        [ -n "$up" ] && break
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "$up" ] || fail "Xvfb did not start"
    XVFB_PIDS+=("$pid")
    export DISPLAY=":$d"
    # openbox with its usual configuration, except that PrintScreen is left to the programs
    # (its default binding hands the key to a screenshot tool of its own); started again if it
    # ends before it has taken the display.
    local args=()
    if [ -f /etc/xdg/openbox/rc.xml ]; then
        sed '/<keybind key="\(A-\)\?Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$WORK/rc.xml"
        args=(--config-file "$WORK/rc.xml")
    fi
    for attempt in 1 2 3; do
        openbox "${args[@]}" >>"$WORK/wm.txt" 2>&1 &
        wm=$!
        for _ in $(seq 1 300); do
            wmctrl -m >/dev/null 2>&1 && { WM_PIDS+=("$wm"); return 0; }
            kill -0 "$wm" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$wm" 2>/dev/null; then
            WM_PIDS+=("$wm")
            fail "openbox did not take the display within 30 seconds"
        fi
        wait "$wm"
        echo "(openbox ended with code $? before it took the display; attempt $attempt)" >>"$WORK/wm.txt"
    done
    fail "openbox did not start"
}
desktopOpen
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

# Puts the sample home in <destination> (default $WORK/home): a copy of the one the data kit
# built for this test run (SORVIK_TEST_HOME, the datakit_home fixture), else a new one from
# the kit. Building one under the sanitizers takes minutes on a loaded machine.
makeHome() { # <datakit> <data folder> [<destination>]
    local dest=${3:-$WORK/home}
    if [ -n "${SORVIK_TEST_HOME:-}" ] && [ -d "$SORVIK_TEST_HOME/LAYOUT" ]; then
        cp -a "$SORVIK_TEST_HOME" "$dest" || fail "could not copy $SORVIK_TEST_HOME"
        # What the unit tests that ran in it left behind.
        rm -f "$dest/sorvik.log" "$dest"/*.cfg "$dest"/EXPORTS/* "$dest"/REPLAYS/* \
            "$dest"/TRACKS/*/racesave.biw
    else
        "$1" "$2" "$dest" >"$WORK/datakit.txt" 2>&1 || fail "datakit failed"
    fi
}

# gameArgs <sorvik> <datakit> <data folder> <artefacts folder>: the words of the scripts that
# play the game from a sample home, as SORVIK, DATAKIT and DATA (whole paths) and ART.
gameArgs() {
    SORVIK=$(readlink -f "$1")
    DATAKIT=$(readlink -f "$2")
    DATA=$(readlink -f "$3")
    ART=$4
}

# startGame [<sorvik words>...]: gameHome, then runGame.
# gameHome: a sample home of the game's own made from DATAKIT and DATA ($WORK/home, made the
# current folder, LAYOUT its pictures); ART, when set, made an empty artefacts folder.
# runGame [<sorvik words>...]: the game (SORVIK) in that home, its output added to out.txt, up
# to its window (WID, OX and OY set).
gameHome() {
    desktopProgram
    if [ -n "${ART:-}" ]; then
        mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png
    fi
    makeHome "$DATAKIT" "$DATA"
    LAYOUT="$WORK/home/LAYOUT"
    cd "$WORK/home" || fail "no home"
}
runGame() {
    SORVIK_HOME="$WORK/home" "$SORVIK" "$@" >>"$WORK/out.txt" 2>&1 &
    APP_PID=$!
    waitForGameWindow
    windowOrigin "$WID"
}
startGame() {
    gameHome
    runGame "$@"
}

# Waits up to a minute for the game's main window while the program ($APP_PID) runs; sets WID.
waitForGameWindow() {
    WID=""
    for _ in $(seq 1 600); do
        kill -0 "$APP_PID" 2>/dev/null || fail "sorvik ended before its window showed"
        WID=$(xdotool search --name '^Veldro Elderon$' 2>/dev/null | head -n1)
        [ -n "$WID" ] && return 0
        sleep 0.1
    done
    fail "no window"
}
# The client area's top-left corner on the screen (xwininfo's; xdotool counts the frame
# twice): sets OX and OY.
windowOrigin() { # <window id>
    local info
    info=$(xwininfo -id "$1" 2>/dev/null)
    OX=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *\([0-9-]*\).*/\1/p')
    OY=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *\([0-9-]*\).*/\1/p')
    OX=${OX:-0}
    OY=${OY:-0}
}
# logLines <pattern>: how many lines of the game's log (LOG, else the home's sorvik.log) match.
logLines() { grep -c -- "$1" "${LOG:-$WORK/home/sorvik.log}" 2>/dev/null; }
# awaitLog <seconds> <what> <pattern> [<lines>]: waits while the program runs until that many
# lines (1) of the log match, else the test fails saying what it awaited.
awaitLog() {
    local limit=$1 what=$2 pat=$3 n=${4:-1} end=$((SECONDS + $1))
    until [ "$(logLines "$pat")" -ge "$n" ] 2>/dev/null; do
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while awaiting $what"
        [ "$SECONDS" -lt "$end" ] || fail "no $what within $limit s"
        sleep 0.1
    done
}
# Waits up to a minute for the program ($APP_PID) to end; sets RC to its exit code.
waitForEnd() {
    for _ in $(seq 1 600); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "sorvik did not end"
    wait "$APP_PID"
    RC=$?
    APP_PID=""
}
