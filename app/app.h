// The shell's public header.
#ifndef APP_APP_H
#define APP_APP_H

#include <stdint.h>

#include "app/app_math.h"
#include "platform/os/os.h"

class Workspace;

// ---- used by the UI library (ui); bodies in app/pending.cpp until the shell lands ----
// The game lock: a recursive lock; enter and leave do nothing before the tick thread starts.
void gameLockEnter();
void gameLockLeave();
int32_t gameLockDepth();
// True on the main thread once the tick thread has started.
bool isMainThread();
// Ticks run by the tick thread since it started.
uint32_t tickGetCount();
// One presented frame, for the tick thread's frame-rate line (the UI run loop).
void tickAddPresentedFrame();
// The main thread's pacing wait before each pass of the UI run loop.
uint32_t mainWaitForTick();
extern "C" OsWindow* GetMainWindowHandle(void);
// The active screen's workspace (null when no screen is active).
Workspace* getActiveWS();
// Set once the main menu has been loaded.
bool mainMenuLoaded();
// ---- end of the UI library's block ----

#endif
