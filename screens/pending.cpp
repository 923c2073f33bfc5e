// Operations of the game screens that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The screens' own files replace them.
#include "screens/screens_local.h"

PitRequestBlock pitRequests = {};
uint32_t pitRequestSideWord = 0;

bool alwaysTrue(void) {
    return true;
}

CSimWindow* replayLoadWindowGet(void) {
    return nullptr;
}

CSimWindow* driveWindowGet(void) {
    return nullptr;
}
void driveWindowPhaseResync(void) {}

void chatConnectionIconUpdate(Widget*) {}

bool paintShopRun(int32_t, int32_t, PaintRequest*) {
    return false;
}

// The replay widget set: no widgets, nothing to play.
bool ReplayWidgets::Load(Workspace*, const char*) {
    return true;
}
void ReplayWidgets::Unload() {}
void ReplayWidgets::ResetView() {}
void ReplayWidgets::Refresh() {}
void ReplayWidgets::Tick() {}
void ReplayWidgets::PassWork() {}
int32_t ReplayWidgets::Key(UiEvent*) {
    return UI_NOT_HANDLED;
}
bool ReplayWidgets::FullScreen() const {
    return false;
}
void ReplayWidgets::SetFullScreen(bool) {}
void ReplayWidgets::FillPanel(int32_t) {}
void ReplayWidgets::Command(int32_t) {}
void ReplayWidgets::CameraChosen(int32_t) {}
void ReplayWidgets::DriverChosen(int32_t) {}
void ReplayWidgets::Save() {}
void ReplayWidgets::Cut() {}
void ReplayWidgets::FollowCar(int32_t) {}
int32_t ReplayWidgets::ViewedCar() const {
    return -1;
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
