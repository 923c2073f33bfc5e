// Operations of the network layer that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path (single player, no session, no lobby). The
// network layer's own files replace them.
#include "net/net_local.h"

bool carIsRemoteCoasting(const RaceCar*) {
    return false;
}
bool carIsRemoteBehind(const RaceCar*) {
    return false;
}
void ModemGeneratePlaces(void) {}
int32_t multiSlaveIncident(RaceCar*) {
    return 0;
}
void multiRaceSyncSend(void) {}
void multiRemoteCarsTick(void) {}
void multiRemoteCarTickCaution(RaceCar*) {}
void multiRemoteCarTickGreen(RaceCar*) {}
int32_t multiStartCountdown(void) {
    return 0;
}
void multiStartCountdownSet(int32_t) {}
// No session waits for other machines.
bool multiStartCountdownRun(void) {
    return true;
}
void netCarRecordImpact(RaceCar*, int32_t, int32_t, int32_t, int32_t) {}
int32_t netCollisionWeight(const RaceCar*, const RaceCar*) {
    return 225;
}

void ChatPut(const char*, int32_t) {}
void chatInput(int32_t, const char*) {}
void chatSendCanned(int32_t) {}
void chatSend(int32_t, const char*) {}

void serverArgsDefaults(void (*)(void)) {}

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

// The lobby's name lists, the race browser and the join screen.
void raceListUpdateFromPong(const uint8_t*, int32_t, const NetAddr&, int32_t) {}
void netConnectLoginDenied(const char*) {}

// The set-up screen's and the dedicated host's operations not built yet.
void multiSendRaceSettings(int32_t, int32_t, int32_t) {}
bool multiApplyRaceSettings(const uint8_t*) {
    return false;
}
void multiPlayerCarsRelease(void) {}
int32_t multiSessionCarCount(void) {
    return 0;
}
void multiSetDefaultEntryList(void) {}
void netDataCrcInit(void) {}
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
// No latency figures kept per channel yet, nor a clock skew: nothing late, nothing silent.
int32_t channelLatency(int32_t) {
    return 0;
}
int32_t channelSilence(int32_t) {
    return 0;
}
int32_t multiClockSkew(void) {
    return 0;
}
