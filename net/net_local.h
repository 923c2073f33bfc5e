// What the network layer's own files share: the socket table, the link layer and its
// packets, the reliable channels, the session's per-channel state, the frame's message
// handlers, the race synchronisation and the version text. Nothing here leaves net/.
#ifndef NET_NET_LOCAL_H
#define NET_NET_LOCAL_H

#include "net/messages.h"
#include "net/net.h"

#include <stddef.h>
#include <stdint.h>

enum {
    NET_CHANNELS = 32,
    NET_CAR_SLOTS = 44,
    NET_SOCKET_SLOTS = 3,
    NET_SUBNETS = 12,
    NET_RECV_BYTES = 512,        // one datagram read from a socket
    NET_DIR_REPLY_BYTES = 16384, // a directory server's reply
    NET_GAME_BYTES = 340,        // the largest game packet the receive pump takes
};
// The seat table in core is indexed by these.
static_assert(NET_CHANNELS == SESSION_SEATS && NET_CAR_SLOTS == SESSION_CAR_SLOTS);
enum { FAMILY_IP = 2, FAMILY_IPX = 6 };
enum { SOCKET_IPX = 0, SOCKET_IP = 1, SOCKET_SPARE = 2 };

// The 16-byte socket address record: IP {family, port at 2-3, IPv4 at 4-7}, IPX {family,
// network at 2-5, node at 6-11, socket at 12-13}; ports and addresses in network order.
struct NetAddr {
    uint8_t b[16];
};
static_assert(sizeof(NetAddr) == 16);
int32_t netAddrFamily(const NetAddr& a);
// An IP record of an address and port in host order.
NetAddr netAddrIp(uint32_t ip, uint16_t port);
uint32_t netAddrIpHost(const NetAddr& a);
uint16_t netAddrPortHost(const NetAddr& a);
// Same peer: family, and address and port (IP) or network and node (IPX).
bool netAddrSame(const NetAddr& a, const NetAddr& b);
// Same machine as far as the wire tells: the IP address whatever the port (IPX as above).
bool netAddrSameHost(const NetAddr& a, const NetAddr& b);

// Reads a little-endian value; writes one.
inline uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// A text field of a fixed size copied out terminated: at most size - 1 characters, and only
// up to the field's own terminator when it has one.
void netFieldText(char* out, size_t outSize, const uint8_t* field, size_t fieldSize);
// A name or text a peer sends, copied out as netFieldText does with its control bytes made
// visible (\xNN): what another player's screen may show.
void netFieldName(char* out, size_t outSize, const uint8_t* field, size_t fieldSize);
// A text into a zero-padded field, cut to size - 1 characters.
void netFieldPut(uint8_t* field, size_t fieldSize, const char* text);
// A car file name from a peer: a plain base name of at most 8 letters, digits, '_' or '-'.
bool netPlainBaseName(const char* name);

struct PositionRecord;

// ---- sockets ----
bool SocketBegin(void);
// With anyPortWhenTaken a socket whose port another program holds takes any free one.
bool socketOpen(int32_t slot, int32_t family, bool anyPortWhenTaken = false);
// The socket error of the last socketOpen whose port could not be bound, 0 none.
int32_t socketOpenError(void);
// The datagram's length (at most capacity), 0 when none waits or on an error; fullLength
// gets the datagram's real length.
int32_t socketRecv(int32_t slot, NetAddr* from, void* buffer, int32_t capacity,
                   int32_t* fullLength);
bool socketSend(int32_t slot, const NetAddr* to, const void* data, int32_t length);
void socketClose(int32_t slot);
void socketEnd(void);
bool socketIsOpen(int32_t slot);
void socketSetPort(NetAddr* address, int32_t slot);
bool socketGetLocalAddress(int32_t slot, NetAddr* address);
// The game port as it is placed into an address record (network order).
uint16_t socketGamePort(void);
uint16_t netSubstitutePort(void);
void wsaErrorPrint(int32_t code, const char* label);
const char* wsaErrorName(int32_t code);
// The UDP port an IPX socket number is carried on, and the node an IP sender has.
uint16_t ipxUdpPort(uint16_t socketNumber);
uint32_t ipxLocalNetwork(void);

// ---- link packets ----
enum : uint32_t {
    LINK_PING = 10500,
    LINK_PONG = 10501,
    LINK_LOGIN = 10502,
    LINK_LOGIN_REPLY = 10503,
    LINK_HOST_INFO = 10504,
    LINK_LOGIN_DENIED = 10505,
    // The host's first answer to a LOGIN: the cookie its sender must send back.
    LINK_COOKIE = 10506,
    // The host to a client whose link it dropped and that still sends on it.
    LINK_GONE = 10507,
};
enum {
    // A PING is padded so that the host's PONG (at most 91 bytes) never outgrows it.
    PING_BYTES = 96,
    PONG_MIN_BYTES = 29,
    PONG_MAX_BYTES = 125,
    LOGIN_BYTES = 64,
    LOGIN_REPLY_BYTES = 26,
    LOGIN_DENIED_BYTES = 84,
    COOKIE_BYTES = 20,
    GONE_BYTES = 12,
    HOST_INFO_MIN_BYTES = 16 + PONG_MIN_BYTES,
};
// Every game datagram of a link ends in its secret (the key the LOGIN REPLY gave).
constexpr int32_t LINK_KEY_BYTES = 8;
constexpr int32_t LINK_COOKIE_BYTES = 8;
#pragma pack(push, 1)
struct PingPacket {
    uint32_t kind;
    uint32_t tick;
    char user[32];
    char password[32];
    uint8_t padding[24];
};
// The nonce is the client's own: the host's COOKIE, LOGIN REPLY and LOGIN DENIED echo it,
// so that nobody who did not see the LOGIN can answer it.
struct LoginPacket {
    uint32_t kind;
    char user[32];
    char password[12];
    uint32_t tick;
    uint32_t nonce;
    uint8_t cookie[LINK_COOKIE_BYTES]; // zero until the host gave one
};
struct LoginReplyPacket {
    uint32_t kind;
    uint16_t channel;
    uint32_t tick;
    uint32_t maxLatency;
    uint32_t nonce;
    uint8_t key[LINK_KEY_BYTES];
};
struct LoginDeniedPacket {
    uint32_t kind;
    char reason[76];
    uint32_t nonce;
};
struct CookiePacket {
    uint32_t kind;
    uint32_t tick;
    uint32_t nonce;
    uint8_t cookie[LINK_COOKIE_BYTES];
};
struct GonePacket {
    uint32_t kind;
    uint8_t key[LINK_KEY_BYTES];
};
struct PeerLink {
    char user[32];
    NetAddr address;
    int32_t socketSlot;
    int32_t loginTick;
    uint32_t onlineId[2];
    int32_t reserved;
    int32_t connLimit;
    uint8_t connType;
    uint8_t connected;
    uint8_t authorized;
};
#pragma pack(pop)
static_assert(sizeof(PingPacket) == PING_BYTES && sizeof(LoginPacket) == LOGIN_BYTES);
static_assert(sizeof(LoginReplyPacket) == LOGIN_REPLY_BYTES);
static_assert(sizeof(LoginDeniedPacket) == LOGIN_DENIED_BYTES);
static_assert(sizeof(CookiePacket) == COOKIE_BYTES && sizeof(GonePacket) == GONE_BYTES);
static_assert(sizeof(PeerLink) == 75);

// The link kind of a datagram when it is one (first word's low 16 bits, and exactly the
// length that kind has), else 0.
uint32_t linkKindOf(const uint8_t* data, int32_t length);
void linkPingBuild(PingPacket* p, uint32_t tick, const char* user);
void linkLoginBuild(LoginPacket* p, const char* user, const char* password, uint32_t tick,
                    uint32_t nonce = 0, const uint8_t* cookie = nullptr);
void linkLoginReplyBuild(LoginReplyPacket* p, int32_t channel, uint32_t tick, uint32_t maxLatency,
                         uint32_t nonce = 0, const uint8_t* key = nullptr);
void linkDeniedBuild(LoginDeniedPacket* p, const char* reason, uint32_t nonce = 0);
void linkCookieBuild(CookiePacket* p, uint32_t tick, uint32_t nonce, const uint8_t* cookie);

// ---- what proves an address and a link ----
// The host's cookie for an address: a keyed hash of the address and the time, good for
// 20 to 40 seconds, that only a sender who receives at that address can echo. Nothing is
// kept per address until it comes back.
void linkCookieOf(const NetAddr& from, uint8_t out[LINK_COOKIE_BYTES]);
bool linkCookieValid(const NetAddr& from, const uint8_t cookie[LINK_COOKIE_BYTES]);
// A new link's secret (random, never all zero), and the client's nonces.
void linkKeyMake(uint8_t out[LINK_KEY_BYTES]);
uint32_t linkNonceMake(void);
// Tests: the cookie key and the random source made fixed (the recorded wire), or random again
// (null).
void linkSecretsFix(const uint8_t seed[16]);
// A game datagram of a channel framed for the wire (its link's secret appended): the framed
// length, 0 when it does not fit. What a socket sends; netSend does it.
int32_t netFrame(int32_t channel, const void* data, int32_t length, uint8_t* out, int32_t capacity);
// Datagrams from a peer's address without its link's secret, dropped since the link began.
int32_t linkForgedCount(void);

// The game-info block: the host's settings as the PONG and the directory carry them.
struct PongInfo {
    uint16_t hostTick; // low 13 bits
    uint32_t echoTick;
    uint16_t settings;
    uint16_t substitutePort;
    uint32_t raceWord;
    uint16_t connWord;
    uint16_t leaderLap;
    uint8_t slotMask[6];
    char hostName[32];
    char leaderName[32];
};
// The PONG's bytes (zeroed 125-byte buffer); its length, 73 for a total of 72.
int32_t linkPongEncode(uint8_t out[PONG_MAX_BYTES], const PongInfo& info);
// False when the block is not a well-formed PONG (lengths and terminators checked).
bool linkPongDecode(const uint8_t* data, int32_t length, PongInfo* info);
// The PONG of this host (false when the track number is 0 and none is sent).
bool linkPongMake(PongInfo* info, uint32_t echoTick);

// ---- the link layer ----
struct LinkState {
    bool begun;
    bool acceptingLogins;
    bool loggedIn;
    int32_t maxPlayers;
    int32_t highestPeer;
    int32_t roundRobin;
    int32_t subnetCount;
    NetAddr subnets[NET_SUBNETS];
    PeerLink peers[NET_CHANNELS];
    // Where each record's player was last logged in from: a released place goes back only
    // to that machine.
    NetAddr lastAddress[NET_CHANNELS];
    // The client's join: the host asked, the answer, and the denial text.
    bool joinAsked;
    bool joinDenied;
    char joinDeniedText[200];
    int32_t clientChannel; // the channel number the host gave this client
    // The last host that answered one of this machine's PINGs, and how many answers came.
    NetAddr lastPongFrom;
    int32_t pongsHeard;
    // Each link's secret, and the one a dropped link had (a host tells whoever still sends
    // with it that the link is gone, once a second at most).
    uint8_t key[NET_CHANNELS][LINK_KEY_BYTES];
    uint8_t lastKey[NET_CHANNELS][LINK_KEY_BYTES];
    uint32_t goneTold[NET_CHANNELS];
    // The client's join: its LOGIN's nonce and tick, the host's cookie, the LOGINs sent.
    uint32_t joinNonce, joinTick;
    uint8_t joinCookie[LINK_COOKIE_BYTES];
    int32_t joinSends;
    uint32_t joinSentMs;
    // The datagrams dropped for want of their link's secret.
    int32_t forged;
};
extern LinkState g_link;

// The LOGIN's outcome on a host, without sending: 0 admitted, else the denial text (into
// text; an empty text is a denial not to be answered). `known` is the connected record the
// LOGIN came from, -1 none.
const char* linkLoginCheck(const char* user, const char* password, const NetAddr& from,
                           int32_t known, char* text, size_t size);
// The connected record that holds a name and may give it up to a LOGIN from `from` (its
// player back from another port of the same machine, the old link only waiting for its
// handshake or quiet for two seconds); -1 none. `known` is not counted.
int32_t linkNameHolder(const char* user, const NetAddr& from, int32_t known);
// The channels that count toward the field: one less than this, with the host's place.
int32_t netFieldLimit(void);
// A record connected but without its handshake yet.
bool linkPending(int32_t channel);

// ---- what keeps strangers out ----
// Refused for the rest of the session: the machine (any port) and the name; the oldest
// refusal goes first once 64 are kept.
void linkRefuse(const NetAddr& address, const char* user);
bool linkRefused(const NetAddr& from, const char* user);
// Wrong race passwords by address: seconds before the next one is tested (0 now), and the
// counts; the denial to a waiting address may go out (true) at most once a second.
int32_t linkGuardWait(const NetAddr& from);
void linkGuardFailure(const NetAddr& from);
void linkGuardSuccess(const NetAddr& from);
bool linkGuardAnswer(const NetAddr& from);
void linkGuardReset(void);
// A line a peer can make this machine write at will: the first of each second is written
// (true), the rest are counted and the count written once that second is over. Floods are
// listed for the flush on first use, so each must live as long as the program (a static).
struct LogFlood {
    explicit constexpr LogFlood(const char* name, bool toDebug = false)
        : what(name), debug(toDebug) {}
    const char* what;
    bool debug; // sorvik.log rather than the multiplayer log
    bool begun = false, registered = false;
    uint32_t windowStart = 0;
    int32_t held = 0;
};
bool logFloodTake(LogFlood* flood);
void logFloodFlush(void);
// The peer record of an address among the connected ones, -1 when none.
int32_t linkFindPeer(const NetAddr& address);
// The user name filter of the name lists for a LOGIN from `from`: 0 normal, 1 muzzled,
// 2 invited (and vouched for by the lobby service at that address).
int32_t oxloUserFilter(const char* user, const NetAddr& from);
// An invited user's LOGIN without the race password is held (true: neither answered nor
// refused) while the lobby service is asked whether that user is logged in from its address.
bool oxloInviteHold(const uint8_t* login, int32_t slot, const NetAddr& from);
// The next held LOGIN whose question is settled (answered or out of time), to be handled again.
bool oxloInviteSettled(uint8_t* login, int32_t* slot, NetAddr* from);
// The host's tick: held LOGINs that are settled get their answer.
void linkHeldLoginsPoll(void);
// The online directory's side of the network layer (oxlo_listing.cpp): a datagram from a
// directory server (true when it was one and was taken), the host's listing each tick, the
// browser's game-list query, and the end of the network.
bool oxloHandleDirReply(const uint8_t* data, int32_t length, const NetAddr& from);
// Directory use: on once the network began with the Internet switch or the directory
// servers were asked for.
void netDirectoryUseSet(bool on);
void netHostListingUpdate(void);
void netGameListQuery(void);
void oxloNetEnd(void);
// The lobby's typed commands and short forms; true when the line was one (race chat offers
// every local line here first).
bool oxloChatCommand(const char* text);
// The race browser's update from a PONG or HOST_INFO block (listed 0 from a PING answer).
void raceListUpdateFromPong(const uint8_t* block, int32_t length, const NetAddr& from,
                            int32_t listed);
// The join screen gives up with the host's text.
void netConnectLoginDenied(const char* text);

bool netBegin(bool ipx, bool ip, bool internet);
void netEnd(void);
void netLinkReset(void);
bool netReceive(uint8_t* buffer, int32_t capacity, int32_t* channel, int32_t* length);
bool netSend(int32_t channel, const void* data, int32_t length);
// Where a channel's datagrams go instead of a socket (a scripted link in tests); none by
// default.
typedef bool (*NetTransmitHook)(int32_t channel, const uint8_t* data, int32_t length);
void netSetTransmitHook(NetTransmitHook hook);
void netLanPingBroadcast(void);
void netPingAddress(const NetAddr* address);
void netLoginSend(const NetAddr* address, bool notices);
bool netPollLogin(void);
bool netAcceptingLogins(void);
void multiSessionStartClient(void);
// The network half of a session's start (link layer, and a host's traffic state); false
// when the network cannot start. multiBegin runs it once the entry list is read.
bool multiSessionOpen(bool host);
// kind holds 8 bytes, text 48.
void netAddressText(const NetAddr* address, char* kind, char* text);
void netAddressLog(const NetAddr* address);
bool netParseDotAddress(NetAddr* address, const char* text);
bool netParseDnsAddress(NetAddr* address, const char* text, int32_t port);
bool netParseIpxAddress(NetAddr* address, const char* network, const char* node);
int32_t channelSlotMask(uint8_t mask[8]);

// ---- reliable channels ----
enum {
    ARQ_QUEUE = 16,
    ARQ_WINDOW = 15,
    ARQ_MESSAGE_MAX = 2000,
    ARQ_POOL_BUFFERS = 512,
    ARQ_POOL_BYTES = 256,
    ARQ_FIRST_PIECE = 43,
    ARQ_PIECE = 49,
    ARQ_PIECE_DATAGRAM = 52,
    ARQ_ACKS = 15,
};
enum { ARQ_COPY = 1, ARQ_LOGOUT_AFTER = 2, ARQ_CALLBACK = 4 };
typedef void (*ArqCallback)(int32_t channel, const void* data, int32_t dropped);
void arqPoolAlloc(void);
void arqPoolFree(void);
void arqChannelInit(int32_t channel);
void arqChannelDrop(int32_t channel);
int32_t arqSendWithCallback(int32_t channel, const void* data, int32_t type, int32_t length,
                            int32_t flags, ArqCallback callback);
void arqAckReceive(int32_t channel, const uint8_t* packet);
void arqDataReceive(int32_t channel, const uint8_t* packet, int32_t size);
bool arqAckBuild(int32_t channel, uint8_t out[4]);
bool arqInFlight(int32_t channel);
void arqSendNextPiece(int32_t channel);
void arqScramble(uint8_t* piece, int32_t length);
// Messages queued and completed on a channel (both only grow).
int32_t arqQueuedCount(int32_t channel);
int32_t arqCompletedCount(int32_t channel);
// Pieces and message check value of a length.
int32_t arqLastPiece(int32_t length);
uint16_t arqCheckValue(const void* data, int32_t length, int32_t type);
// The channel's logout-after message waits unacknowledged past its deadline.
bool arqKickOverdue(int32_t channel, int32_t netTick);

// ---- session: per channel state and the rate limiter ----
struct ChannelTraffic {
    int32_t sent, received;
    int32_t silence;
    int32_t receivedSinceSilence;
    int32_t debt, budget;
    int32_t pieceCooldown, pressure;
    uint8_t latency;   // round trip estimate in ticks
    uint8_t countdown; // hello exchanges before the channel counts as connected
    int32_t qualitySent, qualityReceived;
};
struct SessionState {
    bool active;
    uint32_t netTick;
    uint8_t tickByte;
    ChannelTraffic traffic[NET_CHANNELS];
    // The channel's extra states: data check seen, hello state, revision, link login tick,
    // type-18 value and the handshake deadline (whether it is active: g_sessionSeats).
    bool dataCheckSeen[NET_CHANNELS];
    // The host has sent the client into the session (its start): its data check must follow.
    bool dataCheckExpected[NET_CHANNELS];
    int32_t dataCheckPasses[NET_CHANNELS];
    uint8_t helloState[NET_CHANNELS];
    int32_t revision[NET_CHANNELS];
    int32_t value18[NET_CHANNELS];
    int32_t frameContext;
    bool sessionRunning;
    int32_t pendingEvent;
    bool newExtrapolation;
    bool latencyReports;
    int32_t lastPlacementClock;
    uint8_t lastSessionState[48];
    int32_t sessionCarCount;
};
extern SessionState g_sess;
// The shell's hooks as netSetShellHooks left them (all null until then).
extern NetShellHooks g_netShell;

bool netSendCounted(int32_t channel, const void* packet, int32_t length);
bool netSendAllowed(int32_t channel, int32_t purpose);
void netSetSendBudget(int32_t channel, int32_t bytes);
void multiDispatch(int32_t channel, const uint8_t* datagram, int32_t size);
// The net tick as the stamps read it.
uint32_t netTickNow(void);
// Sets the step byte (netStepByte, net.h) that a running session reports.
void netStepByteSet(uint8_t value);

// ---- the multiplayer log ----
void multiLogOpen(void);
void multiLogClose(void);
bool multiLogIsOpen(void);
// What the log holds unwritten (tests).
int32_t multiLogPending(void);

// ---- channels ----
bool peerConnected(int32_t channel);
void channelLinkOpen(int32_t channel);
void channelSetActive(int32_t channel, bool on, const char* text);
void channelsClearActive(void);
void channelAuthorize(int32_t channel, int32_t value);
void channelSetOnlineIds(int32_t channel, uint32_t identity, uint32_t hash);
bool channelFirstDataCheck(int32_t channel);
bool netAcceptingPlayers(void);
void chanSetConnType(int32_t channel, int32_t type);
void channelReleaseCar(int32_t channel);

// ---- the frame, handshake and reliable messages ----
enum { EVENT_LEAVE = 1, EVENT_REFUSED = 2, EVENT_WAIT = 3 };
// The race simulation's session kinds the network layer tells apart.
enum { KIND_QUAL = 4, KIND_RACE = 5 };
void multiRaiseEvent(int32_t event);
// The handshake (type 1) message and its fields.
enum { HANDSHAKE_BYTES = 187, SESSION_STATE_BYTES = 48 };
void multiHandleSessionState(int32_t channel, const uint8_t* message, int32_t length);
void multiSendHandshake(int32_t channel, const char* version);
// True when the handshake was accepted.
bool multiHandleHandshake(int32_t channel, const uint8_t* message, int32_t length);
uint32_t userPassHash(const char* first, const char* second);
// Handles one taken message; false when it must wait (event 3).
bool multiHandleMessage(int32_t channel, int32_t type, const uint8_t* message, int32_t length);
void multiHandleCarEvent(int32_t channel, const uint8_t* message, int32_t length);
void multiRequestNameList(void);
void multiNameListTick(void);
void multiPendingUpdateQueueAll(int32_t channel);
int32_t multiPendingUpdateTake(int32_t channel);
void multiPendingUpdateAck(int32_t channel, int32_t slot);
void multiStartCountdownReset(void);
// A client's start after the host's go (car event 32's value against this step byte).
void multiStartCountdownArm(int32_t value);
// A client's armed start forgotten (a new session state from the host).
void multiStartCountdownDisarm(void);
// The host's placement of a client's car at its stall (type 7); false while it must wait.
bool multiHandlePlacement(const uint8_t* message, int32_t length);
// The host's own static-data check value.
uint32_t netStaticDataCrc(void);
// The frame's keys: the extrapolation switch and the latency reports.
void multiFrameKeys(void);
// The race settings message the host sends a channel.
void raceSettingsEncode(uint8_t out[98], int32_t channel, int32_t full, int32_t start);
void multiPlaceAtStall(int32_t channel, bool disqualified);
void multiHostFrame(void);
void multiSendPlacement(int32_t channel, RaceCar* car);
// Takes the waiting message whole (cut to capacity): its length, -1 when none waits.
int32_t arqReceiveCopy(int32_t channel, uint8_t* buffer, int32_t capacity);
void multiStartupError(const char* text, int32_t code);
void multiClientHandshakeStart(void);
// Message 4: the session's weather record and the cloudy flag; a client takes weather only
// inside what a track or the options can give.
void weatherToWire(uint8_t out[MSG_WEATHER_BYTES]);
void weatherFromHost(const WeatherMsg& weather);

// ---- race messages and lap validation ----
enum {
    RACE_SETTINGS_BYTES = 98,
    NAME_LIST_BYTES = 2000,
    QUAL_TIMES_BYTES = 178,
    RACE_STATUS_BYTES = 97,
};
// The race's figures a client took from the host's race status at the end.
struct RaceStatusFromHost {
    int32_t cautions, leaderLaps, leadChanges, marginMs;
};
extern RaceStatusFromHost g_raceStatus;
void multiReceiveNameList(const uint8_t* message, int32_t length);
int32_t multiBuildNameList(uint8_t* buffer, int32_t capacity);
int32_t multiBuildCarFileList(uint8_t* buffer, int32_t capacity, bool all);
void multiReceiveCarFileList(const uint8_t* message, int32_t length);
void multiReceiveQualifyTimes(const uint8_t* message, int32_t length);
void multiReceiveAccident(const uint8_t* message, int32_t length);
void multiReceiveRaceStatus(const uint8_t* message, int32_t length);
void lapRecordReceive(int32_t channel, const uint8_t* record, int32_t length);
void lapValidateFrame(void);
void lapTimebaseReset(int32_t slot);
// What the last matched lap credited (tests): the time, or RACE_NO_TIME for none.
struct LapCredit {
    int32_t slot, time;
    bool clientTime;
};
const LapCredit& lapLastCredit(void);

// ---- the data check and remote cars ----
enum { DATA_CHECK_BYTES = 32 };
void netDataCheck(int32_t channel, const uint8_t* message, int32_t length);
void netCarSampleIn(RaceCar* car, uint8_t tick, int32_t distance, int32_t lateral, int32_t heading);
void netCarSampleInFull(RaceCar* car, uint8_t tick, int32_t distance, int32_t lateral,
                        int32_t heading, int32_t vx, int32_t vy, int32_t ax, int32_t ay,
                        int32_t yawRate);
void netCarsReset(void);
void netCarStatesClear(void);
// The car files a slot's driver asked for (plain base names only).
const char* netCarFileOf(int32_t slot, int32_t which);
void netCarFileSet(int32_t slot, int32_t which, const char* name);
void netCarReset(int32_t slot);
// The placement's kept sample of the local car: distance, lateral, heading.
void netOwnSample(int32_t* distance, int32_t* lateral, int32_t* heading);
// The received sample of a slot for the position records: false when none.
bool netCarPackState(int32_t slot, int32_t* distance, int32_t* lateral, int32_t* heading,
                     int32_t* vx, int32_t* vy, int32_t* ax, int32_t* ay, int32_t* yaw);
// Per slot state of the frame kept for the remote cars.
// The cars a peer's position updates still owe it (255 empty).
struct PendingRing {
    uint8_t cell[NET_CAR_SLOTS];
    int32_t write, read;
};
struct RemoteSlots {
    PendingRing ring[NET_CHANNELS];
    uint32_t damage[NET_CAR_SLOTS];
    uint8_t warpGrace[NET_CAR_SLOTS];
    uint8_t hide[NET_CAR_SLOTS];
    bool entered[NET_CAR_SLOTS];
    int32_t inPit[NET_CAR_SLOTS];
    int32_t incident[NET_CAR_SLOTS];
    int32_t incidentAccepted[NET_CAR_SLOTS];
    int32_t incidentTick[NET_CAR_SLOTS];
    uint32_t blackSent[NET_CAR_SLOTS];
    int32_t backwards[NET_CAR_SLOTS];
    int32_t slowSteps[NET_CAR_SLOTS];
    bool pitCheckMark[NET_CAR_SLOTS];
    // The start line's window (the distance covered in 16 ms at the track's reference lap)
    // and, per remote car, whether it lies in the window's last stretch before the line or
    // its first one after it.
    int32_t lineWindow;
    bool beforeLine[NET_CAR_SLOTS];
    bool pastLine[NET_CAR_SLOTS];
    int32_t keptPitState[NET_CAR_SLOTS];
    int32_t reportedSpeed[NET_CAR_SLOTS];
    uint32_t damageSent;
    int32_t damageNextTick;
    bool filesSent[NET_CAR_SLOTS];
    // The client's lap marks of the car-data apply: tick and counter the crossing left.
    int32_t lapMarkTick[NET_CAR_SLOTS];
    int32_t lapMarkCounter[NET_CAR_SLOTS];
    bool lapMark[NET_CAR_SLOTS];
    int32_t prevStamp[NET_CAR_SLOTS];
};
extern RemoteSlots g_slots;

// ---- game packets ----
enum {
    PKT_HELLO = 1,
    PKT_CLOCK = 2,
    PKT_CAR_STATE = 3,
    PKT_ARQ_FIRST = 4,
    PKT_ARQ_MORE = 5,
    PKT_ACK = 6,
    PKT_POSITION = 7,
    PKT_CAR_STATE_FULL = 8,
};
enum {
    HELLO_BYTES = 54,
    CAR_STATE_BYTES = 17,
    CAR_STATE_FULL_BYTES = 19,
    OLD_POSITION_BYTES = 52,
    POSITION_MAX_BYTES = 3 + 19 * 16,
};
// Decoded game packets; the decoders read only inside the datagram.
struct HelloInfo {
    uint8_t tick, second;
    char role;
    char tag[4];
};
struct CarStateInfo {
    bool full;
    uint8_t step, echo, flags, ackSlot;
    int32_t distance, lateral, heading, speed;
    int32_t vx, vy, ax, ay, yawRate;
};
// Position records: types 0-3 of the new form; 4 car data and 5 damage of the old form.
struct PositionRecord {
    int32_t type, slot;
    int32_t distance, lateral, heading, tickOffset;
    int32_t vx, vy, ax, ay, yawRate;
    int32_t laps, position, value;
    uint32_t damage;
    bool out, pit, offTrack;
};
void pktHelloEncode(uint8_t out[HELLO_BYTES], const char tag[4], bool host, uint8_t tick,
                    uint8_t second, uint8_t state);
bool pktHelloDecode(const uint8_t* packet, int32_t length, HelloInfo* out);
bool pktCarStateDecode(const uint8_t* packet, int32_t length, CarStateInfo* out);
// The records of a kind 7 or kind 2 packet (at most capacity kept), -1 when it is neither.
int32_t pktPositionDecode(const uint8_t* packet, int32_t length, PositionRecord* records,
                          int32_t capacity, uint8_t* step, uint8_t* estimate);
void pktHelloBuild(const char* tag, bool host);
void pktHelloSend(int32_t channel, uint8_t tick, uint8_t second);
uint8_t pktPendingEcho(void);
int32_t multiClockSkewShown(void);
// Applies decoded position records on a client (step: the host step byte of the packet).
void pktPositionApply(const PositionRecord* records, int32_t count, uint8_t step);
// The tick byte of a slot's newest sample; false when none.
bool netCarSampleTick(int32_t slot, uint8_t* tick);
// The newest car state a client reported for its slot.
void netCarStateStore(int32_t slot, const CarStateInfo& state);
bool netCarStateOf(int32_t slot, CarStateInfo* state);
void pktHelloReset(int32_t channel);
uint8_t pktHelloCheck(int32_t channel, const uint8_t* packet);
void pktHelloReceive(int32_t channel, const uint8_t* packet, int32_t length);
void pktKeepAlive(int32_t channel);
void pktClockReceive(int32_t channel, const uint8_t* packet, int32_t length);
void pktCarStateReceive(int32_t channel, const uint8_t* packet, int32_t length);
void pktCarStateFullReceive(int32_t channel, const uint8_t* packet, int32_t length);
void pktPositionParse(int32_t channel, const uint8_t* packet, int32_t length);
void pktPositionPrepare(void);
int32_t pktPositionBuild(int32_t channel, uint8_t* buffer, int32_t limit);
int32_t pktOldPositionBuild(int32_t channel, uint8_t* buffer);
void pktClientSend(void);
void multiClockSkewAdjust(int32_t skew);
void pktClearPendingEcho(void);
// The car-data record apply on a client (both record forms).
void pktCarDataApply(int32_t slot, int32_t value, int32_t position, int32_t laps, bool out,
                     bool pit, bool newForm);

// ---- latency statistics ----
void pktLatencyAlloc(void);
void pktLatencyFree(void);
void pktLatencySaveTick(int32_t channel, int32_t kind, int32_t second, int32_t tickByte,
                        int32_t estimate);
void pktLatencySave(int32_t channel);
void pktLatencyHistogramDump(const uint16_t* counts, int32_t total);
int32_t pktLatencyBucket(int32_t estimate);

// ---- version ----
bool versionHasProductTag(const char* text);
int32_t versionParse(const char* text);
int32_t versionRevisionOf(const char* release);
bool versionIsValid(int32_t value);
// The text of a revision into out (at least 20 bytes); false for -1.
bool versionText(int32_t value, char* out);
const char* versionFullStringMake(void);
void versionSetChannel(int32_t channel, int32_t value);
int32_t versionOfChannel(int32_t channel);

// ---- helpers of the frame ----
// The driver name of a car slot, "" when none.
const char* netDriverName(int32_t slot);
RaceCar* netChannelCar(int32_t channel);
bool netIsHost(void);
bool netIsClient(void);

#endif
