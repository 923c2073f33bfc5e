// The race browser's side of the race list and the join: what the screen reads of a row,
// the pings it sends, the logins it starts and the handshake that ends a join.
#include "net/host_local.h"
#include "net/net_local.h"

#include <stdio.h>
#include <string.h>

#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"

namespace {

// Serves the race browser from copies of the race list and carries a join from login to handshake.
// Row queries go through rowOf, which refreshes s_rows and hands out one entry, so nothing is held
// between calls and a row may expire from one call to the next. A join sends a login, polls
// netJoinLoggedIn, starts the handshake and then polls netJoinHandshake. s_rows is shared scratch
// space that each lookup overwrites.
RaceEntry s_rows[RACE_LIST_ENTRIES];

// False for an index out of range, which leaves out untouched, or for an entry with no lifetime
// left, which has been copied by then. Callers must go by the result, not by the contents of out.
bool rowOf(int32_t row, RaceEntry* out) {
    if (row < 0 || row >= RACE_LIST_ENTRIES) return false;
    raceListSnapshot(s_rows);
    *out = s_rows[row];
    return out->lifetime > 0;
}

// The address of the typed-address login, kept for its handshake.
NetAddr s_typed{};

} // namespace

// The facts are zeroed before the lookup, so a false return for an unused row still leaves a
// defined, empty result.
bool netRaceFacts(int32_t row, NetRaceFacts* out) {
    if (!out) return false;
    *out = NetRaceFacts{};
    RaceEntry e;
    if (!rowOf(row, &e)) return false;
    out->used = true;
    out->accepting = raceEntryAccepting(e);
    out->gameInfo = e.hasGameInfo;
    out->password = (rd16(e.image + 8) & 0x8000) != 0;
    // The top three bits of the word, so 0 to 7: 0x6000 gives 3.
    out->edition = rd16(e.image + 2) >> 13;
    out->maxConnections = rd16(e.image + 16) & 0x3F;
    out->pingsSent = e.pingsSent;
    out->lastPingTick = e.lastPingTick;
    raceEntryNames(e, out->host, out->leader, out->track);
    return true;
}

void netRaceRowCells(int32_t row, char cells[NET_RACE_COLUMNS][NET_RACE_CELL], bool* accepting) {
    RaceEntry e{};
    const bool used = rowOf(row, &e);
    for (int32_t c = 0; c < NET_RACE_COLUMNS; ++c) {
        // Emptied first, so an unused row shows blank cells instead of what the caller's buffer
        // held before.
        cells[c][0] = 0;
        if (used) raceRowCell(e, c, cells[c], NET_RACE_CELL);
    }
    if (accepting) *accepting = used && raceEntryAccepting(e);
}

int32_t netRaceInfo(int32_t row, char host[33], char rows[][NET_RACE_CELL], int32_t capacity) {
    static_assert(NET_RACE_CELL == 64, "the rows are cells of the race table's width");
    host[0] = 0;
    RaceEntry e;
    if (!rowOf(row, &e)) return 0;
    char leader[33], track[33];
    raceEntryNames(e, host, leader, track);
    return raceInfoRows(e, rows, capacity);
}

void netRaceListClear(void) {
    raceListClear();
}
void netRaceListClearListed(void) {
    raceListClearListed();
}
void netRaceListAge(void) {
    raceListAge();
}

// True means only that the row was in use and both logins were handed over; the answer has to be
// polled for with netJoinLoggedIn.
bool netRaceJoin(int32_t row) {
    RaceEntry e;
    if (!rowOf(row, &e)) return false;
    netLoginSend(&e.address, true);
    netLoginSend(&e.address, false);
    return true;
}

bool netRacePing(int32_t row) {
    RaceEntry e;
    if (!rowOf(row, &e)) return false;
    // Noted in the list itself, since e is just a copy; netRacePingAllowed reads the count and
    // tick from there on its next lookup.
    raceListNotePing(row, osTickCount());
    netPingAddress(&e.address);
    return true;
}

bool netRacePingAllowed(int32_t row) {
    RaceEntry e;
    if (!rowOf(row, &e)) return false;
    // A tick of 0 stands for never pinged and gives the longest possible interval. The unsigned
    // difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    const uint32_t since = e.lastPingTick ? osTickCount() - e.lastPingTick : 0xFFFFFFFFu;
    return raceBrowserPingAllowed(rd16(e.image + 16) & 0x3F, e.pingsSent, since);
}

// The caller's cursor holds the last row chosen, so repeated calls step through the list. With a
// null cursor the search starts from -1 each time.
void netRacePingNext(int32_t* after) {
    const int32_t i = raceListNextToPing(after ? *after : -1);
    if (i < 0) return;
    // Moved on before the ping, so a row that expires in between does not hold the cursor back.
    if (after) *after = i;
    netRacePing(i);
}

void netRacePingAll(void) {
    netLanPingBroadcast();
    netGameListingRefresh();
}

int32_t netJoinTypedIp(const char* text) {
    if (!text || !text[0]) return NET_JOIN_BAD_ADDRESS;
    // The dotted form needs no lookup, so it is tried first; only text that fails here goes on to
    // the slow name search.
    if (netParseDotAddress(&s_typed, text)) {
        netLoginSend(&s_typed, true);
        return NET_JOIN_SENT;
    }
    ChatPut("Searching for domain name", 1);
    ChatPut("NOTE - this may take a while!", 1);
    if (!netParseDnsAddress(&s_typed, text, 0)) return NET_JOIN_NOT_FOUND;
    netAddressLog(&s_typed);
    netLoginSend(&s_typed, true);
    return NET_JOIN_SENT;
}

int32_t netJoinTypedIpx(const char* network, const char* node) {
    if (!netParseIpxAddress(&s_typed, network ? network : "", node ? node : ""))
        return NET_JOIN_BAD_ADDRESS;
    netAddressLog(&s_typed);
    netLoginSend(&s_typed, true);
    return NET_JOIN_SENT;
}

bool netJoinLoggedIn(void) {
    return netPollLogin();
}

void netJoinSendHandshake(void) {
    // The client's session must start first, because that allocates the reliable channel's pool
    // and sets up channel 0. On a repeated call it does nothing and only the handshake starts
    // again.
    multiSessionStartClient();
    multiClientHandshakeStart();
}

// Meant to be polled: NET_HANDSHAKE_NONE means nothing has arrived yet, while accepted and refused
// are final for the message read.
int32_t netJoinHandshake(void) {
    const int32_t type = arqPeekType(0);
    if (type == 0) return NET_HANDSHAKE_NONE;
    uint8_t message[HANDSHAKE_BYTES + 64];
    const int32_t length = arqReceiveCopy(0, message, sizeof message);
    if (type != 1) {
        DebugPrintf("Wrong ARQ packet received - tossed %d!!!\n", type);
        return NET_HANDSHAKE_REFUSED;
    }
    // Only a host's handshake of full length lets the join go on.
    const bool fromHost = length >= HANDSHAKE_BYTES && memcmp(message, "MASTER", 7) == 0;
    // Called on its own line so that it runs even when fromHost is false. The seven bytes compared
    // above include the terminating zero, so a longer word beginning with MASTER does not match.
    const bool accepted = multiHandleHandshake(0, message, length);
    return fromHost && accepted ? NET_HANDSHAKE_ACCEPTED : NET_HANDSHAKE_REFUSED;
}

void netJoinReset(void) {
    netLinkReset();
}

void netRaceJoinPassword(const char* password) {
    netJoinPasswordSet(password ? password : "");
}

bool netLocalIpxText(char node[48], char network[48]) {
    NetAddr a;
    if (!socketGetLocalAddress(SOCKET_IPX, &a)) return false;
    char kind[8], text[48];
    netAddressText(&a, kind, text);
    // "network:node" as the address text shows an IPX address.
    const char* colon = strchr(text, ':');
    // The precision cuts the text at the colon: "12:34" gives network "12" and node "34". Without
    // a colon the whole text becomes the network and the node is empty.
    snprintf(network, 48, "%.*s", colon ? (int)(colon - text) : (int)strlen(text), text);
    snprintf(node, 48, "%s", colon ? colon + 1 : "");
    return true;
}

int32_t netAddressBookCount(void) {
    return addressBookCount();
}
bool netAddressBookEntry(int32_t i, const char** name, int32_t* kind, const char** address) {
    const AddressBookEntry* e = addressBookAt(i);
    if (!e) return false;
    if (name) *name = e->name;
    if (kind) *kind = e->kind;
    if (address) *address = e->address;
    return true;
}
// The book is saved only after the change succeeded. False can therefore also mean that the entry
// was added in memory but the save failed; rename and delete work the same way.
bool netAddressBookAdd(int32_t kind, const char* address) {
    return addressBookAdd("[unnamed]", kind, address) && addressBookSave();
}
bool netAddressBookRename(int32_t i, const char* name) {
    return addressBookRename(i, name) && addressBookSave();
}
bool netAddressBookDelete(int32_t i) {
    return addressBookDelete(i) && addressBookSave();
}
void netAddressBookReload(void) {
    addressBookClear();
    addressBookLoad();
}

// Walks s_rows in place, so the visitor must not call the row functions here: they would refresh
// the rows under the loop. Names are not checked for duplicates, so a host who is also listed as a
// player is visited twice.
void netRaceNamesVisit(NetNameVisitor visit, void* data) {
    if (!visit) return;
    raceListSnapshot(s_rows);
    for (const RaceEntry& e : s_rows) {
        if (e.lifetime <= 0) continue;
        char host[33], leader[33], track[33];
        raceEntryNames(e, host, leader, track);
        if (host[0]) visit(host, data);
        char players[255][33];
        const int32_t n = raceEntryPlayers(e, players, 255);
        for (int32_t i = 0; i < n; ++i) visit(players[i], data);
    }
}
