# Several players' games under one desktop: start each, then address clicks, keys and
# pictures to one of them. Needs WORK, SORVIK, PIDS (an array) and desktop.sh's fail,
# waitFor and origin.

# startPlayerIn <name> <namespace or ""> [sorvik words...]: sets PID_<name> and WID_<name>.
startPlayerIn() {
    local who=$1 ns=$2 pid wid=""
    shift 2
    local run=()
    [ -n "$ns" ] && run=(ip netns exec "$ns")
    (cd "$WORK/$who" && exec "${run[@]}" env SORVIK_HOME="$WORK/$who" "$SORVIK" "$@") \
        >"$WORK/$who.out" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    for _ in $(seq 1 1800); do
        kill -0 "$pid" 2>/dev/null || fail "$who's sorvik ended before its window showed"
        # The game's window that no other player has.
        for w in $(xdotool search --name '^Veldro Elderon$' 2>/dev/null); do
            case " ${WINDOWS:-} " in *" $w "*) ;; *) wid=$w ;; esac
        done
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window for $who"
    WINDOWS="${WINDOWS:-} $wid"
    eval "PID_$who=$pid WID_$who=$wid"
}
# as <name>: the following clicks, keys and pictures are that player's.
as() {
    APP_PID=$(eval echo "\$PID_$1")
    WID=$(eval echo "\$WID_$1")
    WHO=$1
    # Keys reach the program that has the keyboard focus.
    xdotool windowactivate --sync "$WID" 2>/dev/null
    xdotool windowfocus --sync "$WID" 2>/dev/null
    origin
}
# A slow (sanitised) program sees the pointer arrive before the button goes down.
click() {
    xdotool mousemove $((OX + $1)) $((OY + $2)) sleep 0.3 click 1
    sleep 0.3
}
key() { xdotool key --window "$WID" "$@"; }
type() { xdotool type --window "$WID" "$1"; }
# joinAs <internet|lan> <user>: from the title (left to go on by itself) to the multiplayer
# screen, "Join a race" over that one way only (IPX off), the user ID typed and Enter pressed.
# Needs screen_shots.sh.
joinAs() {
    toMainMenu
    click 185 270
    # A click the menu had no time to take is given again while the menu still shows.
    if ! await 10 screen_is multmain.pcx; then
        screen_is mainmenu.pcx && click 185 270
        awaitOrFail 30 "the multiplayer screen after MULTIPLAYER" screen_is multmain.pcx
    fi
    click 48 118 # Join a race
    click 64 208 # not IPX
    if [ "$1" = internet ]; then
        click 64 232 # nor IP on the LAN
    else
        click 64 256 # nor the Internet
    fi
    click 270 329 # User ID
    type "$2"
    key Return
}
