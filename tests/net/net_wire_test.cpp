// The bytes a host and a client speak over a short race, kept in net_wire.ref and compared
// byte for byte: every reliable message as it is handed to its channel (arqSend and
// arqSendWithCallback are wrapped at link time) and every game datagram (hello, car state,
// position updates), with what the other side made of each message it took. The peers of
// other builds speak these bytes: a change here is a change of the wire.
//
// To take a deliberate change of the wire: NET_WIRE_UPDATE=1 bin/net_wire_test, then read
// the difference of net_wire.ref before committing it.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world.h"
#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "net/host_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/world_local.h"
#include "sound/spotter/spotter_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Message {
    int32_t channel, type, flags;
    std::vector<uint8_t> bytes;
};
std::vector<Message> s_messages;
bool s_recording = false;

void keep(int32_t channel, const void* data, int32_t type, int32_t length, int32_t flags) {
    if (!s_recording) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_messages.push_back(
        Message{channel, type, flags, std::vector<uint8_t>(p, p + (p && length > 0 ? length : 0))});
}

} // namespace

// The real senders and their wrappers by their link names (CMakeLists.txt passes --wrap).
extern decltype(arqSend) realArqSend __asm__("__real__Z7arqSendiPKviii");
extern decltype(arqSend) wrapArqSend __asm__("__wrap__Z7arqSendiPKviii");
extern decltype(arqSendWithCallback)
    realArqSendWithCallback __asm__("__real__Z19arqSendWithCallbackiPKviiiPFviS0_iE");
extern decltype(arqSendWithCallback)
    wrapArqSendWithCallback __asm__("__wrap__Z19arqSendWithCallbackiPKviiiPFviS0_iE");

int32_t wrapArqSend(int32_t channel, const void* data, int32_t type, int32_t length,
                    int32_t flags) {
    keep(channel, data, type, length, flags);
    return realArqSend(channel, data, type, length, flags);
}
int32_t wrapArqSendWithCallback(int32_t channel, const void* data, int32_t type, int32_t length,
                                int32_t flags, ArqCallback callback) {
    keep(channel, data, type, length, flags | 0x100);
    return realArqSendWithCallback(channel, data, type, length, flags, callback);
}

namespace {

constexpr int32_t kHostChannel = 0, kClientChannel = 1, kClientSlot = kClientChannel + 2;

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::vector<std::string> s_chat;
void chatShown(const char* text, int32_t kind) {
    s_chat.push_back(std::to_string(kind) + " " + text);
}

class WireTest : public NetSessionTest {
protected:
    void SetUp() override {
        raceWorldClear();
        NetSessionTest::SetUp();
        raceWorldBegin(8);
        ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
        connectPeer(kHostChannel, "host");
        connectPeer(kClientChannel, "ann");
        RaceFieldOptions options;
        options.playerRaces = true;
        options.yellows = true;
        ASSERT_TRUE(raceFieldStart(&world, options)) << world.error;
        spotterInit();
        spotterReset();
        chatSetPutHook(chatShown);
        g_link.peers[kHostChannel].connected = true;
        g_link.peers[kClientChannel].connected = true;
        g_sess.sessionRunning = true;
        s_messages.clear();
        s_recording = true;
    }
    void TearDown() override {
        s_recording = false;
        chatSetPutHook(nullptr);
        spotterInit();
        g_sess.sessionRunning = false;
        netRoleSet(NET_MASTER);
        raceFieldEnd();
        raceWorldHomeEnd(&world);
        NetSessionTest::TearDown();
        raceWorldClear();
    }

    // The host with its one client on channel 1, or the client with its host on channel 0.
    void asHost() {
        netRoleSet(NET_MASTER);
        g_sessionSeats.active[kHostChannel] = 0;
        g_sessionSeats.active[kClientChannel] = 1;
    }
    void asClient() {
        netRoleSet(NET_SLAVE);
        g_sessionSeats.ownSlot = kClientSlot;
        g_sessionSeats.active[kHostChannel] = 1;
        g_sessionSeats.active[kClientChannel] = 0;
    }

    // What was sent since the last call goes into the record; each message is also handed to
    // the other side (the role switched for it) unless deliver is false. The queues are
    // emptied after, so that no message waits behind an unacknowledged one.
    void take(const char* what, bool deliver = true) {
        const bool host = netIsHost();
        out << "== " << (host ? "host" : "client") << ": " << what << "\n";
        // Dropping a queue tells the senders that asked: what they send then is of this step.
        for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
        std::vector<Message> taken;
        taken.swap(s_messages);
        for (const Datagram& d : sent()) {
            if (d.bytes.empty()) continue;
            const uint8_t kind = d.bytes[0];
            if (kind == PKT_ARQ_FIRST || kind == PKT_ARQ_MORE || kind == PKT_ACK) continue;
            out << "datagram ch " << d.channel << " len " << d.bytes.size() << ": "
                << hex(d.bytes.data(), d.bytes.size()) << "\n";
        }
        for (Message& m : taken) {
            // The data check's first word is the sender's clock in milliseconds.
            if (m.type == 25 && m.bytes.size() >= 4) memset(m.bytes.data(), 0xEE, 4);
            out << "message ch " << m.channel << " type " << m.type << " flags " << m.flags
                << " len " << m.bytes.size() << ": " << hex(m.bytes.data(), m.bytes.size()) << "\n";
        }
        for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
        if (!deliver) return;
        for (const Message& m : taken) {
            if (host)
                asClient();
            else
                asHost();
            receive(m);
            // What the taker answers goes into the record too, but no further.
            std::vector<Message> replies;
            replies.swap(s_messages);
            for (const Message& r : replies)
                out << "  reply ch " << r.channel << " type " << r.type << " flags " << r.flags
                    << " len " << r.bytes.size() << ": " << hex(r.bytes.data(), r.bytes.size())
                    << "\n";
            for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
            if (host)
                asHost();
            else
                asClient();
        }
        for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
        sent();
        s_messages.clear();
    }

    void receive(const Message& m) {
        const int32_t from = netIsHost() ? kClientChannel : kHostChannel;
        const uint8_t* b = m.bytes.data();
        const int32_t n = static_cast<int32_t>(m.bytes.size());
        g_sess.pendingEvent = 0;
        s_chat.clear();
        bool taken = true;
        RaceSettingsMsg settings;
        if (m.type == 3)
            taken = raceSettingsRead(b, n, &settings) && multiApplyRaceSettings(settings);
        else
            taken = multiHandleMessage(from, m.type, b, n);
        const RaceOptions& ro = g_raceOptions;
        out << "  took " << m.type << " " << taken << ": event " << g_sess.pendingEvent << " field "
            << rosterFieldSize() << " opts " << ro.damage << "," << ro.paceLap << "," << ro.yellows
            << "," << ro.raceLength << "," << ro.driveMode << "," << ro.oppStrength << ","
            << ro.temperature << "," << ro.windSpeed << "," << ro.windDir << "," << ro.weather
            << "," << ro.doubleFile << "," << ro.breakdowns << "," << ro.numCars << ","
            << ro.seasonName << " status " << g_raceStatus.cautions << ","
            << g_raceStatus.leaderLaps << "," << g_raceStatus.leadChanges << ","
            << g_raceStatus.marginMs << " damage " << g_slots.damage[kClientSlot] << " entered "
            << g_slots.entered[kClientSlot] << " inpit " << g_slots.inPit[kClientSlot] << " checks "
            << g_sess.dataCheckPasses[kClientChannel] << "\n";
        for (const std::string& line : s_chat) out << "  chat " << line << "\n";
        if (m.type == MSG_WEATHER) {
            char line[96];
            out << "  weather " << weatherText(line) << " cloudy " << weatherCloudyFlag() << "\n";
        }
    }

    // The rate limiter is not what is recorded: every step may send.
    static void unlimited() {
        for (ChannelTraffic& t : g_sess.traffic) t.debt = t.pressure = 0;
    }

    RaceWorldHome world;
    std::ostringstream out;
};

TEST_F(WireTest, TheBytesOfAShortRaceStayTheSame) {
    asClient();
    multiSendHandshake(kHostChannel, nullptr);
    take("handshake");

    asHost();
    multiSendHandshake(kClientChannel, nullptr);
    take("handshake answer");
    multiSendRaceSettings(kClientChannel, 1, 1);
    take("race settings with the track's values, start");
    g_raceOptions.damage = 1;
    g_raceOptions.windSpeed = 17;
    g_raceOptions.windDir = 270;
    multiSendRaceSettings(kClientChannel, 0, 0);
    take("race settings changed");
    // A cloudy 65 F with 12 mph from the north-east, shared as the host sets it.
    const RaceOptions options = g_raceOptions;
    g_raceOptions.weather = 2;
    g_raceOptions.temperature = 650;
    g_raceOptions.windSpeed = 120;
    g_raceOptions.windDir = 45 * 11930464;
    weatherSetup(0, false);
    g_raceOptions = options;
    // The client's weather before it is its own last race's.
    g_weather = WeatherRecord{};
    weatherSetCloudy(0);
    take("weather");
    multiSendSessionState(kClientChannel, 0);
    take("session state asked", false);
    multiSendSessionState(kClientChannel, 1);
    take("session state answer (start info)");
    multiSendCarEvent(raceCarAt(kClientSlot), 32, 1234);
    multiSendYieldFlag(raceCarAt(kClientSlot), 1);
    multiSendFlagEvent(raceCarAt(kClientSlot), 2);
    multiSendFpTimer(raceCarAt(kClientSlot), 9);
    take("car events");
    multiSendPlacement(kClientChannel, raceCarAt(kClientSlot));
    take("placement", false);
    for (int32_t i = 0; i < 16; ++i) {
        // The old form of the position updates, then the new one.
        g_link.peers[kClientChannel].connType = i < 8 ? 0 : 1;
        g_link.peers[kClientChannel].connLimit = 8;
        raceFieldSteps(1);
        tick(2);
        unlimited();
        multiRaceSyncSend();
    }
    take("car updates");
    multiSendAccident(-1, accidentDescriptorPack({1, 2, 12, 3, 5}));
    take("accident");
    multiSendQualifyTimes();
    take("qualifying times");
    chatSend(kClientChannel, "#3 good race");
    take("chat");
    for (int32_t i = 0; i < 301; ++i) multiNameListTick(); // the wait between two sends
    multiRequestNameList();
    take("name list and car files");
    multiSendRaceStatus();
    take("race status");

    asClient();
    multiSendEventToHost(33, 0);
    multiSendInPit(1);
    take("entered, in pit");
    multiSendDataCheck();
    take("data check");
    for (int32_t i = 0; i < 4; ++i) {
        raceFieldSteps(1);
        tick(2);
        if (i == 2) g_playerCar->damage = 0x55;
        unlimited();
        multiRaceSyncSend();
    }
    take("car state");
    netStepByteSet(77);
    g_playerCar->lapArmed = 1;
    clientLapCrossing(g_playerCar);
    take("lap record");
    chatSend(kHostChannel, "thanks");
    take("chat");

    asHost();
    multiKickWithMessage(kClientChannel, "Login denied - field full!");
    take("kick with a message");
    multiKickNotice(kClientChannel, 3);
    take("kick notice");

    asClient();
    multiSendExit(0);
    take("leave");

    asHost();
    multiSendExit(3);
    take("the host leaves");

    // The link's own packets, with the host's cookie key and random source fixed: a join's
    // LOGIN, the cookie, the LOGIN with it, the reply with the link's secret, a denial, a
    // game datagram as the wire carries it and the word that a link is gone.
    static const uint8_t kSeed[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    linkSecretsFix(kSeed);
    const NetAddr client = netAddrIp(0x0A4D0002u, 17505);
    const uint32_t nonce = linkNonceMake();
    LoginPacket login;
    linkLoginBuild(&login, "ann", "pw", 1000, nonce);
    uint8_t cookie[LINK_COOKIE_BYTES];
    linkCookieOf(client, cookie);
    CookiePacket cookiePacket;
    linkCookieBuild(&cookiePacket, 1000, nonce, cookie);
    LoginPacket proven;
    linkLoginBuild(&proven, "ann", "pw", 1001, nonce, cookie);
    linkKeyMake(g_link.key[kClientChannel]);
    LoginReplyPacket reply;
    linkLoginReplyBuild(&reply, kClientChannel, 1001, 250, nonce, g_link.key[kClientChannel]);
    LoginDeniedPacket denied;
    linkDeniedBuild(&denied, "Login denied - bad password", nonce);
    uint8_t hello[HELLO_BYTES], framed[HELLO_BYTES + LINK_KEY_BYTES];
    pktHelloEncode(hello, "VELD", true, 5, 3, 1);
    const int32_t n = netFrame(kClientChannel, hello, HELLO_BYTES, framed, sizeof framed);
    GonePacket gone;
    gone.kind = LINK_GONE;
    memcpy(gone.key, g_link.key[kClientChannel], sizeof gone.key);
    PingPacket ping;
    linkPingBuild(&ping, 1002, "ann");
    linkSecretsFix(nullptr);
    auto link = [&](const char* what, const void* p, size_t size) {
        out << what << " len " << size << ": " << hex(static_cast<const uint8_t*>(p), size) << "\n";
    };
    out << "== link\n";
    link("ping", &ping, sizeof ping);
    link("login", &login, sizeof login);
    link("cookie", &cookiePacket, sizeof cookiePacket);
    link("login with the cookie", &proven, sizeof proven);
    link("login reply", &reply, sizeof reply);
    link("login denied", &denied, sizeof denied);
    link("hello on the wire", framed, static_cast<size_t>(n));
    link("gone", &gone, sizeof gone);

    const std::string got = out.str();
    if (std::getenv("NET_WIRE_UPDATE")) {
        std::ofstream(NET_WIRE_REF, std::ios::binary) << got;
        GTEST_SKIP() << "wrote " << NET_WIRE_REF;
    }
    std::ifstream in(NET_WIRE_REF, std::ios::binary);
    ASSERT_TRUE(in) << "no reference " << NET_WIRE_REF;
    std::stringstream ref;
    ref << in.rdbuf();
    const std::string want = ref.str();
    if (got != want) {
        std::istringstream a(got), b(want);
        std::string la, lb;
        int32_t line = 1;
        while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
        FAIL() << "the wire differs from " << NET_WIRE_REF << " at line " << line << ":\n  now  "
               << la << "\n  was  " << lb;
    }
}

} // namespace
