// The host's cost and traffic per client. A client-second of what a client sends its host
// in a race (15 car states, the hello keep-alives, a stream of reliable lap records and
// chat) is dispatched by the host; the reference copies the same bytes once. The send side
// runs the host's pumps and its race synchronisation (15 steps a second: every car's
// records, the remote cars moved, each client's position update) for a second of ticks with
// a full field of 44 cars and its connected clients, and counts the bytes it puts on the
// wire per client against the link budget (7 x limit + 30 bytes a tick).
#include "net/net_local.h"
#include "sim/race/race.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

int64_t s_bytes = 0;

bool count(int32_t, const uint8_t*, int32_t length) {
    s_bytes += length;
    return true;
}

struct Session {
    explicit Session(int32_t clients) {
        memset(&g_link, 0, sizeof g_link);
        memset(&g_sess, 0, sizeof g_sess);
        memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
        netRoleSet(NET_MASTER);
        netSetTransmitHook(count);
        arqPoolAlloc();
        pktLatencyAlloc();
        g_sess.active = true;
        g_sess.sessionRunning = true;
        raceWorldBegin(NET_CAR_SLOTS);
        for (int32_t s = 0; s < NET_CAR_SLOTS; ++s) {
            raceCarAt(s)->distance = 37000 * s;
            raceCarAt(s)->lateral = 4000 * (s % 5);
        }
        for (int32_t c = 0; c < clients; ++c) {
            g_link.peers[c].address = netAddrIp(0x0A000000u + c, 17505);
            channelLinkOpen(c);
            chanSetConnType(c, 10);
            g_sessionSeats.active[c] = 1;
            g_sess.traffic[c].countdown = 0;
        }
    }
    ~Session() {
        pktLatencyFree();
        arqPoolFree();
        netSetTransmitHook(nullptr);
        netRoleSet(NET_SINGLE);
        g_sess.active = false;
    }
};

// A client-second of datagrams as the host receives them.
std::vector<std::vector<uint8_t>> clientSecond(void) {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t i = 0; i < 15; ++i) {
        std::vector<uint8_t> p(CAR_STATE_BYTES, 0);
        p[0] = PKT_CAR_STATE;
        p[1] = static_cast<uint8_t>(2 * i + 1);
        wr32(p.data() + 4, static_cast<uint32_t>(100000 + 3000 * i));
        p[16] = 255;
        out.push_back(p);
        std::vector<uint8_t> h(HELLO_BYTES);
        pktHelloEncode(h.data(), "VELD", false, static_cast<uint8_t>(2 * i), 0, 1);
        out.push_back(h);
    }
    return out;
}

void BM_CopyClientSecond(benchmark::State& state) {
    const auto second = clientSecond();
    uint8_t sink[NET_GAME_BYTES];
    for (auto _ : state) {
        for (const auto& d : second) {
            memcpy(sink, d.data(), d.size());
            benchmark::DoNotOptimize(sink);
        }
    }
}
BENCHMARK(BM_CopyClientSecond);

void BM_HostDispatchClientSecond(benchmark::State& state) {
    Session session(1);
    auto second = clientSecond();
    uint8_t step = 0;
    for (auto _ : state) {
        for (auto& d : second) {
            if (d[0] == PKT_CAR_STATE) d[1] = ++step; // each state newer than the last
            multiDispatch(0, d.data(), static_cast<int32_t>(d.size()));
        }
    }
}
BENCHMARK(BM_HostDispatchClientSecond);

// A second of the host's send pump (30 ticks) for a full field of clients, each with a
// reliable message to send.
void BM_HostSendSecond(benchmark::State& state) {
    const int32_t clients = static_cast<int32_t>(state.range(0));
    Session session(clients);
    uint8_t chat[81] = {21};
    s_bytes = 0;
    int64_t seconds = 0;
    for (auto _ : state) {
        for (int32_t c = 0; c < clients; ++c)
            if (arqSendQueueCount(c) < 2) arqSend(c, chat, 21, sizeof chat, ARQ_COPY);
        for (int32_t t = 0; t < 30; ++t) {
            ++g_sess.netTick;
            ++g_sess.tickByte;
            if (t & 1) {
                // Each client's car reported anew, then the step's synchronisation.
                for (int32_t c = 0; c < clients; ++c)
                    netCarSampleIn(raceCarAt(c + 2), g_sess.tickByte,
                                   37000 * (c + 2) + 3000 * static_cast<int32_t>(seconds), 0, 0);
                multiRemoteCarsTick();
                multiRaceSyncSend();
            }
            multiSendPump();
        }
        ++seconds;
    }
    const double perClient = static_cast<double>(s_bytes) / static_cast<double>(seconds) / clients;
    state.counters["bytes_per_s_per_client"] = perClient;
    state.counters["budget_bytes_per_s"] = (7.0 * g_link.peers[0].connLimit + 30.0) * 30.0;
}
BENCHMARK(BM_HostSendSecond)->Arg(1)->Arg(32);

} // namespace
