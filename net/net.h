// Multiplayer and the online lobby: sockets, link, reliable channels, the session and its
// frame, race synchronisation, the dedicated host, chat, the lobby screens and the glue to
// the online lobby service. This header is what the shell, the UI and the race simulation
// use of it.
#ifndef NET_NET_H
#define NET_NET_H

#include "core/core_session.h"
#include "net/messages.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

struct RaceCar;   // the race simulation's car record (sim/race)
class CSimWindow; // the screen base class

// ---- session and role ----

// The role (netRole) lives in core/core_session.h: net sets it, the layers below read it.
// The car slot this machine drives: 1, or on a client the slot the host's handshake gave.
int32_t netLocalCarSlot(void);

// The session-running flag: set when the driving screen takes a session on track; cleared
// by the screens outside a weekend, by leaving and at the session's end. While it is set, car
// positions and states are exchanged and the race goes on behind the other screens.
void multiSessionSetRunning(void);
bool multiSessionRunning(void);

// 1 when a session was set up from "MULTI.LST"; sets the role.
int32_t multiBegin(int32_t host);
void multiEnd(void);
// False when the session has ended and the caller should leave. Context 4 from the timer
// tick, 6 from the driving frame.
bool multiFrame(int32_t context);
void multiReceivePump(void);
void multiSendPump(void);

// What the shell lends the session, installed at its start-up before any session runs.
// Unset, the race is not stepped off the driving screen, the hub holds no session start and
// there is no set-up event.
struct NetShellHooks {
    void (*stepRace)(int32_t keys);  // one tick of the race behind the other screens
    bool (*startInfoReceived)(void); // the weekend hub holds the host's session start
    void (*receiveStartInfo)(const SessionStateMsg& state);
    const uint8_t* (*raceEvent)(void); // the set-up screen's event record, or null
    void (*weatherReceived)(void);     // a client took the host's weather (message 4)
};
void netSetShellHooks(const NetShellHooks& hooks);

// The session's side of the race, wired by the shell at start-up: the subscriber to the
// race's network events, the answers to its queries (sim/race/race_net.h), its log lines
// into the session's log and a host's weather share (sim/data).
void netWireRace(void);

// ---- the multiplayer log ----
void multiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void multiLogV(const char* format, va_list args);
void multiLogPuts(const char* text);
void multiLogFlush(void);

// ---- channels and peers (player channel c drives car slot c + 2) ----
bool channelIsActive(int32_t channel);
int32_t channelCountActive(void);
int32_t channelHighestCarSlot(void);
void channelLogout(int32_t channel);
int32_t channelNextActive(int32_t from);
int32_t peerNextConnected(int32_t from);
// The message id when queued, 0 when it could not be queued.
int32_t arqSend(int32_t channel, const void* data, int32_t type, int32_t length, int32_t flags);
int32_t arqSendQueueCount(int32_t channel);

// ---- cars in a network race ----
bool carIsHuman(int32_t slot);
bool carIsRemoteCoasting(const RaceCar* car);
bool carIsRemoteBehind(const RaceCar* car);
bool lapMatchPending(int32_t slot);
void lapHostCrossing(int32_t slot, int32_t time, int32_t lap);
void lapValidateReset(void);
void ModemGeneratePlaces(void);
bool multiCarInWarpGrace(const RaceCar* car);
bool multiCarNoWarpGrace(const RaceCar* car);
bool multiCarNoWarpGraceLap(const RaceCar* car);
void multiSetWarpGrace(RaceCar* car);
int32_t multiSlaveIncident(RaceCar* car);
void multiClearCarPitState(RaceCar* car);
void multiEnterField(int32_t slot, int32_t startTime);
void multiNewSessionCars(void);
void multiNewSessionTiming(void);
bool multiPlayerHasBlackFlag(void);
void multiQueueCarUpdate(int32_t slot);
// A client counted a line crossing of the car in this slot itself, leaving it this many laps
// to go: for two seconds the host's count one above that is left to it.
void multiLapMarkSet(int32_t slot, int32_t tick, int32_t lapsToGo);
void multiRaceSyncSend(void);
void multiRemoteCarsTick(void);
void multiRemoteCarTickCaution(RaceCar* car);
void multiRemoteCarTickGreen(RaceCar* car);
int32_t multiSendCarEvent(RaceCar* car, int32_t code, int32_t value);
void multiSendEventToHost(int32_t code, int32_t value);
int32_t multiSendFlagEvent(RaceCar* car, int32_t value);
int32_t multiSendFpTimer(RaceCar* car, int32_t value);
void multiSendInPit(int32_t state);
// An accident the host's spotter found, as its 3-byte descriptor (byte 0 + byte 1 x 256 +
// byte 2 x 65536), to one channel or, with -1, to every active one.
void multiSendAccident(int32_t channel, int32_t descriptor);
void multiSendQualifyTimes(void);
// The host's weather (message 4) to every active channel.
void multiSendRaceOptions(void);
void multiSendRaceStatus(void);
void multiSendSessionState(int32_t channel, int32_t answer);
int32_t multiSendYieldFlag(RaceCar* car, int32_t value);
// The link to a peer channel as the client's system line shows it: latency in 1/60 s, the
// count of silent ticks, and the clock skew of the synchronisation (signed).
int32_t channelLatency(int32_t channel);
int32_t channelSilence(int32_t channel);
int32_t multiClockSkew(void);
// The network clock's tick (30 per second); 0 without a session.
int32_t multiNetTick(void);
// This machine's step byte: the low byte of the step's tick while a session runs, else of the
// net tick; the packets and a client's lap records carry it.
uint8_t netStepByte(void);
// 0 while the start countdown is not finished, else the remaining count.
int32_t multiStartCountdown(void);
// Sets the start countdown (10 when the race rules are engaged in a network session).
void multiStartCountdownSet(int32_t count);
// One step of the start countdown's wait for the field: true once every machine is ready.
bool multiStartCountdownRun(void);
void netCarRecordImpact(RaceCar* car, int32_t frame, int32_t impulseX, int32_t impulseY,
                        int32_t yawChange);
int32_t netCollisionWeight(const RaceCar* a, const RaceCar* b);

// ---- chat ----
// Writes a line into the active screen's chat box (kind 0 to 3); from another thread it is
// handed to the main thread.
void ChatPut(const char* text, int32_t kind);
// Where ChatPut's lines end on the main thread (the active screen's chat box), installed by
// the shell at start-up; unset, a line is logged and dropped.
typedef void (*ChatSink)(const char* text, int32_t kind);
void chatSetSink(ChatSink sink);
void chatInput(int32_t sender, const char* text);
void chatSendCanned(int32_t n);
void chatSend(int32_t channel, const char* text);

// ---- online lobby glue and the dedicated host ----
void setProgramPath(const char* path);
void setOxloClientContext(void);
void setOxloServerContext(const char* settings);
bool isOxloClientContext(void);
bool isOxloServerContext(void);
void netSetOxloServerAddr(const char* address);
void netSetOxloArena(const char* name);
void netSetSubstitutePort(int32_t port);
bool arenaCfgRead(void);
void serverArgsDefaults(void (*callback)(void));
bool netOxloLogin(int32_t force);
bool netGameListingRefresh(void);
// This machine's address for the online lobby, "a.b.c.d:port"; empty without the Internet.
void netLocalAddressText(char* out, int32_t capacity);
void netHostListingRemove(void);
void oxloBegin(void);
void oxloEnd(void);
bool oxloEventPump(void);

// ---- the online lobby on the multiplayer screen and the race browser ----
typedef void (*NetNameVisitor)(const char* name, void* data);
bool oxloLoggedIn(void);
// The arena names in list order; the current arena and the player's choice of it.
void arenaListVisit(NetNameVisitor visit, void* data);
const char* arenaCurrent(void);
void arenaSetCurrent(const char* name);
// "arena.cfg" gets the current arena and the list when the directory added names to it.
void arenaCfgWrite(void);
// Reads the arena's directory and joins its room (off the main thread).
void oxloRequestArena(const char* name);
// A line of the lobby's chat entry: a lobby command, or chat to the room.
bool oxloSendChat(const char* text);
void oxloReconnectArenaChat(void);
// The room's user names, sorted ignoring case.
void oxloDumpUsers(NetNameVisitor visit, void* data);
// Whether the arena list or the room's users changed since the last call (each once).
bool oxloArenaListChanged(void);
bool oxloUsersChanged(void);
// The sibling title: installed when its folder (the "SIBLING_FOLDER" preference, else
// "Trellick" beside the home folder) holds its program "trellick"; started from that folder
// as an online client ("-oxlo"), true when it started.
bool siblingTitleFound(void);
bool siblingTitleStart(void);
enum { NAME_LIST_INVITE = 1, NAME_LIST_BUDDY = 2, NAME_LIST_MUZZLE = 3 };
// The names of a list in its order; a name toggled in or out of it (true: now in it).
void nameListVisit(int32_t list, NetNameVisitor visit, void* data);
bool nameListToggle(int32_t list, const char* name);
// The host and driver names of the races in the race list (game-info blocks included).
void netRaceNamesVisit(NetNameVisitor visit, void* data);
// The host's next listing goes out at once, with its players (outside a race).
void netListingRequestAdd(void);

// The race browser screen.
CSimWindow* netConnectWindowGet(void);

// ---- the race browser's list, pings and joins ----
enum { NET_RACE_ROWS = 50, NET_RACE_COLUMNS = 15, NET_RACE_CELL = 64 };
struct NetRaceFacts {
    bool used, accepting, gameInfo, password;
    int32_t edition, maxConnections, pingsSent;
    uint32_t lastPingTick;
    char host[33], leader[33], track[33];
};
// False (and an empty record) for a free row.
bool netRaceFacts(int32_t row, NetRaceFacts* out);
// The 15 cells of a row (empty for a free row) and whether the race takes players.
void netRaceRowCells(int32_t row, char cells[NET_RACE_COLUMNS][NET_RACE_CELL], bool* accepting);
// The details panel of a row: its host name and rows (see raceInfoRows); 0 for a free row.
enum { NET_RACE_INFO_ROWS = 48 };
int32_t netRaceInfo(int32_t row, char host[33], char rows[][NET_RACE_CELL], int32_t capacity);
void netRaceListClear(void);
// Only the races the online directory listed.
void netRaceListClearListed(void);
void netRaceListAge(void);
// A LOGIN to the row's host (with notices, then without); false for a free row.
bool netRaceJoin(int32_t row);
// One counted ping to the row's host; false for a free row.
bool netRacePing(int32_t row);
// Whether one more ping by hand is fair to the row's race.
bool netRacePingAllowed(int32_t row);
// The idle ping: the next listed race worth a ping after *after (updated).
void netRacePingNext(int32_t* after);
// Pings the local networks and asks the online directory.
void netRacePingAll(void);
enum { NET_JOIN_SENT = 0, NET_JOIN_BAD_ADDRESS = 1, NET_JOIN_NOT_FOUND = 2 };
int32_t netJoinTypedIp(const char* text);
int32_t netJoinTypedIpx(const char* network, const char* node);
bool netJoinLoggedIn(void);
// The host's refusal of the join, once: its reason into text.
bool netJoinDenied(char* text, size_t size);
void netJoinSendHandshake(void);
enum { NET_HANDSHAKE_NONE = 0, NET_HANDSHAKE_ACCEPTED = 1, NET_HANDSHAKE_REFUSED = 2 };
int32_t netJoinHandshake(void);
void netJoinReset(void);
// The password typed for a protected race (never this machine's host password).
void netRaceJoinPassword(const char* password);
bool netLocalIpxText(char node[48], char network[48]);
// The address book ("address.book" in the home folder); changes rewrite the file.
int32_t netAddressBookCount(void);
bool netAddressBookEntry(int32_t i, const char** name, int32_t* kind, const char** address);
bool netAddressBookAdd(int32_t kind, const char* address);
bool netAddressBookRename(int32_t i, const char* name);
bool netAddressBookDelete(int32_t i);
void netAddressBookReload(void);

// ---- used by the race set-up screen and the weekend hub ----
// The type of the complete reliable message waiting on a channel (0 none), and taking it:
// copies at most capacity bytes when type is 0 or the message's type; the bytes copied.
int32_t arqPeekType(int32_t channel);
int32_t arqReceive(int32_t channel, int32_t type, void* buffer, int32_t capacity);
// The race settings message (98 bytes, type 3) to a channel; full sends the track
// information first, start asks the receiver to start the weekend.
void multiSendRaceSettings(int32_t channel, int32_t full, int32_t start);
// Received race settings taken into the race options; false when their track is not known
// here.
bool multiApplyRaceSettings(const RaceSettingsMsg& settings);
// Takes a waiting race settings (type 3) or track settings (type 12) message of a channel and
// applies it: the settings taken (and copied to *settings), refused (their track is not known
// here), the track's values taken, or none (nothing of the two waits, or it was too short:
// logged and dropped).
enum {
    NET_SETUP_NONE = 0,
    NET_SETUP_SETTINGS = 1,
    NET_SETUP_REFUSED = 2,
    NET_SETUP_TRACK_SETTINGS = 3,
};
int32_t multiTakeSetupMessage(int32_t channel, RaceSettingsMsg* settings);
// Drops waiting race settings unread (false when none waits); *start: whether they asked for
// the weekend's start.
bool multiDropRaceSettings(int32_t channel, int32_t* start);
// An authorised client may run the set-up as the host does.
bool channelIsAuthorized(int32_t channel);
// The leave notice (type 22) to every peer: clears the session-running flag.
void multiSendExit(int32_t kind);
// The leave notice of a kind to one channel.
void multiKickNotice(int32_t channel, int32_t kind);
void multiKickWithMessage(int32_t channel, const char* text);
// The kick of a player sent away for good: refused for the rest of the session, from its
// machine and by its name.
void multiEject(int32_t channel, const char* text);
// Human entries whose channel is gone become computer cars again.
void multiPlayerCarsRelease(void);
// The session's car count on a client (from the host's name list).
int32_t multiSessionCarCount(void);
// The host's maximum player count; logins are accepted while it is above 0 (-1 keeps it).
void netSetMaxPlayers(int32_t n);
void netDataCrcInit(void);
void multiSendDataCheck(void);
void pktLatencyResetPeer(int32_t channel);
void connectionQualityReport(void);
// A channel's latency byte (sixtieths of a second) and its datagram counts.
void pktChannelStats(int32_t channel, int32_t* latency, int32_t* sent, int32_t* received);
// The online arena chat is left when a weekend begins.
void oxloArenaChatLeave(void);
// The dedicated host's settings: the automatic replay name (null for none), the minutes
// the track stays open after the race, session step minutes (0 when not set), and whether
// it draws.
const char* serverArgsReplayName(void);
int32_t serverArgsTrackOpenMinutes(void);
int32_t serverArgsSessionMinutes(int32_t step);
bool serverArgsDisplayOn(void);
// The online results file the dedicated host's settings name ("stn"; null for none).
const char* serverArgsResultsName(void);

// ---- used by the screen framework (start-up and the main menu) ----
// The dedicated host's name, and whether its race is open for joining, from its settings.
const char* serverArgsHostName(void);
bool serverArgsRaceOpen(void);
// The multiplayer screen.
CSimWindow* multiWindowGet(void);
// ---- end of the screen framework's block ----

#endif
