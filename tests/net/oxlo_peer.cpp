// One lobby user of the game's own online glue and network layer, a process each, for the
// lobby's end-to-end test (oxlo_e2e.sh):
//
//   oxlo_peer host <directory>          a dedicated host ("host.cfg" in its home folder holds
//                                       its identity) that lists its race and sits in the
//                                       arena's room until SIGTERM, then removes the listing
//   oxlo_peer client <directory> <user> <other>
//                                       a player (password on standard input) who logs in,
//                                       finds the listed race, talks to the room and whispers
//                                       to <other>, and leaves once it heard <other> do both
//   oxlo_peer login <directory> <user>  logs in (password on standard input), lets the version
//                                       check run, and leaves
//   oxlo_peer join <directory> <user> <race>
//                                       logs in (password on standard input), finds the listed
//                                       race and asks to join it without a race password
//
// It prints what a player would see, one line each: "LOGGED IN", "ARENA name", "NOTE text",
// "IN ROOM", "LISTED", "FOUND host", "CHAT line", "JOINED", "DENIED text".
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

int fail(const char* why) {
    fprintf(stderr, "oxlo_peer: %s\n", why);
    printf("FAILED %s\n", why);
    return 1;
}

void say(const char* kind, const char* text) {
    printf("%s %s\n", kind, text);
    fflush(stdout);
}

// The lobby queue as the screens would drain it; true once the room was joined.
struct Seen {
    bool inRoom = false;
    std::string chat;
};

void drain(Seen* seen) {
    OxloMessage m;
    while (oxloPopMessage(&m)) {
        switch (m.code) {
        case 11:
            seen->inRoom = true;
            say("IN ROOM", "");
            break;
        case 14: {
            std::string line = m.text;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            seen->chat += line + "\n";
            say("CHAT", line.c_str());
            break;
        }
        case 15: say("ARENA", m.text); break;
        case 18: {
            // The check shows its verdict in a message box; here the log says which.
            netVersionCheck();
            break;
        }
        case 20: say("NOTE", m.text); break;
        default: break;
        }
    }
}

bool begin(uint16_t port) {
    if (!errBegin() || !fileBegin() || !libfileBegin(nullptr)) return false;
    g_gameOptions = g_gameOptionsDefaults;
    g_gameOptions.connectIp = 1;
    g_gameOptions.connectIpx = 0;
    g_gameOptions.connectInternet = 1;
    g_gameOptions.maxPlayers = 8;
    netSetSubstitutePort(port);
    return true;
}

void tickPause() {
    usleep(33000);
}

void receive() {
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = 0, length = 0;
    while (netReceive(buffer, sizeof buffer, &channel, &length)) {
    }
}

int runHost(const char* directory) {
    setOxloServerContext("file host.cfg");
    serverArgsDefaults(nullptr);
    oxloBegin();
    netSetOxloServerAddr(directory);
    if (!netOxloLogin(0)) return oxloEnd(), fail("the host's login failed");
    say("LOGGED IN", "");
    if (!netBegin(false, true, true)) return oxloEnd(), fail("the host's network did not start");
    netRoleSet(NET_MASTER);
    netSetMaxPlayers(8);
    arenaSetCurrent("Alpha");
    oxloRequestArena("Alpha");
    Seen seen;
    bool listed = false;
    for (int32_t t = 0; t < 3000 && !g_stop; ++t) {
        netHostListingUpdate();
        receive();
        linkHeldLoginsPoll();
        drain(&seen);
        if (!listed && netListingRegistered()) {
            listed = true;
            say("LISTED", "");
        }
        tickPause();
    }
    netHostListingRemove();
    tickPause();
    drain(&seen);
    netEnd();
    netRoleSet(NET_SINGLE);
    oxloEnd();
    return g_stop ? 0 : fail("the host was never stopped");
}

// The player's identity, the password from standard input, and the login.
bool clientLogin(const char* directory, const char* user) {
    char password[64] = {};
    if (!fgets(password, sizeof password, stdin)) return false;
    password[strcspn(password, "\r\n")] = 0;
    setOxloClientContext();
    snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", user);
    // The options' field holds 11 characters and its end, as the options screen allows.
    memset(g_gameOptions.onlinePassword, 0, sizeof g_gameOptions.onlinePassword);
    memcpy(g_gameOptions.onlinePassword, password,
           strnlen(password, sizeof g_gameOptions.onlinePassword - 1));
    memset(password, 0, sizeof password);
    oxloBegin();
    netSetOxloServerAddr(directory);
    // Every way out after oxloBegin ends the glue: its threads must not outlive main.
    if (!netOxloLogin(0)) return oxloEnd(), false;
    say("LOGGED IN", "");
    return true;
}

int runLogin(const char* directory, const char* user) {
    if (!clientLogin(directory, user)) return fail("the login failed");
    Seen seen;
    for (int32_t t = 0; t < 10; ++t) {
        drain(&seen);
        tickPause();
    }
    oxloEnd();
    return 0;
}

int runClient(const char* directory, const char* user, const char* other) {
    if (!clientLogin(directory, user)) return fail("the login failed");
    if (!netBegin(false, true, true)) return oxloEnd(), fail("the network did not start");
    netRoleSet(NET_SLAVE);
    arenaSetCurrent("Alpha");
    oxloRequestArena("Alpha");
    Seen seen;
    bool found = false, talked = false;
    const std::string heardPublic = std::string(other) + ": hello from " + other + "\n";
    const std::string heardPrivate = std::string("[ ") + other + " ]: psst from " + other + "\n";
    for (int32_t t = 0; t < 3000; ++t) {
        netGameListQuery();
        receive();
        drain(&seen);
        if (!found) {
            RaceEntry races[RACE_LIST_ENTRIES];
            raceListSnapshot(races);
            for (const auto& r : races)
                if (r.lifetime > 0 && r.listed && r.hasGameInfo) {
                    found = true;
                    say("FOUND", reinterpret_cast<const char*>(r.image + 26));
                    break;
                }
        }
        if (seen.inRoom && !talked && oxloDumpUsers().size() >= 3) {
            talked = true;
            oxloSendChat((std::string("hello from ") + user).c_str());
            oxloChatCommand((std::string(".") + other + " psst from " + user).c_str());
        }
        if (found && talked && seen.chat.find(heardPublic) != std::string::npos &&
            seen.chat.find(heardPrivate) != std::string::npos)
            break;
        tickPause();
    }
    // Long enough for the other player to hear this one too.
    for (int32_t t = 0; t < 30; ++t) {
        receive();
        drain(&seen);
        tickPause();
    }
    netEnd();
    netRoleSet(NET_SINGLE);
    oxloEnd();
    if (!found) return fail("the listed race was not found");
    if (!talked) return fail("the room never held everybody");
    return seen.chat.find(heardPrivate) == std::string::npos ? fail("no whisper heard") : 0;
}

int runJoin(const char* directory, const char* user, const char* race) {
    if (!clientLogin(directory, user)) return fail("the login failed");
    if (!netBegin(false, true, true)) return oxloEnd(), fail("the network did not start");
    netRoleSet(NET_SLAVE);
    arenaSetCurrent("Alpha");
    Seen seen;
    bool asked = false;
    for (int32_t t = 0; t < 900 && !g_link.loggedIn && !g_link.joinDenied; ++t) {
        if (!asked) {
            netGameListQuery();
            RaceEntry races[RACE_LIST_ENTRIES];
            raceListSnapshot(races);
            for (const auto& r : races)
                if (!asked && r.lifetime > 0 && r.listed &&
                    strcmp(reinterpret_cast<const char*>(r.image + 26), race) == 0) {
                    say("FOUND", race);
                    // As the race browser joins: the LOGIN twice, no race password typed.
                    netLoginSend(&r.address, false);
                    netLoginSend(&r.address, false);
                    asked = true;
                }
        }
        receive();
        drain(&seen);
        tickPause();
    }
    const bool joined = g_link.loggedIn, denied = g_link.joinDenied;
    if (joined) say("JOINED", "");
    if (denied) say("DENIED", g_link.joinDeniedText);
    netEnd();
    netRoleSet(NET_SINGLE);
    oxloEnd();
    if (!asked) return fail("the race was not found");
    return joined || denied ? 0 : fail("no answer to the login");
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGTERM, [](int) { g_stop = true; });
    if (argc < 3 || !begin(static_cast<uint16_t>(atoi(getenv("OXLO_PEER_PORT") ?: "0"))))
        return fail("usage: oxlo_peer host|client <directory> ...");
    const std::string role = argv[1];
    if (role == "host" && argc == 3) return runHost(argv[2]);
    if (role == "client" && argc == 5) return runClient(argv[2], argv[3], argv[4]);
    if (role == "login" && argc == 4) return runLogin(argv[2], argv[3]);
    if (role == "join" && argc == 5) return runJoin(argv[2], argv[3], argv[4]);
    return fail("bad arguments");
}
