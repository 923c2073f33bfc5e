// The online glue: the program's one user of the lobby kit. It logs in, reads the service's
// directories, joins the arena's chat room, and hands everything the kit's threads learn to
// the main thread through the lobby queue.
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "core/core_lock.h"
#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
#include "ui/ui_widgets.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <strings.h>
#include <thread>

namespace {
using namespace OxloAPI;

// Directory reads build their paths from this name: "/VElderon" holds the arenas and
// "/VElderon/<arena>" one arena's data. The version check also puts it before the colon of the
// version it looks for, so changing it moves all of these together.
const char* const kProduct = "VElderon";
const char* const kGameService = "Veldro3";
const char* const kSiblingProduct = "Veldro3"; // the sibling title's product directory
const char* const kCommunity = "VELDRO3";
// Directories under the product path that takeArenas does not offer as arenas. The comparison is
// exact, including case.
const char* const kSkippedDirs[] = {"Veldro3", "VElderon", "Z3Avor"};

// Atomic because the main thread and the lobby worker both read it while oxloSetWaitMs may change
// it. The waits in this class that have a limit add 5000 ms to it, so by default a call is given
// 60 s to answer and the waiter gives up at 65 s.
std::atomic<uint32_t> g_waitMs{60000};

// Built on first use and reached only with the lobby lock held. Threads of the kit and the worker
// push, the event pump pops.
std::deque<OxloMessage>& queue() {
    static std::deque<OxloMessage> q;
    return q;
}

// The whole version list: a queue record holds only 255 characters of it.
std::mutex g_versionLock;
// Guarded by g_versionLock together with the state below. It is written once, when the state
// leaves 0, so the first list received counts for the whole run and later ones are ignored.
std::string g_versionList;
int32_t g_versionState = 0; // 0 none, 1 received, 2 checked

class Oxlologin {
public:
    Identity identity;
    RoutingServerClient room;
    std::mutex lock; // the server lists and maps below
    std::vector<ServerAddr> dirServers, authServers, firewallServers, factoryServers;
    // Keyed by display name, the same text a player joins by. The map gathers rooms from all the
    // directory reads and nothing is removed from it; a later read that finds the same name
    // replaces the address.
    std::map<std::string, ServerAddr> chatRooms;
    // The rooms found by the latest read of one arena, emptied before each such read is taken in.
    // It serves to tell a first sighting from a duplicate within that read; joins look in
    // chatRooms.
    std::map<std::string, ServerAddr> arenaRooms;
    // Filled from the room's client list after a join, then kept current by onEnter and onLeave.
    // Chat from an id that is not here is dropped.
    std::map<uint16_t, std::string> users;             // under the lobby lock
    std::map<std::string, std::vector<uint8_t>> games; // the room's announced games, likewise
    uint16_t ownId = 0;
    std::string roomPassword; // the worker's only
    // Shared with the probe's callback, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> behindFirewall = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> motdShown{false};
    // The gate for the lobby worker: startWorker sets it by exchange and refuses a second job
    // while it is set. The screens and oxloDisconnectArenaChat also read it to learn whether a
    // join may be under way.
    std::atomic<bool> arenaPending{false};
    // Set when a disconnect is asked for during a pending join. The next chat line to arrive takes
    // the mark, disconnects the room and is itself dropped.
    std::atomic<bool> deferredDisconnect{false};
    std::atomic<bool> loggedIn{false};
    OxloStatusCallback status = nullptr;
    std::string user;
    std::thread arenaWorker;

    Oxlologin() {
        RoutingServerClient::Handlers h;
        h.clientEntered = [this](const ClientInfo& c) { onEnter(c); };
        h.clientLeft = [this](uint16_t id) { onLeave(id); };
        h.chat = [this](uint16_t from, bool priv, const std::string& t) { onChat(from, priv, t); };
        h.chatUnicode = [this](uint16_t from, bool, const std::u16string& t) {
            std::string narrow;
            for (char16_t c : t) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            onChat(from, false, narrow, true);
        };
        h.objectCreated = [this](const std::string& type, const std::vector<uint8_t>& b) {
            onGame(type, &b, "New game created: %s\n");
        };
        h.objectModified = [this](const std::string& type, const std::vector<uint8_t>& b) {
            onGame(type, &b, "Game data updated: %s\n");
        };
        h.objectDeleted = [this](const std::string& type) {
            onGame(type, nullptr, "Game deleted: %s\n");
        };
        // The kit reports a lost connection here. The pending mark is cleared so that new arena
        // requests are not refused on account of a join that has failed.
        h.connectionFailed = [this] {
            oxloPostMessage("Connection to chat failed unexpectedly", 20);
            if (arenaPending.exchange(false))
                DebugPrintf("Clear arena pending in reconnect failure\n");
        };
        room.setHandlers(h);
    }
    ~Oxlologin() {
        // The worker goes first because it may still be connecting the room; a disconnect before
        // the join could be undone by it. The handlers hold a bare this, so the room must be down
        // before the members go.
        if (arenaWorker.joinable()) arenaWorker.join();
        room.disconnect();
    }

    std::vector<ServerAddr> servers(const std::vector<ServerAddr>& v) {
        // The argument is one of this object's own lists, taken by reference and copied under the
        // lock, so callers can use the copy while another thread refills the original. The mutex
        // is not recursive: calling this, or readWait which uses it, with the lock held would
        // deadlock.
        std::lock_guard<std::mutex> g(lock);
        return v;
    }

    // A directory read waited for here: each read has its own answer, so a late one can never
    // answer the next wait.
    int32_t readWait(const std::string& path, const std::vector<std::string>& types,
                     bool withIdentity, uint32_t flags, std::vector<DirEntry>* out) {
        // Shared between this wait and the callback because the answer may come after the wait has
        // given up and returned. The callback then still has a live promise to fill, and its
        // result is simply discarded.
        auto p = std::make_shared<std::promise<std::pair<int32_t, std::vector<DirEntry>>>>();
        auto f = p->get_future();
        DirectoryRead(path, servers(dirServers), withIdentity ? &identity : nullptr, types, flags,
                      g_waitMs, [p](int32_t c, const std::vector<DirEntry>& e) {
                          p->set_value({c, e});
                      });
        if (f.wait_for(std::chrono::milliseconds(g_waitMs + 5000)) != std::future_status::ready)
            return kTimeout;
        auto [code, entries] = f.get();
        if (out) *out = std::move(entries);
        return code;
    }

    int32_t queryServers() {
        std::vector<DirEntry> entries;
        // Read without the identity, since this runs before any login: the answer is what tells
        // the login where the authentication servers are.
        const int32_t code = readWait("/VantorServers", {}, false, 0x0600061B, &entries);
        if (code == kNotFound)
            DebugPrintf("Directory containing Vantor servers not found\n");
        else if (code == kTimeout)
            DebugPrintf("Timed out while querying for Vantor server list\n");
        else if (code != kOk)
            DebugPrintf("Failed to get list of Vantor servers : %d!\n", code);
        // Leaving before the clears below means a failed read keeps the server lists of an earlier
        // good one.
        if (code != kOk) return code;
        std::lock_guard<std::mutex> g(lock);
        authServers.clear();
        firewallServers.clear();
        for (const auto& e : entries) {
            if (e.isDirectory || !e.hasAddress) continue;
            if (e.name == "AuthServer")
                authServers.push_back(e.address.server());
            else if (e.name == "VantorFirewallDetector")
                firewallServers.push_back(e.address.server());
            else if (e.name == "VantorRoutingServer") {
                chatRooms[e.displayName] = e.address.server();
                DebugPrintf("Got CHAT SERVER reading root directory: %s\n", e.displayName.c_str());
            }
        }
        if (!firewallServers.empty()) {
            // The probe is started and not waited for. Its callback takes a copy of the shared
            // flag and not this, and changes it only on a good answer, so the flag stays true
            // until the probe says otherwise.
            auto flag = behindFirewall;
            FirewallDetect(firewallServers, g_waitMs, [flag](int32_t c, bool behind) {
                if (c == kOk) *flag = behind;
            });
        }
        return kOk;
    }

    void queryArenas() {
        std::vector<DirEntry> entries;
        const int32_t code = readWait(std::string("/") + kProduct, {"Motd", "ValidVersions"}, true,
                                      0x06020637, &entries);
        if (code == kNotFound) {
            oxloPostMessage("Could not find arenas directory", 20);
            return;
        }
        if (code != kOk) {
            DebugPrintf("Failed to get list of ARENAS: %d\n", code);
            return;
        }
        oxloPostMessage("Got arenas", 8);
        takeArenas(entries);
        // Runs after the product's own arenas have been taken in, so a failure in the sibling's
        // directory costs nothing but its extra rooms.
        if (siblingTitleFound()) queryAlternateArenas();
    }

    // The sibling title's chat rooms join the room map, so its players can be met there.
    void queryAlternateArenas() {
        std::vector<DirEntry> entries;
        const int32_t code =
            readWait(std::string("/") + kSiblingProduct, {}, true, 0x06020637, &entries);
        if (code == kNotFound) oxloPostMessage("Could not find alternate arenas directory", 20);
        if (code == kTimeout)
            oxloPostMessage("Timed out looking for alternate arenas directory", 20);
        if (code != kOk) return;
        oxloPostMessage("Found Trellick Chat Rooms", 20);
        std::lock_guard<std::mutex> g(lock);
        for (const auto& e : entries) {
            if (e.isDirectory || e.name != "VantorRoutingServer" || !e.hasAddress) continue;
            DebugPrintf("Got CHAT SERVER reading alternate arenas directory: %s\n",
                        e.displayName.c_str());
            chatRooms[e.displayName] = e.address.server();
        }
    }

    void takeArenas(const std::vector<DirEntry>& entries) {
        // Messages are posted below with this mutex held, which takes the lobby lock inside it.
        // That fixes the order as this lock first and the lobby lock second; taking them the other
        // way round elsewhere could deadlock.
        std::lock_guard<std::mutex> g(lock);
        factoryServers.clear();
        for (const auto& e : entries) {
            if (e.isDirectory) {
                DebugPrintf("Got ARENA DIR %s\n", e.name.c_str());
                for (const auto& o : e.objects) {
                    // The object's bytes carry a length and no promise of a closing zero, so a
                    // string is built from the range before it is passed on as C text.
                    const std::string text(o.bytes.begin(), o.bytes.end());
                    // The exchange lets one message of the day through in this object's life, so
                    // logging in again does not repeat it.
                    if (o.type == "Motd" && !motdShown.exchange(true))
                        oxloPostMessage(text.c_str(), 20);
                    if (o.type == "ValidVersions") netVersionListSet(text.c_str());
                }
                // Names over the limit are left out because oxloRequestArena cuts a name at
                // ARENA_NAME_MAX: a longer one would be asked for under a different path than the
                // one listed.
                bool skipped = !arenaNameOk(e.name.c_str()) || e.name.size() > ARENA_NAME_MAX;
                for (const char* s : kSkippedDirs) skipped = skipped || e.name == s;
                if (!skipped) oxloPostMessage(e.name.c_str(), 15);
            } else if (e.name == "VantorFactoryServer" && e.hasAddress) {
                DebugPrintf("Got a factory server\n");
                factoryServers.push_back(e.address.server());
            } else if (e.name == "VantorRoutingServer" && e.hasAddress) {
                DebugPrintf("Got CHAT SERVER reading arenas directory: %s\n",
                            e.displayName.c_str());
                chatRooms[e.displayName] = e.address.server();
            }
        }
    }

    void queryArenaData(const std::string& arena) {
        std::vector<DirEntry> entries;
        const int32_t code = readWait(std::string("/") + kProduct + "/" + arena,
                                      {"GameInfo", "PInfo"}, true, 0x06000617, &entries);
        DebugPrintf("ARENA DATA CALLBACK\n");
        if (code != kOk) {
            // One call serves three formats. Only the last takes the number; the other two ignore
            // the extra argument, which printf-style calls allow.
            DebugPrintf(code == kNotFound  ? "Directory containing ARENAS not found\n"
                        : code == kTimeout ? "Timed out while querying for ARENA list\n"
                                           : "Failed to get list of ARENAS: %d\n",
                        code);
            return;
        }
        oxloPostMessage("Got arena data", 9);
        std::lock_guard<std::mutex> g(lock);
        // Emptied so that the duplicate test below compares entries of this read alone and not of
        // the arena visited before.
        arenaRooms.clear();
        for (const auto& e : entries) {
            if (e.isDirectory) continue;
            if (e.name == kGameService) {
                DebugPrintf("Got a game - process it!\n");
                oxloProcessGameInfo(e);
            } else if (e.name == "VantorRoutingServer" && e.hasAddress) {
                DebugPrintf("Got CHAT SERVER reading arena: %s\n", e.displayName.c_str());
                // Within one read the first entry of a name wins and a repeat changes neither map.
                // Across reads the new address replaces the old one in chatRooms, so a room that
                // has moved can be found again.
                if (arenaRooms.emplace(e.displayName, e.address.server()).second) {
                    chatRooms[e.displayName] = e.address.server();
                    char line[300];
                    snprintf(line, sizeof line, "New chat room: %s", e.displayName.c_str());
                    oxloPostMessage(line, 20);
                } else {
                    DebugPrintf("Got a duplicate of a chat server: %s", e.displayName.c_str());
                }
            } else {
                DebugPrintf("Got ARENA DATA callback %s\n", e.name.c_str());
            }
        }
    }

    // Runs on the lobby worker; every way out clears the pending mark.
    void joinChatRoom(const std::string& name, const std::string& password) {
        // Needed although callers may have checked: oxloRequestArena and oxloJoinChatRoom start
        // the worker without asking whether a login succeeded.
        if (!loggedIn) {
            oxloPostMessage("Need username and password.", 20);
            arenaPending = false;
            return;
        }
        ServerAddr at;
        {
            std::lock_guard<std::mutex> g(lock);
            auto it = chatRooms.find(name);
            if (it == chatRooms.end()) {
                char line[300];
                snprintf(line, sizeof line, "Cannot find chat room '%s'.", name.c_str());
                oxloPostMessage(line, 20);
                arenaPending = false;
                return;
            }
            // The address is copied out so that the lock is released before the connect, which can
            // wait on the network for a long time.
            at = it->second;
        }
        DebugPrintf("Got a CHAT ROOM from map: %s\n", name.c_str());
        char line[300];
        snprintf(line, sizeof line, "Joining chat room %s", name.c_str());
        oxloPostMessage(line, 20);
        connectChatServer(at, password);
    }

    int32_t refreshLogin() {
        // As in readWait, the promise is shared so that a refresh answered after the timeout finds
        // somewhere to put its result.
        auto p = std::make_shared<std::promise<int32_t>>();
        auto f = p->get_future();
        identity.refresh(g_waitMs, [p](int32_t c) { p->set_value(c); });
        if (f.wait_for(std::chrono::milliseconds(g_waitMs + 5000)) != std::future_status::ready)
            return kTimeout;
        return f.get();
    }

    void connectChatServer(const ServerAddr& at, const std::string& password) {
        // The old room goes down before the maps are cleared; otherwise its late enter and leave
        // events could put old users into the new room's list.
        room.disconnect();
        {
            std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
            users.clear();
            games.clear(); // the new room tells its own
        }
        // Code 12 with no text prints nothing but makes the pump mark the user list as changed, so
        // the screen drops the old room's names at once.
        oxloPostMessage("", 12);
        bool refreshed = false;
        // A failed refresh does not end the join. The connect is still tried with the identity as
        // it is, and the room's answer decides; only the later "Refreshed" line is left out.
        if (identity.expired()) {
            oxloPostMessage("Refreshing login certificate", 20);
            refreshed = refreshLogin() == kOk;
        }
        // This promise can live on the stack because the wait on it has no limit: the function
        // cannot return before the callback has run. That relies on the kit calling back once for
        // each request. The two waits further down work the same way.
        std::promise<int32_t> p;
        room.connect(at, identity, g_waitMs, [&p](int32_t c) { p.set_value(c); });
        const int32_t code = p.get_future().get();
        if (code != kOk) {
            oxloPostMessage(code == kUnreachable ? "Chat server unreachable."
                            : code == kTimeout   ? "Timed out connecting to chat server."
                                                 : "Failed to connect to chat server.",
                            20);
            DebugPrintf("Failed to connect to chat server - error %d\n", code);
            arenaPending = false;
            return;
        }
        if (refreshed) oxloPostMessage("Refreshed login certificate", 20);
        oxloPostMessage("Connected to chat room", 10);
        std::promise<std::pair<int32_t, uint16_t>> reg;
        room.registerName(identity.userName(), password, [&reg](int32_t c, uint16_t id) {
            reg.set_value({c, id});
        });
        auto [rc, own] = reg.get_future().get();
        // Already being logged in is reported but not treated as a failure: the code goes on to
        // fetch the client list as after a normal registration.
        if (rc == kAlreadyLoggedIn) oxloPostMessage("Software error: already logged in.", 20);
        if (rc != kOk && rc != kAlreadyLoggedIn) {
            oxloPostMessage(rc == kRoomFull
                                ? "This arena chat room is full.  Please try another one"
                            : rc == kBadRoomPassword ? "Incorrect password."
                            : rc == kAccountInUse    ? "Someone is already using the account!"
                                                     : "Failed to login to chat arena.",
                            20);
            DebugPrintf("Chat room login failed: %d\n", rc);
            arenaPending = false;
            return;
        }
        oxloPostMessage("Logged in to chat room", 11);
        ownId = own;
        std::promise<std::pair<int32_t, std::vector<ClientInfo>>> list;
        room.clientList([&list](int32_t c, const std::vector<ClientInfo>& l) {
            list.set_value({c, l});
        });
        auto [lc, clients] = list.get_future().get();
        // Cleared before the list's result is looked at: the room is joined by now, and a missing
        // list does not undo that.
        arenaPending = false;
        if (lc != kOk) {
            oxloPostMessage(lc == kNotLoggedIn ? "Failed to retrieve client list: not logged in."
                                               : "Failed to retrieve client list.",
                            20);
            return;
        }
        {
            // Enter events may already have added some of these users while the list was on its
            // way. Assigning by id simply overwrites them, so they raise no duplicate warning
            // here.
            std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
            for (const auto& c : clients) users[c.id] = c.name;
        }
        char line[64];
        const int count = static_cast<int>(clients.size());
        snprintf(line, sizeof line, "%d %s in this chat room", count,
                 count == 1 ? "user" : "users");
        oxloPostMessage(line, 12);
    }

    // A new room: a factory starts its routing server, the room is entered in the arena's
    // directory, and then joined. Runs on the lobby worker.
    void createChatRoom(const std::string& name, const std::string& password) {
        // The early returns here leave the pending mark alone; the wrapper in startWorker clears
        // it when the job ends. Only connectChatServer, at the end, clears it sooner.
        if (!loggedIn) {
            oxloPostMessage("Need username and password", 20);
            return;
        }
        const std::vector<ServerAddr> factories = servers(factoryServers);
        if (factories.empty()) {
            oxloPostMessage("No factory servers available to start room", 20);
            return;
        }
        // The wait below is limited, so this promise is shared with the callback and can outlive
        // the call. The same holds for the one used to register the room.
        auto started = std::make_shared<std::promise<std::pair<int32_t, ServerAddr>>>();
        auto fs = started->get_future();
        FactoryStartServer(factories, identity, "RoutingServVELDRO3Chat", name, password, g_waitMs,
                           [started](int32_t c, const ServerAddr& a) {
                               started->set_value({c, a});
                           });
        if (fs.wait_for(std::chrono::milliseconds(g_waitMs + 5000)) != std::future_status::ready) {
            oxloPostMessage("Failed to start chat server", 20);
            return;
        }
        const auto [code, at] = fs.get();
        if (code != kOk) {
            oxloPostMessage(code == kInvalidRequest ? "Request format is invalid"
                            : code == kDuplicateName
                                ? "Duplicate chat room name.  Please change it."
                            : code == kCannotCreate ? "Cannot create chat server"
                                                    : "Failed to start chat server",
                            20);
            return;
        }
        oxloPostMessage("Started chat server", 20);
        DebugPrintf("Started chat server %s\n", AddrText(at).c_str());
        auto added = std::make_shared<std::promise<int32_t>>();
        auto fa = added->get_future();
        // The room is entered under the current arena's path with the service name the directory
        // reads look for, so other players find it there. It happens only once the factory has
        // given an address, since the entry carries that address.
        FactoryAddService(factories, identity, oxloArenaPath(), "VantorRoutingServer", name, at,
                          g_waitMs, [added](int32_t c) { added->set_value(c); });
        const int32_t rc =
            fa.wait_for(std::chrono::milliseconds(g_waitMs + 5000)) == std::future_status::ready
                ? fa.get()
                : kTimeout;
        if (rc != kOk) {
            oxloPostMessage(rc == kDuplicateName ? "Duplicate chat room - try another name"
                                                 : "Failed to register new chat room",
                            20);
            if (rc != kDuplicateName)
                DebugPrintf("Failed to register new chat server - error %d\n", rc);
            return;
        }
        {
            std::lock_guard<std::mutex> g(lock);
            // Added by hand so the new room can be joined by name later without reading the
            // directory again. The join below already has the address and skips the lookup.
            chatRooms[name] = at;
        }
        oxloPostMessage("Joining new chat room", 20);
        connectChatServer(at, password);
    }

    // The users of the room whose names are among `names`, any case.
    std::vector<uint16_t> usersNamed(const std::vector<std::string>& names) {
        // Ids come out in map order and each at most once, because the search stops at the first
        // matching name. With users 4 "Ann" and 7 "bob", the names "ANN", "ann" and "Bob" give 4
        // and 7.
        std::vector<uint16_t> ids;
        std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
        for (const auto& [id, n] : users)
            for (const auto& want : names)
                if (strcasecmp(n.c_str(), want.c_str()) == 0) {
                    ids.push_back(id);
                    break;
                }
        return ids;
    }

    void onEnter(const ClientInfo& c) {
        {
            std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
            // The first name held for an id stays. The warning is posted while the lobby lock is
            // held and oxloPostMessage takes that lock again, so the lock must allow the same
            // thread to enter twice.
            if (!users.emplace(c.id, c.name).second) {
                char line[300];
                snprintf(line, sizeof line, "Duplicate enter message for ID %d (%s)", c.id,
                         c.name.c_str());
                oxloPostMessage(line, 20);
                return;
            }
        }
        char line[300];
        snprintf(line, sizeof line, "%s entered the arena", c.name.c_str());
        // With the option off an empty text is still sent: the pump prints nothing for it but
        // marks the user list as changed, which the screen needs either way.
        oxloPostMessage(gameoptsShowEnterExit() ? line : "", 12);
    }

    void onLeave(uint16_t id) {
        std::string name;
        {
            std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
            auto it = users.find(id);
            // An id that is not in the map has no name to report, so the event ends here without a
            // message.
            if (it == users.end()) return;
            name = it->second;
            users.erase(it);
        }
        char line[300];
        snprintf(line, sizeof line, "%s left the arena", name.c_str());
        oxloPostMessage(gameoptsShowEnterExit() ? line : "", 12);
    }

    // A room data object of type "GAME<name>" announces, changes or withdraws a game.
    void onGame(const std::string& type, const std::vector<uint8_t>* bytes, const char* note) {
        // The prefix is cut off to get the game's name, so "GAMEarena" is stored as "arena". A
        // type shorter than four characters compares unequal and is ignored, which also keeps
        // substr within range.
        if (type.compare(0, 4, "GAME") != 0) return;
        const std::string name = type.substr(4);
        DebugPrintf(note, name.c_str());
        std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
        // A null pointer stands for a deleted object. An empty byte list is different: it stores a
        // game with no data.
        if (bytes)
            games[name] = *bytes;
        else
            games.erase(name);
    }

    // 8- and 16-bit lines alike: a muzzled sender is dropped either way, or a muzzle could be
    // talked past by sending wide text. Wide lines have no private form.
    void onChat(uint16_t from, bool priv, const std::string& text, bool wide = false) {
        if (deferredDisconnect.exchange(false)) {
            room.disconnect();
            return;
        }
        std::string name;
        {
            std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
            // The name comes from the room's own list by id and not from the message. It is looked
            // up and tested against the muzzle list under one hold of the lock, so a leave in
            // between cannot take it away.
            auto it = users.find(from);
            if (it == users.end()) return;
            name = it->second;
            if (muzzleContains(name.c_str())) {
                DebugPrintf("CHAT FROM MUZZZLEEE: %s\n", name.c_str());
                return;
            }
        }
        // Another player's words: their control bytes made visible before any screen shows them.
        char who[3 * 64], said[3 * 256], line[1200];
        vcEscapeText(who, sizeof who, name.data(), name.size(), VX_ESCAPE_SCREEN);
        vcEscapeText(said, sizeof said, text.data(), text.size(), VX_ESCAPE_SCREEN);
        // Both formats take the name and then the text, so one call serves both. Full buffers give
        // 191 and 767 characters plus at most 7 of framing, 965 in all, which fits in line. The
        // queue record may cut it shorter.
        snprintf(line, sizeof line, priv ? "[ %s ]: %s\n" : "%s: %s\n", who, said);
        DebugPrintf(wide ? "CHAT RECV2: %s\n" : "CHAT RECV: %s\n", line);
        oxloPostMessage(line, 14);
    }
};

std::unique_ptr<Oxlologin> g_oxlo;
// Makes the pump request the current arena once per login, when its name first turns up in the
// list. oxloLogin resets it before the new list is read.
bool g_arenaRequested = false;
// What the screens show changed: the queue drain marks it, the screen takes it.
std::atomic<bool> g_arenaListChanged{false};
std::atomic<bool> g_usersChanged{false};

std::string homeFile(const char* name) {
    return std::string(homedir) + "/" + name;
}

// The lobby's waits (directory reads, the room's connect, a room's start) run on this worker,
// never on the main thread: one job at a time, under the arena-request pending mark.
bool startWorker(std::function<void(Oxlologin&)> job) {
    if (!g_oxlo) return false;
    // Test and set in one step, so of two requests that arrive together just one goes on.
    if (g_oxlo->arenaPending.exchange(true)) {
        oxloPostMessage("Arena request pending - ignored!", 20);
        return false;
    }
    // The last job cleared the mark as its last step, so this join does not wait long.
    if (g_oxlo->arenaWorker.joinable()) g_oxlo->arenaWorker.join();
    // A thread of the system's own stack size (std::thread's default).
    Oxlologin* o = g_oxlo.get();
    // A std::thread must not be assigned to while it is still joinable, or the program terminates;
    // that is why the finished worker is joined first. The bare pointer stays valid because
    // oxloEnd joins this thread before it frees the object.
    g_oxlo->arenaWorker = std::thread([o, job = std::move(job)] {
        job(*o);
        o->arenaPending = false;
    });
    return true;
}

// The lists as read at start: only lists that differ are written back.
std::vector<std::string> g_listsAtStart[3];

// The order must match the save functions in oxloEnd and the slots of g_listsAtStart, since one
// index is used for all three.
NameList* const kLists[3] = {&g_muzzleList, &g_inviteList, &g_buddyList};

} // namespace

void oxloSetWaitMs(uint32_t ms) {
    g_waitMs = ms;
}

void oxloPostMessage(const char* text, int32_t code) {
    DebugPrintf("MSG: %s\n", text);
    OxloMessage m{};
    m.code = code;
    // Text longer than the record is cut and still ends in a zero. This is why the version list
    // travels outside the queue and only code 18 goes through it.
    snprintf(m.text, sizeof m.text, "%s", text);
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    queue().push_back(m);
}

bool oxloPopMessage(OxloMessage* out) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    if (queue().empty()) return false;
    *out = queue().front();
    queue().pop_front();
    DebugPrintf("POPMSG: %s\n", out->text);
    return true;
}

void oxloMessageQueueInit(void) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    queue().clear();
}

void oxloBegin(void) {
    // The kit is started before the object that uses it is built; oxloEnd shuts it down before
    // freeing that object.
    Startup();
    g_oxlo = std::make_unique<Oxlologin>();
    oxloMessageQueueInit();
    oxloSetProductPath(kProduct);
    libfileChDir(homedir);
    // The host's own list files when its settings name them, else the usual ones.
    muzzleListLoad();
    inviteListLoad();
    buddyListLoad();
    for (int i = 0; i < 3; ++i) {
        NameList copy;
        // Copied after the loads, so what the files held is the baseline and only later changes
        // count at the end.
        nameListCopy(*kLists[i], copy);
        g_listsAtStart[i] = std::move(copy.names);
    }
}

void oxloEnd(void) {
    if (!g_oxlo) return;
    // Nothing of the kit may call back into the object once it is gone.
    if (g_oxlo->arenaWorker.joinable()) g_oxlo->arenaWorker.join();
    g_oxlo->room.disconnect();
    // Each list is written on its own, and only when it changed: a run that never used the
    // lobby leaves the home folder alone. A host's own list files are never written.
    libfileChDir(homedir);
    bool (*const save[3])(void) = {muzzleListSave, inviteListSave, buddyListSave};
    for (int i = 0; i < 3; ++i) {
        NameList now;
        nameListCopy(*kLists[i], now);
        if (now.names != g_listsAtStart[i]) save[i]();
    }
    Shutdown();
    oxloInviteReset();
    // Freed last: the room's handlers and the worker's job both point into this object, and by now
    // both have been stopped.
    g_oxlo.reset();
}

int32_t oxloLogin(const char* user, const char* password, OxloStatusCallback status, bool wait) {
    if (!g_oxlo) return 100;
    // Drops what an earlier attempt left behind, so the pump cannot stop on an old login error
    // after a new success.
    oxloMessageQueueInit();
    Oxlologin& o = *g_oxlo;
    o.status = status;
    g_arenaRequested = false;
    bool haveAuth;
    {
        std::lock_guard<std::mutex> g(o.lock);
        haveAuth = !o.authServers.empty();
    }
    // The server search runs once. A second attempt, after a wrong password for example, finds the
    // authentication servers already known and goes straight to the login.
    if (!haveAuth) {
        ServerAddr found[5];
        const int32_t n = netDirServers(found, 5);
        if (n == 0) {
            DebugPrintf("No directory servers!\n");
            return 23;
        }
        {
            std::lock_guard<std::mutex> g(o.lock);
            o.dirServers.assign(found, found + n);
        }
        LoadVerifierKey(homeFile("kver.pub"));
        const int32_t code = o.queryServers();
        if (code != kOk) {
            if (code == kTimeout || code == kNoAnswerYet)
                oxloLoginErrorBox("Timed out looking for servers.  Please try again later.");
            else if (code == kNotFound)
                oxloLoginErrorBox("Directory containing Vantor servers not found\n");
            else {
                char line[300];
                snprintf(line, sizeof line, "Failed to get list of Vantor servers : %s!\n",
                         ResultText(code));
                oxloLoginErrorBox(line);
            }
            return 21;
        }
        std::lock_guard<std::mutex> g(o.lock);
        // A read can succeed and still list no authentication server. It is reported with the same
        // 21 as a failed read, since no login is possible in either case.
        if (o.authServers.empty()) return 21;
    }
    o.user = user;
    // The guards above are confined to their blocks because servers() takes the same mutex, which
    // cannot be locked twice by one thread.
    o.identity.set(user, password, kCommunity, "", o.servers(o.authServers));
    auto p = std::make_shared<std::promise<int32_t>>();
    auto f = p->get_future();
    o.identity.login(false, g_waitMs, [p](int32_t c) { p->set_value(c); });
    int32_t code = kNoAnswerYet;
    // The login is always waited for: an answer still to come is no success.
    (void)wait;
    if (f.wait_for(std::chrono::milliseconds(g_waitMs + 5000)) == std::future_status::ready)
        code = f.get();
    o.loggedIn = code == kOk;
    // Told before the arenas are read, so the login line enters the queue ahead of the arena
    // messages. Wrong password and unknown user are turned into the 3 and 2 the pump handles;
    // other codes pass unchanged.
    if (status) status("Login", code == kWrongPassword ? 3 : code == kUnknownUser ? 2 : code);
    if (code == kOk) o.queryArenas();
    // Turns the kit's codes into the small numbers callers test: 7 for a timeout, 1 for no answer
    // yet, 3 for a wrong password, 2 for an unknown user. Anything else is shown here in words and
    // returned as 100.
    switch (code) {
    case 0:
    case 21:
    case 22:
    case 23:
    case 24: return code;
    case kTimeout: return 7;
    case kNoAnswerYet: return 1;
    case kWrongPassword: return 3;
    case kUnknownUser: return 2;
    default: {
        char line[300];
        snprintf(line, sizeof line, "Error during login: %s", ResultText(code));
        oxloLoginErrorBox(line);
        return 100;
    }
    }
}

void oxloLoginStatusCallback(const char* text, int32_t code) {
    DebugPrintf("GOT LOGIN STATUS CALLBACK MESSAGE: %s - %d\n", text, code);
    oxloPostMessage(text, code);
}

void oxloLoginErrorBox(const char* text) {
    // A dedicated host writes the text to its log and error output; elsewhere the player gets a
    // box.
    if (isOxloServerContext()) {
        multiLog("%s", text);
        _Error("%s", text);
    } else {
        ErrorBox(text);
    }
}

bool oxloAskVouch(const char* user, uint32_t ip, uint32_t timeoutMs,
                  std::function<void(bool vouched)> done) {
    // False means no question was sent and done will not be called. After true the answer comes
    // through done, which sees true only for kOk; a refusal and a timeout look the same to it.
    if (!g_oxlo || !g_oxlo->loggedIn || !user) return false;
    g_oxlo->identity.vouch(user, ip, timeoutMs,
                           [done](int32_t code, uint32_t) { done(code == kOk); });
    return true;
}

uint32_t oxloUserId(void) {
    return g_oxlo && g_oxlo->loggedIn ? g_oxlo->identity.userId() : 0;
}
bool oxloLoggedIn(void) {
    return g_oxlo && g_oxlo->loggedIn;
}
void oxloLogout(void) {
    if (!g_oxlo) return;
    // Ends the login but leaves the chat room as it is. Later joins and room creations are
    // refused, because they test loggedIn first.
    g_oxlo->identity.logout();
    g_oxlo->loggedIn = false;
}

bool netOxloLogin(int32_t) {
    // A dedicated host's own identity wins over the game options'.
    const char* user = serverArgsUserId() ? serverArgsUserId() : g_gameOptions.userId;
    char password[64];
    if (serverArgsUserPassword())
        snprintf(password, sizeof password, "%s", serverArgsUserPassword());
    else
        snprintf(password, sizeof password, "%.*s",
                 static_cast<int>(sizeof g_gameOptions.onlinePassword),
                 g_gameOptions.onlinePassword);
    DebugPrintf("ATTEMPT CONNECT TO '%s'\n", user);
    // A host started without login counts as successful here, though loggedIn stays false and the
    // online calls that test it remain closed.
    if (serverArgsNoLogin()) {
        memset(password, 0, sizeof password);
        return true;
    }
    const int32_t code = oxloLogin(user, password, oxloLoginStatusCallback, true);
    memset(password, 0, sizeof password);
    // A dedicated host stops at the log line and gets none of the boxes chosen below.
    if (isOxloServerContext() && code != 0) {
        DebugPrintf("OXLO LOGIN ERROR CODE: %d\n", code);
        return false;
    }
    switch (code) {
    case 0: return true;
    case 21: ErrorBox("Could not find authenticating servers.  Please try again."); break;
    case 23:
        ErrorBox("Could not locate matching servers.  You may need to make an Internet "
                 "connection, see the FAQ for more help");
        break;
    case 100002:
        oxloLoginErrorBox("Login failed - Vantor server general failure.  Please try again later.");
        break;
    case 7:
        oxloLoginErrorBox("Login failed - Vantor server timeout.  Please try again later.");
        break;
    case 100011:
        oxloLoginErrorBox("Login failed - Vantor server connection closed unexpectedly.  Please "
                          "try again later.");
        break;
    default: {
        char line[128];
        snprintf(line, sizeof line, "Login failed - error code %d.  Please try again.", code);
        oxloLoginErrorBox(line);
    }
    }
    return false;
}

void netVersionListSet(const char* text) {
    {
        std::lock_guard<std::mutex> v(g_versionLock);
        // Only the step from 0 to 1 is taken, so the list is checked once however many entries
        // carry one. A null text is stored as an empty list and still checked.
        if (g_versionState != 0) return;
        g_versionList = text ? text : "";
        g_versionState = 1;
    }
    // The check runs on the main thread; the list itself stays here, whole.
    oxloPostMessage("", 18);
}

void oxloAddDirectoryEntity(const DirEntry& e) {
    if (!g_oxlo || e.isDirectory || !e.hasAddress || e.name != "VantorRoutingServer") return;
    std::lock_guard<std::mutex> g(g_oxlo->lock);
    // Emplace keeps an address that is already known, unlike the directory reads above, which
    // overwrite it.
    if (g_oxlo->chatRooms.emplace(e.displayName, e.address.server()).second)
        DebugPrintf("Got CHAT SERVER from directory: %s\n", e.displayName.c_str());
}

// The version check: the directory's list against the program's own version.
void netVersionCheck(void) {
    std::string list;
    {
        std::lock_guard<std::mutex> g(g_versionLock);
        if (g_versionState != 1) return;
        // Moved to 2 before the comparison, so a second message with code 18 does nothing.
        g_versionState = 2;
        list = g_versionList;
    }
    // Each line counts up to its first tab and must match whole. If the program's text were 1.2,
    // the list "VElderon:1.1\tbeta\r\nVElderon:1.2" gives "VElderon:1.1" first, no match, then
    // starts again at 19 and matches. An empty list yields one empty line and so ends in the
    // warning.
    const std::string own = std::string(kProduct) + ":" + SORVIK_VERSION_TEXT;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(at, end - at);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.substr(0, line.find('\t')) == own) return;
        at = end + 1;
    }
    DebugPrintf("OXLO version: %s\n", list.c_str());
    DebugPrintf("Your version: %s\n", own.c_str());
    // No updater is installed on this system: say so and carry on.
    oxloLoginErrorBox("You appear to have an out of date game.  Please check for an update!\n");
}

bool oxloEventPump(void) {
    OxloMessage m;
    // Drains the queue in order until it is empty or a login error turns up. An error returns
    // false at once and leaves the remaining messages for the next call.
    while (oxloPopMessage(&m)) {
        auto put = [](const char* text, int32_t kind) {
            // The game lock is held for one chat line at a time, so the boxes and arena requests
            // below do not run under it.
            gameLockEnter();
            ChatPut(text, kind);
            gameLockLeave();
        };
        auto error = [](const char* text) {
            oxloLoginErrorBox(text);
            return false;
        };
        char line[300];
        switch (m.code) {
        case 0: put("Successfully logged in", 0); break;
        case 2:
            snprintf(line, sizeof line, "Login error - user %s not found", g_gameOptions.userId);
            return error(line);
        case 3: return error("Login error - invalid password!");
        case 7: return error("Login error - timed out waiting for reply, please try again");
        case 8: put("Got arena names", 0); break;
        case 9:
            snprintf(line, sizeof line, "Connected to arena %s", arenaCurrent());
            put(line, 0);
            break;
        case 10: put("Connected to chat", 0); break;
        case 11: put("Logged in to chat room", 0); break;
        case 12:
            // The text is optional: an empty one still marks the users as changed.
            if (*m.text) put(m.text, 0);
            g_usersChanged = true;
            break;
        case 14: put(m.text, 3); break;
        case 15:
            DebugPrintf("Adding arena from event - %s\n", m.text);
            arenaListAdd(m.text);
            // Compares with the arena currently set, so the player is taken there as soon as the
            // directory names it. A dedicated host lists arenas but does not join one this way.
            if (!isOxloServerContext() && !g_arenaRequested &&
                strcmp(m.text, arenaCurrent()) == 0) {
                g_arenaRequested = true;
                oxloRequestArena(m.text);
            }
            g_arenaListChanged = true;
            break;
        case 18: netVersionCheck(); break;
        case 20: {
            char* save = nullptr;
            // Splits the message's own copy in place and puts one chat line per row. Empty rows
            // vanish, since strtok_r treats a run of line ends as one separator.
            for (char* l = strtok_r(m.text, "\n", &save); l; l = strtok_r(nullptr, "\n", &save))
                put(l, 1);
            break;
        }
        case 21: return error("Could not find authenticating servers.  Please try again.");
        case 22:
            return error("Could not locate Internet DNS service.  Please check your internet "
                         "connection.");
        case 23:
            return error("Could not locate matching servers.  You may need to update to WINSOCK 2");
        case 24:
            return error("Cannot locate Windows Sockets.  You may need a Microsoft Service Pack "
                         "upgrade.");
        case 100002:
            return error("Login failed - Vantor server general failure.  Please try again later.");
        case 100009: return error("Login failed - Vantor server timeout.  Please try again later.");
        case 100011:
            return error("Login failed - Vantor server connection closed unexpectedly.  Please try "
                         "again later.");
        default:
            snprintf(line, sizeof line, "Login failed - error code %d", m.code);
            put(line, 0);
            strncat(line, ". Please try again.", sizeof line - strlen(line) - 1);
            return error(line);
        }
    }
    return true;
}

bool oxloDisconnectArenaChat(void) {
    if (!g_oxlo) return false;
    // The worker may be inside connect, so the room is not touched from here. The wish is noted
    // for onChat to carry out, and false tells the caller that the room is not down yet.
    if (g_oxlo->arenaPending) {
        _Error("Disabling arena chat with connect pending");
        oxloPostMessage("Could not disconnect from arena chat", 20);
        g_oxlo->deferredDisconnect = true;
        return false;
    }
    if (g_oxlo->room.connected()) {
        g_oxlo->room.disconnect();
        oxloPostMessage("Disconnected from arena chat", 20);
    }
    return true;
}

void oxloArenaChatLeave(void) {
    oxloDisconnectArenaChat();
}

bool oxloGlueActive(void) {
    return g_oxlo != nullptr;
}

bool oxloRoomConnected(void) {
    return g_oxlo && g_oxlo->room.connected();
}

bool oxloJoinChatRoom(const char* name, const char* password) {
    if (!g_oxlo) return false;
    // Copied into strings because the job runs after this call has returned, when the caller's
    // text may be gone. Null becomes an empty name or password.
    const std::string n = name ? name : "", pw = password ? password : "";
    return startWorker([n, pw](Oxlologin& o) { o.joinChatRoom(n, pw); });
}

bool oxloCreateChatRoom(const char* name, const char* password) {
    if (!g_oxlo) return false;
    const std::string n = name ? name : "", pw = password ? password : "";
    return startWorker([n, pw](Oxlologin& o) { o.createChatRoom(n, pw); });
}

// The certificate's refresh and the room's join both wait on the service: the worker does it.
bool oxloConnectArenaChat(void) {
    if (!g_oxlo) return false;
    if (g_oxlo->room.connected()) {
        oxloPostMessage("Already connected to arena chat", 20);
        return true;
    }
    // True here says only that the lobby exists. It is also returned without a login and when
    // another job is pending, so callers wanting the real state ask oxloRoomConnected.
    if (!g_oxlo->loggedIn) return true;
    const std::string arena = arenaCurrent();
    if (startWorker([arena](Oxlologin& o) {
            // A failed refresh is only logged; the join still goes ahead and reports its own
            // result.
            if (o.refreshLogin() != kOk) DebugPrintf("Login certificate not refreshed\n");
            o.joinChatRoom(arena, "");
        }))
        oxloPostMessage("Connecting to arena chat ... ", 20);
    return true;
}

void oxloReconnectArenaChat(void) {
    if (oxloLoggedIn()) oxloConnectArenaChat();
}

bool oxloSendArenaChat(const char* text) {
    if (!g_oxlo || !text) return false;
    // Commands are tried first, so they work without a room as well. Other text needs a connection
    // and goes out with an empty id list, where a whisper names its receivers.
    if (oxloChatCommand(text)) return true;
    return g_oxlo->room.connected() && g_oxlo->room.chat(text, {});
}

void oxloWhisper(const char* text, const std::vector<std::string>& names) {
    if (!g_oxlo) return;
    if (!g_oxlo->room.connected()) {
        oxloPostMessage("Not connected to arena chat", 20);
        return;
    }
    // Names that match nobody are passed over without a word; the message below appears only when
    // none of them is in the room.
    const std::vector<uint16_t> ids = g_oxlo->usersNamed(names);
    if (ids.empty()) {
        oxloPostMessage("Could not find user for private chat", 20);
        return;
    }
    std::string to;
    for (const auto& n : names) to += (to.empty() ? "" : ", ") + n;
    DebugPrintf("Sending whisper chat to: %s\n", to.c_str());
    g_oxlo->room.chat(text ? text : "", ids);
}

std::vector<std::string> oxloDumpUsers(void) {
    std::vector<std::string> out;
    if (g_oxlo) {
        // Names are copied under the lock and sorted after it is released, so the kit's threads
        // are held up only for the copy.
        std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
        for (const auto& [id, n] : g_oxlo->users) out.push_back(n);
    }
    if (out.empty()) DebugPrintf("No users\n");
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return out;
}

std::map<std::string, std::vector<uint8_t>> oxloRoomGames(void) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    // Returns a copy made under the lock; the caller may keep it while the room goes on changing
    // its own.
    return g_oxlo ? g_oxlo->games : std::map<std::string, std::vector<uint8_t>>{};
}

void oxloDumpUsers(NetNameVisitor visit, void* data) {
    if (!visit) return;
    // Walks a copy with no lock held, so the visitor may call back into the lobby.
    for (const auto& n : oxloDumpUsers()) visit(n.c_str(), data);
}

bool oxloArenaListChanged(void) {
    // Reading takes the mark: a second call returns false until the pump adds another arena, so
    // one reader should own it.
    return g_arenaListChanged.exchange(false);
}

bool oxloUsersChanged(void) {
    return g_usersChanged.exchange(false);
}

void oxloRequestArena(const char* name) {
    if (!name) return;
    const std::string arena(name, strnlen(name, ARENA_NAME_MAX));
    startWorker([arena](Oxlologin& o) {
        // The arena's data is read first because that read puts its chat rooms into the map. The
        // join then looks for a room whose display name equals the arena's name. Both run in one
        // job, so no other request comes between them.
        o.queryArenaData(arena);
        o.joinChatRoom(arena, "");
    });
}

bool oxloArenaRequestPending(void) {
    return g_oxlo && g_oxlo->arenaPending;
}
