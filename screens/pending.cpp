// Operations of the game screens that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The screens' own files replace them.
#include "screens/screens_local.h"

PitRequestBlock pitRequests = {};
uint32_t pitRequestSideWord = 0;

bool alwaysTrue(void) {
    return true;
}

CSimWindow* driveWindowGet(void) {
    return nullptr;
}
void driveWindowPhaseResync(void) {}

void chatConnectionIconUpdate(Widget*) {}

bool paintShopRun(int32_t, int32_t, PaintRequest*) {
    return false;
}

bool cockpitBegin(void) {
    return false;
}
void cockpitBuffersRotate(void) {}
void cockpitGaugesLatch(void) {}
void cockpitGaugesUpdate(void) {}
int32_t cockpitStateIO(int32_t, int32_t) {
    return 0;
}
void blackboxBegin(void) {}
void blackboxPageReset(void) {}
void blackboxPagePublish(void) {}
void blackboxPitRequestsReset(void) {}
void blackboxSetRepairTime(int32_t) {}
bool driveWindowChatActive(void) {
    return false;
}
void driveWindowSetCautionLabel(int32_t, int32_t) {}
void offscreenBufferNext(int32_t*) {}
