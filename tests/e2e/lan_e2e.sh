#!/usr/bin/env bash
# End to end: a LAN race between two copies of the game, as two players set it up with the
# mouse and the keyboard, under Xvfb with a window manager and the software rasteriser. Both
# run in a network namespace of this test's own (only its loopback is up), so the race
# browser's LAN broadcasts stay inside it; each has a home folder of its own, and both are
# set to the same game port ("MULTI_PORT" in "ve.ini"), as two copies on one machine are: the
# client finds it held by the host and takes another by itself. MULTIPLAYER on the host: "Host a race", TCP/IP, CONNECT, the
# network race set-up on the sample short oval, START RACE; on the client: "Join a race",
# TCP/IP, CONNECT, the race browser, the host's address typed in, JOIN; the client follows
# the host into the weekend, and through its sessions as the host moves on to the race (the
# shortest race, two computer cars); both drive the race to the chequered flag, each on a
# display of its own with the program's driver at the keys, and both show the same running
# order and laps at the end; both leave through the weekend, the set-up and the multiplayer
# screens and end with exit code 0; the two hubs show the same weather. Every screen of both is kept as a picture in the
# artefacts folder.
#   lan_e2e.sh <sorvik with the pilot watcher> <datakit> <data folder> <artefacts folder>
set -uo pipefail
if [ -z "${LAN_E2E_INNER:-}" ]; then
    command -v unshare >/dev/null || { echo "SKIP: no unshare"; exit 77; }
    unshare -n true 2>/dev/null || { echo "SKIP: cannot make a network namespace here"; exit 77; }
    exec unshare -n env LAN_E2E_INNER=1 bash "$0" "$@"
fi
ip link set lo up || { echo "FAIL: no loopback in the test's namespace"; exit 1; }
# A display each: the program's driver presses keys on its own display, so both players
# can drive at once.
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/screen_shots.sh"
gameArgs "$@"
desktopProgram
DISP_host=$DISPLAY
desktopOpen
DISP_client=$DISPLAY
mkdir -p "$ART" && ART=$(readlink -f "$ART") && rm -f "$ART"/*.png "$ART"/*.txt

makeHome "$DATAKIT" "$DATA" "$WORK/kit"
LAYOUT="$WORK/kit/LAYOUT"
PORT=$((24000 + $$ % 8000))
for who in host client; do
    cp -r "$WORK/kit" "$WORK/$who"
    rm -f "$WORK/$who/sorvik.log"
done
echo "MULTI_PORT $PORT" >>"$WORK/host/ve.ini"
echo "MULTI_PORT $PORT" >>"$WORK/client/ve.ini"
# Each keeps its multiplayer log ("EXPORTS/NI_<n>.LOG"), shown when the test fails.
for who in host client; do echo "MULTI_LOG 2" >>"$WORK/$who/ve.ini"; done
printf 'Host 1 127.0.0.1:%d\n' "$PORT" >"$WORK/client/address.book"

PID_host=""
PID_client=""
killBoth() {
    [ -n "$PID_host" ] && kill "$PID_host" 2>/dev/null
    [ -n "$PID_client" ] && kill "$PID_client" 2>/dev/null
    desktopCleanup
}
trap killBoth EXIT
report() {
    for who in host client; do
        echo "---- $who: program output"
        tail -n 60 "$WORK/$who.out" 2>/dev/null
        echo "---- $who: sorvik.log"
        grep -v "^libvex\|^Timer executed\|^Ping subnets\|^NETBROADCAST\|WSAENETUNREACH" \
            "$WORK/$who/sorvik.log" 2>/dev/null | tail -n 80
        for f in "$WORK/$who"/EXPORTS/NI_*.LOG; do
            [ -f "$f" ] && { echo "---- $who: $(basename "$f")"; tail -n 40 "$f"; }
        done
    done
}

start() { # <who>
    export DISPLAY
    eval "DISPLAY=\$DISP_$1"
    (cd "$WORK/$1" && SORVIK_HOME="$WORK/$1" SORVIK_PILOT_STATE="$WORK/$1.pilot" \
        SORVIK_PILOT_MPH=${LAN_PILOT_MPH:-75} SORVIK_PILOT_SHARE=${LAN_PILOT_SHARE:-85} \
        SORVIK_PILOT_KEYS="$WORK/$1.go" exec "$SORVIK" >"$WORK/$1.out" 2>&1) &
    eval "PID_$1=$!"
    local pid=$!
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || fail "$1 ended before its window showed"
        for w in $(xdotool search --name '^Veldro Elderon$' 2>/dev/null); do
            [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$pid" ] && { eval "WIN_$1=$w"; return 0; }
        done
        sleep 0.1
    done
    fail "no window for $1"
}
# use <who>: the keys, clicks and pictures that follow go to that player's window.
WHO=""
use() {
    WHO=$1
    eval "WID=\$WIN_$1; APP_PID=\$PID_$1; DISPLAY=\$DISP_$1"
    for _ in $(seq 1 100); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$WID" ] && break
        xdotool windowactivate "$WID" 2>/dev/null
        sleep 0.1
    done
    origin
}
# keep with the player's name in front.
see() { keep "${WHO}_$1"; }
press() { xdotool key --delay 80 "$@"; }
typeText() { xdotool type --delay 60 "$1"; }
bothRunning() { kill -0 "$PID_host" 2>/dev/null && kill -0 "$PID_client" 2>/dev/null; }

start host
start client

# Each title screen goes on to the main menu by itself: a key pressed to cut it short could
# come after it had gone (the client's turn comes after the host's) and roll the credits.
for who in host client; do
    use $who
    toMainMenu
    see menu
    click 185 270
    awaitOrFail 30 "multiplayer screen after MULTIPLAYER" screen_is multmain.pcx
    see multi
done
# The LAN only, a user ID each; the host hosts.
for who in host client; do
    use $who
    [ $who = host ] && click 48 146
    mark
    click 270 329
    awaitOrFail 20 "the user ID field taking the keys" moved 20
    mark
    typeText "${who}er"
    awaitOrFail 20 "the user ID typed" moved 100
    # A click beside the field keeps what was typed (Enter would be CONNECT); the Internet
    # off (IPX stays on, carried over UDP as well).
    click 600 250
    mark
    click 64 256
    awaitOrFail 20 "the Internet box cleared" moved 20
    see multi_set
    click 720 580
done
use host
await 30 screen_is network.pcx || fail "CONNECT as the host did not open the network race set-up"
see setup
# The sample short oval is the calendar's third event: two steps right. (The rookie series
# has fewer laps there, but the race settings carry no series: a client would show its own.)
for _ in 1 2; do
    mark
    click 370 143
    awaitOrFail 20 "the next event after the arrow" moved 300
done
changed host_setup_oval 300
use client
await 30 screen_is multjoin.pcx || fail "CONNECT to join did not open the race browser"
see browser
# The host's address from the client's address book: ADDRESSES, its line, JOIN.
mark
click 305 580
awaitOrFail 20 "the address book after ADDRESSES" moved 100
mark
click 100 126
awaitOrFail 20 "the host's address picked" moved 50
see browser_address
click 720 580
await 60 screen_is network.pcx || fail "JOIN did not bring the client to the network race set-up"
see setup
grep -q "^Port $PORT is in use (another copy of the game?): this one uses port" \
    "$WORK/client/sorvik.log" || fail "the client did not take another port than the host's"
# Joined after the host picked its event, the client shows the host's track (name, town,
# length and laps), not its own last event, without the host changing anything.
use host
shot
region host_track 30 192 352 62
use client
sameTrack() {
    region client_track 30 192 352 62
    local d
    d=$(compare -metric AE -fuzz 6% "$WORK/client_track.png" "$WORK/host_track.png" null: 2>&1)
    [ "${d%%.*}" -le 50 ] 2>/dev/null
}
await 20 sameTrack || fail "the client that joined does not show the host's event"
see setup_as_host
# The host moves the event on and back: the client is told each change.
use host
mark
click 370 143
awaitOrFail 20 "the next event" moved 300
mark
click 122 143
awaitOrFail 20 "the event back" moved 300
see setup_joined
use client
# After the host's event went on and back, the client shows the host's event still.
awaitOrFail 30 "the host's event told to the client" sameTrack
matches network.pcx 0 0 800 56 || fail "the client left the set-up screen"
see setup_told

# The shortest race (1 % of the laps gives the least the length allows) and a field of four
# cars (the count holds the players: two of them, and two computer cars), typed into the
# spin controls' fields.
use host
typeInto() { # x y keys...
    mark
    click "$1" "$2"
    shift 2
    awaitOrFail 20 "the field taking the keys" moved 20
    mark
    press BackSpace BackSpace BackSpace "$@" Return
    awaitOrFail 20 "the value typed in" moved 20
}
typeInto 200 351 1
typeInto 200 379 4
shot
see setup_race

# START RACE on the host: both go to the weekend hub.
click 685 578
await 60 screen_is weekend.pcx || fail "START RACE did not open the host's weekend hub"
see hub
use client
await 60 screen_is weekend.pcx || fail "the client did not follow the host into the weekend"
see hub

# NEXT SESSION on the host, from practice through qualifying and the warm-up to the race;
# the client follows (its own NEXT SESSION is disabled). Each step waits for the session
# panel itself to change: the replay beside it moves on its own, and on a slow machine that
# alone can pass for the click's effect before the session has moved on.
sessionPanel() { convert "$1" -crop 262x75+514+95 +repage "$2"; }
panelMoved() {
    local d
    sessionPanel "$WORK/screen.png" "$WORK/panel_now.png" &&
        d=$(compare -metric AE -fuzz 6% "$WORK/panel_before.png" "$WORK/panel_now.png" null: 2>&1)
    [ "${d%%.*}" -ge 40 ] 2>/dev/null
}
# ... and then holds still (not caught half drawn).
panelSteady() {
    local d
    sessionPanel "$WORK/screen.png" "$WORK/panel_now.png" || return 1
    d=$(compare -metric AE -fuzz 6% "$WORK/panel_last.png" "$WORK/panel_now.png" null: 2>&1)
    cp "$WORK/panel_now.png" "$WORK/panel_last.png"
    [ "${d%%.*}" -le 5 ] 2>/dev/null
}
use host
for session in qualifying warmup race; do
    origin && shot && sessionPanel "$WORK/screen.png" "$WORK/panel_before.png"
    click 625 578
    awaitOrFail 30 "the hub moved on to $session" panelMoved
    cp "$WORK/panel_now.png" "$WORK/panel_last.png"
    awaitOrFail 10 "the hub's $session panel holding still" panelSteady
    see "hub_$session"
done
# The client follows into the race session: its hub's session panel shows what the host's
# race hub does (the client's DRIVE goes to the session its hub is in: a hub still in the
# qualifying would drive that, and be taken back to the hub when the race begins).
sessionPanel "$ART/host_hub_race.png" "$WORK/race_panel.png"
inRace() {
    local d
    sessionPanel "$WORK/screen.png" "$WORK/client_panel.png" &&
        d=$(compare -metric AE -fuzz 3% "$WORK/race_panel.png" "$WORK/client_panel.png" null: 2>&1)
    [ "${d%%.*}" -le 40 ] 2>/dev/null
}
use client
awaitOrFail 60 "the client's hub following the host into the race" inRace
see hub_race
# The race's weather is the host's on both: the two hubs' weather lines are the same.
weatherLine() { convert "$1" -crop 248x16+524+180 +repage "$2"; }
weatherLine "$ART/host_hub_race.png" "$WORK/host_weather.png"
sameWeather() {
    local d
    weatherLine "$WORK/screen.png" "$WORK/client_weather.png" &&
        d=$(compare -metric AE -fuzz 3% "$WORK/host_weather.png" "$WORK/client_weather.png" null: 2>&1)
    [ "${d%%.*}" -le 10 ] 2>/dev/null
}
awaitOrFail 20 "the client's hub showing the host's weather" sameWeather

# DRIVE: the race from the grid, both players at once. Once the driving screen shows, each
# program's driver takes the arrow keys of its own display until its car has taken the flag;
# its state file says "over" once the race is over, and its second line is the running order
# (slot:laps to go, leader first) as that machine sees it.
not_hub() { ! screen_is weekend.pcx; }
for who in host client; do
    use $who
    click 745 578
    await 30 not_hub || fail "$who: DRIVE did not open the driving screen"
    see grid
    touch "$WORK/$who.go"
done
# A bound that only catches a race that never ends: a loaded machine's race takes minutes
# more (its cars slower, the host waiting for a player still at speed).
DRIVE_LIMIT=${LAN_DRIVE_LIMIT:-480}
drive_start=$SECONDS
declare -A STATUS=() TOP=([host]=0 [client]=0) LAPS=()
racing_shown=""
while bothRunning && [ $((SECONDS - drive_start)) -lt "$DRIVE_LIMIT" ]; do
    # A picture of each while the race is on: each shows the other player's car.
    if [ -z "$racing_shown" ] && [ $((SECONDS - drive_start)) -ge 60 ]; then
        for who in host client; do
            use $who
            shot
            see racing
        done
        racing_shown=1
    fi
    for who in host client; do
        { read -r _ _ mph laps _ _ _ _ status; read -r order; } <"$WORK/$who.pilot" 2>/dev/null ||
            continue
        [ "${mph:-0}" -gt "${TOP[$who]}" ] 2>/dev/null && TOP[$who]=$mph
        STATUS[$who]=$status
        LAPS[$who]=$laps
        echo "$((SECONDS - drive_start)) $who $mph $laps $status $order" >>"$ART/pilot.txt"
    done
    [ "${STATUS[host]:-}" = over ] && break
    sleep 0.5
done
bothRunning || fail "a player's game ended during the race"
for who in host client; do
    [ "${TOP[$who]}" -ge 30 ] || fail "$who: the car did not get going (top speed ${TOP[$who]} mph)"
done
[ "${STATUS[host]:-}" = over ] ||
    fail "the race was not over on the host in $DRIVE_LIMIT s (lap ${LAPS[host]:-0})"
# The host's running order at the end: both players and both computer cars in it, the winner
# with every lap run (none to go), and no car ahead of one with fewer laps to go. A player
# lapped by the winner takes the flag a lap short, and one crawling once 110 % of the
# winner's last lap has passed is flagged off where it is: on a loaded machine a player's car
# may be that slow. The client shows the same order and laps once the host's car data of the
# finish has reached it.
order_host=$(sed -n 2p "$WORK/host.pilot")
for slot in 1 2 3 4; do
    echo "$order_host" | grep -qw "$slot:[0-9]*" || fail "the host's result lacks car $slot ($order_host)"
done
set -- ${order_host#order}
[ "${1#*:}" = 0 ] || fail "the winner has laps to go in the host's result ($order_host)"
# LAN_RESULT_LAPS=loose (the ThreadSanitizer build, several times slower): a client's car
# that crosses the line as the race ends may stand in the host's result with the lap before
# (its position comes ahead of its lap's record), so the laps are not compared there.
behind=0
for entry in "$@"; do
    [ "${LAN_RESULT_LAPS:-}" = loose ] && break
    [ "${entry#*:}" -ge "$behind" ] 2>/dev/null ||
        fail "a car ahead of one with fewer laps to go in the host's result ($order_host)"
    behind=${entry#*:}
done
sameOrder() { [ "$(sed -n 2p "$WORK/client.pilot")" = "$order_host" ]; }
await 30 sameOrder
order_client=$(sed -n 2p "$WORK/client.pilot")
echo "host:   $order_host"
echo "client: $order_client"
[ "$order_client" = "$order_host" ] || [ "${LAN_RESULT_LAPS:-}" = loose ] ||
    fail "the client shows another end of the race ($order_client) than the host ($order_host)"

# Each: Escape leaves the driving screen for the winner's or the race-over screen (a
# client's race is over when its host's is), a key goes back to the hub.
race_end_shown() { matches winrace.pcx 200 95 400 60 || matches dnf.pcx 200 95 400 60; }
# The client's race is over once its host's race status has reached it.
clientOver() { read -r _ _ _ _ _ _ _ _ status <"$WORK/client.pilot" && [ "$status" = over ]; }
waitFor 300 clientOver || fail "the client's race did not end with the host's"
for who in host client; do
    use $who
    press Escape
    await 30 race_end_shown || { see lost; fail "$who: no winner or race-over screen"; }
    see race_end
    # Paces the key: the end screen takes keys a moment after it shows.
    PACE=1 pace
    press space
    awaitOrFail 30 "the hub after the race's end" screen_is weekend.pcx
    see hub_after_race
done
# Each: STANDINGS shows the final result, saved as an export; BACK to the hub. The client's
# result is the host's: the same rows (place, start, car, driver, laps, laps led, points,
# qualifying time, reason out) and the same race number over them.
for who in host client; do
    use $who
    click 395 578
    awaitOrFail 30 "the race's final result after STANDINGS" screen_is rfstand.pcx
    # Shown whole (its rows filled) before the picture of its race number is taken.
    PACE=1 pace
    origin && shot
    see final_result
    region "${who}_race_number" 600 70 176 22
    mark
    click 725 578
    awaitOrFail 30 "the export's save dialog" moved 3000
    typeText "${who}run"
    press Return
    PACE=0.3 pace
    press Return
    waitFor 300 test -s "$WORK/$who/EXPORTS/${who}run.stn" || fail "$who: no export of the final result"
    cp "$WORK/$who/EXPORTS/${who}run.stn" "$ART/"
    # The box that says where the export went, its OK, then BACK.
    awaitOrFail 30 "the box that says where the export went" boxAt $BOX_X $BOX_Y
    boxOnlyOk $BOX_X $BOX_Y
    awaitOrFail 20 "the box closed" gone boxAt $BOX_X $BOX_Y
    awaitOrFail 30 "the final result after the save" screen_is rfstand.pcx
    click 80 578
    awaitOrFail 30 "the hub after the standings" screen_is weekend.pcx
done
# The result of an export: from its column heads through the rows and the race's summary
# (the weather aside: a client's is not the host's yet).
resultRows() { sed -n '/^Fin /,/^# of lead changes/p' "$1" | tr -d '\r' | grep -v '^Weather'; }
resultRows "$WORK/host/EXPORTS/hostrun.stn" >"$WORK/host_rows.txt"
resultRows "$WORK/client/EXPORTS/clientrun.stn" >"$WORK/client_rows.txt"
[ "$(wc -l <"$WORK/host_rows.txt")" -ge 6 ] || fail "the host's export has no result rows"
diff "$WORK/host_rows.txt" "$WORK/client_rows.txt" >"$ART/result_rows.diff" ||
    fail "the client's final result differs from the host's: $(cat "$ART/result_rows.diff")"
d=$(compare -metric AE -fuzz 6% "$WORK/host_race_number.png" "$WORK/client_race_number.png" null: 2>&1)
[ "${d%%.*}" -le 10 ] 2>/dev/null || fail "the client's race number differs from the host's ($d pixels)"
# Leaving: the client first (LEAVE, the set-up screen's BACK with "Disconnect from
# server?", the multiplayer screen's BACK), then the host; each to the main menu, EXIT, the
# credits, Escape, exit code 0.
leave() { # <who>
    use $1
    mark
    click 64 578
    awaitOrFail 20 "the question on leaving" moved 1000
    see leave_question
    # The question (a client's "Disconnect from Server?", the host's whether to leave), in
    # the middle of the hub's session replay.
    boxOk $HUB_BOX_X $HUB_BOX_Y
    anyOf() { screen_is network.pcx || screen_is multjoin.pcx || screen_is multmain.pcx; }
    await 30 anyOf || { see lost; fail "$1: leaving the weekend went nowhere known"; }
    if screen_is network.pcx; then
        # The set-up screen: the host's BACK asks to shut the server down while clients are
        # in; a client's leads to the race browser (unless the host's goodbye took it there
        # first).
        see setup_back
        mark
        click 80 578
        awaitOrFail 20 "BACK's question or the multiplayer screen" moved 1000
        if screen_is network.pcx; then
            see shutdown_question
            boxOk $BOX_X $BOX_Y
        fi
        leftSetup() { screen_is multjoin.pcx || screen_is multmain.pcx; }
        await 30 leftSetup || { see lost; fail "$1: BACK did not leave the set-up screen"; }
    fi
    if screen_is multjoin.pcx; then
        # The client is back in the race browser.
        see browser_back
        click 65 580
    fi
    await 30 screen_is multmain.pcx || fail "$1: BACK did not return to the multiplayer screen"
    see multi_back
    click 70 580
    await 30 screen_is mainmenu.pcx || fail "$1: BACK did not return to the main menu"
    see menu_back
    click 185 500
    # A click can be lost while the window is not the active one: make it active again and
    # click once more.
    # The credits end the program when they have rolled: on a very slow machine (the
    # ThreadSanitizer build) they can roll out between two pictures.
    if ! await 30 matches readme.pcx 430 0 370 56 && running; then
        use $1
        screen_is mainmenu.pcx && click 185 500
        await 30 matches readme.pcx 430 0 370 56 || ! running ||
            { see lost; fail "$1: EXIT did not roll the credits"; }
    fi
    if running; then
        see credits
        press Escape
    else
        echo "$1: the credits rolled to their end before a picture of them"
    fi
    for _ in $(seq 1 600); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "$1 did not end"
    wait "$APP_PID"
    local rc=$?
    eval "PID_$1="
    [ "$rc" = 0 ] || fail "$1: exit code $rc"
    echo "$1 left: exit $rc"
}
leave client
leave host
# The host's own entry list is back in its race settings (the session's is "MULTI").
list=$(dd if="$WORK/host/race.cfg" bs=1 skip=12 count=9 2>/dev/null | tr -d '\0')
[ -n "$list" ] && [ "$list" != MULTI ] || fail "the host kept the session's entry list ($list)"
echo "PASS: a LAN race hosted and joined from the menus, pictures in $ART"
exit 0
