#!/usr/bin/env bash
# A host and three clients, each a net_peer process, race to the end; all four must hold the
# same running order and lap counts.
#
#   net_race.sh loopback   on 127.0.0.1, on ports of this run's own, with a hostile peer of
#                          ours logged in beside the three clients, sending the host forged
#                          traffic of every kind all through the race
#   net_race.sh netns      four network namespaces of this run's own on a VDE switch, each
#                          link delayed 40 ms +- 10 (80 +- 20 from host to client) by
#                          wirefilter, 5% of datagrams dropped on input by nftables; the
#                          clients find the host by a LAN broadcast inside the test network
set -euo pipefail
MODE=${1:-loopback}
PEER=$SORVIK_BIN_DIR/net_peer
LAPS=5
WORK=$(mktemp -d)
PORT=$((20000 + $$ % 20000))
PIDS=()
NS=()

cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2> /dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2> /dev/null || true; done
    for n in "${NS[@]}"; do ip netns del "$n" 2> /dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# daemon <pid file> <command...>: starts a daemon of VDE and keeps its pid for the clean-up.
daemon() {
    local pidfile=$1
    shift
    "$@"
    for _ in $(seq 50); do [ -s "$pidfile" ] && break; sleep 0.05; done
    [ -s "$pidfile" ] || { echo "$1 did not start"; exit 1; }
    PIDS+=("$(cat "$pidfile")")
}

# Every process has a home folder of its own (the sample home's contents linked into it),
# so that its own "sorvik.log" can be searched for the password afterwards.
export NET_PEER_PASSWORD=pw-xyzzy99
run() { # run <namespace or ""> <output> <args...>
    local ns=$1 out=$2
    shift 2
    mkdir -p "$WORK/home.$out"
    for e in "$SORVIK_TEST_HOME"/*; do
        [ "$(basename "$e")" = sorvik.log ] || ln -s "$e" "$WORK/home.$out/"
    done
    export NET_PEER_HOME=$WORK/home.$out
    if [ -n "$ns" ]; then
        ip netns exec "$ns" timeout 120 "$PEER" "$@" > "$WORK/$out" 2> "$WORK/$out.err" &
    else
        timeout 120 "$PEER" "$@" > "$WORK/$out" 2> "$WORK/$out.err" &
    fi
    PEER_PID=$!
}

# Loopback ticks fast; the test network ticks as the game does (33 ms), so that its delay
# is what a real race sees. The laps are as long in ticks, the cars' paces in time.
export NET_PEER_TICK_MS=3 NET_PEER_TOLERANCE_MS=100
LAP_TICKS=(600 450 300)
# On loopback every process binds a port of its own and the clients name the host's; the
# first client is set to the host's port as a second copy of the game on one machine would
# be, finds it taken and takes another.
HOSTNS="" C1NS="" C2NS="" C3NS="" TARGET=127.0.0.1:$PORT P1=$PORT P2=$((PORT + 20)) P3=$((PORT + 30))
if [ "$MODE" = netns ]; then
    command -v vde_switch > /dev/null && command -v wirefilter > /dev/null || {
        echo "vde2 is not installed"; exit 1; }
    TAG=n1$$
    ip netns add "${TAG}h" 2> /dev/null || { echo "cannot make network namespaces here: skipped"; exit 77; }
    NS+=("${TAG}h")
    V=$WORK/vde
    mkdir "$V"
    daemon "$V/sw.pid" vde_switch -d -s "$V/sw" -p "$V/sw.pid"
    i=1
    for n in h c1 c2 c3; do
        ns=$TAG$n
        [ "$n" = h ] || { ip netns add "$ns"; NS+=("$ns"); }
        # The namespace's own switch, joined to the test switch through a delaying wire.
        daemon "$V/$n.pid" vde_switch -d -s "$V/$n" -p "$V/$n.pid"
        dpipe vde_plug "$V/$n" = wirefilter -d 40+10 = vde_plug "$V/sw" 2> /dev/null &
        PIDS+=($!)
        daemon "$V/$n.tap.pid" ip netns exec "$ns" vde_plug2tap -d -P "$V/$n.tap.pid" -s "$V/$n" tap0
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add 10.77.0.$i/24 broadcast 10.77.0.255 dev tap0
        ip -n "$ns" link set tap0 up
        # The limited broadcast of the LAN ping leaves by the default route.
        ip -n "$ns" route add default dev tap0
        ip netns exec "$ns" nft -f - << NFT
table inet lossy {
    chain input {
        type filter hook input priority 0;
        udp dport { $PORT, $((PORT + 1)) } numgen random mod 100 < 5 drop
    }
}
NFT
        i=$((i + 1))
    done
    HOSTNS=${TAG}h C1NS=${TAG}c1 C2NS=${TAG}c2 C3NS=${TAG}c3 TARGET=lan P1=$PORT P2=$PORT P3=$PORT
    export NET_PEER_TICK_MS=33 NET_PEER_TOLERANCE_MS=200
    LAP_TICKS=(60 45 30)
fi

run "$HOSTNS" host host "$PORT" 3 "$LAPS"
HOST_PID=$PEER_PID
PIDS+=("$HOST_PID")
sleep 0.3
if [ "$MODE" = loopback ]; then
    run "" hostile hostile $((PORT + 40)) "$TARGET" 7
    HOSTILE_PID=$PEER_PID
    PIDS+=("$PEER_PID")
    sleep 0.3
fi
# Ticks per lap: the cars run at different speeds.
run "$C1NS" c1 client "$P1" "$TARGET" ann "${LAP_TICKS[0]}" "$LAPS"
PIDS+=("$PEER_PID")
sleep 0.2
run "$C2NS" c2 client "$P2" "$TARGET" bob "${LAP_TICKS[1]}" "$LAPS"
PIDS+=("$PEER_PID")
sleep 0.2
run "$C3NS" c3 client "$P3" "$TARGET" cy "${LAP_TICKS[2]}" "$LAPS"
PIDS+=("$PEER_PID")

RACERS=("$HOST_PID" "${PIDS[@]:(-3)}")

status=0
for p in "${RACERS[@]}"; do wait "$p" || status=1; done
if [ "$MODE" = loopback ]; then
    wait "$HOSTILE_PID" || { echo "the hostile peer failed"; status=1; }
    grep -q "^HOSTILE sent [0-9]\{4,\} forged" "$WORK/hostile" ||
        { echo "the hostile peer sent too little"; status=1; }
fi
if [ "$MODE" = loopback ] && ! grep -q "^Port $PORT is in use (another copy of the game?)" "$WORK/home.c1/sorvik.log"; then
    echo "the client on the host's port did not take another"; status=1
fi
for f in host c1 c2 c3 hostile; do
    [ -f "$WORK/$f" ] || continue
    echo "$f: $(cat "$WORK/$f")"
    [ -s "$WORK/$f.err" ] && grep -v "^Multiplayer logging DISABLED" "$WORK/$f.err" | sed "s/^/$f! /" || true
done
[ $status = 0 ] || { echo "a peer failed"; exit 1; }
if grep -rq "$NET_PEER_PASSWORD" "$WORK"; then
    echo "the network password was written out:"
    grep -r "$NET_PEER_PASSWORD" "$WORK" | head
    exit 1
fi
# Every car ran every lap, and all four machines hold the host's order.
want=$(head -1 "$WORK/host")
[[ "$want" =~ ^ORDER\ [2-9]\ [2-9]\ [2-9]\ LAPS\ $LAPS\ $LAPS\ $LAPS$ ]] &&
    [ "$(echo "$want" | tr ' ' '\n' | sed -n '2,4p' | sort -u | wc -l)" = 3 ] ||
    { echo "the host's order is not a whole race: $want"; exit 1; }
for f in c1 c2 c3; do
    [ "$(head -1 "$WORK/$f")" = "$want" ] || { echo "$f holds another order than the host"; exit 1; }
done
# Every machine saw the three other racers' cars, nine looks in ten where their drivers put
# them: "CARS slot:good/looks:worst ms" for each.
for f in host c1 c2 c3; do
    cars=$(sed -n 2p "$WORK/$f")
    echo "$cars" | awk '$1 == "CARS" && NF == 4 {
        for (i = 2; i <= NF; i++) { split($i, v, "[:/]"); if (v[3] < 20 || v[2] * 10 < v[3] * 9) exit 1 }
        exit 0 } { exit 1 }' || { echo "$f did not see the other cars where they were: $cars"; exit 1; }
done
echo "all four hold: $want, and saw every other car where its driver put it"
