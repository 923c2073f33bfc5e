// Operations of the network layer that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path (single player, no session, no lobby). The
// network layer's own files replace them.
#include "net/net_local.h"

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

CSimWindow* netConnectWindowGet(void) {
    return nullptr;
}

// ---- the screen framework's block ----
CSimWindow* multiWindowGet(void) {
    return nullptr;
}
// ---- end of the screen framework's block ----

// The lobby's name lists, the race browser and the join screen.
int32_t oxloUserFilter(const char*) {
    return 0;
}

// The set-up screen's and the dedicated host's operations not built yet.
void multiSetDefaultEntryList(void) {}
void oxloArenaChatLeave(void) {}
