// One machine of a network race test, headless, on the real session code: the link layer,
// discovery, login, the pumps, the frame and its handshake. The race itself is scripted:
// every client crosses the line every few ticks and reports each crossing to the host as a
// reliable message; the host keeps the running order from what arrives and sends it to
// every client after each change. At the end each machine prints the order it holds.
//
//   net_peer host <port> <clients> <laps>
//   net_peer client <port> <host address or "lan"> <name> <ticks per lap> <laps>
//
// Exit status 0 when the race ran to its end, 1 on any failure (with the reason on stderr).
#include "net/net_local.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum { STANDINGS = 40, CROSSING = 41 };
constexpr int32_t kTickLimit = 25000; // a run that never ends fails instead of hanging

struct Entry {
    int32_t slot, laps, lastTick;
};

int fail(const char* why) {
    fprintf(stderr, "net_peer: %s\n", why);
    return 1;
}

// One tick of the machine: receive, frame, send (the tick thread's order).
bool tick(void) {
    multiReceivePump();
    const bool on = multiFrame(4);
    multiSendPump();
    usleep(3000);
    return on;
}

std::string orderText(const std::vector<Entry>& order) {
    std::string s = "ORDER";
    for (const Entry& e : order) s += " " + std::to_string(e.slot);
    s += " LAPS";
    for (const Entry& e : order) s += " " + std::to_string(e.laps);
    return s;
}

void sortOrder(std::vector<Entry>& order) {
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.laps != b.laps ? a.laps > b.laps : a.lastTick < b.lastTick;
    });
}

bool startKernel(void) {
    const char* home = getenv("SORVIK_TEST_HOME");
    if (!home) return false;
    setenv("SORVIK_HOME", home, 1);
    if (!errBegin() || !fileBegin() || !libfileBegin(nullptr)) return false;
    g_gameOptions = g_gameOptionsDefaults;
    g_raceOptions = g_raceOptionsDefaults;
    g_gameOptions.connectIp = 1;
    g_gameOptions.connectIpx = 0;
    g_gameOptions.connectInternet = 0;
    g_gameOptions.maxPlayers = 8;
    g_raceOptions.numCars = 8;
    // A host shows its track in the PONG, by the lobby's room list.
    if (!trackListBuild()) return false;
    const int index = trackFindByName("CRESTON");
    if (index < 0) return false;
    trackSetCurrent(index);
    return trackTextRead("CRESTON");
}

int runHost(int32_t clients, int32_t laps) {
    if (!multiSessionOpen(true)) return fail("the host's network did not start");
    std::vector<Entry> order;
    uint8_t m[ARQ_MESSAGE_MAX];
    bool finished = false;
    for (int32_t t = 0; t < kTickLimit; ++t) {
        if (!tick()) return fail("the host's frame asked to leave");
        bool changed = false;
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
            if (arqPeekType(c) != CROSSING) continue;
            const int32_t n = arqReceive(c, CROSSING, m, sizeof m);
            if (n != 8) return fail("a crossing message of the wrong length");
            const int32_t lap = static_cast<int32_t>(rd32(m));
            auto it = std::find_if(order.begin(), order.end(),
                                   [&](const Entry& e) { return e.slot == c + 2; });
            if (it == order.end()) it = order.insert(order.end(), Entry{c + 2, 0, 0});
            if (lap != it->laps + 1) return fail("a crossing arrived twice or out of order");
            it->laps = lap;
            it->lastTick = t;
            changed = true;
        }
        const bool allIn =
            static_cast<int32_t>(order.size()) == clients &&
            std::all_of(order.begin(), order.end(), [&](const Entry& e) { return e.laps == laps; });
        if (changed || (allIn && !finished)) {
            sortOrder(order);
            finished = allIn;
            m[0] = finished ? 1 : 0;
            m[1] = static_cast<uint8_t>(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                m[2 + 2 * i] = static_cast<uint8_t>(order[i].slot);
                m[3 + 2 * i] = static_cast<uint8_t>(order[i].laps);
            }
            for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
                if (!arqSend(c, m, STANDINGS, 2 + 2 * static_cast<int32_t>(order.size()), ARQ_COPY))
                    return fail("the standings could not be queued");
        }
        if (finished) {
            bool delivered = true;
            for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
                delivered = delivered && arqSendQueueCount(c) == 0;
            if (delivered) {
                printf("%s\n", orderText(order).c_str());
                multiEnd();
                return 0;
            }
        }
    }
    return fail("the race did not end");
}

int runClient(const char* hostText, int32_t ticksPerLap, int32_t laps) {
    if (!multiSessionOpen(false)) return fail("the client's network did not start");
    NetAddr host{};
    if (strcmp(hostText, "lan") == 0) {
        // Find the host by a broadcast PING, as the race browser does.
        for (int32_t t = 0; t < 2000 && g_link.pongsHeard == 0; ++t) {
            if (t % 100 == 0) netLanPingBroadcast();
            netPollLogin();
            usleep(3000);
        }
        if (g_link.pongsHeard == 0) return fail("no host answered the LAN ping");
        host = g_link.lastPongFrom;
    } else if (!netParseDotAddress(&host, hostText)) {
        return fail("bad host address");
    }
    netLoginSend(&host, false);
    int32_t t = 0;
    for (; t < 3000 && !netPollLogin(); ++t) {
        if (t % 300 == 299) netLoginSend(&host, false);
        usleep(3000);
    }
    if (!g_link.loggedIn) return fail("the host did not accept the login");
    multiSessionStartClient();
    multiClientHandshakeStart();
    int32_t lap = 0, since = 0;
    std::vector<Entry> order;
    bool finished = false;
    int32_t linger = 0;
    uint8_t m[ARQ_MESSAGE_MAX];
    for (t = 0; t < kTickLimit; ++t) {
        if (!tick()) return fail("the client's frame asked to leave");
        if (!channelIsActive(0)) continue;
        if (lap < laps && ++since >= ticksPerLap) {
            since = 0;
            ++lap;
            uint8_t crossing[8];
            wr32(crossing, static_cast<uint32_t>(lap));
            wr32(crossing + 4, static_cast<uint32_t>(t));
            if (!arqSend(0, crossing, CROSSING, 8, ARQ_COPY)) return fail("a crossing not queued");
        }
        if (arqPeekType(0) == STANDINGS) {
            const int32_t n = arqReceive(0, STANDINGS, m, sizeof m);
            if (n < 2 || n != 2 + 2 * m[1]) return fail("standings of the wrong length");
            order.clear();
            for (int32_t i = 0; i < m[1]; ++i)
                order.push_back(Entry{m[2 + 2 * i], m[3 + 2 * i], 0});
            finished = m[0] == 1;
        }
        // Stay a little after the end so that the last acknowledgements get through.
        if (finished && ++linger > 300) {
            printf("%s\n", orderText(order).c_str());
            multiEnd();
            return 0;
        }
    }
    return fail("the race did not end");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: net_peer host|client <port> ...");
    if (!startKernel()) return fail("the kernel library or the track did not start");
    netSetSubstitutePort(atoi(argv[2]));
    const std::string role = argv[1];
    if (role == "host" && argc == 5) return runHost(atoi(argv[3]), atoi(argv[4]));
    if (role == "client" && argc == 7) {
        snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", argv[4]);
        return runClient(argv[3], atoi(argv[5]), atoi(argv[6]));
    }
    return fail("bad arguments");
}
