// Operations of the network layer that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path (single player, no session, no lobby). The
// network layer's own files replace them.
#include "net/net_local.h"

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

// The lobby's name lists, the race browser and the join screen.
int32_t oxloUserFilter(const char*) {
    return 0;
}
void raceListUpdateFromPong(const uint8_t*, int32_t, const NetAddr&, int32_t) {}
void netConnectLoginDenied(const char*) {}

// The set-up screen's and the dedicated host's operations not built yet.
void multiSetDefaultEntryList(void) {}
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
