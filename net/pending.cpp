// Operations of the network layer that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path (single player, no session, no lobby). The
// network layer's own files replace them.
#include "net/net.h"

NetRole netRole(void) {
    return NET_SINGLE;
}
int32_t multiBegin(int32_t) {
    return 0;
}
void multiEnd(void) {}
// Without a session there is nothing to lose: the caller carries on.
bool multiFrame(int32_t) {
    return true;
}
void multiReceivePump(void) {}
void multiSendPump(void) {}

void multiLog(const char*, ...) {}
void multiLogPuts(const char*) {}
void multiLogFlush(void) {}

bool channelIsActive(int32_t) {
    return false;
}
int32_t channelCountActive(void) {
    return 0;
}
int32_t channelHighestCarSlot(void) {
    return 1;
}
void channelLogout(int32_t) {}
int32_t channelNextActive(int32_t) {
    return -1;
}
int32_t peerNextConnected(int32_t) {
    return -1;
}
int32_t arqSend(int32_t, const void*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t arqSendQueueCount(int32_t) {
    return 0;
}

bool carIsHuman(int32_t slot) {
    return slot == 1;
}
bool carIsRemoteCoasting(const RaceCar*) {
    return false;
}
bool carIsRemoteBehind(const RaceCar*) {
    return false;
}
bool lapMatchPending(int32_t) {
    return false;
}
void lapHostCrossing(int32_t, int32_t, int32_t) {}
void lapValidateReset(void) {}
void ModemGeneratePlaces(void) {}
int32_t multiNetTick(void) {
    return 0;
}
bool multiCarInWarpGrace(const RaceCar*) {
    return false;
}
bool multiCarNoWarpGrace(const RaceCar*) {
    return true;
}
bool multiCarNoWarpGraceLap(const RaceCar*) {
    return true;
}
void multiSetWarpGrace(RaceCar*) {}
int32_t multiSlaveIncident(RaceCar*) {
    return 0;
}
void multiClearCarPitState(RaceCar*) {}
void multiEnterField(int32_t, int32_t) {}
void multiNewSessionCars(void) {}
void multiNewSessionTiming(void) {}
bool multiPlayerHasBlackFlag(void) {
    return false;
}
void multiQueueCarUpdate(int32_t) {}
void multiRaceSyncSend(void) {}
void multiRemoteCarsTick(void) {}
void multiRemoteCarTickCaution(RaceCar*) {}
void multiRemoteCarTickGreen(RaceCar*) {}
int32_t multiSendCarEvent(RaceCar*, int32_t, int32_t) {
    return 0;
}
void multiSendEventToHost(int32_t, int32_t) {}
int32_t multiSendFlagEvent(RaceCar*, int32_t) {
    return 0;
}
int32_t multiSendFpTimer(RaceCar*, int32_t) {
    return 0;
}
void multiSendInPit(int32_t) {}
void multiSendQualifyTimes(void) {}
void multiSendRaceOptions(void) {}
void multiSendRaceStatus(void) {}
void multiSendSessionState(int32_t, int32_t) {}
int32_t multiSendYieldFlag(RaceCar*, int32_t) {
    return 0;
}
int32_t multiStartCountdown(void) {
    return 0;
}
void multiStartCountdownSet(int32_t) {}
void netCarRecordImpact(RaceCar*, int32_t, int32_t, int32_t, int32_t) {}
int32_t netCollisionWeight(const RaceCar*, const RaceCar*) {
    return 225;
}

void ChatPut(const char*, int32_t) {}
void chatInput(int32_t, const char*) {}
void chatSendCanned(int32_t) {}
void chatSend(int32_t, const char*) {}

void setProgramPath(const char*) {}
void setOxloClientContext(void) {}
void setOxloServerContext(const char*) {}
bool isOxloClientContext(void) {
    return false;
}
bool isOxloServerContext(void) {
    return false;
}
void netSetOxloServerAddr(const char*) {}
void netSetOxloArena(const char*) {}
void netSetSubstitutePort(int32_t) {}
bool arenaCfgRead(void) {
    return false;
}
void serverArgsDefaults(void (*)(void)) {}
bool netOxloLogin(int32_t) {
    return false;
}
bool netGameListingRefresh(void) {
    return false;
}
void netHostListingRemove(void) {}
void oxloBegin(void) {}
void oxloEnd(void) {}
bool oxloEventPump(void) {
    return true;
}

CSimWindow* netConnectWindowGet(void) {
    return nullptr;
}

// ---- the screen framework's block ----
const char* serverArgsHostName(void) {
    return "";
}
bool serverArgsRaceOpen(void) {
    return false;
}
CSimWindow* multiWindowGet(void) {
    return nullptr;
}
// ---- end of the screen framework's block ----

int32_t arqPeekType(int32_t) {
    return 0;
}
int32_t arqReceive(int32_t, int32_t, void*, int32_t) {
    return 0;
}
void multiSendRaceSettings(int32_t, int32_t, int32_t) {}
bool multiApplyRaceSettings(const uint8_t*) {
    return false;
}
bool channelIsAuthorized(int32_t) {
    return false;
}
void multiSendExit(int32_t) {}
void multiKickNotice(int32_t, int32_t) {}
void multiKickWithMessage(int32_t, const char*) {}
void multiPlayerCarsRelease(void) {}
int32_t multiSessionCarCount(void) {
    return 0;
}
void netSetMaxPlayers(int32_t) {}
void multiSetDefaultEntryList(void) {}
void netDataCrcInit(void) {}
void multiSendDataCheck(void) {}
void pktLatencyResetPeer(int32_t) {}
void connectionQualityReport(void) {}
void pktChannelStats(int32_t, int32_t* latency, int32_t* sent, int32_t* received) {
    if (latency) *latency = 0;
    if (sent) *sent = 0;
    if (received) *received = 0;
}
void oxloArenaChatLeave(void) {}
const char* serverArgsReplayName(void) {
    return nullptr;
}
const char* serverArgsResultsName(void) {
    return nullptr;
}
int32_t serverArgsTrackOpenMinutes(void) {
    return 0;
}
int32_t serverArgsSessionMinutes(int32_t) {
    return 0;
}
bool serverArgsDisplayOn(void) {
    return true;
}
