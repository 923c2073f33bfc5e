// A hosted race in the online directory: the directory paths, the four request datagrams the
// network layer sends itself over UDP, the host's listing update and the browser's query, and
// the replies. Everything here runs on the tick thread except the path setters.
//
// Replies are taken only from the directory servers this program asked and only when they
// answer a request still outstanding, so a spoofed or stale datagram changes nothing.
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "platform/sockets/sockets.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {
using OxloAPI::DataObject;
using OxloAPI::DirEntry;
using OxloAPI::ServerAddr;

const char* const kGameService = "Veldro3";
constexpr uint32_t kAddServiceFlags = 8;
constexpr uint32_t kGetListFlags = 0x06000617;

// Guards the two path strings below. Readers copy them out under the lock and keep no reference,
// so a setter can replace either one at any moment.
std::mutex g_pathLock;
std::string g_productPath = "/Veldro3";
std::string g_arenaName = "Alpha";

std::atomic<bool> g_directoryUse{false};
// Zero is never handed out as a request id: pendingId and queryIds use it for "none".
std::atomic<uint32_t> g_nextRequestId{1};

// The tick thread's own state.
struct Listing {
    std::vector<ServerAddr> servers;
    bool serversKnown = false;
    int32_t next = 0;      // round-robin index
    bool sentOnce = false; // the index advances before each send after the first
    // Calls of netHostListingUpdate left before the next listing is sent; zero or less means the
    // next call sends.
    std::atomic<int32_t> countdown{0};
    // Calls left to wait for the answer to the last add or modify; zero when no answer is awaited.
    int32_t replyCountdown = 0;
    // True after the directory answered the last add or modify with OK; it lets the next update
    // send a modify instead of an add.
    bool registered = false;
    // Makes the next update send an add at once, whatever the countdown says.
    bool forceAdd = false;
    uint32_t pendingId = 0; // the add or modify an answer is awaited for
    std::atomic<int32_t> queryCountdown{0};
    // A ring of the last four query ids, where 0 marks an empty place.
    uint32_t queryIds[4] = {};
    int32_t queryNext = 0;
    // The last request of each kind, kept until the next one replaces it.
    OxloMsg::Bytes getList, add, modify, remove;
};
Listing g_listing;

// Takes g_pathLock itself, and std::mutex is not recursive, so it must not be called with that
// lock held.
std::string arenaPath() {
    std::lock_guard<std::mutex> g(g_pathLock);
    return g_productPath + "/" + g_arenaName;
}

// The list is fetched once and an empty result is kept too; only oxloNetEnd makes the next call
// fetch it again.
const std::vector<ServerAddr>& servers() {
    if (!g_listing.serversKnown) {
        ServerAddr found[3];
        const int32_t n = netDirServers(found, 3);
        g_listing.servers.assign(found, found + n);
        g_listing.serversKnown = true;
    }
    return g_listing.servers;
}

// Rotates through the servers: with three of them, successive calls give 0, 1, 2, 0. The pointer
// leads into the cached list and ends with it.
const ServerAddr* nextServer() {
    const auto& v = servers();
    if (v.empty()) return nullptr;
    if (g_listing.sentOnce) g_listing.next = (g_listing.next + 1) % static_cast<int32_t>(v.size());
    g_listing.sentOnce = true;
    if (g_listing.next >= static_cast<int32_t>(v.size())) g_listing.next = 0;
    return &v[static_cast<size_t>(g_listing.next)];
}

// True means the datagram was handed to the socket, not that it arrived; the reply countdown
// covers a lost one.
bool sendTo(const ServerAddr& s, const OxloMsg::Bytes& msg) {
    const NetAddr to = netAddrIp(s.ip, s.port);
    return socketIsOpen(SOCKET_IP) &&
           socketSend(SOCKET_IP, &to, msg.data(), static_cast<int32_t>(msg.size()));
}

// Only servers already asked: a stray datagram never makes the program read "net.cfg".
bool fromDirectoryServer(const NetAddr& from) {
    if (!g_listing.serversKnown || netAddrFamily(from) != FAMILY_IP) return false;
    const ServerAddr a{netAddrIpHost(from), netAddrPortHost(from)};
    for (const auto& s : servers())
        if (s == a) return true;
    return false;
}

// The host's name from its information block (the PONG's bytes after the fixed fields).
std::string hostNameOf(const uint8_t* block, int32_t length) {
    PongInfo info{};
    if (!linkPongDecode(block, length, &info)) return {};
    // The length is bounded by the array, so a name that fills it without a closing zero is still
    // read within its limits.
    return std::string(info.hostName, strnlen(info.hostName, sizeof info.hostName));
}

// Moves the message into g_listing, which then owns the bytes. The returned pointer holds until
// the next message of the same kind replaces them or oxloNetEnd clears them.
const uint8_t* kept(OxloMsg::Bytes& slot, OxloMsg::Bytes msg, int32_t* length) {
    slot = std::move(msg);
    *length = static_cast<int32_t>(slot.size());
    return slot.empty() ? nullptr : slot.data();
}

uint32_t newRequestId() {
    uint32_t id = g_nextRequestId++;
    // When the counter wraps, 4294967295 is followed by 0, which is passed over for 1.
    if (id == 0) id = g_nextRequestId++;
    return id;
}

// The id of the last list, add or modify message built. The sender copies it after a successful
// send, so no other message may be built in between.
uint32_t g_lastBuiltId = 0;

// The shared body of add and modify, which differ in the message type and the slot that keeps it.
// The block becomes the "GameInfo" object and also supplies the display name; the drivers go in
// "PInfo".
const uint8_t* buildService(bool add, int32_t* length, const uint8_t* block, int32_t blockLength,
                            int32_t lifetime, bool withGameInfo) {
    *length = 0;
    try {
        std::vector<DataObject> objects;
        std::string display;
        if (block && blockLength > 0) {
            if (blockLength > PONG_MAX_BYTES) return nullptr;
            objects.push_back({"GameInfo", OxloMsg::Bytes(block, block + blockLength)});
            display = hostNameOf(block, blockLength);
        }
        if (withGameInfo) {
            uint8_t info[GAME_INFO_BYTES + 1] = {};
            int32_t n = gameInfoBuild(info);
            if (n == 125) n = 126; // the block is zero-filled: the extra byte is its end
            objects.push_back({"PInfo", OxloMsg::Bytes(info, info + n)});
        }
        // With the socket closed the address stays at its default, so netHostListingUpdate checks
        // for a local address before it builds.
        NetAddr local{};
        OxloAPI::NetAddress address;
        if (socketIsOpen(SOCKET_IP) && socketGetLocalAddress(SOCKET_IP, &local))
            address = OxloAPI::NetAddress::from({netAddrIpHost(local), netAddrPortHost(local)});
        const uint32_t id = newRequestId();
        // Held to 1 to 600 before the narrowing to 16 bits: 0 becomes 1, 90 stays 90 and 900
        // becomes 600.
        const auto life = static_cast<uint16_t>(lifetime < 1 ? 1 : lifetime > 600 ? 600 : lifetime);
        OxloMsg::Bytes msg =
            add ? OxloMsg::SMsgDirG2AddService(id, kAddServiceFlags, arenaPath(), kGameService,
                                               display, address, life, objects)
                : OxloMsg::SMsgDirG2ModifyService(id, kAddServiceFlags, arenaPath(), kGameService,
                                                  display, address, life, objects);
        // Set after the message is built, so a BadMessage leaves the earlier id in place.
        g_lastBuiltId = id;
        return kept(add ? g_listing.add : g_listing.modify, std::move(msg), length);
    } catch (const OxloMsg::BadMessage&) {
        return nullptr;
    }
}

// Overwrites the oldest id: after a fifth query, an answer to the first is no longer accepted.
void noteQuery(uint32_t id) {
    g_listing.queryIds[g_listing.queryNext] = id;
    g_listing.queryNext = (g_listing.queryNext + 1) % 4;
}

// A matched id stays in the ring, so several replies to one query are all taken. Skipping 0 keeps
// a reply with id 0 from matching an empty place.
bool queryAsked(uint32_t id) {
    for (uint32_t q : g_listing.queryIds)
        if (q != 0 && q == id) return true;
    return false;
}

// Sorts the entries three ways: the root directory carries the version list, other directories are
// arenas, and what is no directory goes to oxloProcessGameInfo.
void takeEntries(const std::vector<DirEntry>& entries) {
    std::string ownName;
    {
        // The name is copied and the lock released before the loop, so none of the calls below run
        // while it is held.
        std::lock_guard<std::mutex> g(g_pathLock);
        ownName = g_arenaName;
    }
    for (const auto& e : entries) {
        if (e.isDirectory && (e.name == "/" || e.name.empty())) {
            for (const auto& o : e.objects)
                if (o.type == "Version")
                    netVersionListSet(std::string(o.bytes.begin(), o.bytes.end()).c_str());
        } else if (e.isDirectory) {
            if (e.name == ownName) continue; // the arena's own entry
            DebugPrintf("New arena name: %s\n", e.name.c_str());
            // The arena list belongs to the main thread: the name goes through the queue.
            if (arenaNameOk(e.name.c_str())) oxloPostMessage(e.name.c_str(), 15);
        } else {
            oxloProcessGameInfo(e);
        }
    }
}

} // namespace

// ---- paths ----

void oxloSetProductPath(const char* name) {
    std::lock_guard<std::mutex> g(g_pathLock);
    g_productPath = std::string("/") + (name ? name : "");
}

void oxloSetArena(const char* name) {
    // An unfit name leaves the current arena as it was.
    if (!name || !arenaNameOk(name)) return;
    std::lock_guard<std::mutex> g(g_pathLock);
    g_arenaName.assign(name, strnlen(name, ARENA_NAME_MAX));
}

std::string oxloProductPath(void) {
    std::lock_guard<std::mutex> g(g_pathLock);
    return g_productPath;
}

std::string oxloArenaPath(void) {
    return arenaPath();
}

// ---- the request datagrams ----

const uint8_t* oxloBuildGetGameList(int32_t* length) {
    *length = 0;
    try {
        const uint32_t id = newRequestId();
        // These are the object names that buildService attaches to a listing; a change in one
        // place needs the same change in the other.
        auto msg =
            OxloMsg::SMsgDirG2GetEntity(id, kGetListFlags, arenaPath(), {"GameInfo", "PInfo"});
        g_lastBuiltId = id;
        return kept(g_listing.getList, std::move(msg), length);
    } catch (const OxloMsg::BadMessage&) {
        return nullptr;
    }
}

const uint8_t* oxloBuildAddGame(int32_t* length, const uint8_t* block, int32_t blockLength,
                                int32_t lifetime, bool withGameInfo) {
    return buildService(true, length, block, blockLength, lifetime, withGameInfo);
}

const uint8_t* oxloBuildModifyGame(int32_t* length, const uint8_t* block, int32_t blockLength,
                                   int32_t lifetime, bool withGameInfo) {
    return buildService(false, length, block, blockLength, lifetime, withGameInfo);
}

// Leaves g_lastBuiltId alone, so a remove never becomes the request netHostListingUpdate waits on.
const uint8_t* oxloBuildRemoveGame(int32_t* length) {
    *length = 0;
    try {
        return kept(g_listing.remove,
                    OxloMsg::SMsgDirG2RemoveEntity(newRequestId(), arenaPath(), kGameService),
                    length);
    } catch (const OxloMsg::BadMessage&) {
        return nullptr;
    }
}

// Layout: the kind 10507 at byte 0, the driver count at byte 4, slot bits from byte 5, then from
// byte 11 the names, each closed by a zero, and one final zero. With no drivers the length is 12;
// with "Ann" and "Bob" it is 11 + 4 + 4 + 1 = 20.
int32_t gameInfoBuild(uint8_t* buffer) {
    memset(buffer, 0, GAME_INFO_BYTES);
    wr32(buffer, 10507);
    int32_t at = 11, count = 0;
    for (int32_t c = channelNextActive(0); c >= 0 && c < NET_CHANNELS;
         c = channelNextActive(c + 1)) {
        // Channel 0 is roster slot 2, so it sets bit 2 of byte 5, and channel 8 is slot 10, which
        // sets bit 2 of byte 6.
        const int32_t slot = c + 2;
        const char* name = rosterDriverName(slot);
        // At most 12 bytes of a name are sent; a driver without a name still takes one zero byte,
        // which keeps names and slot bits in step.
        int32_t n = name ? static_cast<int32_t>(strnlen(name, 12)) : 0;
        // Names, their ends and the final zero stay within the block: the last name is cut.
        if (at + n + 2 > GAME_INFO_BYTES) n = GAME_INFO_BYTES - at - 2;
        // With 427 bytes and at = 420, an 8-byte name is cut to 5 and the final zero lands on byte
        // 426. A further driver would get n = -1, so the loop ends before that driver is counted
        // or marked.
        if (n < 0) break;
        if (n > 0) memcpy(buffer + at, name, static_cast<size_t>(n));
        at += n + 1;
        buffer[5 + slot / 8] |= static_cast<uint8_t>(1u << (slot % 8));
        ++count;
    }
    buffer[4] = static_cast<uint8_t>(count);
    buffer[at++] = 0;
    DebugPrintf("gameInfoPkt length: %d\n", at);
    return at;
}

// ---- replies ----

void oxloProcessGameInfo(const DirEntry& e) {
    // A race needs both the service name and an address; other entries are offered to
    // oxloAddDirectoryEntity.
    if (e.name != kGameService || !e.hasAddress) {
        DebugPrintf("Got Something other than pongInfo\n");
        oxloAddDirectoryEntity(e);
        return;
    }
    const ServerAddr at = e.address.server();
    if (at.ip == 0 || at.port == 0) return;
    const NetAddr from = netAddrIp(at.ip, at.port);
    // The race list keeps a listed race under the login port its block names; its game info
    // goes to the same entry.
    NetAddr host = from;
    // Order matters: the PONG object may change the port in host, and the game info uses host
    // afterwards. buildService puts "GameInfo" before "PInfo" for that order.
    for (const auto& o : e.objects) {
        const auto len = static_cast<int32_t>(o.bytes.size());
        if (len < 2) {
            DebugPrintf("Short game info from matching server - len %d\n", len);
            continue;
        }
        // The kind comes from the first two bytes of the data, not from the object's type name.
        const uint16_t kind = rd16(o.bytes.data());
        if (kind == LINK_PONG) {
            PongInfo info;
            if (len > PONG_MAX_BYTES) {
                DebugPrintf("Bad PONG data from matching server - len %d (%d max)\n", len,
                            PONG_MAX_BYTES);
            } else if (!linkPongDecode(o.bytes.data(), len, &info)) {
                DebugPrintf("Bad PONG data from matching server - len %d\n", len);
            } else {
                raceListUpdateFromPong(o.bytes.data(), len, from, 1);
                // The two port bytes are copied in the order they have in the block, with no swap.
                // The PONG itself is still filed with the listed address.
                if (info.substitutePort) {
                    host.b[2] = o.bytes[10];
                    host.b[3] = o.bytes[11];
                }
            }
        } else if (kind == 10507) {
            // The accepted lengths match gameInfoBuild: 12 for no drivers, up to the full block.
            if (len > GAME_INFO_BYTES)
                DebugPrintf("Bad GAMEINFO from matching server - len %d (%d max)\n", len,
                            GAME_INFO_BYTES);
            else if (len < 12)
                DebugPrintf("Short GAMEINFO from matching server - len %d\n", len);
            else
                raceListSetGameInfo(o.bytes.data(), len, host, e.displayName.c_str());
        } else {
            DebugPrintf("Got unknown game info from matching server: %d\n", kind);
        }
    }
}

// True means the datagram was taken as a directory reply, even if it answered nothing outstanding;
// false means it was not one. The source is checked before the parser sees the data.
bool oxloHandleDirReply(const uint8_t* data, int32_t length, const NetAddr& from) {
    if (!data || length < 1 || data[0] != OxloMsg::kMagic) return false;
    if (!fromDirectoryServer(from)) return false;
    OxloMsg::SmallReply r;
    try {
        r = OxloMsg::ParseSmallReply(data, static_cast<size_t>(length));
    } catch (const OxloMsg::BadMessage&) {
        return false;
    }
    if (r.serviceType != OxloMsg::kServiceDirectory) return false;
    if (r.messageType == OxloMsg::kTypeStatusReply) {
        // Only the answer to the add or modify in flight counts; a remove's answer, a late
        // one or a forged one is dropped.
        if (g_listing.pendingId != 0 && r.requestId == g_listing.pendingId) {
            // Cleared first, so a repeated answer with the same id no longer counts.
            g_listing.pendingId = 0;
            netListingReplyStatus(r.status);
        } else if (r.status != OxloAPI::kOk) {
            DebugPrintf("OXLO status %d for request %u\n", r.status, r.requestId);
        }
        return true;
    }
    if (r.messageType == OxloMsg::kTypeMultiEntityReply) {
        if (!queryAsked(r.requestId)) return true;
        if (r.status != OxloAPI::kOk) {
            DebugPrintf("OXLO ERROR MESSAGE\n");
            return true;
        }
        takeEntries(r.entries);
        return true;
    }
    return false;
}

// ---- the network layer's side ----

// This machine's address as the lobby sees it: the host's own name resolves to 127.0.1.1 on
// many Linux systems, so the address of the first interface that is not loopback is taken,
// with the game socket's port.
std::atomic<uint32_t> g_localHostIp{0};
std::atomic<uint16_t> g_localHostPort{0};
// Set last, after the address and port are stored, so a reader that sees it true finds both filled
// in.
std::atomic<bool> g_localHostKnown{false};

void netDirectoryUseSet(bool on) {
    g_directoryUse = on;
    // Dropped before the lookup, so a failed one leaves netLocalAddressText with an empty string
    // rather than an old address.
    g_localHostKnown = false;
    if (!on) return;
    uint32_t ip = 0, mask = 0;
    NetAddr bound{};
    if (!sockPrimaryAddress(&ip, &mask) || !socketIsOpen(SOCKET_IP) ||
        !socketGetLocalAddress(SOCKET_IP, &bound))
        return;
    g_localHostIp = ip;
    g_localHostPort = netAddrPortHost(bound);
    g_localHostKnown = true;
}

void netLocalAddressText(char* out, int32_t capacity) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    if (!g_directoryUse || !g_localHostKnown) return;
    const NetAddr a = netAddrIp(g_localHostIp, g_localHostPort);
    char kind[8], text[48];
    netAddressText(&a, kind, text);
    snprintf(out, static_cast<size_t>(capacity), "%s", text);
}

// Zero in both countdowns makes the next host update and the next query send at once. The result
// tells whether the directory is in use.
bool netGameListingRefresh(void) {
    if (!g_directoryUse) return false;
    g_listing.countdown = 0;
    g_listing.queryCountdown = 0;
    return true;
}

int32_t netListingCountdown(void) {
    return g_listing.countdown;
}

void netListingRequestAdd(void) {
    // In mode 5, which the host update treats as a race, the request is ignored: the listing there
    // keeps its own interval and is an add anyway.
    if (sessionModeNumber() != 5) g_listing.forceAdd = true;
}

// Ends the wait for an answer. A refusal makes the next listing an add, but the countdown is
// untouched, so it goes out at its normal time.
void netListingReplyStatus(int32_t status) {
    g_listing.replyCountdown = 0;
    g_listing.registered = status == OxloAPI::kOk;
    if (status != OxloAPI::kOk) DebugPrintf("OXLO listing refused: %d\n", status);
}

bool netListingRegistered(void) {
    return g_listing.registered;
}

void netHostListingUpdate(void) {
    // servers() stands last, so the server list is not fetched for a program that hosts nothing or
    // has the directory turned off.
    if (netRole() != NET_MASTER || !g_directoryUse || servers().empty()) return;
    Listing& l = g_listing;
    // After 60 calls without an answer the countdown is zeroed, and this same call goes on to send
    // again. An answer that comes later finds no pending id.
    if (l.replyCountdown > 0 && --l.replyCountdown == 0) {
        DebugPrintf("No answer from the OXLO server: listing again\n");
        l.pendingId = 0;
        l.countdown = 0;
    }
    if (!l.forceAdd && --l.countdown > 0) return;
    const bool race = sessionModeNumber() == 5;
    // Reset before anything can fail, so an unforced attempt that fails waits a full interval. Set
    // to 300, the countdown reaches 0 on the 300th call.
    l.countdown = race ? 900 : 300;
    // Makes each listing sent in a race a full add. If a step before the build returns early, the
    // flag stays set and the next call tries again.
    if (race) l.forceAdd = true;
    PongInfo info;
    uint8_t block[PONG_MAX_BYTES];
    if (!linkPongMake(&info, 0)) return;
    const int32_t blockLength = linkPongEncode(block, info);
    NetAddr local{};
    if (!socketIsOpen(SOCKET_IP) || !socketGetLocalAddress(SOCKET_IP, &local)) {
        DebugPrintf("FAIL build local client address!\n");
        return;
    }
    const int32_t lifetime = race ? 90 : 30;
    int32_t length = 0;
    const uint8_t* msg;
    if (!l.registered || l.forceAdd) {
        l.forceAdd = false;
        // Until an OK arrives, later listings stay adds, since a modify needs an entry that the
        // directory has accepted.
        l.registered = false;
        msg = oxloBuildAddGame(&length, block, blockLength, lifetime, true);
    } else {
        msg = oxloBuildModifyGame(&length, block, blockLength, lifetime, false);
    }
    if (!msg) {
        DebugPrintf("FAIL build AddGame packet for OXLO\n");
        return;
    }
    const ServerAddr* to = nextServer();
    DebugPrintf("Pinging Ping Server\n");
    if (!to || !sendTo(*to, OxloMsg::Bytes(msg, msg + length))) {
        DebugPrintf("No OXLO server\n");
        return;
    }
    // Noted only after a successful send, so a listing that never left starts no wait.
    l.pendingId = g_lastBuiltId;
    l.replyCountdown = 60;
}

void netGameListQuery(void) {
    if (!g_directoryUse || servers().empty()) return;
    // From 5, four calls return and the fifth sends. The reset below comes before the build, so a
    // failed query also waits five calls.
    if (g_listing.queryCountdown-- > 1) return;
    g_listing.queryCountdown = 5;
    int32_t length = 0;
    const uint8_t* msg = oxloBuildGetGameList(&length);
    if (!msg) {
        DebugPrintf("FAIL build GetGameList packet for OXLO\n");
        return;
    }
    const ServerAddr* to = nextServer();
    if (!to || !sendTo(*to, OxloMsg::Bytes(msg, msg + length))) {
        DebugPrintf("No OXLO server\n");
        return;
    }
    noteQuery(g_lastBuiltId);
}

// Listings rotate among the servers, so the remove goes to all of them. Leaving the chat and
// logging out happen for a program that is not hosting too.
void netHostListingRemove(void) {
    if (netRole() == NET_MASTER && g_directoryUse) {
        int32_t length = 0;
        const uint8_t* msg = oxloBuildRemoveGame(&length);
        if (!msg) DebugPrintf("FAIL build RemoveGame packet for OXLO\n");
        const auto& v = servers();
        if (v.empty()) DebugPrintf("No OXLO server\n");
        for (const auto& s : v)
            if (msg && !sendTo(s, OxloMsg::Bytes(msg, msg + length)))
                DebugPrintf("No OXLO server\n");
    }
    oxloArenaChatLeave();
    oxloLogout();
}

// Ends the life of the pointers the builders returned. With serversKnown false, replies are
// refused until the servers are fetched again. The request id counter runs on, so a late answer
// does not match a new request.
void oxloNetEnd(void) {
    Listing& l = g_listing;
    l.getList.clear();
    l.add.clear();
    l.modify.clear();
    l.remove.clear();
    l.servers.clear();
    l.serversKnown = false;
    l.next = 0;
    l.sentOnce = false;
    l.countdown = 0;
    l.replyCountdown = 0;
    l.registered = false;
    l.forceAdd = false;
    l.pendingId = 0;
    l.queryCountdown = 0;
    memset(l.queryIds, 0, sizeof l.queryIds);
}
