#!/usr/bin/env bash
# The online lobby end to end through the game's screens, on loopback with ports of the run's
# own: lobbyd; a dedicated host that logs in with its settings file's identity and lists its
# race in arena Alpha; two players under Xvfb. ann logs in from the multiplayer screen
# (Internet, her user ID and password, CONNECT); bob keeps his password in the options and
# starts the game as an online client ("oxlo arena:Alpha"). Both see the arenas and the
# message of the day in the race browser and enter Alpha's room; they talk to the room and
# whisper, find the listed race and ann joins it. No password is in any log or process list.
#   lobby_e2e.sh <sorvik> <lobbyd> <datakit> <data folder> <artefacts folder> <version>
set -uo pipefail
SORVIK=$(readlink -f "$1")
LOBBYD=$(readlink -f "$2")
DATAKIT=$3
DATA=$4
ART=$5
VERSION=$6

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
desktopProgram
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png

PW_HOST=h0st-Lq7w PW_ANN=ann-Zx4p9 PW_BOB=bob-Rt8k2
BASE=$((23000 + ($$ * 11) % 20000))
# The game ports, apart by ten: IPX (when on) takes the port after the game's.
PORT_HOST=$((BASE + 10)) PORT_ANN=$((BASE + 20)) PORT_BOB=$((BASE + 30))

PIDS=()
allCleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
    desktopCleanup
}
trap allCleanup EXIT

report() {
    [ -n "${WID:-}" ] && origin && shot && cp "$WORK/screen.png" "$ART/failed.png"
    echo "---- lobbyd"
    tail -n 40 "$WORK/lobby.err" 2>/dev/null
    for who in host ann bob; do
        echo "---- $who: output"
        tail -n 30 "$WORK/$who.out" 2>/dev/null
        echo "---- $who: sorvik.log"
        grep -v "^Timer executed\|^Unable to open calibration" "$WORK/$who/sorvik.log" 2>/dev/null |
            tail -n 60
    done
}

# ---- the lobby service ----
source "$(dirname "$0")/../net/lobby_service.sh"
lobbyService lobby "$BASE" "VElderon:$VERSION" "$LOBBYD" host:"$PW_HOST" ann:"$PW_ANN" \
    bob:"$PW_BOB"

# ---- homes: the directory server in "net.cfg", the service's key, a game port each ----
for who in host ann bob; do
    makeHome "$DATAKIT" "$DATA" "$WORK/$who"
    printf 'NOVIDEO\nWINDOWED\n' >>"$WORK/$who/ve.ini"
    cp "$WORK/lobby/kver.pub" "$WORK/$who/"
    echo "OXLOSERV 127.0.0.1:$BASE" >"$WORK/$who/net.cfg"
done
echo "MULTI_PORT $PORT_HOST" >>"$WORK/host/ve.ini"
echo "MULTI_PORT $PORT_ANN" >>"$WORK/ann/ve.ini"
echo "MULTI_PORT $PORT_BOB" >>"$WORK/bob/ve.ini"
# ann's last arena was Alpha; the list is what the directory said then.
printf 'Alpha\nAlpha\nBravo\n' >"$WORK/ann/arena.cfg"
LAYOUT="$WORK/ann/LAYOUT"

# ---- the dedicated host: no display, its identity in a settings file ----
printf 'uid host\nupw %s\nname LobbyCup\n' "$PW_HOST" >"$WORK/host/host.cfg"
(cd "$WORK/host" && exec env -u DISPLAY SORVIK_HOME="$WORK/host" SORVIK_NO_DIALOGS=1 \
    ALSOFT_DRIVERS=null "$SORVIK" "serv:file host.cfg" "arena:Alpha") >"$WORK/host.out" 2>&1 &
HOST_PID=$!
PIDS+=("$HOST_PID")
for _ in $(seq 1 900); do
    grep -q 'listing /VElderon/Alpha "LobbyCup" .* added' "$WORK/lobby.err" && break
    kill -0 "$HOST_PID" 2>/dev/null || fail "the dedicated host ended"
    sleep 0.1
done
grep -q 'listing /VElderon/Alpha "LobbyCup" .* added' "$WORK/lobby.err" ||
    fail "the host did not list its race"
echo "the host logged in and listed its race"

# ---- the players ----
source "$(dirname "$0")/players.sh"
startPlayer() { startPlayerIn "$1" "" "${@:2}"; } # <name> [words...]
logHas() { grep -qF -- "$2" "$WORK/$1/sorvik.log" 2>/dev/null; }
waitLog() { waitFor "$3" logHas "$1" "$2" || fail "$1's log lacks: $2"; }

# The multiplayer screen from the title: join a race over the Internet only (no broadcast
# leaves this machine), with a user ID and password.
toMultiplayer() { # <user> <password>
    joinAs internet "$1" # Enter moves on to the password
    after "the password typed" 20 type "$2"
    key Return
}

# bob once sets up his identity, keeps the password, and leaves.
startPlayer bob
as bob
toMultiplayer bob "$PW_BOB"
after "Keep password ticked" 20 click 40 388
keep bob_setup
click 70 580 # BACK saves the options
await 30 screen_is mainmenu.pcx || fail "bob: BACK did not return to the main menu"
wmctrl -i -c "$WID"
waitForEnd
[ "$RC" = 0 ] || fail "bob's first run ended with $RC"
WINDOWS=""

# ann logs in from the multiplayer screen.
startPlayer ann
as ann
toMultiplayer ann "$PW_ANN"
shot
keep ann_multiplayer
click 720 580 # CONNECT: the login, then the race browser
await 60 screen_is multjoin.pcx || fail "ann: CONNECT did not open the race browser"
waitLog ann "POPMSG: Welcome to the lobby service." 300
waitLog ann "MSG: Logged in to chat room" 300
echo "ann logged in, saw the message of the day and entered Alpha's room"

# bob starts as an online client straight into the race browser.
startPlayer bob oxlo arena:Alpha
as bob
await 90 screen_is multjoin.pcx || fail "bob: the online start did not open the race browser"
waitLog bob "POPMSG: Welcome to the lobby service." 300
waitLog bob "MSG: Logged in to chat room" 300
waitLog bob "MSG: 2 users in this chat room" 300
echo "bob started online and entered Alpha's room"

# Nobody's password is on a command line while they run.
for p in $(pgrep -f "$SORVIK") $(pgrep -f "$LOBBYD"); do
    if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qE "$PW_HOST|$PW_ANN|$PW_BOB"; then
        fail "a password on the command line of $p"
    fi
done

# The arenas and the users: the panel shows the room.
after "the users in the panel" 200 click 727 83 # USERS
keep bob_browser
as ann
after "the users in the panel" 200 click 727 83

# say <line>: typed into the lobby's chat entry.
# The line shows in the entry, and Enter takes it (the entry changes again).
say() {
    click 550 531
    after "the line typed into the chat entry" 20 type "$1"
    after "the line taken from the chat entry" 20 key Return
}
say "hello from ann"
waitLog bob "CHAT RECV: ann: hello from ann" 200
as bob
say ".ann psst from bob"
waitLog ann "CHAT RECV: [ bob ]: psst from bob" 200
echo "the room hears ann, and ann hears bob's whisper"

# ann makes bob a buddy with Shift and a click on his name in the user table, and talks to
# her buddies; then she muzzles him, and his line to the room no longer reaches her.
as ann
mark
xdotool mousemove $((OX + 100)) $((OY + 142)) sleep 0.3 keydown shift click 1 keyup shift
awaitOrFail 30 "bob marked a buddy in the user table" moved 20
keep ann_users
say ", hi buddy"
waitLog bob "CHAT RECV: [ ann ]: hi buddy" 200
say "/muzzle bob"
as bob
say ">anyone there"
waitLog ann "CHAT FROM MUZZZLEEE: bob" 200
echo "the buddy list and the muzzle list work from the browser"

# The listed race in ann's browser: RACE LIST brings the races back in the user table's
# place; the race's row shows, and a double click joins it.
ROW_Y=128
hostListed() { ! matches multjoin.pcx 30 $((ROW_Y - 6)) 180 12; }
as ann
after "the race list in the users' place" 200 click 678 132 # RACE LIST
await 60 hostListed || fail "ann: the listed race did not show"
keep ann_browser
after "the race's row chosen" 20 click 120 $ROW_Y
# INFO shows the listed race's details in the same panel, in the table's place (the race
# row's address column goes); RACE LIST brings the races back.
click 580 580 # INFO
await 10 matches multjoin.pcx 300 $((ROW_Y - 6)) 260 12 || fail "INFO did not show the details"
keep ann_info
click 678 132 # RACE LIST
await 10 hostListed || fail "RACE LIST did not bring the races back"
xdotool mousemove $((OX + 120)) $((OY + ROW_Y)) sleep 0.3 click --repeat 2 --delay 60 1
await 60 screen_is network.pcx || fail "ann did not join the listed race"
keep ann_joined
echo "ann found the listed race and joined it"

# bob moves to arena Bravo: its room is joined, and Alpha's room sees him go.
as bob
click 700 402
waitLog bob "MSG: Joining chat room Bravo" 200
waitLog ann "bob left the arena" 200
origin
shot
keep bob_bravo
echo "bob moved to arena Bravo"

# No password in any log or output of the run.
LOGS=$(ls "$WORK"/*.out "$WORK"/*.err "$WORK"/*/sorvik.log "$WORK"/lobby/*.log 2>/dev/null)
for pw in "$PW_HOST" "$PW_ANN" "$PW_BOB"; do
    if grep -lF -- "$pw" $LOGS; then
        fail "a password was logged"
    fi
done
echo "no password in $(echo "$LOGS" | wc -l) logs"
for who in ann bob; do
    as "$who"
    wmctrl -i -c "$WID"
done
echo "PASS"
exit 0
