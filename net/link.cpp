// The link layer: the sockets of a session, one peer record per player channel, LAN
// discovery by PING and PONG, the login by which a client gets a channel on a host, and the
// sorting of every datagram into link packets, game packets of known peers and the rest.
//
// A source address proves nothing: the host answers a LOGIN with a cookie first, no larger
// than the LOGIN, and tests and keeps nothing until the cookie comes back from that address;
// the LOGIN REPLY gives the link a secret that every game datagram of either side then ends
// in, and a datagram from a peer's address without it is dropped and counted, never obeyed.
// Link packets are taken only at their exact lengths and from the senders that may send
// them, the client's are matched to its own LOGIN by its nonce, and a datagram nobody expects
// is dropped without ending the pass.
#include "net/host_local.h"

#include "core/core_options.h"
#include "platform/sockets/sockets.h"
#include "platform/vexcore/vexcore.h"
#include "ui/ui_widgets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sodium.h>
#include <strings.h>

LinkState g_link;

namespace {

// PINGs this machine sent, so that only answers to them are taken.
struct PingSent {
    uint32_t tick;
    NetAddr to;
    bool broadcast;
};
PingSent s_pings[8];
NetTransmitHook s_transmit = nullptr;
int32_t s_pingNext = 0;

// The lines a stranger can make a host write with every datagram.
LogFlood s_floodLogin{"MASTER RCV LOGIN REQUEST", true};
LogFlood s_floodCookie{"MASTER RCV LOGIN REQUEST: cookie sent", true};
LogFlood s_floodDenied{"Login denied"};
LogFlood s_floodPing{"RCV PING_PKT_ID"};
LogFlood s_floodUnknown{"NET: RCV unknown port", true};
LogFlood s_floodOdd{"a link packet the host does not take", true};
LogFlood s_floodForged{"NET: datagram without its link's secret dropped"};
LogFlood s_floodGone{"NET: dropped link still sending", true};

// How often a joining client sends its LOGIN again when no answer came, and how many
// cookies it answers in one join.
constexpr uint32_t kJoinResendMs = 1000;
constexpr int32_t kJoinSendsMax = 8;
// Send-pump passes (two ticks each) without a datagram after which a link whose player logs
// in again from another port of her machine counts as left behind: two seconds.
constexpr int32_t kRejoinSilence = 30;

bool isHost(void) {
    return netRole() == NET_MASTER;
}

void addSubnet(const NetAddr& a) {
    if (g_link.subnetCount < NET_SUBNETS) g_link.subnets[g_link.subnetCount++] = a;
}

void addIpxSubnet(uint32_t network) {
    if (g_link.subnetCount > 11) return;
    for (int32_t i = 0; i < g_link.subnetCount; ++i)
        if (netAddrFamily(g_link.subnets[i]) == FAMILY_IPX &&
            rd32(g_link.subnets[i].b + 2) == network)
            return;
    NetAddr a{};
    wr16(a.b, FAMILY_IPX);
    memcpy(a.b + 2, &network, 4);
    memset(a.b + 6, 0xFF, 6);
    socketSetPort(&a, SOCKET_IPX);
    DebugPrintf("Subnet ADD: %x \n", network);
    addSubnet(a);
}

int32_t socketOfPeer(const NetAddr& a) {
    return netAddrFamily(a) == FAMILY_IPX ? SOCKET_IPX : SOCKET_IP;
}

void sendDenied(int32_t slot, const NetAddr& to, const char* reason, uint32_t nonce) {
    LoginDeniedPacket p;
    linkDeniedBuild(&p, reason, nonce);
    socketSend(slot, &to, &p, sizeof p);
}

bool keyIs(const uint8_t* a, const uint8_t* b) {
    return sodium_memcmp(a, b, LINK_KEY_BYTES) == 0;
}

// Counted, and told once a second: someone sends with a peer's address and not its secret.
void forgedDropped(const NetAddr& from, const char* what) {
    ++g_link.forged;
    if (!logFloodTake(&s_floodForged)) return;
    char kind[8], text[48];
    netAddressText(&from, kind, text);
    multiLog("NET: %s from %s %s without its link's secret dropped (%d so far)", what, kind, text,
             g_link.forged);
}

void notePing(uint32_t tick, const NetAddr& to, bool broadcast) {
    s_pings[s_pingNext] = PingSent{tick, to, broadcast};
    s_pingNext = (s_pingNext + 1) % 8;
}

// A PONG answers one of this machine's PINGs: its echo, and the address pinged unless the
// PING was a broadcast.
bool pongExpected(const PongInfo& info, const NetAddr& from) {
    for (const PingSent& p : s_pings) {
        if (p.tick == 0 || p.tick != info.echoTick) continue;
        if (p.broadcast || netAddrSame(p.to, from)) return true;
    }
    return false;
}

// The box when a socket cannot be opened, with the reason when another program holds its
// port.
void openFailureBox(const char* what, unsigned port) {
    if (socketOpenError() != SOCK_ERR_ADDRINUSE) {
        ErrorBox(what);
        return;
    }
    char text[256];
    snprintf(text, sizeof text,
             "%s: UDP port %u is in use, perhaps by another copy of the game. Only one program "
             "on this machine can host on a port: give this one another with a MULTI_PORT line "
             "in ve.ini.",
             what, port);
    ErrorBox(text);
}

bool fromHostAsked(const NetAddr& from) {
    return !isHost() && g_link.joinAsked && netAddrSame(g_link.peers[0].address, from);
}

void handlePing(const uint8_t* data, int32_t slot, const NetAddr& from) {
    if (!isHost()) return;
    if (logFloodTake(&s_floodPing)) {
        multiLog("RCV PING_PKT_ID");
        DebugPrintf("Master sending PING reply packet\n");
    }
    PongInfo info;
    if (!linkPongMake(&info, rd32(data + 4))) return;
    uint8_t out[PONG_MAX_BYTES];
    const int32_t length = linkPongEncode(out, info);
    // Anyone can write the PING's sender: the answer is never larger than the PING.
    if (length <= PING_BYTES) socketSend(slot, &from, out, length);
}

enum { PENDING_PER_ADDRESS = 2 };

void answerLogin(int32_t c, int32_t slot, const NetAddr& from, uint32_t tick, uint32_t nonce) {
    LoginReplyPacket reply;
    const int32_t limitMs = g_gameOptions.latencyLimit < 0 ? 0 : g_gameOptions.latencyLimit;
    linkLoginReplyBuild(&reply, c, tick, static_cast<uint32_t>(limitMs), nonce, g_link.key[c]);
    socketSend(slot, &from, &reply, sizeof reply);
}

void dropPending(int32_t c, const char* why) {
    multiLog("Pending login of %s[%d] dropped: %s", g_link.peers[c].user, c, why);
    channelLogout(c);
}

// The record for an admitted LOGIN: the released place of the same player on the same
// machine, else a free one; logins still waiting for their handshake give way, the oldest
// first, to a newer one from their own machine beyond its share, or when none is free.
int32_t chooseRecord(const char* user, const NetAddr& from) {
    const int32_t limit =
        g_link.maxPlayers < 1 ? 1 : (g_link.maxPlayers > 32 ? 32 : g_link.maxPlayers);
    int32_t mine = 0, oldestMine = -1, oldest = -1;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        if (!linkPending(c)) continue;
        const int32_t tick = g_link.peers[c].loginTick;
        if (oldest < 0 || tick - g_link.peers[oldest].loginTick < 0) oldest = c;
        if (!netAddrSameHost(g_link.peers[c].address, from)) continue;
        ++mine;
        if (oldestMine < 0 || tick - g_link.peers[oldestMine].loginTick < 0) oldestMine = c;
    }
    if (mine >= PENDING_PER_ADDRESS) dropPending(oldestMine, "a newer one from its address");
    for (int32_t c = 0; c < NET_CHANNELS; ++c)
        if (!g_link.peers[c].connected && g_link.peers[c].user[0] &&
            strcmp(g_link.peers[c].user, user) == 0 &&
            netAddrSameHost(g_link.lastAddress[c], from)) {
            multiLog("Reconnecting user %s", user);
            DebugPrintf("Reconnecting user %s\n", user);
            return c;
        }
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < limit; ++i) {
            const int32_t c = (g_link.roundRobin + i) % limit;
            if (g_link.peers[c].connected) continue;
            g_link.roundRobin = (c + 1) % limit;
            DebugPrintf("SOCKET LOGIN: %s\n", user);
            return c;
        }
        if (pass == 0 && oldest >= 0 && linkPending(oldest))
            dropPending(oldest, "no place left for a new one");
        else
            break;
    }
    return -1;
}

// The LOGIN of a sender whose address is proven (its cookie came back, or the lobby service
// vouched for the held LOGIN it sent with one).
void admitLogin(const uint8_t* data, int32_t slot, const NetAddr& from) {
    if (!isHost() || !g_link.acceptingLogins) return;
    if (logFloodTake(&s_floodLogin)) DebugPrintf("MASTER RCV LOGIN REQUEST\n");
    LoginPacket login;
    memcpy(&login, data, sizeof login);
    char user[32], password[12];
    // The name as every log, list and screen will hold it: no control byte of the sender's.
    netFieldName(user, sizeof user, data + 4, 32);
    netFieldText(password, sizeof password, data + 36, 12);
    memset(login.password, 0, sizeof login.password);
    // An invited user without the password waits, unanswered, for the lobby service's word.
    if (oxloInviteHold(data, slot, from)) {
        memset(password, 0, sizeof password);
        return;
    }
    const int32_t known = linkFindPeer(from);
    char reason[80];
    const char* denial = linkLoginCheck(user, password, from, known, reason, sizeof reason);
    memset(password, 0, sizeof password);
    // A refused LOGIN leaves the channel it came from alone, whoever sent it.
    if (denial) {
        if (denial[0]) sendDenied(slot, from, denial, login.nonce);
        return;
    }
    if (known >= 0 && linkPending(known)) {
        // The same login again (its answer lost): answered again, its deadline kept.
        answerLogin(known, slot, from, login.tick, login.nonce);
        return;
    }
    if (known >= 0) {
        DebugPrintf("Duplicate login request, chan %d\n", known);
        channelLogout(known);
    }
    // The same player back from another port of her machine: her old link is given up.
    const int32_t held = linkNameHolder(user, from, known);
    if (held >= 0) {
        multiLog("Rejoin of %s[%d] from a new port: the old link is dropped",
                 g_link.peers[held].user, held);
        channelLogout(held);
    }
    const int32_t chosen = known >= 0 ? known : chooseRecord(user, from);
    if (chosen < 0) return; // a full table drops the LOGIN without an answer
    if (chosen > g_link.highestPeer) g_link.highestPeer = chosen;
    PeerLink& peer = g_link.peers[chosen];
    memset(&peer, 0, sizeof peer);
    peer.address = from;
    peer.socketSlot = slot;
    netFieldPut(reinterpret_cast<uint8_t*>(peer.user), sizeof peer.user, user);
    g_link.lastAddress[chosen] = from;
    linkKeyMake(g_link.key[chosen]);
    channelLinkOpen(chosen);
    char kind[8], text[48];
    netAddressText(&from, kind, text);
    multiLog("New login %d: %s", chosen, user);
    DebugPrintf("Network NODE %s NET %s\n", text, kind);
    answerLogin(chosen, slot, from, login.tick, login.nonce);
}

// Every LOGIN: from an address not yet proven it is answered with the cookie alone (smaller
// than the LOGIN) and neither tested, counted against anyone nor kept.
void handleLogin(const uint8_t* data, int32_t slot, const NetAddr& from) {
    if (!isHost() || !g_link.acceptingLogins) return;
    LoginPacket login;
    memcpy(&login, data, sizeof login);
    memset(login.password, 0, sizeof login.password);
    if (linkCookieValid(from, login.cookie)) {
        admitLogin(data, slot, from);
        return;
    }
    if (logFloodTake(&s_floodCookie)) DebugPrintf("MASTER RCV LOGIN REQUEST: cookie sent\n");
    uint8_t cookie[LINK_COOKIE_BYTES];
    linkCookieOf(from, cookie);
    CookiePacket answer;
    linkCookieBuild(&answer, login.tick, login.nonce, cookie);
    static_assert(COOKIE_BYTES <= LOGIN_BYTES);
    socketSend(slot, &from, &answer, sizeof answer);
}

// The client's LOGIN to the host it asked, with the cookie once the host gave one.
void sendJoinLogin(void) {
    const NetAddr& host = g_link.peers[0].address;
    LoginPacket p;
    g_link.joinTick = osTickCount();
    // The password typed to join, and only to a race that asks for one.
    linkLoginBuild(&p, g_gameOptions.userId, netLoginPasswordFor(host), g_link.joinTick,
                   g_link.joinNonce, g_link.joinCookie);
    ++g_link.joinSends;
    g_link.joinSentMs = osTickCount();
    const int32_t slot = socketOfPeer(host);
    if (socketIsOpen(slot)) socketSend(slot, &host, &p, sizeof p);
    memset(&p, 0, sizeof p);
}

// An answer to this client's LOGIN: from the host it asked, echoing its nonce.
bool answersJoin(const NetAddr& from, uint32_t nonce) {
    if (!fromHostAsked(from) || g_link.loggedIn) return false;
    if (nonce == g_link.joinNonce) return true;
    forgedDropped(from, "a login answer");
    return false;
}

void handleCookie(const uint8_t* data, const NetAddr& from) {
    if (isHost()) {
        if (logFloodTake(&s_floodOdd)) DebugPrintf("MASTER RCV COOKIE EH?\n");
        return;
    }
    CookiePacket c;
    memcpy(&c, data, sizeof c);
    if (g_link.joinDenied || !answersJoin(from, c.nonce) || g_link.joinSends >= kJoinSendsMax)
        return;
    memcpy(g_link.joinCookie, c.cookie, sizeof g_link.joinCookie);
    sendJoinLogin();
}

// The host dropped this client's link: it is told so, and leaves the race as if kicked.
void handleGone(const uint8_t* data, const NetAddr& from) {
    if (isHost() || !g_link.loggedIn || !netAddrSame(g_link.peers[0].address, from)) return;
    GonePacket g;
    memcpy(&g, data, sizeof g);
    if (!keyIs(g.key, g_link.key[0])) {
        forgedDropped(from, "a GONE");
        return;
    }
    multiLog("NET: the host has dropped this connection");
    if (!g_sess.pendingEvent) ChatPut("The server has dropped this connection.", 1);
    multiRaiseEvent(EVENT_LEAVE);
}

// On a host: a datagram from where a dropped link's client was, with that link's secret.
// The client is told its link is gone (a datagram smaller than the one it sent), once a
// second at most.
bool tellGone(const uint8_t* data, int32_t length, int32_t slot, const NetAddr& from) {
    if (!isHost() || length < GONE_BYTES || data[0] < 1 || data[0] > 8) return false;
    static const uint8_t kNone[LINK_KEY_BYTES] = {};
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        if (g_link.peers[c].connected || !netAddrSame(g_link.lastAddress[c], from) ||
            keyIs(g_link.lastKey[c], kNone) ||
            !keyIs(data + length - LINK_KEY_BYTES, g_link.lastKey[c]))
            continue;
        const uint32_t now = osTickCount();
        if (g_link.goneTold[c] && static_cast<int32_t>(now - g_link.goneTold[c]) < 1000)
            return true;
        g_link.goneTold[c] = now | 1u;
        if (logFloodTake(&s_floodGone))
            DebugPrintf("NET: telling a dropped link %d it is gone\n", c);
        GonePacket g;
        g.kind = LINK_GONE;
        memcpy(g.key, g_link.lastKey[c], sizeof g.key);
        socketSend(slot, &from, &g, sizeof g);
        return true;
    }
    return false;
}

void handleLoginReply(const uint8_t* data, const NetAddr& from) {
    if (isHost()) {
        if (logFloodTake(&s_floodOdd)) DebugPrintf("MASTER RCV LOGIN REPLY EH?\n");
        return;
    }
    LoginReplyPacket r;
    memcpy(&r, data, sizeof r);
    if (!answersJoin(from, r.nonce) || r.channel >= NET_CHANNELS) return;
    if (r.maxLatency) {
        const int32_t latency = static_cast<int32_t>(osTickCount() - r.tick) / 2;
        DebugPrintf("Login request latency %d max %u\n", latency, r.maxLatency);
        if (latency > static_cast<int32_t>(r.maxLatency)) {
            char text[200];
            snprintf(text, sizeof text,
                     "Login denied - latency too high.  Your latency is %d milliseconds, but the "
                     "server will only allow %u milliseconds.",
                     latency, r.maxLatency);
            g_link.joinDenied = true;
            snprintf(g_link.joinDeniedText, sizeof g_link.joinDeniedText, "%s", text);
            netConnectLoginDenied(text);
            return;
        }
    }
    g_link.clientChannel = r.channel;
    memcpy(g_link.key[0], r.key, LINK_KEY_BYTES);
    DebugPrintf("Got login reply packet(%d)\n", r.channel);
    g_link.loggedIn = true;
}

void handleDenied(const uint8_t* data, const NetAddr& from) {
    if (isHost()) return;
    LoginDeniedPacket d;
    memcpy(&d, data, sizeof d);
    if (!answersJoin(from, d.nonce)) return;
    char reason[80];
    netFieldName(reason, sizeof reason, data + 4, 76);
    DebugPrintf("Login denied: %s\n", reason);
    g_link.joinDenied = true;
    snprintf(g_link.joinDeniedText, sizeof g_link.joinDeniedText, "%s", reason);
    netConnectLoginDenied(reason);
}

// A link packet; false when the datagram is not one.
bool handleLink(const uint8_t* data, int32_t length, int32_t slot, const NetAddr& from) {
    switch (linkKindOf(data, length)) {
    case LINK_PING: handlePing(data, slot, from); return true;
    case LINK_PONG: {
        if (isHost()) {
            if (logFloodTake(&s_floodOdd)) DebugPrintf("MASTER RCV PONG - EH?\n");
            return true;
        }
        PongInfo info;
        if (linkPongDecode(data, length, &info) && pongExpected(info, from)) {
            multiLog("SLAVE RCV PONG_PKT_ID");
            g_link.lastPongFrom = from;
            ++g_link.pongsHeard;
            raceListUpdateFromPong(data, length, from, 0);
        }
        return true;
    }
    case LINK_LOGIN: handleLogin(data, slot, from); return true;
    case LINK_LOGIN_REPLY: handleLoginReply(data, from); return true;
    case LINK_HOST_INFO:
        // Nothing sends it, and its address record would be the packet's own first 16 bytes,
        // whose family is the kind itself: no race could be reached at it, so a client lists
        // none (a listed race comes through the directory instead).
        if (isHost() && logFloodTake(&s_floodOdd)) DebugPrintf("Server got HOST_INFO_PKT ???\n");
        return true;
    case LINK_LOGIN_DENIED: handleDenied(data, from); return true;
    case LINK_COOKIE: handleCookie(data, from); return true;
    case LINK_GONE: handleGone(data, from); return true;
    default: return false;
    }
}

} // namespace

void netSetTransmitHook(NetTransmitHook hook) {
    s_transmit = hook;
}

void linkHeldLoginsPoll(void) {
    uint8_t login[LOGIN_BYTES];
    int32_t slot = 0;
    NetAddr from{};
    while (oxloInviteSettled(login, &slot, &from)) admitLogin(login, slot, from);
}

int32_t linkFindPeer(const NetAddr& address) {
    for (int32_t c = 0; c <= g_link.highestPeer && c < NET_CHANNELS; ++c)
        if (g_link.peers[c].connected && netAddrSame(g_link.peers[c].address, address)) return c;
    return -1;
}

bool linkPending(int32_t c) {
    return c >= 0 && c < NET_CHANNELS && g_link.peers[c].connected && !channelIsActive(c);
}

int32_t linkNameHolder(const char* user, const NetAddr& from, int32_t known) {
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        const PeerLink& p = g_link.peers[c];
        if (c == known || !p.connected || strcasecmp(p.user, user) != 0 ||
            !netAddrSameHost(p.address, from))
            continue;
        return linkPending(c) || g_sess.traffic[c].silence >= kRejoinSilence ? c : -1;
    }
    return -1;
}

int32_t netFieldLimit(void) {
    const int32_t maxConn = g_gameOptions.maxPlayers;
    return maxConn < g_link.maxPlayers ? maxConn : g_link.maxPlayers;
}

const char* linkLoginCheck(const char* user, const char* password, const NetAddr& from,
                           int32_t known, char* text, size_t size) {
    auto denied = [&](const char* line, const char* reason) {
        if (logFloodTake(&s_floodDenied)) multiLog(line, user);
        snprintf(text, size, "%s", reason);
        return text;
    };
    if (!user[0]) {
        if (logFloodTake(&s_floodDenied)) multiLog("Login denied - no user name");
        snprintf(text, size, "%s", "Login denied - no user name");
        return text;
    }
    if (linkRefused(from, user))
        return denied("Disallowed login - %s was removed from this race",
                      "Login denied - you have been removed from this race");
    const int32_t filter = oxloUserFilter(user, from);
    if (filter == 1)
        return denied("Login denied - muzzled user %s", "Login denied - you have been muzzled");
    if (filter == 2) {
        DebugPrintf("Invited user: %s\n", user);
    } else if (g_gameOptions.hostPassword[0]) {
        // An address that keeps guessing waits longer each time; its guesses are not tried.
        if (const int32_t wait = linkGuardWait(from)) {
            if (logFloodTake(&s_floodDenied)) multiLog("Login denied - %s waits %d s", user, wait);
            // Told once a second at most: a flood of guesses is not answered one by one.
            if (!linkGuardAnswer(from))
                text[0] = 0;
            else
                snprintf(text, size, "Login denied - too many bad passwords, try again in %d s",
                         wait);
            return text;
        }
        if (strcmp(password, g_gameOptions.hostPassword) != 0) {
            linkGuardFailure(from);
            return denied("Login denied - bad password from %s", "Login denied - bad password");
        }
        linkGuardSuccess(from);
    }
    // A name is one driver's: nobody else connected may go by it, nor may the host's player.
    // Her own machine may take it back from a link that is only waiting or has gone quiet.
    const bool hostDrives = !isOxloServerContext();
    const int32_t held = linkNameHolder(user, from, known);
    bool taken = hostDrives && strcasecmp(user, g_gameOptions.userId) == 0;
    for (int32_t c = 0; c < NET_CHANNELS && !taken; ++c)
        taken = c != known && c != held && g_link.peers[c].connected &&
                strcasecmp(g_link.peers[c].user, user) == 0;
    if (taken)
        return denied("Login denied - %s is already in this race",
                      "Login denied - that name is already in this race");
    int32_t active = channelCountActive();
    if (known >= 0 && channelIsActive(known)) --active;
    if (held >= 0 && channelIsActive(held)) --active;
    if (active + 1 >= netFieldLimit()) {
        DebugPrintf("Disallowed login - max logins reached\n");
        snprintf(text, size, "%s", "Login denied - field full!");
        return text;
    }
    return nullptr;
}

bool netBegin(bool ipx, bool ip, bool internet) {
    if (!SocketBegin()) {
        ErrorBox("Could not initialize WINSOCK.");
        multiLog("Socket Begin fails!");
        return false;
    }
    // A client may talk from any port; a host must be found on the game port.
    const bool anyPort = !isHost();
    const uint16_t placed = socketGamePort();
    const uint16_t gamePort = static_cast<uint16_t>(placed >> 8 | (placed & 0xFF) << 8);
    if ((ip || internet) && !socketOpen(SOCKET_IP, FAMILY_IP, anyPort)) {
        DebugPrintf("Could not open IP socket\n");
        openFailureBox("Could not open IP socket", gamePort);
        if (socketIsOpen(SOCKET_IP)) socketClose(SOCKET_IP);
        return false;
    }
    if (ipx && !socketOpen(SOCKET_IPX, FAMILY_IPX, anyPort)) {
        DebugPrintf("Could not open IPX socket\n");
        openFailureBox("Could not open IPX socket", ipxUdpPort(gamePort));
        if (socketIsOpen(SOCKET_IPX)) socketClose(SOCKET_IPX);
        if (socketIsOpen(SOCKET_IP)) socketClose(SOCKET_IP);
        return false;
    }
    if (!socketIsOpen(SOCKET_IP) && !socketIsOpen(SOCKET_IPX)) {
        ErrorBox("Init failed - please enable IPX and/or TCP/IP and try again!");
        multiLog("NO SOCKETS SELECTED");
        return false;
    }
    g_link.subnetCount = 0;
    NetAddr local{};
    if (socketIsOpen(SOCKET_IPX) && socketGetLocalAddress(SOCKET_IPX, &local)) {
        addIpxSubnet(rd32(local.b + 2));
        DebugPrintf("Insert local subnet\n");
    }
    bool haveIp = false;
    for (int32_t i = 0; i < g_link.subnetCount; ++i)
        haveIp |= netAddrFamily(g_link.subnets[i]) == FAMILY_IP;
    if (g_link.subnetCount < NET_SUBNETS && !haveIp) {
        NetAddr b = netAddrIp(0xFFFFFFFFu, 0);
        socketSetPort(&b, SOCKET_IP);
        DebugPrintf("IP ADD: %x \n", 0xFFFFFFFFu);
        addSubnet(b);
    }
    memset(g_link.peers, 0, sizeof g_link.peers);
    memset(g_link.lastAddress, 0, sizeof g_link.lastAddress);
    memset(g_link.key, 0, sizeof g_link.key);
    memset(g_link.lastKey, 0, sizeof g_link.lastKey);
    memset(g_link.goneTold, 0, sizeof g_link.goneTold);
    g_link.forged = 0;
    g_link.highestPeer = 0;
    g_link.roundRobin = 0;
    linkGuardReset();
    adminLockoutReset();
    g_link.begun = true;
    g_link.acceptingLogins = false;
    g_link.loggedIn = false;
    g_link.joinAsked = g_link.joinDenied = false;
    memset(s_pings, 0, sizeof s_pings);
    if (internet) netDirectoryUseSet(true);
    return true;
}

void netEnd(void) {
    for (int32_t s = 0; s < NET_SOCKET_SLOTS; ++s)
        if (socketIsOpen(s)) socketClose(s);
    socketEnd();
    oxloNetEnd();
    g_link.begun = false;
    g_link.loggedIn = false;
    g_link.roundRobin = 0;
    g_link.joinAsked = false;
}

void netLinkReset(void) {
    channelLogout(0);
    channelLinkOpen(0);
    g_link.loggedIn = false;
    g_link.roundRobin = 0;
}

bool netReceive(uint8_t* buffer, int32_t capacity, int32_t* channel, int32_t* length) {
    // Room for a directory server's game list; everything else stays within NET_RECV_BYTES.
    static thread_local uint8_t data[NET_DIR_REPLY_BYTES];
    for (int32_t slot = 0; slot < NET_SOCKET_SLOTS; ++slot) {
        while (socketIsOpen(slot)) {
            NetAddr from{};
            int32_t full = 0;
            const int32_t n = socketRecv(slot, &from, data, sizeof data, &full);
            if (n <= 0) break;
            if (full > n) continue; // larger than any packet of ours
            if (n > NET_RECV_BYTES && !oxloHandleDirReply(data, n, from)) continue;
            const int32_t peer = linkFindPeer(from);
            // A client hears only its host on channel 0, and game packets only once its login
            // was answered: until then the host sends link packets alone. A game packet ends
            // in its link's secret, which no link packet of the peer's does.
            const bool known = peer >= 0 && (isHost() || (peer == 0 && g_link.loggedIn));
            const bool game = data[0] >= 1 && data[0] <= 8;
            if (known && game && n > LINK_KEY_BYTES &&
                keyIs(data + n - LINK_KEY_BYTES, g_link.key[peer])) {
                const int32_t bytes = n - LINK_KEY_BYTES;
                if (bytes > capacity) continue;
                memcpy(buffer, data, bytes);
                *channel = peer;
                *length = bytes;
                return true;
            }
            if (handleLink(data, n, slot, from)) continue;
            if (oxloHandleDirReply(data, n, from)) continue;
            if (known && game) {
                forgedDropped(from, "a game datagram");
                continue;
            }
            if (tellGone(data, n, slot, from)) continue;
            // Anyone can send these: one line a second, not one a datagram.
            if (!logFloodTake(&s_floodUnknown)) continue;
            char kind[8], text[48];
            netAddressText(&from, kind, text);
            DebugPrintf("NET: RCV unknown port %s %s\n", kind, text);
        }
    }
    return false;
}

bool netSend(int32_t channel, const void* data, int32_t length) {
    if (channel < 0 || channel >= NET_CHANNELS) return false;
    if (s_transmit) return s_transmit(channel, static_cast<const uint8_t*>(data), length);
    uint8_t framed[NET_RECV_BYTES];
    const int32_t n = netFrame(channel, data, length, framed, sizeof framed);
    if (n == 0) return false;
    const NetAddr& a = g_link.peers[channel].address;
    const int32_t family = netAddrFamily(a);
    if (family != FAMILY_IP && family != FAMILY_IPX) {
        DebugPrintf("_SOCK: Bad socket type: %d\n", family);
        return socketIsOpen(SOCKET_IPX) && socketSend(SOCKET_IPX, &a, framed, n);
    }
    return socketSend(socketOfPeer(a), &a, framed, n);
}

void netPingAddress(const NetAddr* address) {
    if (!address) return;
    PingPacket p;
    const uint32_t tick = osTickCount() | 1u; // never 0: 0 marks an empty record
    linkPingBuild(&p, tick, g_gameOptions.userId);
    notePing(tick, *address, false);
    const int32_t slot = socketOfPeer(*address);
    if (socketIsOpen(slot)) socketSend(slot, address, &p, sizeof p);
}

void netLanPingBroadcast(void) {
    PingPacket p;
    const uint32_t tick = osTickCount() | 1u;
    linkPingBuild(&p, tick, g_gameOptions.userId);
    for (int32_t i = 0; i < g_link.subnetCount; ++i) {
        const NetAddr& a = g_link.subnets[i];
        const bool ipx = netAddrFamily(a) == FAMILY_IPX;
        if (ipx ? !g_gameOptions.connectIpx : !g_gameOptions.connectIp) continue;
        const int32_t slot = ipx ? SOCKET_IPX : SOCKET_IP;
        if (!socketIsOpen(slot)) continue;
        DebugPrintf("NETBROADCAST subnet %d\n", i);
        notePing(tick, a, true);
        socketSend(slot, &a, &p, sizeof p);
    }
    netGameListQuery();
}

void netLoginSend(const NetAddr* address, bool notices) {
    if (!address) return;
    // The same join asked again (the join screen sends its LOGIN twice): the answers to the
    // first LOGIN still count.
    const bool again = g_link.joinAsked && !g_link.loggedIn && !g_link.joinDenied &&
                       netAddrSame(g_link.peers[0].address, *address);
    channelLogout(0);
    channelLinkOpen(0);
    g_link.loggedIn = false;
    g_link.joinDenied = false;
    g_link.joinDeniedText[0] = 0;
    g_link.peers[0].address = *address;
    g_link.peers[0].socketSlot = socketOfPeer(*address);
    g_link.joinAsked = true;
    if (notices) {
        if (netAddrFamily(*address) == FAMILY_IPX) {
            char kind[8], text[48];
            netAddressText(address, kind, text);
            ChatPut("Attempting connect to IPX", 1);
            ChatPut(text, 1);
        } else {
            ChatPut("Attempting connect to Internet", 1);
        }
    }
    if (!again) {
        g_link.joinNonce = linkNonceMake();
        memset(g_link.joinCookie, 0, sizeof g_link.joinCookie);
    }
    g_link.joinSends = 0;
    multiLog("Sending LOGIN for %s", g_gameOptions.userId);
    sendJoinLogin();
}

bool netPollLogin(void) {
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = 0, length = 0;
    // Game packets that arrive before the session starts carry nothing a join needs.
    for (int32_t guard = 0; guard < 256 && netReceive(buffer, sizeof buffer, &channel, &length);
         ++guard) {
    }
    // A LOGIN or its cookie lost on the way: asked again, a few times.
    if (g_link.joinAsked && !g_link.loggedIn && !g_link.joinDenied &&
        g_link.joinSends < kJoinSendsMax && osTickCount() - g_link.joinSentMs >= kJoinResendMs)
        sendJoinLogin();
    return g_link.loggedIn;
}

void netSetMaxPlayers(int32_t n) {
    if (n < 0) return;
    g_link.maxPlayers = n;
    g_link.acceptingLogins = n > 0;
}

bool netAcceptingLogins(void) {
    return g_link.acceptingLogins;
}

void netAddressText(const NetAddr* address, char* kind, char* text) {
    const NetAddr& a = *address;
    if (netAddrFamily(a) == FAMILY_IPX) {
        strcpy(kind, "IPX");
        snprintf(text, 48, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", a.b[2], a.b[3], a.b[4],
                 a.b[5], a.b[6], a.b[7], a.b[8], a.b[9], a.b[10], a.b[11]);
        return;
    }
    strcpy(kind, "IP");
    snprintf(text, 48, "%d.%d.%d.%d:%d", a.b[4], a.b[5], a.b[6], a.b[7], netAddrPortHost(a));
}

void netAddressLog(const NetAddr* address) {
    char kind[8], text[48];
    netAddressText(address, kind, text);
    DebugPrintf("Network NODE %s NET %s\n", text, kind);
}

bool netParseDotAddress(NetAddr* address, const char* text) {
    *address = NetAddr{};
    if (!text) return false;
    uint32_t parts[4] = {};
    const char* p = text;
    for (int32_t i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9') return false;
        uint32_t v = 0;
        int32_t digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 4)
            v = v * 10 + static_cast<uint32_t>(*p++ - '0'), ++digits;
        if (v > 255 || (*p >= '0' && *p <= '9')) return false;
        parts[i] = v;
        if (i < 3 && *p++ != '.') return false;
    }
    const uint32_t ip = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    *address = netAddrIp(ip, 0);
    socketSetPort(address, SOCKET_IP);
    if (*p == ':') {
        ++p;
        int64_t port = 0;
        int32_t digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 7) port = port * 10 + (*p++ - '0'), ++digits;
        // A port is 1 to 65535: 65536 does not fit the address record.
        if (digits == 0 || *p || port < 1 || port > 65535) {
            DebugPrintf("Bad port number: %lld\n", static_cast<long long>(port));
            *address = NetAddr{};
            return false;
        }
        DebugPrintf("Got port %lld\n", static_cast<long long>(port));
        *address = netAddrIp(ip, static_cast<uint16_t>(port));
        return true;
    }
    if (*p) {
        *address = NetAddr{};
        return false;
    }
    return true;
}

bool netParseDnsAddress(NetAddr* address, const char* text, int32_t port) {
    *address = NetAddr{};
    if (!text || !*text) return false;
    char name[256];
    snprintf(name, sizeof name, "%s", text);
    char* colon = strrchr(name, ':');
    int32_t usePort = port;
    if (colon) {
        *colon = 0;
        const int32_t p = atoi(colon + 1);
        if (p < 1 || p > 65535) return false;
        usePort = p;
        DebugPrintf("Got PORT from DNS ADDRESS: %d\n", p);
    }
    uint32_t ip = 0;
    if (!sockResolve(name, &ip)) return false;
    *address = netAddrIp(ip, static_cast<uint16_t>(usePort > 0 ? usePort : 0));
    if (usePort <= 0) socketSetPort(address, SOCKET_IP);
    return true;
}

bool netParseIpxAddress(NetAddr* address, const char* network, const char* node) {
    *address = NetAddr{};
    wr16(address->b, FAMILY_IPX);
    auto hex = [](char c) -> int32_t {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        _Error("%s\n", "Bad subnet character in net.cfg!");
        return 0;
    };
    auto fill = [&](const char* text, uint8_t* out, int32_t bytes) {
        for (int32_t i = 0; i < bytes * 2; ++i) {
            const char c = text && static_cast<size_t>(i) < strlen(text) ? text[i] : '0';
            out[i / 2] = static_cast<uint8_t>(out[i / 2] << 4 | hex(c));
        }
    };
    fill(network, address->b + 2, 4);
    fill(node, address->b + 6, 6);
    socketSetPort(address, SOCKET_IPX);
    return true;
}

int32_t channelSlotMask(uint8_t mask[8]) {
    memset(mask, 0, 8);
    int32_t n = 0;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        if (!channelIsActive(c)) continue;
        mask[(c + 2) / 8] |= static_cast<uint8_t>(1u << ((c + 2) % 8));
        ++n;
    }
    return n;
}
