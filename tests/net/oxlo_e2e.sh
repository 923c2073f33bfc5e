#!/usr/bin/env bash
# The online lobby end to end on loopback: lobbyd; a dedicated host that logs in with the
# identity of its settings file, lists its race and sits in the arena's room; two players who
# log in, see the arenas and the message of the day, find the listed race, talk to the room
# and whisper to each other. Then the host stops and its listing leaves the directory; a
# second host killed outright loses its listing when the lifetime passes. A second service
# whose version list lacks this program's version makes the check fail. The race has a
# password: ann, on the host's invite list, joins without it once the service vouches that she
# is logged in from the LOGIN's address; bob, not invited, is refused.
# No password may appear in any log, any output or any process's argument list.
#
#   oxlo_e2e.sh <program version>
set -euo pipefail
VERSION=${1:?program version}
BIN=$SORVIK_BIN_DIR
WORK=$(mktemp -d)
BASE=$((21000 + ($$ * 7) % 30000))
PIDS=()
PW_HOST=pw-host-7Qa1 PW_ANN=pw-ann-9Zk2 PW_BOB=pw-bob-4Rt8 PW_GONE=pw-gone-3Vx5 PW_RACE=race-6Hw3

cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2> /dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2> /dev/null || true; done
    [ -n "${OXLO_E2E_KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT
die() {
    echo "FAIL: $*"
    for f in "$WORK"/*.out "$WORK"/*.err; do
        [ -f "$f" ] && { echo "== $f"; tail -20 "$f"; }
    done
    exit 1
}

# service <name> <first port> <version line>: a lobbyd of this run's own, with four accounts.
fail() { die "$@"; }
source "$(dirname "$0")/lobby_service.sh"
service() {
    lobbyService "$1" "$2" "$3" "$BIN/lobbyd" host:"$PW_HOST" ann:"$PW_ANN" bob:"$PW_BOB" \
        gone:"$PW_GONE"
}

# peer <name> <service> <port> <password file> <args...>: an oxlo_peer with a home folder of
# its own, its password on standard input.
peer() {
    local name=$1 svc=$2 port=$3 input=$4
    shift 4
    mkdir -p "$WORK/home.$name"
    cp "$WORK/$svc/kver.pub" "$WORK/home.$name/"
    SORVIK_HOME=$WORK/home.$name OXLO_PEER_PORT=$port \
        timeout 120 "$BIN/oxlo_peer" "$@" < "$input" > "$WORK/$name.out" 2> "$WORK/$name.err" &
    PEER_PID=$!
    PIDS+=($PEER_PID)
}

waitfor() { # waitfor <file> <text>
    for _ in $(seq 600); do grep -qF -- "$2" "$1" 2> /dev/null && return 0; sleep 0.1; done
    die "no '$2' in $1"
}

service lobby "$BASE" "VElderon:$VERSION"
DIR=127.0.0.1:$BASE

mkdir -p "$WORK/home.host"
printf 'uid host\nupw %s\nname LobbyCup\nopen 1\npassw %s\n' "$PW_HOST" "$PW_RACE" \
    > "$WORK/home.host/host.cfg"
printf 'ann\n' > "$WORK/home.host/invite.lst"
peer host lobby $((BASE + 10)) /dev/null host "$DIR"
HOST=$PEER_PID
waitfor "$WORK/host.out" "LISTED"
waitfor "$WORK/host.out" "IN ROOM"

# A second host that dies without a word: its listing lapses with its lifetime.
mkdir -p "$WORK/home.gone"
printf 'uid gone\nupw %s\nname Vanishing\nopen 1\n' "$PW_GONE" > "$WORK/home.gone/host.cfg"
peer gone lobby $((BASE + 13)) /dev/null host "$DIR"
GONE=$PEER_PID
waitfor "$WORK/gone.out" "LISTED"
# The peer itself, not the timeout that runs it.
kill -KILL $(pgrep -P $GONE) $GONE
wait $GONE 2> /dev/null || true
KILLED_AT=$(date +%s)

echo "$PW_ANN" > "$WORK/ann.pw"
echo "$PW_BOB" > "$WORK/bob.pw"
peer ann lobby $((BASE + 11)) "$WORK/ann.pw" client "$DIR" ann bob
ANN=$PEER_PID
peer bob lobby $((BASE + 12)) "$WORK/bob.pw" client "$DIR" bob ann
BOB=$PEER_PID

# Nobody's password is on a command line while they run.
for p in $HOST $ANN $BOB; do
    if tr '\0' ' ' < "/proc/$p/cmdline" 2> /dev/null | grep -qE "$PW_HOST|$PW_ANN|$PW_BOB|$PW_RACE"; then
        die "a password on the command line of $p"
    fi
done

wait $ANN || die "ann's run failed"
wait $BOB || die "bob's run failed"
for who in ann:bob bob:ann; do
    me=${who%%:*} other=${who#*:}
    out=$WORK/$me.out
    grep -qx "ARENA Alpha" "$out" || die "$me saw no arena Alpha"
    grep -qx "ARENA Bravo" "$out" || die "$me saw no arena Bravo"
    grep -qx "NOTE Welcome to the lobby service." "$out" || die "$me saw no message of the day"
    grep -qx "FOUND LobbyCup" "$out" || die "$me did not find the listed race"
    grep -qx "CHAT $other: hello from $other" "$out" || die "$me did not hear $other"
    grep -qx "CHAT \[ $other \]: psst from $other" "$out" || die "$me got no whisper"
done
# A whisper reaches only its addressee.
grep -q "psst" "$WORK/host.out" && die "the host heard a whisper"
grep -qx "CHAT ann: hello from ann" "$WORK/host.out" || die "the host did not hear the room"
grep -q "out of date" "$WORK/home.ann/sorvik.log" && die "a current version was refused"

# A wrong password: the login is refused and the peer ends as a program should, with its
# own message and code 1 (not an abort over a thread still running).
echo "not-$PW_ANN" > "$WORK/wrong.pw"
peer wrong lobby $((BASE + 17)) "$WORK/wrong.pw" login "$DIR" ann
rc=0
wait $PEER_PID || rc=$?
[ "$rc" = 1 ] || die "a refused login ended with code $rc"
grep -q "the login failed" "$WORK/wrong.err" "$WORK/wrong.out" || die "a refused login said nothing"
grep -q "terminate called" "$WORK/wrong.err" && die "a refused login aborted"

# The race's password: the invited player gets in without it, the other does not.
peer annjoin lobby $((BASE + 15)) "$WORK/ann.pw" join "$DIR" ann LobbyCup
wait $PEER_PID || die "ann's join failed"
grep -qx "JOINED " "$WORK/annjoin.out" || die "the invited player was not let in"
grep -q "identity: host asks whether 'ann' is on 127.0.0.1: 0" "$WORK/lobby.err" ||
    die "the host never asked the service about ann"
peer bobjoin lobby $((BASE + 16)) "$WORK/bob.pw" join "$DIR" bob LobbyCup
wait $PEER_PID || die "bob's join failed"
grep -qx "DENIED Login denied - bad password" "$WORK/bobjoin.out" ||
    die "a player without the password or an invitation got in"

kill -TERM $HOST
wait $HOST || die "the host did not stop cleanly"
grep -q "listing /VElderon/Alpha \"LobbyCup\" .* removed" "$WORK/lobby.err" ||
    die "the listing was not removed"

# The dead host's listing is gone once its lifetime passed (the service drops it when the
# directory is next read: a player's login reads it).
while [ $(($(date +%s) - KILLED_AT)) -le 31 ]; do sleep 1; done
peer late lobby $((BASE + 14)) "$WORK/bob.pw" login "$DIR" bob
wait $PEER_PID || die "the late login failed"
grep -q "listing /VElderon/Alpha \"Vanishing\" .* expired" "$WORK/lobby.err" ||
    die "the dead host's listing did not lapse"

# A service that knows only another version: the check says so, and the login still works.
service old $((BASE + 20)) "VElderon:0.0.0.1"
peer carl old $((BASE + 30)) "$WORK/ann.pw" login "127.0.0.1:$((BASE + 20))" ann
wait $PEER_PID || die "the login to the old service failed"
grep -q "out of date" "$WORK/home.carl/sorvik.log" "$WORK/carl.err" || die "an old version passed"

# No password anywhere: the services' logs, the players' logs and output.
if grep -rqE "$PW_HOST|$PW_ANN|$PW_BOB|$PW_GONE|$PW_RACE" "$WORK"/*.out "$WORK"/*.err "$WORK"/home.*/sorvik.log \
    "$WORK"/lobby/*.log 2> /dev/null; then
    die "a password in a log"
fi
echo "lobby end to end: ok"
