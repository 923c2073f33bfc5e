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

void setProgramPath(const char*) {}
void netSetOxloServerAddr(const char*) {}
void netSetOxloArena(const char*) {}
bool arenaCfgRead(void) {
    return false;
}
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

// The lobby's name lists, the race browser and the join screen.
int32_t oxloUserFilter(const char*) {
    return 0;
}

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
void oxloArenaChatLeave(void) {}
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
