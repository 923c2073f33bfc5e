// The online glue's own parts (arenas, name lists, the lobby queue and the login), shared by
// net/oxlo_*.cpp only.
#ifndef NET_OXLO_LOCAL_H
#define NET_OXLO_LOCAL_H

#include "platform/lobby/lobby.h"

#include <mutex>
#include <string>
#include <vector>

// ---- context words ----
const char* oxloServerAddrText(void);
// The "addr:" word's directory server, when it was given and parsed.
bool netCmdServerAddress(OxloAPI::ServerAddr* out);
const char* oxloArenaWord(void);

// Up to `capacity` directory servers: the "addr:" word's, then the "OXLOSERV" lines of
// "net.cfg" (port 6001 unless one is given). The count.
int32_t netDirServers(OxloAPI::ServerAddr* out, int32_t capacity);

// Directory use: on once the directory servers were asked for (the lobby's login).
void netDirectoryUseSet(bool on);
int32_t netListingCountdown(void);

// ---- arenas ----
enum { ARENA_NAME_MAX = 59 };
// A name from a peer or a file fit to be an arena: no path separator, no control character.
bool arenaNameOk(const char* name);
void arenaCfgWrite(void);
const char* arenaCurrent(void);
int32_t arenaCurrentIndex(void);
void arenaSetCurrent(const char* name);
void arenaListAdd(const char* name);
std::vector<std::string> arenaList(void);

// ---- name lists (all under the lobby lock) ----
std::recursive_mutex& oxloLobbyLock(void);
enum NameListId { NAMES_MUZZLE, NAMES_INVITE, NAMES_BUDDY };
void nameListAdd(NameListId list, const char* name);
bool nameListContains(NameListId list, const char* name);
bool nameListRemove(NameListId list, const char* name);
bool nameListLoad(NameListId list, const char* path);
bool nameListSave(NameListId list, const char* path);
bool nameListChanged(NameListId list);
std::vector<std::string> nameListCopy(NameListId list);
// Whether a user's identity was checked by the lobby service (the invite list lets only such
// users skip a host's password).
void oxloSetVerifiedUser(const char* name, bool verified);

// ---- the lobby queue ----
struct OxloMessage {
    int32_t code;
    char text[256];
};
static_assert(sizeof(OxloMessage) == 260);
void oxloPostMessage(const char* text, int32_t code);
bool oxloPopMessage(OxloMessage* out);
void oxloMessageQueueInit(void);

// ---- login ----
using OxloStatusCallback = void (*)(const char* text, int32_t code);
// 0 logged in; 1 no answer yet; 2 unknown user; 3 wrong password; 7 timed out; 21 to 24
// no servers; 100 other failures.
int32_t oxloLogin(const char* user, const char* password, OxloStatusCallback status, bool wait);
void oxloLoginStatusCallback(const char* text, int32_t code);
void oxloLoginErrorBox(const char* text);
uint32_t oxloUserId(void);
bool oxloLoggedIn(void);
void oxloLogout(void);
// Reads the arena's directory and joins its room on a worker thread; refused while one is
// pending.
void oxloRequestArenaNamed(const char* name);
bool oxloArenaRequestPending(void);
// How long the glue waits on the service (60 s; tests shorten it).
void oxloSetWaitMs(uint32_t ms);

#endif
