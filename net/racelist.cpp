// The race browser's tables: the races heard on the local network (or listed by the online
// directory), the address book, and the client's join as the browser follows it. The receive
// pump, the browser's tick and the main thread all touch the race list, so it has a lock.
#include "net/host_local.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"

namespace {

// Keeps three fixed tables of state and the operations on them. Pongs are unpacked into a
// fixed-layout image and put in a race slot found by address and host name; game info, ping choice
// and name display then read that slot. Race functions take s_listLock themselves, while sameHost
// and findByAddress expect the caller to hold it. The address book has no lock of its own and goes
// to disk only through its load and save. Join refusals and passwords are set under s_joinLock.
std::mutex s_listLock;
// A slot is free once its lifetime reaches 0, so a zeroed table is an empty one. Ageing leaves the
// old contents in place, so readers must check lifetime first.
RaceEntry s_races[RACE_LIST_ENTRIES];

// Entries 0 to s_bookCount - 1 are in use with no gaps.
AddressBookEntry s_book[ADDRESS_BOOK_ENTRIES];
int32_t s_bookCount = 0;

std::mutex s_joinLock;
bool s_deniedPending = false; // a refusal the race browser has not shown yet
// Stays filled after the pending flag is cleared, so netConnectDeniedText can still return it.
char s_deniedText[LOGIN_DENIED_TEXT + 1];
char s_joinPassword[HOST_PASSWORD_MAX + 1];
// What netLoginPasswordFor last chose, which is empty for a race that asks for no password.
char s_sentPassword[HOST_PASSWORD_MAX + 1];

// The image's text after offset at: at most 32 characters inside the block.
size_t textIn(const uint8_t* block, int32_t length, int32_t at, uint8_t* out) {
    size_t n = 0;
    // The bound is tested before the byte is read, so a start beyond the block gives an empty
    // string. With the terminator, out needs 33 bytes.
    while (at + static_cast<int32_t>(n) < length && n < 32 && block[at + n]) {
        out[n] = block[at + n];
        ++n;
    }
    out[n] = 0;
    return n;
}

// The image must already be unpacked, with the host name at 26. A host that changes its name on
// the same IP address and port no longer matches and gets a new slot, while the old one ages out.
bool sameHost(const RaceEntry& e, const NetAddr& from, const uint8_t* image) {
    if (e.lifetime <= 0 || netAddrFamily(e.address) != netAddrFamily(from)) return false;
    if (netAddrFamily(from) == FAMILY_IPX) return memcmp(e.address.b, from.b, 14) == 0;
    // Two hosts on one machine differ by their port, whatever their names.
    return netAddrIpHost(e.address) == netAddrIpHost(from) &&
           netAddrPortHost(e.address) == netAddrPortHost(from) &&
           strncmp(reinterpret_cast<const char*>(e.image + 26),
                   reinterpret_cast<const char*>(image + 26), 33) == 0;
}

// A null hostName accepts the first live slot with the right address and port. IPX entries are
// matched on the address bytes alone.
int32_t findByAddress(const NetAddr& from, const char* hostName) {
    for (int32_t i = 0; i < RACE_LIST_ENTRIES; ++i) {
        const RaceEntry& e = s_races[i];
        if (e.lifetime <= 0 || netAddrFamily(e.address) != netAddrFamily(from)) continue;
        if (netAddrFamily(from) == FAMILY_IPX) {
            if (memcmp(e.address.b, from.b, 14) == 0) return i;
            continue;
        }
        if (netAddrIpHost(e.address) != netAddrIpHost(from) ||
            netAddrPortHost(e.address) != netAddrPortHost(from))
            continue;
        if (!hostName || strncmp(reinterpret_cast<const char*>(e.image + 26), hostName, 32) == 0)
            return i;
    }
    return -1;
}

// A name written to the book's file as one word: blanks, '=', '%' and line breaks escaped.
std::string bookNameEncode(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The unsigned copy keeps bytes above 0x7F from comparing as negative and being escaped.
        // "My Race" becomes "My%20Race".
        if (c <= ' ' || c == '=' || c == '%') {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += *p;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void bookNameDecode(const std::string& word, char* out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < word.size() && n < size - 1; ++i) {
        int hi, lo;
        // An escape needs two hex digits inside the word; otherwise the '%' is copied as it
        // stands. "%20" gives 2 * 16 + 0 = 32, a blank. "%00" is not decoded, since a zero would
        // end the name early.
        if (word[i] == '%' && i + 2 < word.size() + 0 && (hi = hexValue(word[i + 1])) >= 0 &&
            (lo = hexValue(word[i + 2])) >= 0 && (hi || lo)) {
            out[n++] = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out[n++] = word[i];
        }
    }
    out[n] = 0;
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '=';
}

// Splits a line into name, kind and the rest as address. "Home 0 somehost" and "Home = 0 somehost"
// give the same entry, because '=' counts as a separator.
void bookParseLine(const std::string& line) {
    if (s_bookCount >= ADDRESS_BOOK_ENTRIES) return;
    size_t p = 0;
    std::string name;
    while (p < line.size() && !isSeparator(line[p]) && name.size() < 79) name += line[p++];
    while (p < line.size() && !isSeparator(line[p])) ++p;
    while (p < line.size() && isSeparator(line[p])) ++p;
    const char kindChar = p < line.size() ? line[p] : 0;
    while (p < line.size() && !isSeparator(line[p])) ++p;
    while (p < line.size() && isSeparator(line[p])) ++p;
    // Tested before a slot is claimed, so blank lines and lines that begin with a separator use up
    // no entry.
    if (name.empty()) return;
    AddressBookEntry& e = s_book[s_bookCount++];
    memset(&e, 0, sizeof e);
    bookNameDecode(name, e.name, sizeof e.name);
    // Only the first character of the kind word counts, and a missing kind becomes 1.
    e.kind = kindChar == '0' ? 0 : 1;
    // p never passes the end of the line, so substr cannot throw; a line without an address stores
    // an empty one.
    snprintf(e.address, sizeof e.address, "%s", line.substr(p).c_str());
}

// What a book entry may hold: printable text, one line.
void cleanText(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (const char* p = text ? text : ""; *p && n < size - 1; ++p)
        if (static_cast<unsigned char>(*p) >= ' ') out[n++] = *p;
    out[n] = 0;
}

// Called back by libfileSave. The address is written unescaped because it comes last on the line,
// where the parser takes everything that remains.
bool writeBook(file_tag* f, void*) {
    for (int32_t i = 0; i < s_bookCount; ++i) {
        const AddressBookEntry& e = s_book[i];
        const std::string line =
            bookNameEncode(e.name) + " " + std::to_string(e.kind) + " " + e.address + "\n";
        if (!libfileWrite(f, line.data(), static_cast<uint32_t>(line.size()))) return false;
    }
    return true;
}

} // namespace

void raceListUpdateFromPong(const uint8_t* block, int32_t length, const NetAddr& from,
                            int32_t listed) {
    // The copy below reads 26 bytes, so PONG_MIN_BYTES must not be smaller than that.
    if (!block || length < PONG_MIN_BYTES) return;
    uint8_t image[RACE_IMAGE_BYTES] = {};
    memcpy(image, block, 26);
    // The names are packed one after another in the block but get fixed 33-byte fields in the
    // image, at 26, 59 and 92. A host name "Oval" puts the next name at 26 + 4 + 1 = 31.
    int32_t at = 26;
    const size_t hostLen = textIn(block, length, at, image + 26);
    at += static_cast<int32_t>(hostLen) + 1;
    const size_t leaderLen = textIn(block, length, at, image + 59);
    at += static_cast<int32_t>(leaderLen) + 1;
    // The track number is bits 23 to 29 of the word at 12: 0x02800000 gives 5. A number with a
    // known room name overrides the track text in the block.
    const int32_t track = static_cast<int32_t>((rd32(block + 12) >> 23) & 0x7F);
    if (const char* room = raceTrackRoomName(track))
        snprintf(reinterpret_cast<char*>(image + 92), 33, "%.32s", room);
    else
        textIn(block, length, at, image + 92);
    image[124] = 0;

    // A listed race names the port it takes logins on, in network order as its socket
    // address holds it: the two bytes go into the address unchanged.
    NetAddr address = from;
    // Replaced before the search, so a listed race is matched and stored under its login port. A
    // port of 0 keeps the sender's.
    const uint16_t port = rd16(block + 10);
    if (listed && port && netAddrFamily(from) == FAMILY_IP) {
        address.b[2] = block[10];
        address.b[3] = block[11];
        DebugPrintf("Got a substitute port is %d was %d\n", netAddrPortHost(address),
                    netAddrPortHost(from));
    }
    std::lock_guard<std::mutex> lock(s_listLock);
    int32_t index = -1;
    for (int32_t i = 0; i < RACE_LIST_ENTRIES && index < 0; ++i)
        if (sameHost(s_races[i], address, image)) index = i;
    // With no match, the slot with the least lifetime is taken: lifetimes 5, 0, 3 pick the second.
    // A full table therefore loses the race nearest to expiry. Zeroing the slot stops the newcomer
    // inheriting ping counts or game info.
    if (index < 0) {
        index = 0;
        for (int32_t i = 1; i < RACE_LIST_ENTRIES; ++i)
            if (s_races[i].lifetime < s_races[index].lifetime) index = i;
        memset(&s_races[index], 0, sizeof s_races[index]);
    }
    RaceEntry& e = s_races[index];
    // Once set, the mark survives later pongs that come straight from the host, so the entry keeps
    // the listed lifetime.
    if (listed) e.listed = true;
    memcpy(e.image, image, sizeof image);
    e.address = address;
    e.lifetime = e.listed ? RACE_LIFETIME_LISTED : RACE_LIFETIME_LAN;
    if (!listed) {
        // The block carries a tick at offset 4: 1000 there and 1050 now gives 50. A tick later
        // than the present counts as 0.
        e.roundTrip = static_cast<int32_t>(osTickCount() - rd32(block + 4));
        if (e.roundTrip < 0) e.roundTrip = 0;
        if (e.listed) ++e.pongsCounted;
        e.awaitingPong = false;
    }
}

void raceListSetGameInfo(const uint8_t* block, int32_t length, const NetAddr& from,
                         const char* hostName) {
    if (!block || length <= 0) return;
    std::lock_guard<std::mutex> lock(s_listLock);
    // Game info never creates an entry, so the race's pong has to arrive first.
    const int32_t i = findByAddress(from, hostName);
    if (i < 0) {
        DebugPrintf("Could not find match for game info packet from %s\n",
                    hostName ? hostName : "");
        return;
    }
    RaceEntry& e = s_races[i];
    // A longer block is cut and a shorter one is padded with zeros; gameInfoLength tells how many
    // bytes were really received and kept.
    const int32_t n = length < GAME_INFO_BYTES ? length : GAME_INFO_BYTES;
    memset(e.gameInfo, 0, sizeof e.gameInfo);
    memcpy(e.gameInfo, block, static_cast<size_t>(n));
    e.gameInfoLength = n;
    e.hasGameInfo = true;
}

// Copies free slots too, so an index in the copy is the same slot in the table.
void raceListSnapshot(RaceEntry out[RACE_LIST_ENTRIES]) {
    std::lock_guard<std::mutex> lock(s_listLock);
    memcpy(out, s_races, sizeof s_races);
}

void raceListClear(void) {
    std::lock_guard<std::mutex> lock(s_listLock);
    memset(s_races, 0, sizeof s_races);
}

void raceListClearListed(void) {
    std::lock_guard<std::mutex> lock(s_listLock);
    for (RaceEntry& e : s_races)
        if (e.listed) e = RaceEntry{};
}

void raceListAge(void) {
    std::lock_guard<std::mutex> lock(s_listLock);
    for (RaceEntry& e : s_races)
        if (e.lifetime > 0) --e.lifetime;
}

bool raceListNotePing(int32_t index, uint32_t tick) {
    std::lock_guard<std::mutex> lock(s_listLock);
    // The lock is free between choosing a slot and noting the ping, so the slot is checked again
    // here.
    if (index < 0 || index >= RACE_LIST_ENTRIES || s_races[index].lifetime <= 0) return false;
    ++s_races[index].pingsSent;
    // Tick 0 is stored as 1, which keeps 0 for an entry that was never pinged.
    s_races[index].lastPingTick = tick ? tick : 1;
    s_races[index].awaitingPong = true;
    return true;
}

// Searches round from the slot after the given one and tries that slot itself last. Any negative
// value starts at slot 0.
int32_t raceListNextToPing(int32_t after) {
    std::lock_guard<std::mutex> lock(s_listLock);
    for (int32_t k = 1; k <= RACE_LIST_ENTRIES; ++k) {
        const int32_t i = ((after < 0 ? -1 : after) + k) % RACE_LIST_ENTRIES;
        const RaceEntry& e = s_races[i];
        const uint32_t race = rd32(e.image + 12);
        // Pongs do not reset pingsSent, so an entry is offered for at most three pings while it
        // holds its slot, and not while one is unanswered.
        if (e.lifetime > 0 && raceEntryAccepting(e) && e.listed && (race & 0xC0000000u) &&
            e.pingsSent < 3 && !e.awaitingPong && (rd16(e.image + 16) & 0x3F) > 10)
            return i;
    }
    return -1;
}

void raceEntryNames(const RaceEntry& e, char host[33], char leader[33], char track[33]) {
    netFieldName(host, 33, e.image + 26, 33);
    netFieldName(leader, 33, e.image + 59, 33);
    netFieldName(track, 33, e.image + 92, 33);
}

// ---- the address book ----

int32_t addressBookCount(void) {
    return s_bookCount;
}
// The pointer leads into the table itself, so deleting an entry can leave it showing a different
// one.
const AddressBookEntry* addressBookAt(int32_t i) {
    return i >= 0 && i < s_bookCount ? &s_book[i] : nullptr;
}
bool addressBookAdd(const char* name, int32_t kind, const char* address) {
    if (s_bookCount >= ADDRESS_BOOK_ENTRIES) return false;
    AddressBookEntry& e = s_book[s_bookCount++];
    memset(&e, 0, sizeof e);
    cleanText(e.name, sizeof e.name, name && name[0] ? name : "[unnamed]");
    // Any nonzero kind is stored as 1, in line with the parser. The new entry stays in memory
    // until addressBookSave.
    e.kind = kind ? 1 : 0;
    cleanText(e.address, sizeof e.address, address);
    return true;
}
bool addressBookRename(int32_t i, const char* name) {
    if (i < 0 || i >= s_bookCount) return false;
    cleanText(s_book[i].name, sizeof s_book[i].name, name && name[0] ? name : "[unnamed]");
    return true;
}
bool addressBookDelete(int32_t i) {
    if (i < 0 || i >= s_bookCount) return false;
    // Closes the gap: deleting entry 1 of 4 moves 4 - 1 - 1 = 2 entries down.
    memmove(&s_book[i], &s_book[i + 1],
            sizeof s_book[0] * static_cast<size_t>(s_bookCount - i - 1));
    --s_bookCount;
    return true;
}
void addressBookClear(void) {
    s_bookCount = 0;
    memset(s_book, 0, sizeof s_book);
}
bool addressBookLoad(void) {
    // The table is emptied first, so a failed open leaves an empty book.
    addressBookClear();
    file_tag* f = nullptr;
    if (!libfileChDir(homedir) || !libfileOpenRead(&f, "address.book")) return false;
    // Kept across reads, so a line split between two chunks is joined again. Characters past 255
    // are dropped.
    std::string line;
    char chunk[512];
    uint32_t got = 0;
    while (s_bookCount < ADDRESS_BOOK_ENTRIES && libfileReadAtMost(&got, f, chunk, sizeof chunk) &&
           got) {
        for (uint32_t i = 0; i < got && s_bookCount < ADDRESS_BOOK_ENTRIES; ++i) {
            if (chunk[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                bookParseLine(line);
                line.clear();
            } else if (line.size() < 255) {
                line += chunk[i];
            }
        }
    }
    // The last line may lack a line break.
    if (!line.empty()) bookParseLine(line);
    libfileClose(f);
    return true;
}
bool addressBookSave(void) {
    return libfileChDir(homedir) && libfileSave("address.book", writeBook, nullptr, false);
}

// ---- the join ----

void netConnectLoginDenied(const char* text) {
    std::lock_guard<std::mutex> lock(s_joinLock);
    netFieldName(s_deniedText, sizeof s_deniedText,
                 reinterpret_cast<const uint8_t*>(text ? text : ""), LOGIN_DENIED_TEXT);
    multiLog("Join refused: %s", s_deniedText);
    s_deniedPending = true;
}

// Reports each refusal once: the call clears the flag even when text is null.
bool netJoinDenied(char* text, size_t size) {
    std::lock_guard<std::mutex> lock(s_joinLock);
    if (!s_deniedPending) return false;
    s_deniedPending = false;
    if (text && size) snprintf(text, size, "%s", s_deniedText);
    return true;
}

// Returns one shared buffer, which the next call overwrites.
const char* netConnectDeniedText(void) {
    static char copy[LOGIN_DENIED_TEXT + 1];
    std::lock_guard<std::mutex> lock(s_joinLock);
    memcpy(copy, s_deniedText, sizeof copy);
    return copy;
}

void netJoinPasswordSet(const char* password) {
    std::lock_guard<std::mutex> lock(s_joinLock);
    snprintf(s_joinPassword, sizeof s_joinPassword, "%s", password ? password : "");
}

const char* netJoinPassword(void) {
    return s_joinPassword;
}

const char* netLoginPasswordFor(const NetAddr& host) {
    bool protectedRace = true; // a typed address: the player's own choice
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        // Searched without a name, since only the address is known here. A race found with bit
        // 0x8000 clear at image offset 8 gets an empty password.
        const int32_t i = findByAddress(host, nullptr);
        if (i >= 0) protectedRace = (rd16(s_races[i].image + 8) & 0x8000) != 0;
    }
    // The list lock was released with the inner block, so the two locks are never held together.
    std::lock_guard<std::mutex> lock(s_joinLock);
    snprintf(s_sentPassword, sizeof s_sentPassword, "%s", protectedRace ? s_joinPassword : "");
    return s_sentPassword;
}

const char* netLoginPasswordSent(void) {
    return s_sentPassword;
}
