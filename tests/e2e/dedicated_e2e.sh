#!/usr/bin/env bash
# End to end: a dedicated host and two players on one machine. The host runs headless (no
# display, no sound device) from its settings text in a network namespace of its own; each
# player is the real program under Xvfb in a namespace of its own, the three joined by a
# bridge inside the host's namespace, so that the race browser's broadcast stays in the
# test's network. "ann" finds the host in the race browser, is refused with a wrong
# password and joins with the right one.
# mutt is kept out as the host's muzzle list says; the second player comes back as bob and
# joins. bob's and ann's chat reach the host; ann makes herself admin (a wrong admin password
# first), muzzles bob, so that his chat no longer reaches her, and ejects him. At the end no
# log the run wrote holds any of the passwords.
#   dedicated_e2e.sh <sorvik> <the data kit's home folder> <artefacts folder>
set -uo pipefail
SORVIK=$(readlink -f "$1")
KIT=$(readlink -f "$2")
ART=$3

ip netns add "n2probe$$" 2>/dev/null || {
    echo "cannot make network namespaces here: skipped"
    exit 77
}
ip netns del "n2probe$$"

source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
desktopProgram
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png

ADMIN_PW=Adm1n-qz7
RACE_PW=r4ce-kx9
WRONG_PW=n0pe-vv3
ONLINE_PW=0nline-jw5

# ---- the test network: host h with the bridge, players a and b ----
TAG=dh$$
NSH=${TAG}h NSA=${TAG}a NSB=${TAG}b
netCleanup() {
    for n in "$NSH" "$NSA" "$NSB"; do ip netns del "$n" 2>/dev/null; done
}
PIDS=()
allCleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
    netCleanup
    desktopCleanup
}
trap allCleanup EXIT
ip netns add "$NSH" && ip netns add "$NSA" && ip netns add "$NSB" || fail "no namespaces"
ip -n "$NSH" link add br0 type bridge || fail "no bridge"
ip -n "$NSH" addr add 10.79.0.1/24 broadcast 10.79.0.255 dev br0
ip -n "$NSH" link set br0 up
ip -n "$NSH" link set lo up
ip -n "$NSH" route add default dev br0
i=2
for ns in "$NSA" "$NSB"; do
    ip -n "$NSH" link add "p$i" type veth peer name eth0 netns "$ns" || fail "no veth"
    ip -n "$NSH" link set "p$i" master br0
    ip -n "$NSH" link set "p$i" up
    ip -n "$ns" addr add "10.79.0.$i/24" broadcast 10.79.0.255 dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
    # The limited broadcast of the LAN ping leaves by the default route.
    ip -n "$ns" route add default dev eth0
    i=$((i + 1))
done

# ---- homes ----
for who in host ann mutt; do
    cp -r "$KIT" "$WORK/$who"
    rm -f "$WORK/$who/sorvik.log"
    echo NOVIDEO >>"$WORK/$who/ve.ini"
done
echo "MULTI_LOG 3" >>"$WORK/host/ve.ini"
printf 'MUTT\n' >"$WORK/host/muzzle.lst"
LAYOUT="$KIT/LAYOUT"
# The passwords live in the settings file: on the command line every local user could read
# them in the process list.
printf "name 'Test Cup' admin %s banner 'Welcome to the test cup'\npassw %s upw %s\n" \
    "$ADMIN_PW" "$RACE_PW" "$ONLINE_PW" >"$WORK/host/cup.txt"
SETTINGS="serv:file cup.txt maxc 8 nologin 1 ro 300"

# ---- the host: no display, no sound device ----
# (Each program reads "ve.ini" from the folder it starts in.)
(cd "$WORK/host" && exec ip netns exec "$NSH" env -u DISPLAY SORVIK_HOME="$WORK/host" \
    SORVIK_NO_DIALOGS=1 ALSOFT_DRIVERS=null "$SORVIK" "$SETTINGS") >"$WORK/host.out" 2>&1 &
HOST_PID=$!
PIDS+=("$HOST_PID")
HLOG=$WORK/host/sorvik.log
for _ in $(seq 1 600); do
    grep -q "Doing the Oxlo server thing" "$HLOG" 2>/dev/null && break
    kill -0 "$HOST_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$HOST_PID" 2>/dev/null || {
    cat "$WORK/host.out"
    fail "the dedicated host ended"
}
echo "dedicated host up"

report() {
    [ -n "${WID:-}" ] && origin && shot && cp "$WORK/screen.png" "$ART/failed.png"
    for who in host ann mutt; do
        echo "---- $who: output"
        tail -n 40 "$WORK/$who.out" 2>/dev/null
        echo "---- $who: sorvik.log"
        grep -v "^Timer executed\|^Unable to open calibration" "$WORK/$who/sorvik.log" 2>/dev/null | tail -n 60
    done
    echo "---- host: multiplayer log"
    cat "$WORK"/host/EXPORTS/NI_*.LOG 2>/dev/null | tail -n 60
}

# ---- the players ----
source "$(dirname "$0")/players.sh"
# startPlayer <name> <namespace>
startPlayer() { startPlayerIn "$1" "$2"; }
logOf() { echo "$WORK/$WHO/sorvik.log"; }
# waitLog <file> <fixed text> <tenths>: the file holds the text within the time.
waitLog() { waitFor "$3" grep -qF -- "$2" "$1"; }

# From the title to the race browser as a joining player with that user ID.
toBrowser() { # <name>
    joinAs lan "$1"
    origin
    shot
    keep "${WHO}_multiplayer"
    click 720 580     # CONNECT
    await 30 screen_is multjoin.pcx || fail "$WHO: CONNECT did not open the race browser"
}

# The race browser's first row: the host, found by the answers to the browser's pings.
ROW_Y=128
hostListed() { ! matches multjoin.pcx 30 $((ROW_Y - 6)) 180 12; }
# joinWith <password>: the host's row selected, the password typed, a double click joins.
joinWith() {
    after "the host's row chosen" 20 click 120 $ROW_Y
    keep "${WHO}_selected"
    click 220 469
    key End $(printf 'BackSpace %.0s' $(seq 12))
    type "$1"
    key Return
    # Apart from the click in the password field: not one triple click.
    pace
    xdotool mousemove $((OX + 120)) $((OY + ROW_Y)) sleep 0.3 click --repeat 2 --delay 60 1
}

startPlayer ann "$NSA"
as ann
toBrowser ann
await 60 hostListed || fail "$WHO: the host did not show in the race browser"
keep ann_browser
HLOG=$WORK/host/sorvik.log
MLOG() { cat "$WORK"/host/EXPORTS/NI_*.LOG 2>/dev/null; }
# A wrong password: the host refuses and the player is told.
joinWith "$WRONG_PW"
waitLog "$WORK/ann/sorvik.log" "Login denied - bad password" 300 ||
    fail "ann was not told that the password was wrong"
# The box that says why covers the empty part of the race table; OK closes it.
boxShown() { boxAt $BOX_X $BOX_Y; }
await 30 boxShown || fail "ann was not shown the refusal"
keep ann_refused
boxOnlyOk $BOX_X $BOX_Y
await 30 gone boxShown || fail "the refusal's box did not close"
echo "ann refused with a wrong password"
joinWith "$RACE_PW"
await 60 screen_is network.pcx || fail "ann did not reach the race set-up with the right password"
keep ann_joined
echo "ann joined with the right password"

# The second player first comes as "mutt", whom the host's muzzle list keeps out, then as bob.
startPlayer mutt "$NSB"
as mutt
toBrowser mutt
await 60 hostListed || fail "mutt: the host did not show in the race browser"
joinWith "$RACE_PW"
waitLog "$WORK/mutt/sorvik.log" "Login denied - you have been muzzled" 300 ||
    fail "the muzzled name was let in"
await 30 boxShown || fail "mutt was not shown the refusal"
keep mutt_muzzled
boxOnlyOk $BOX_X $BOX_Y
await 30 gone boxShown || fail "the refusal's box did not close"
echo "mutt, muzzled, is kept out"
click 70 580      # BACK
await 30 screen_is multmain.pcx || fail "BACK did not return to the multiplayer screen"
click 270 329
key End $(printf 'BackSpace %.0s' $(seq 12))
type bob
key Return
click 720 580
await 30 screen_is multjoin.pcx || fail "bob: CONNECT did not open the race browser"
await 60 hostListed || fail "bob: the host did not show in the race browser"
joinWith "$RACE_PW"
await 60 screen_is network.pcx || fail "bob did not reach the race set-up"
keep bob_joined
echo "bob joined"

# say <line>: typed into the set-up screen's chat line and sent.
# The set-up screen opens with its chat closed: the Chat button opens it, once a player.
# The line shows in the entry, and Enter takes it (the entry changes again).
declare -A CHAT_OPEN=()
say() {
    if [ -z "${CHAT_OPEN[$WID]:-}" ]; then
        after "the chat panel opened" 2000 click 206 577
        CHAT_OPEN[$WID]=1
    fi
    click 200 531
    after "the line typed into the chat line" 20 type "$1"
    after "the line taken from the chat line" 20 key Return
}
MLOG=$WORK/host/EXPORTS
mlogHas() { cat "$MLOG"/NI_*.LOG 2>/dev/null | grep -qF -- "$1"; }
waitMlog() { waitFor "$2" mlogHas "$1" || fail "the host's log lacks: $1"; }

say "bob says hello"
waitMlog "bob says hello" 200
echo "bob is heard"
as ann
say "ann says hello"
waitMlog "ann says hello" 200
echo "ann is heard"
say "/ADMIN $WRONG_PW"
say "/ADMIN $ADMIN_PW"
waitMlog "ADMIN AUTHORIZED: ann" 200
echo "ann is admin"

# ann muzzles bob: his next line still reaches the host, but ann's game drops it.
say "/muzzle bob"
waitLog "$WORK/ann/sorvik.log" "Got a name: bob" 100 || fail "ann's game did not take /muzzle"
as mutt
say "bob speaks again"
waitMlog "bob speaks again" 200
waitLog "$WORK/ann/sorvik.log" "Chat from muzzled bob dropped" 200 ||
    fail "ann still heard the muzzled bob"
echo "bob, muzzled, is not heard by ann"

# The admin ejects bob by his name: his game leaves the race set-up, the host logs him out.
as ann
say "#bob /EJECT"
waitMlog "INFO: EJECT by ann for bob" 200
as mutt
# Back in the race browser, whose chat says why.
await 60 screen_is multjoin.pcx || fail "bob did not leave the race set-up when ejected"
keep bob_ejected
waitMlog "Logout bob" 200
echo "bob is ejected"

# No log of the run holds a password: the programs' logs and output, the host's own log.
LOGS=$(ls "$WORK"/*.out "$WORK"/*/sorvik.log "$WORK"/host/EXPORTS/NI_*.LOG)
for pw in "$ADMIN_PW" "$RACE_PW" "$WRONG_PW" "$ONLINE_PW"; do
    if grep -lF -- "$pw" $LOGS; then
        grep -F -- "$pw" $LOGS | head -n 5
        fail "a password was logged"
    fi
done
echo "no password in $(echo "$LOGS" | wc -l) logs"
for who in ann mutt; do
    as "$who"
    wmctrl -i -c "$WID"
done
echo "PASS"
exit 0
