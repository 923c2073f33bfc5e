// Operations of the shell that are not built yet: the least that keeps callers on their
// documented empty path.
#include "app/app.h"

void gameLockEnter() {}
void gameLockLeave() {}
int32_t gameLockDepth() {
    return 0;
}
bool isMainThread() {
    return false;
}
uint32_t tickGetCount() {
    return 0;
}
void tickAddPresentedFrame() {}
uint32_t mainWaitForTick() {
    return 0;
}
extern "C" OsWindow* GetMainWindowHandle(void) {
    return nullptr;
}
Workspace* getActiveWS() {
    return nullptr;
}
bool mainMenuLoaded() {
    return false;
}
