// Operations of the game screens that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The screens' own files replace them.
#include "screens/screens.h"

PitRequestBlock pitRequests = {};
uint32_t pitRequestSideWord = 0;

bool alwaysTrue(void) {
    return true;
}

CSimWindow* weekendWindowGet(void) {
    return nullptr;
}
CSimWindow* qraceWindowGet(void) {
    return nullptr;
}
CSimWindow* optionsWindowGet(void) {
    return nullptr;
}
CSimWindow* champWindowGet(void) {
    return nullptr;
}
CSimWindow* carFilesWindowGet(void) {
    return nullptr;
}
CSimWindow* replayLoadWindowGet(void) {
    return nullptr;
}

// No race-end screens yet: the driving screen goes back to the screen it came from.
CSimWindow* winnerWindowGet(void) {
    return nullptr;
}
CSimWindow* dnfWindowGet(void) {
    return nullptr;
}

// No weekend hub yet: no session runs at accelerated time.
bool accelTimeActive(void) {
    return false;
}

uint8_t* qraceEventGet(void) {
    return nullptr;
}
void qraceServerSetup(void) {}
bool qraceStartServerWeekend(void) {
    return false;
}
void weekendApplyStartingOrder(void) {}

void camberBitmapsLoad(void) {}
void camberBitmapsFree(void) {}
const char* setupSwayBarText(int32_t, int32_t) {
    return "";
}
