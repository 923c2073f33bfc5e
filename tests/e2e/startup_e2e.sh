#!/usr/bin/env bash
# End to end: sorvik started the ways a new user starts it wrongly, under Xvfb with a window
# manager. Each failure shows a box that says why (its text is logged as it is shown), and
# once the box is closed the program ends with exit code 1.
#   nohome     SORVIK_HOME names no folder: the box says so and how to make a home folder
#   emptyhome  an empty home folder: the box names the folders it lacks
#   badlayout  a cut "mainmenu.lyt": after the intro the box names the file and the cause
#   badfont    a cut font file: the box names it, and the log names it once
#   twice      the first copy clears what killed saves left; the data kit refuses the home
#              of a running game and changes nothing there; a second copy in the same home
#              folder says the game runs there and ends with exit code 2, touching neither
#              the log, the option records nor the first copy's saves
#   nopicture  no "mainmenu.pcx": the main menu stands on black, not on the title screen
#   readonly   a read-only home: a box says that nothing will be kept, the game runs, and a
#              second copy there still ends with exit code 2
#   startup_e2e.sh <sorvik> <datakit> <data folder> <mode>
set -uo pipefail
SORVIK=$(readlink -f "$1")
DATAKIT=$(readlink -f "$2")
DATA=$(readlink -f "$3")
MODE=$4

source "$(dirname "$0")/desktop.sh"
desktopProgram

GAME_HOME="$WORK/home"
LOG="$GAME_HOME/sorvik.log"
if [ "$MODE" != nohome ] && [ "$MODE" != emptyhome ]; then
    makeHome "$DATAKIT" "$DATA" "$GAME_HOME"
    echo NOVIDEO >>"$GAME_HOME/ve.ini" # the screens come sooner
fi
case "$MODE" in
nohome) GAME_HOME="$WORK/nowhere" LOG="$WORK/out.txt" ;;
emptyhome) mkdir -p "$GAME_HOME" ;;
badlayout) head -c 100 "$WORK/home/LAYOUT/mainmenu.lyt" >"$WORK/cut" &&
    mv "$WORK/cut" "$WORK/home/LAYOUT/mainmenu.lyt" ;;
badfont) head -c 1000 "$WORK/home/FONT/HELV14S.fnt" >"$WORK/cut" &&
    mv "$WORK/cut" "$WORK/home/FONT/HELV14S.fnt" ;;
nopicture) rm "$WORK/home/LAYOUT/mainmenu.pcx" ;;
esac
# Started in its home folder as ./play.sh starts it ("ve.ini" is read from there).
if [ -d "$GAME_HOME" ]; then cd "$GAME_HOME"; else cd "$WORK"; fi || fail "no folder to start in"

start() { # <output file>
    if [ "$MODE" = readonly ]; then
        # The home on a read-only file system of this process's own (root may write anywhere).
        SORVIK_HOME="$GAME_HOME" unshare -m bash -c 'mount --bind "$0" "$0" &&
            mount -o remount,bind,ro "$0" && exec "$1"' "$GAME_HOME" "$SORVIK" >"$1" 2>&1 &
    else
        SORVIK_HOME="$GAME_HOME" "$SORVIK" >"$1" 2>&1 &
    fi
    APP_PID=$!
}
running() { kill -0 "$APP_PID" 2>/dev/null; }
# The windows of that title as the window manager lists them (message boxes included).
windowsTitled() { # <title>
    wmctrl -l 2>/dev/null | awk -v t="$1" '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == t) print id }'
}
# A box must be seen and answered: above every game window, which does not stand above the
# desktop's windows, and focused (the window manager may take a moment to give the focus).
boxAboveGame() { # <box window id>
    local box=$(($1)) id stack game
    local end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ]; do
        [ $(($(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//'))) = "$box" ] && break
        sleep 0.1
    done
    [ $(($(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//'))) = "$box" ] ||
        fail "the box is not focused"
    stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')
    for game in $(windowsTitled "Veldro Elderon"); do
        [ $((game)) = "$box" ] && continue
        xprop -id "$game" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE &&
            fail "the game window stands above every other window"
        for id in $stack; do
            [ $((id)) = "$box" ] && fail "the box is below the game window"
            [ $((id)) = $((game)) ] && break
        done
    done
}
# Waits for a window of that title besides the one given, closes it; sets BOX.
closeBox() { # <title> [<window id to leave alone>]
    local title=$1 other=${2:-}
    BOX=""
    for _ in $(seq 1 900); do
        for id in $(windowsTitled "$title"); do
            [ -n "$other" ] && [ $((id)) = $((other)) ] && continue
            BOX=$id
        done
        [ -n "$BOX" ] && break
        running || fail "sorvik ended without a \"$title\" box"
        sleep 0.1
    done
    [ -n "$BOX" ] || fail "no \"$title\" box"
    boxAboveGame "$BOX"
    wmctrl -i -c "$BOX" || fail "could not close the box"
}
expectLog() { # <fixed text>
    grep -qF -- "$1" "$LOG" || fail "the log lacks: $1"
}

case "$MODE" in
nohome | emptyhome | badlayout | badfont)
    start "$WORK/out.txt"
    TITLE="Init Error"
    [ "$MODE" = badlayout ] && TITLE="Screen Error"
    closeBox "$TITLE"
    waitForEnd
    [ "$RC" = 1 ] || fail "exit code $RC, not 1"
    case "$MODE" in
    nohome)
        expectLog "fileBegin failed"
        expectLog "The home folder \"$GAME_HOME\" does not exist."
        expectLog "./play.sh builds the sample home folder"
        ;;
    emptyhome)
        # What the player must do leads; what failed follows.
        expectLog "Message box \"Init Error\": The home folder \"$GAME_HOME\" has no FONT, LAYOUT, SOUND16 or TRACKS folder."
        expectLog "What failed: audioSystemBegin failed: Couldn't find SOUND directory."
        expectLog "./play.sh builds the sample home folder"
        ;;
    badlayout)
        expectLog "Message box \"Screen Error\": Unable to start screen."
        expectLog "The screen's file \"mainmenu.lyt\" in \"$GAME_HOME/LAYOUT\" could not be used: Layout file is wrong length."
        ;;
    badfont)
        expectLog "Message box \"Init Error\": Unable to pre-load fonts"
        CAUSE="font file length is not an even multiple of font size! (FONT/HELV14S.fnt)"
        expectLog "$CAUSE"
        # Before the box's own lines: the loader's report, once however many ask for the font.
        [ "$(sed '/^Startup error/q' "$LOG" | grep -cxF "$CAUSE")" = 1 ] ||
            fail "the damaged font was not reported exactly once"
        ;;
    esac
    ;;
twice)
    # What saves killed in an earlier run left: the copy that runs clears it, and nothing else.
    STALE="$GAME_HOME/options.cfg.tmp $GAME_HOME/TRACKS/CRESTON/racesave.biw.tmp"
    touch $STALE "$GAME_HOME/notes.tmp"
    start "$WORK/out.txt"
    FIRST=$APP_PID
    waitForGameWindow
    waitFor 600 grep -q "^Loaded 16 bit sound samples" "$LOG" || fail "the first copy did not start"
    for f in $STALE; do [ ! -e "$f" ] || fail "$f was left at start-up"; done
    [ -e "$GAME_HOME/notes.tmp" ] || fail "a file of the player's named .tmp was removed"
    expectLog "Removed 2 temporary files left by unfinished saves"
    BEFORE=$(stat -c %Y:%s "$GAME_HOME/options.cfg")
    # As if the first copy were saving: the second may not take its file away.
    touch "$GAME_HOME/options.cfg.tmp"
    # The data kit, as a second ./play.sh runs it, leaves the home of a running game alone.
    homeSums() { (cd "$GAME_HOME" && find . -type f ! -name sorvik.log -print0 | sort -z |
        xargs -0 sha1sum); }
    homeSums >"$WORK/home.before"
    "$DATAKIT" "$DATA" "$GAME_HOME" >"$WORK/kit.txt" 2>&1
    KIT_RC=$?
    [ "$KIT_RC" = 3 ] || fail "the data kit ended with $KIT_RC over a running game, not 3"
    grep -q "is running in the home folder" "$WORK/kit.txt" || fail "the data kit did not say why"
    homeSums >"$WORK/home.after"
    cmp -s "$WORK/home.before" "$WORK/home.after" || fail "the data kit changed the running game's home"
    start "$WORK/second.txt"
    closeBox "Veldro Elderon" "$WID"
    waitForEnd
    [ "$RC" = 2 ] || fail "the second copy ended with $RC, not 2"
    [ -e "$GAME_HOME/options.cfg.tmp" ] || fail "the second copy removed the first one's save"
    rm -f "$GAME_HOME/options.cfg.tmp"
    grep -qF "Veldro Elderon is already running in the home folder \"$GAME_HOME\"." \
        "$WORK/second.txt" || fail "the second copy did not say why it ended"
    ! grep -q "already running" "$LOG" || fail "the second copy wrote to the first one's log"
    [ "$(tr -d '\000' <"$LOG" | wc -c)" = "$(wc -c <"$LOG")" ] || fail "NUL bytes in the log"
    [ "$(stat -c %Y:%s "$GAME_HOME/options.cfg")" = "$BEFORE" ] ||
        fail "the second copy wrote options.cfg"
    APP_PID=$FIRST
    wmctrl -F -c "Veldro Elderon" || fail "could not close the first copy"
    waitForEnd
    [ "$RC" = 0 ] || fail "the first copy ended with $RC"
    ;;
readonly)
    start "$WORK/out.txt"
    FIRST=$APP_PID
    closeBox "Veldro Elderon"
    grep -qF "The home folder \"$GAME_HOME\" is read-only." "$WORK/out.txt" ||
        fail "the box did not say that the home is read-only"
    grep -qF "no options, race set-up, saved race" "$WORK/out.txt" ||
        fail "the box did not say what will not be kept"
    waitForGameWindow
    # The first copy takes the focus as its start-up goes on (and keeps no log here): a
    # second copy's box that came sooner would lose it to the first copy, not to a fault.
    LAYOUT="$GAME_HOME/LAYOUT" ART="$WORK"
    source "$(dirname "$0")/screen_shots.sh"
    toMainMenu 600
    start "$WORK/second.txt"
    closeBox "Veldro Elderon" "$WID"
    waitForEnd
    [ "$RC" = 2 ] || fail "the second copy ended with $RC, not 2"
    grep -qF "Veldro Elderon is already running in the home folder \"$GAME_HOME\"." \
        "$WORK/second.txt" || fail "the second copy did not say why it ended"
    APP_PID=$FIRST
    wmctrl -F -c "Veldro Elderon" || fail "could not close the game"
    waitForEnd
    [ "$RC" = 0 ] || fail "the game ended with $RC"
    [ ! -e "$GAME_HOME/sorvik.log" ] || fail "a log was written into the read-only home"
    ;;
nopicture)
    start "$WORK/out.txt"
    waitForGameWindow
    # The menu is up once EXIT's picture is on the screen; where the menu's picture would be,
    # black (the title screen's picture showed through before).
    windowOrigin "$WID"
    xdotool mousemove $((OX + 790)) $((OY + 590))
    UP=0
    for _ in $(seq 1 120); do
        running || fail "sorvik ended"
        import -window root "$WORK/screen.png" 2>/dev/null
        convert "$WORK/screen.png" -crop "224x24+$((OX + 69))+$((OY + 484))" +repage "$WORK/exit.png"
        convert "$GAME_HOME/LAYOUT/mmexn.pcx" -crop 224x24+4+4 +repage "$WORK/want.png"
        D=$(compare -metric AE -fuzz 6% "$WORK/exit.png" "$WORK/want.png" null: 2>&1)
        [ "${D%%.*}" -le 30 ] 2>/dev/null && UP=1 && break
        sleep 0.25
    done
    [ "$UP" = 1 ] || fail "the main menu did not show"
    convert "$WORK/screen.png" -crop "300x200+$((OX + 400))+$((OY + 100))" +repage "$WORK/area.png"
    MAX=$(convert "$WORK/area.png" -format '%[fx:maxima]' info:)
    [ "$MAX" = 0 ] || fail "the main menu stands on what was there before (brightest $MAX)"
    wmctrl -F -c "Veldro Elderon" || fail "could not close the window"
    waitForEnd
    [ "$RC" = 0 ] || fail "exit code $RC"
    ;;
*) fail "unknown mode $MODE" ;;
esac
echo "PASS ($MODE)"
exit 0
