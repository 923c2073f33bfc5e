# Sourced by the end-to-end scripts that play through the game's screens (after desktop.sh,
# with the program started and waitForGameWindow done): pictures of the window, comparisons
# with the layouts' pictures, clicks in window coordinates and the saved records' numbers.
# Needs WORK, WID, APP_PID, LAYOUT (the home's LAYOUT folder) and ART (the artefacts folder).
running() { kill -0 "$APP_PID" 2>/dev/null; }
origin() { windowOrigin "$WID"; }

# The window's client area as a picture; region <name> x y w h: a part of the last one.
shot() {
    import -window root "$WORK/root.png" 2>/dev/null &&
        convert "$WORK/root.png" -crop "800x600+$OX+$OY" +repage "$WORK/screen.png"
}
region() { convert "$WORK/screen.png" -crop "$4x$5+$2+$3" +repage "$WORK/$1.png"; }
# matches <picture in LAYOUT> x y w h [px py]: the screen there shows that part of the picture
# (the part at px py of it, x y by default). At most one pixel in MATCH_SHARE (100) may differ.
matches() {
    local pic=$1 x=$2 y=$3 w=$4 h=$5 px=${6:-$2} py=${7:-$3}
    region cut "$x" "$y" "$w" "$h"
    convert "$LAYOUT/$pic" -crop "${w}x${h}+${px}+${py}" +repage "$WORK/want.png" || return 1
    local diff
    diff=$(compare -metric AE -fuzz 6% "$WORK/cut.png" "$WORK/want.png" null: 2>&1)
    [ "${diff%%.*}" -le $((w * h / ${MATCH_SHARE:-100})) ] 2>/dev/null
}
# await <seconds> <condition...>: a new picture of the window until the condition holds on it
# (false once the bound has passed or the program has ended). The bound is the machine's
# time, however long each picture takes on a loaded machine; E2E_TIME_SCALE stretches every
# bound for a build that runs the game several times slower (ThreadSanitizer).
await() {
    local limit=$1 end
    shift
    end=$((SECONDS + limit * ${E2E_TIME_SCALE:-1}))
    while running; do
        origin
        shot && "$@" && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
    return 1
}
# awaitOrFail <seconds> <what is awaited> <condition...>: await, or the test fails saying what it
# waited for; the last picture is kept in the artefacts ("<what>.failed.png").
awaitOrFail() {
    local limit=$1 what=$2
    shift 2
    await "$limit" "$@" && return 0
    local name
    name=$(echo "${WHO:+${WHO}_}$what" | tr -c 'A-Za-z0-9_\n-' _)
    [ -n "${ART:-}" ] && [ -f "$WORK/screen.png" ] && cp "$WORK/screen.png" "$ART/$name.failed.png"
    running || fail "${WHO:+$WHO: }the program ended while awaiting $what"
    fail "${WHO:+$WHO: }no $what within $limit s${ART:+ (last picture: $ART/$name.failed.png)}"
}
# toMainMenu [<seconds>]: from the title screen to the main menu. The intro is cut short by
# its Skip button once that lights under the pointer; a click there that comes after the
# title has gone falls on an empty part of the main menu. No key is pressed: one that came
# after the title had gone would act on the main menu (Escape there rolls the credits, and a
# second one ends the program).
skipLit() { matches tiskiph.pcx 628 544 60 12 4 4; }
skipOrMenu() { screen_is mainmenu.pcx || skipLit; }
toMainMenu() {
    origin
    xdotool mousemove $((OX + 700)) $((OY + 560))
    await "${1:-90}" skipOrMenu && ! screen_is mainmenu.pcx && xdotool click 1
    awaitOrFail "${1:-90}" "main menu" screen_is mainmenu.pcx
}
# keep <name>: the last picture into the artefacts, and how much of it differs from the one
# kept before it (in pixels).
LAST=""
keep() {
    cp "$WORK/screen.png" "$ART/$1.png"
    if [ -n "$LAST" ]; then
        CHANGED=$(compare -metric AE -fuzz 3% "$ART/$LAST.png" "$ART/$1.png" null: 2>&1)
        CHANGED=${CHANGED%%.*}
    else
        CHANGED=0
    fi
    LAST=$1
}
# changed <name> <at least>: keep, and the screen differs from the picture kept before by that
# many pixels. A loaded machine may still be drawing the new screen: looks again for up to 30 s.
changed() { # <name> <at least>
    local before=$LAST end=$((SECONDS + ${STEP_LIMIT:-30}))
    keep "$1"
    while [ "${CHANGED:-0}" -lt "$2" ] 2>/dev/null && [ "$SECONDS" -lt "$end" ] && running; do
        sleep 0.2
        origin
        shot || true
        LAST=$before
        keep "$1"
    done
    [ "$CHANGED" -ge "$2" ] || fail "the screen did not change at $1 ($CHANGED pixels)"
    echo "$1: $CHANGED pixels changed"
}
# differs <at least>: the screen now differs from the last kept picture by that many pixels
# (for await: a slow machine takes its time to move on).
differs() {
    local d
    d=$(compare -metric AE -fuzz 3% "$ART/$LAST.png" "$WORK/screen.png" null: 2>&1)
    d=${d%%.*}
    [ "$d" -ge "$1" ] 2>/dev/null
}
# mark: a picture of the screen as it is; moved <at least> (for await): the screen now differs
# from the marked picture by that many pixels (a click or a key has taken effect).
mark() { origin && shot && cp "$WORK/screen.png" "$WORK/marked.png"; }
moved() {
    local d
    d=$(compare -metric AE -fuzz 6% "$WORK/marked.png" "$WORK/screen.png" null: 2>&1)
    d=${d%%.*}
    [ "$d" -ge "$1" ] 2>/dev/null
}
# after <what> <at least> <action...>: the action (a click, a key) with the screen marked just
# before it; waits until the screen has moved by that many pixels from the mark (the action has
# taken effect), else the test fails saying what was awaited. The new picture is the last one.
after() {
    local what=$1 n=$2
    shift 2
    mark || true
    "$@"
    awaitOrFail "${STEP_LIMIT:-30}" "$what" moved "$n"
}
# like <kept picture> <at most> (for await): the screen differs from that kept picture by at
# most that many pixels; gone <condition...>: the condition no longer holds.
like() {
    local d
    d=$(compare -metric AE -fuzz 3% "$ART/$1.png" "$WORK/screen.png" null: 2>&1)
    [ "${d%%.*}" -le "$2" ] 2>/dev/null
}
gone() { ! "$@"; }
# movedIn x y w h <at least> (for await): that part of the screen differs from the marked
# picture by that many pixels.
movedIn() {
    local d
    convert "$WORK/marked.png" -crop "$3x$4+$1+$2" +repage "$WORK/marked_part.png" &&
        region moved_part "$1" "$2" "$3" "$4" || return 1
    d=$(compare -metric AE -fuzz 6% "$WORK/marked_part.png" "$WORK/moved_part.png" null: 2>&1)
    [ "${d%%.*}" -ge "$5" ] 2>/dev/null
}
click() { xdotool mousemove $((OX + $1)) $((OY + $2)) click 1; }
# typeInto x y keys...: clicks the input field at x y, clears it and types the keys, then
# Enter. A field takes the keys once it has the focus (a busy machine is slow to give it):
# typed again while the field's value has not changed.
typeInto() {
    local x=$1 y=$2
    shift 2
    mark
    for _ in 1 2 3; do
        click "$x" "$y"
        xdotool key --delay 80 --window "$WID" BackSpace BackSpace BackSpace "$@" Return
        await 10 movedIn $((x - 30)) $((y - 10)) 60 20 10 && return 0
    done
    fail "the field at $x $y did not take the keys $*"
}
# pace: the pause between clicks or keys that must not run together (a double click); paces
# input only, never stands for a wait before a check.
pace() { sleep "${PACE:-0.2}"; }
# The header bar of a screen's picture: the screen is shown.
screen_is() { matches "$1" 0 0 700 56; }
# A number of a saved record (little-endian 32 bits at an offset), and one byte of it.
record_int() { od -An -t d4 -j "$2" -N 4 "$WORK/home/$1" 2>/dev/null | tr -d ' '; }
record_byte() { od -An -t u1 -j "$2" -N 1 "$WORK/home/$1" 2>/dev/null | tr -d ' '; }
# The boxes the game asks with stand in the middle of the screen, the weekend hub's in the
# middle of its session replay above the tape's buttons (16 70 to 496 370): a message box
# (400 x 140) at 200 230, on the hub at 56 150; a file box (400 x 300) at 200 150, on the hub
# at 56 70.
BOX_X=200 BOX_Y=230 HUB_BOX_X=56 HUB_BOX_Y=150
FILE_BOX_X=200 FILE_BOX_Y=150 HUB_FILE_BOX_X=56 HUB_FILE_BOX_Y=70
# boxAt <x> <y> [<frame picture>]: a box stands with its top-left corner there: its title
# bar's flag corner is where the frame's picture has it (the replay screens' boxes are framed
# by rdlg_top.tga).
boxAt() { matches "${3:-dlg_top.tga}" $(($1 + 300)) $(($2 + 2)) 96 22 300 2; }
# boxOk <x> <y>: the Ok (or Yes) of a question box there; boxOnlyOk: the OK of a message box.
boxOk() { click $(($1 + 140)) $(($2 + 107)); }
boxOnlyOk() { click $(($1 + 200)) $(($2 + 107)); }
# boxTop [<x>] [<frame picture>]: the top of the box standing at x (BOX_X), whose height
# follows its message, found in the last picture by its title bar: sets BOX_TOP.
boxTop() {
    local x=${1:-$BOX_X} found
    convert "$WORK/screen.png" -crop "96x600+$((x + 300))+0" +repage "$WORK/box_column.png" &&
        convert "$LAYOUT/${2:-dlg_top.tga}" -crop 96x22+300+2 +repage "$WORK/box_bar.png" ||
        return 1
    found=$(compare -metric AE -fuzz 6% -subimage-search "$WORK/box_column.png" \
        "$WORK/box_bar.png" null: 2>&1)
    # "<differing pixels> @ 0,<y>": a bar found whole (a pixel in a hundred may differ).
    [ "${found%% *}" -le 21 ] 2>/dev/null || return 1
    BOX_TOP=$((${found##*,} - 2))
}
