// The online glue's own parts (arenas, name lists, the lobby queue and the login), shared by
// net/oxlo_*.cpp only.
#ifndef NET_OXLO_LOCAL_H
#define NET_OXLO_LOCAL_H

#include "net/net.h"
#include "platform/lobby/lobby.h"

#include <functional>
#include <map>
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

int32_t netListingCountdown(void);

// ---- arenas ----
enum { ARENA_NAME_MAX = 59 };
// A name from a peer or a file fit to be an arena: no path separator, no control character.
bool arenaNameOk(const char* name);
int32_t arenaCurrentIndex(void);
void arenaListAdd(const char* name);
std::vector<std::string> arenaList(void);

// ---- the lobby lock: the name lists' own, shared with the queue and the room's users ----
struct OxloLobbyLock {
    void lock();
    void unlock();
};
OxloLobbyLock& oxloLobbyLock(void);
// Whether the lobby service vouched that a user is logged in from an IPv4 address (host
// order): the invite list lets only such users skip a host's password.
void oxloSetVerifiedUser(const char* name, uint32_t ip, bool verified);
// Asks the lobby service, as this program's logged-in user, whether `user` is logged in from
// `ip`; false (and no call) when not logged in. `done` may run on a kit thread.
bool oxloAskVouch(const char* user, uint32_t ip, uint32_t timeoutMs,
                  std::function<void(bool vouched)> done);
// Forgets held LOGINs and vouched users (the end of the lobby).
void oxloInviteReset(void);

// ---- the directory paths and the listing datagrams (oxlo_listing.cpp) ----
void oxloSetProductPath(const char* name);
void oxloSetArena(const char* name);
std::string oxloProductPath(void);
std::string oxloArenaPath(void);
// Each returns the kept message and its length, or null and 0 when it cannot be built.
const uint8_t* oxloBuildGetGameList(int32_t* length);
const uint8_t* oxloBuildAddGame(int32_t* length, const uint8_t* block, int32_t blockLength,
                                int32_t lifetime, bool withGameInfo);
const uint8_t* oxloBuildModifyGame(int32_t* length, const uint8_t* block, int32_t blockLength,
                                   int32_t lifetime, bool withGameInfo);
const uint8_t* oxloBuildRemoveGame(int32_t* length);
// The game-info block of the active player channels into a zeroed 427-byte buffer; its length.
int32_t gameInfoBuild(uint8_t* buffer);
void oxloProcessGameInfo(const OxloAPI::DirEntry& entry);
void netListingReplyStatus(int32_t status);
bool netListingRegistered(void);
// The directory's version list: the first one is kept; the check runs once on the main thread.
void netVersionListSet(const char* text);
void netVersionCheck(void);
// A directory entry that is no listed race: a chat room is taken into the room map.
void oxloAddDirectoryEntity(const OxloAPI::DirEntry& entry);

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
void oxloLogout(void);
bool oxloArenaRequestPending(void);
// ---- rooms and arena chat (the waits run on the lobby worker) ----
bool oxloGlueActive(void);
bool oxloRoomConnected(void);
bool oxloJoinChatRoom(const char* name, const char* password);
bool oxloCreateChatRoom(const char* name, const char* password);
bool oxloConnectArenaChat(void);
bool oxloDisconnectArenaChat(void);
// Offered to the commands first; false when not taken and not sent.
bool oxloSendArenaChat(const char* text);
void oxloWhisper(const char* text, const std::vector<std::string>& names);
// The room's user names, sorted ignoring case.
std::vector<std::string> oxloDumpUsers(void);
// The games announced in the room ("GAME" data objects), by name.
std::map<std::string, std::vector<uint8_t>> oxloRoomGames(void);

// How long the glue waits on the service (60 s; tests shorten it).
void oxloSetWaitMs(uint32_t ms);

#endif
