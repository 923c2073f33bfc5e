# lobbyService <name> <first port> <version line> <lobbyd> <user:password>...: a lobbyd of the
# test's own on loopback, on the four ports from the first, with the arenas Alpha and Bravo,
# a message of the day and those accounts: folder "$WORK/<name>", settings "$WORK/<name>.cfg",
# output "$WORK/<name>.out" and ".err". Its pid goes into PIDS; fail is called when it does not
# start.
lobbyService() {
    local name=$1 port=$2 version=$3 lobbyd=$4
    shift 4
    mkdir -p "$WORK/$name"
    cat >"$WORK/$name.cfg" <<EOF2
product VElderon
arena Alpha
arena Bravo
motd Welcome to the $name service.
version $version
data $WORK/$name
bind 127.0.0.1
port $port
auth_port $((port + 1))
factory_port $((port + 2))
firewall_port $((port + 3))
EOF2
    local u
    for u in "$@"; do
        echo "${u#*:}" | "$lobbyd" --config "$WORK/$name.cfg" --add-user "${u%%:*}" \
            >>"$WORK/$name.err" 2>&1 || fail "account ${u%%:*} not made"
    done
    "$lobbyd" --config "$WORK/$name.cfg" >"$WORK/$name.out" 2>>"$WORK/$name.err" &
    PIDS+=($!)
    for _ in $(seq 200); do
        [ -s "$WORK/$name/kver.pub" ] && grep -q "directory on" "$WORK/$name.err" && return 0
        sleep 0.05
    done
    fail "$name did not start"
}
