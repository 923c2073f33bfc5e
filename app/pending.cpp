// Operations of the shell that are not built yet (the screen framework, the display modes
// and the driving frame, the controls record): each does the least that keeps its caller
// on its documented failure or empty path. The shell's own files replace them.
#include "app/app.h"

CSimWindow* g_pSimWindow = nullptr;

// No screen is active and no network session runs.
void timerTick(void) {}
// No first screen is chosen yet, so the screen loop has nothing to show and ends at once.
bool gameRunSetup(void) { return true; }
void screenLoop(void) { tickThreadRequestStop(); }
Workspace* getActiveWS(void) { return nullptr; }
bool mainMenuLoaded(void) { return false; }

bool videoModesScan(ScreenMode* out, int32_t) {
    if (out) *out = ScreenMode{};
    return false;
}
int32_t stockcarScreenBegin(const ScreenMode*) { return 0; }
void stockcarScreenEnd(void) {}
bool driveModulesBegin(void) { return false; }
void driveModulesEnd(void) {}
int32_t numOffscreenBuffers(void) { return 1; }

bool controlsLoad(void) { return false; }
bool controlsSave(void) { return false; }
