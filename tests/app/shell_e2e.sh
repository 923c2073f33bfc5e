#!/usr/bin/env bash
# End to end: sorvik in a sample home folder under Xvfb with a window manager. It opens its
# window, logs its version and what became of the rasteriser, and ends with exit code 0 when
# start-up ends or when its window is closed the way a user closes it; "options.cfg" is left
# behind as the 311-byte record; the sound device opens with 16-bit samples, or with 8-bit
# ones when "ve.ini" says SND 0 (mode snd8), with or without a sound card. In destroy mode the
# window is destroyed outright (xdotool windowclose, as xkill does) instead of asked to close.
#   shell_e2e.sh <sorvik> <datakit> <data folder> <mode: close|snd8|destroy>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
MODE=${4:-close}

source "$(dirname "$0")/../e2e/desktop.sh"
desktopProgram

makeHome "$DATAKIT" "$DATA"
cd "$WORK/home" || fail "no home"
BITS=16
if [ "$MODE" = snd8 ]; then
    sed -i 's/^SND .*/SND 0/' ve.ini
    grep -q "^SND 0" ve.ini || fail "ve.ini has no SND line"
    BITS=8
    MODE=close
fi
SORVIK_HOME="$WORK/home" "$SORVIK" >"$WORK/out.txt" 2>&1 &
APP_PID=$!

# Answer the program as a user does: close its "Init Error" boxes; in close mode also close
# the main window once it is there.
SAW_WINDOW=0
CLOSED_MAIN=0
for _ in $(seq 1 600); do
    kill -0 "$APP_PID" 2>/dev/null || break
    WINDOWS=$(wmctrl -l 2>/dev/null)
    if echo "$WINDOWS" | grep -q "Init Error"; then
        wmctrl -c "Init Error" 2>/dev/null
    fi
    if echo "$WINDOWS" | grep -q " Veldro Elderon$"; then
        SAW_WINDOW=1
        if [ "$MODE" = close ] && [ "$CLOSED_MAIN" = 0 ]; then
            wmctrl -F -c "Veldro Elderon" 2>/dev/null && CLOSED_MAIN=1
        elif [ "$MODE" = destroy ] && [ "$CLOSED_MAIN" = 0 ]; then
            WID=$(xdotool search --name '^Veldro Elderon$' 2>/dev/null | head -n1)
            [ -n "$WID" ] && xdotool windowclose "$WID" 2>/dev/null && CLOSED_MAIN=1
        fi
    fi
    sleep 0.1
done
if kill -0 "$APP_PID" 2>/dev/null; then
    fail "sorvik did not end"
fi
wait "$APP_PID"
RC=$?
APP_PID=""

[ "$RC" = 0 ] || fail "exit code $RC"
LOG="$WORK/home/sorvik.log"
grep -q "^Version Veldro Elderon\." "$LOG" || fail "no version line"
grep -Eq "Loaded rasterizer |Could not load lib|Could not initialise software rasteriser" \
    "$LOG" "$WORK/out.txt" || fail "nothing said about the rasteriser"
grep -q "^Loaded $BITS bit sound samples" "$LOG" || fail "no $BITS-bit sound samples"
# Without a sound card the game says so in its log, and the sound back-ends say nothing of
# their own.
if grep -q "^Sound: no audio device" "$LOG"; then
    grep -q "^Confirmed with .* (no audio device: silent)$" "$LOG" ||
        fail "the log does not say that there is no audio device"
fi
! grep -q "^ALSA lib\|^AL lib" "$WORK/out.txt" || fail "the sound back-ends spoke on the terminal"
[ -f options.cfg ] || fail "no options.cfg"
[ "$(stat -c %s options.cfg)" = 311 ] || fail "options.cfg is $(stat -c %s options.cfg) bytes"
[ "$(stat -c %a options.cfg)" = 600 ] || fail "options.cfg is readable by others"
if [ "$MODE" = destroy ]; then
    grep -q "^OS: the desktop destroyed the window; closing" "$LOG" || fail "the loss went unseen"
    grep -q "^Ended: files" "$LOG" || fail "the modules did not all end"
fi
if [ "$MODE" != snd8 ] && [ "$SAW_WINDOW" = 0 ]; then
    echo "note: start-up ended before the window could be closed"
fi
echo "PASS ($MODE): exit $RC, window seen: $SAW_WINDOW"
exit 0
