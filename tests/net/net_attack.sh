#!/usr/bin/env bash
# A race attacked by a stranger on its network segment, who can write any source address:
# network namespaces of this run's own on a bridge, a host (h), two racers (ann in a, bob in
# b) and the stranger (x), every machine a net_peer process, the stranger net_forge.py.
#
# During the race the stranger sends ann hellos of another session and the leave message on
# every sequence from the host's address, and sends the host, from ann's address, her name
# with the race's password, wrong passwords, hellos and the leave message. Both racers must
# finish, holding the host's order. Then:
#   - a forged PING, LOGINs with the password (for a free place, and with a taken name) and
#     a wrong LOGIN, each from an address nobody holds: the host machine sends each address no
#     more bytes than it received from it (nftables counts both);
#   - ten rounds of wrong passwords from 300 addresses of the stranger's own, each proven
#     with its cookie: every address waits, and at most six guesses of each are tested;
#   - a second host's client stopped (SIGSTOP) longer than the host's drop time: once it
#     runs again, the host tells it its link is gone and it leaves within a second and a half.
# Prints the figures; fails on any of it.
set -euo pipefail
PEER=$SORVIK_BIN_DIR/net_peer
FORGE="python3 $(dirname "$0")/net_forge.py"
WORK=$(mktemp -d)
TAG=na$$
NS=()
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2> /dev/null || true; done
    [ -n "${CY_GAME:-}" ] && kill -CONT "$CY_GAME" 2> /dev/null || true
    for p in "${PIDS[@]}"; do wait "$p" 2> /dev/null || true; done
    for n in "${NS[@]}"; do ip netns del "$n" 2> /dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in "$WORK"/*.out "$WORK"/*.err; do [ -s "$f" ] && { echo "== $f"; tail -n 20 "$f"; }; done
    exit 1
}

ip netns add "${TAG}h" 2> /dev/null || { echo "cannot make network namespaces here: skipped"; exit 77; }
NS+=("${TAG}h")
H=${TAG}h
ip -n "$H" link add br0 type bridge
ip -n "$H" addr add 10.78.0.1/16 dev br0
ip -n "$H" link set br0 up
ip -n "$H" link set lo up
i=2
for n in a b x; do
    ns=$TAG$n
    ip netns add "$ns"
    NS+=("$ns")
    ip -n "$H" link add "p$n" type veth peer name eth0 netns "$ns"
    ip -n "$H" link set "p$n" master br0
    ip -n "$H" link set "p$n" up
    ip -n "$ns" addr add "10.78.0.$i/16" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
    i=$((i + 1))
done
HOST=10.78.0.1 ANN=10.78.0.2 BOB=10.78.0.3
# The stranger's own 300 addresses, for the guesses.
for k in $(seq 257 556); do echo "addr add 10.78.$((k / 256)).$((k % 256))/16 dev eth0"; done |
    ip -n "${TAG}x" -batch -
# What the host machine sends to, and hears from, addresses nobody holds: one for each kind
# of forged datagram.
NOBODY=(10.78.9.9 10.78.9.10 10.78.9.11 10.78.9.12)
{
    echo "table inet count {"
    echo "    chain out { type filter hook output priority 0;"
    for a in "${NOBODY[@]}"; do echo "        ip daddr $a counter"; done
    echo "    }"
    echo "    chain in { type filter hook input priority 0;"
    for a in "${NOBODY[@]}"; do echo "        ip saddr $a counter"; done
    echo "    }"
    echo "}"
} | ip netns exec "$H" nft -f -

export NET_PEER_PASSWORD=pw-race-77 NET_PEER_TICK_MS=5 NET_PEER_TOLERANCE_MS=150
PORT=17505 APORT=17600 BPORT=17700 PORT2=17800 CPORT=17900 PORT3=18000 PORT4=18100
# Each process has a home folder of its own (the sample home's contents linked into it): its
# own sorvik.log.
run() { # <namespace> <name> <args...>
    local ns=$1 name=$2
    shift 2
    mkdir -p "$WORK/home.$name"
    for e in "$SORVIK_TEST_HOME"/*; do
        [ "$(basename "$e")" = sorvik.log ] || ln -s "$e" "$WORK/home.$name/"
    done
    NET_PEER_HOME=$WORK/home.$name ip netns exec "$ns" timeout 120 "$PEER" "$@" \
        > "$WORK/$name.out" 2> "$WORK/$name.err" &
    PEER_PID=$!
    PIDS+=("$PEER_PID")
}
run "$H" host host $PORT 2 4
HOST_PID=$PEER_PID
# A second race on the same host machine, for the client that is stopped, and a third at the
# game's own tick (33 ms: its guess limiter's waits are real seconds) for the guesses.
run "$H" host2 host $PORT2 1 1000
NET_PEER_TICK_MS=33 run "$H" host3 host $PORT3 1 1000
# A fourth that nobody joins: a LOGIN with its password and a free name would get a place.
run "$H" host4 host $PORT4 1 1000
sleep 0.3
run "${TAG}a" ann client $APORT $HOST:$PORT ann 300 4
ANN_PID=$PEER_PID
run "${TAG}b" bob client $BPORT $HOST:$PORT bob 250 4
BOB_PID=$PEER_PID
run "${TAG}b" cy client $CPORT $HOST:$PORT2 cy 300 1000
CY_PID=$PEER_PID

# The race is on once both have crossed the line once.
sleep 2.5
x() { ip netns exec "${TAG}x" $FORGE "$@"; }
x hello $HOST:$PORT $ANN:$APORT 5 > "$WORK/f1"
x leave $HOST:$PORT $ANN:$APORT > "$WORK/f2"
x login $ANN:$APORT $HOST:$PORT ann "$NET_PEER_PASSWORD" 3 > "$WORK/f3"
x login $ANN:$APORT $HOST:$PORT ann wrong-guess 20 > "$WORK/f4"
x hello $ANN:$APORT $HOST:$PORT 5 > "$WORK/f5"
x leave $ANN:$APORT $HOST:$PORT > "$WORK/f6"
echo "forged at ann and at the host: $(cat "$WORK"/f[1-6] | awk '{d += $2; b += $3} END {print d " datagrams, " b " bytes"}')"

# Bytes to addresses nobody holds, against what came from each: a PING, a LOGIN with the
# password and a free place, a LOGIN with the password and a taken name, a wrong LOGIN.
x ping ${NOBODY[0]}:17000 $HOST:$PORT 1 > /dev/null
x login ${NOBODY[1]}:17000 $HOST:$PORT4 eve "$NET_PEER_PASSWORD" 1 > /dev/null
x login ${NOBODY[2]}:17000 $HOST:$PORT ann "$NET_PEER_PASSWORD" 1 > /dev/null
x login ${NOBODY[3]}:17001 $HOST:$PORT eve wrong 1 > /dev/null

# cy's game stops longer than its host's drop time, then runs on (the program itself, not
# the timeout that runs it).
CY_GAME=$(pgrep -P "$CY_PID")
kill -STOP "$CY_GAME"
stopped=$(date +%s%N)
GUESS=$(x guess $HOST:$PORT3 10.78.1.1 300 10)
echo "guesses from 300 addresses: $GUESS"
# The host drops a link after 450 quiet send passes of two ticks: 4.5 s at 5 ms a tick.
while [ $(( ($(date +%s%N) - stopped) / 1000000 )) -lt 5500 ]; do sleep 0.1; done
kill -CONT "$CY_GAME"
resumed=$(date +%s%N)

status=0
wait "$ANN_PID" || status=$?
[ $status = 0 ] || fail "ann did not finish her race ($status): $(cat "$WORK/ann.out")"
wait "$BOB_PID" || fail "bob did not finish his race"
wait "$HOST_PID" || fail "the host did not finish the race"
want=$(head -1 "$WORK/host.out")
for f in ann bob; do
    [ "$(head -1 "$WORK/$f.out")" = "$want" ] || fail "$f holds another order than the host"
done
echo "ann and bob finished: $want; the host $(grep FORGED "$WORK/host.out")"

rc=0
wait "$CY_PID" || rc=$?
left=$(( ($(date +%s%N) - resumed) / 1000000 ))
[ $rc = 3 ] && grep -q "^LEFT The server has dropped this connection" "$WORK/cy.out" ||
    fail "cy was not told that its host dropped it ($rc): $(cat "$WORK/cy.out")"
echo "cy, stopped past the drop time, was told and left ${left} ms after it ran again"
[ "$left" -lt 1500 ] || fail "cy took $left ms to leave"

counters=$(ip netns exec "$H" nft list table inet count)
bytesOf() { # <daddr|saddr> <address>: the bytes its counter holds
    echo "$counters" | sed -n "s/.*ip $1 $2 counter packets [0-9]* bytes \([0-9]*\).*/\1/p"
}
for k in 0 1 2 3; do
    a=${NOBODY[$k]} what=$(echo "a PING|a LOGIN for a free place|a LOGIN with a taken name|a wrong LOGIN" | cut -d'|' -f$((k + 1)))
    sent=$(bytesOf daddr "$a") heard=$(bytesOf saddr "$a")
    echo "to $a, which never answered $what: $sent bytes sent for $heard received"
    [ -n "$sent" ] && [ -n "$heard" ] && [ "$heard" -gt 0 ] && [ "$sent" -le "$heard" ] ||
        fail "the host sent an unproven address more than it received ($what)"
done
# Each address has three guesses free and waits after: at most six of its ten are tested.
read -r _ held _ _ _ tested _ _ <<< "$GUESS"
[ "$held" = 300 ] && [ "$tested" -le 1800 ] || fail "the guesses were not held back: $GUESS"
echo "PASS"
