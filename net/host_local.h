// The dedicated host's settings, admin commands, chat and name lists as the network layer's
// own files share them. Nothing here leaves net/.
#ifndef NET_HOST_LOCAL_H
#define NET_HOST_LOCAL_H

#include "net/net_local.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// ---- the dedicated host's settings text ----
enum { ARGS_FILE_DEPTH_MAX = 1, ARGS_FILE_LINE_MAX = 510, HOST_PASSWORD_MAX = 11 };
// The value of the first pair whose key matches (any case), copied cut to size - 1.
bool serverArgGet(const char* text, const char* key, char* value, size_t size);
// Applies every key of the text; false when a nested file went too deep.
bool serverArgsParse(const char* text, int32_t depth);
// The settings text with the value of every password key replaced by "xxxxx".
std::string serverArgsMasked(const char* text);
bool serverArgKeyIsSecret(const char* key);
const char* serverArgsName(void);
bool serverArgsOpen(void);
const char* serverArgsBanner(void);
const char* serverArgsStnFile(void);
bool serverArgsNoLogin(void);
const char* serverArgsUserId(void);
const char* serverArgsUserPassword(void);
const char* serverArgsMuzzleFile(void);
const char* serverArgsInviteFile(void);
int32_t OxloSessionDuration(int32_t index);
// Back to the built-in defaults (tests, and the start of serverArgsDefaults).
void serverArgsReset(void);
// The clock the "stn" stars are filled from (tests set a fixed one); null for the real one.
typedef bool (*ServerArgsClock)(int32_t* month, int32_t* day, int32_t* year, int32_t* hour,
                                int32_t* minute);
void serverArgsSetClock(ServerArgsClock clock);

// ---- admin commands ----
enum { ADMIN_FAILURES_MAX = 3 };
bool adminCommand(int32_t channel, const char* text, int32_t targetSlot);
bool adminPasswordSet(void);
bool adminPasswordMatches(const char* given);
void oxloContextReset(void);
// Forgets the failed guesses (a new session).
void adminLockoutReset(void);
bool adminLockedOut(int32_t channel);

// ---- chat ----
enum { CHAT_PAYLOAD_MAX = 63, CHAT_TARGETS_BYTES = 68, CHAT_QUEUE_TEXT = 100 };
// Returns the car slot of the last racing number resolved, else 0; out holds at least 68.
int32_t chatParseTargets(const char* text, char* out);
// The car codes of a text turned into "#number " for display (out at least 64 bytes).
void chatExpandCodes(const char* text, char* out, size_t size);
void chatReceive(int32_t channel, const uint8_t* payload, int32_t length);
void chatQueueLine(const char* text, int32_t kind);
void chatDrainQueue(intptr_t, intptr_t);
int32_t chatQueuedCount(void);
// Where ChatPut's lines go instead of a chat box (tests); null for the screens.
typedef void (*ChatPutHook)(const char* text, int32_t kind);
void chatSetPutHook(ChatPutHook hook);
// Where chatSend's messages go instead of the channel (tests); null for the channel.
typedef void (*ChatSendHook)(int32_t channel, const char* text);
void chatSetSendHook(ChatSendHook hook);
void autochatBegin(void);
void autochatEnd(void);
bool autochatLoad(void);
const char* autochatLine(int32_t n);

// ---- name lists ----
struct NameList {
    std::vector<std::string> names;
};
void nameLower(const char* name, char* buffer, size_t size);
void nameListAdd(NameList& list, const char* name);
bool nameListContains(const NameList& list, const char* name);
bool nameListRemove(NameList& list, const char* name);
bool nameListLoad(const char* file, NameList& list);
bool nameListSave(const char* file, const NameList& list);
void nameListCopy(const NameList& list, NameList& copy);
extern NameList g_muzzleList, g_buddyList, g_inviteList;
void muzzleAdd(const char* name);
bool muzzleContains(const char* name);
bool muzzleRemove(const char* name);
void buddyAdd(const char* name);
bool buddyContains(const char* name);
bool buddyRemove(const char* name);
void inviteAdd(const char* name);
bool inviteContains(const char* name);
bool inviteRemove(const char* name);
bool muzzleListLoad(void);
bool inviteListLoad(void);
bool buddyListLoad(void);
bool muzzleListSave(void);
bool inviteListSave(void);
bool buddyListSave(void);
void muzzleListCopy(NameList& copy);
void inviteListCopy(NameList& copy);
void buddyListCopy(NameList& copy);
// The host's own list files (empty: the usual ones).
void oxloSetMuzzleFile(const char* name);
void oxloSetInviteFile(const char* name);
// The lists' lock, which the lobby glue shares.
void nameListsLock(void);
void nameListsUnlock(void);

// ---- the race browser's list ----
enum {
    RACE_LIST_ENTRIES = 50,
    RACE_IMAGE_BYTES = 125,
    GAME_INFO_BYTES = 427,
    RACE_LIFETIME_LAN = 300,
    RACE_LIFETIME_LISTED = 960,
    ADDRESS_BOOK_ENTRIES = 50,
    LOGIN_DENIED_TEXT = 80,
};
struct RaceEntry {
    NetAddr address;
    int32_t lifetime; // 0: free
    uint8_t image[RACE_IMAGE_BYTES];
    bool listed;
    int32_t roundTrip;
    int32_t pingsSent, pongsCounted;
    uint32_t lastPingTick;
    bool awaitingPong;
    uint8_t gameInfo[GAME_INFO_BYTES];
    int32_t gameInfoLength;
    bool hasGameInfo;
};
struct AddressBookEntry {
    char name[63];
    uint8_t kind; // 0 IPX, 1 IP
    char address[64];
};
// Copies of the list taken under its lock (the screen's refresh and tests).
void raceListSnapshot(RaceEntry out[RACE_LIST_ENTRIES]);
void raceListClear(void);
// The races the online directory listed go (another arena's); those heard stay.
void raceListClearListed(void);
void raceListAge(void);
void raceListSetGameInfo(const uint8_t* block, int32_t length, const NetAddr& from,
                         const char* hostName);
// The host name, leader and track of an entry's image.
void raceEntryNames(const RaceEntry& e, char host[33], char leader[33], char track[33]);
// The lobby's track room of a PONG's track number (1 to 17), null for any other.
const char* raceTrackRoomName(int32_t number);
// Counts a ping sent to an entry; false for a free one.
bool raceListNotePing(int32_t index, uint32_t tick);
// The race browser's view of an entry: the text of table column 0 to 14, whether it takes
// players, the next listed race the idle tick pings after index (-1 none), and whether one
// more ping by hand is fair to a race of that many connections.
enum { RACE_COLUMNS = 15 };
void raceRowCell(const RaceEntry& e, int32_t column, char* out, size_t size);
bool raceEntryAccepting(const RaceEntry& e);
// The rows of the race's details panel (session, smoke, ping, last lap, then the players of
// its game-info block); their number, at most capacity.
int32_t raceInfoRows(const RaceEntry& e, char rows[][64], int32_t capacity);
// The players' names of a race's game-info block (at most 32 characters each): no more than
// its count, none past its end; an empty name ends them.
int32_t raceEntryPlayers(const RaceEntry& e, char names[][33], int32_t capacity);
int32_t raceListNextToPing(int32_t after);
bool raceBrowserPingAllowed(int32_t maxConnections, int32_t pingsSent, uint32_t msSinceLast);
// The address book.
int32_t addressBookCount(void);
const AddressBookEntry* addressBookAt(int32_t i);
bool addressBookAdd(const char* name, int32_t kind, const char* address);
bool addressBookRename(int32_t i, const char* name);
bool addressBookDelete(int32_t i);
void addressBookClear(void);
bool addressBookLoad(void);
bool addressBookSave(void);
// The join's result as the browser keeps it: the denial text (at most 80 characters).
const char* netConnectDeniedText(void);
// The password typed for a protected race: sent only to a race that asks for one.
void netJoinPasswordSet(const char* password);
const char* netJoinPassword(void);
// The password a LOGIN to host carries (kept for the handshake that follows).
const char* netLoginPasswordFor(const NetAddr& host);
const char* netLoginPasswordSent(void);

#endif
