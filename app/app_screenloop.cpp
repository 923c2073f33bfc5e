// The screen loop: the first screen chosen at start-up, screens shown one after another on
// the main thread, the run loop's idle callback, and the tick the tick thread runs for the
// active screen.
#include "app/app_local.h"

#include <atomic>
#include <stdlib.h>

#include "net/net.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "ui/ui.h"
#include "world3d/world3d.h"

namespace {

bool s_idleToggle = false;

// Start-up cannot go on: everything is ended, the box is shown, the process ends with 1.
[[noreturn]] void abortStartup(const char* text) {
    appShutdown();
    if (text) PopupOK("Init Error", text);
    exit(1);
}

} // namespace

void screenLoopReset(void) {
    screenMainMenuReset();
    s_idleToggle = false;
}

bool gameRunSetup(void) {
    const bool client = isOxloClientContext();
    const bool host = isOxloServerContext();
    if (!client && !host) {
        screenSetCurrent(titleWindowGet(), SCREEN_PUSH);
        return true;
    }
    if (!screenLoadTracksAndCars())
        abortStartup("Failed to initialize tracks and cars - aborting!");
    g_gameOptions.multiHost = host ? 1 : 0;
    arenaCfgRead();
    if (host) serverArgsDefaults(nullptr);
    if (!multiBegin(host ? 1 : 0)) abortStartup("Failed to initialize multiplayer - aborting!");
    if (host) {
        DebugPrintf("Doing the Oxlo server thing.\n");
        qraceServerSetup();
        rosterSetDriverName(1, serverArgsHostName());
        if (serverArgsRaceOpen()) {
            screenSetCurrent(qraceWindowGet(), SCREEN_PUSH);
        } else {
            if (!qraceStartServerWeekend())
                abortStartup("Failed to start multiplayer weekend - aborting!");
            screenSetCurrent(weekendWindowGet(), SCREEN_PUSH);
        }
    } else {
        g_raceOptions.numCars = 44;
        screenSetCurrent(netConnectWindowGet(), SCREEN_PUSH);
    }
    return true;
}

void screenLoop(void) {
    wmSetIdleCallback(idleCallback);
    wmSetKeyCallback(screenUnhandledEvent);
    const bool client = isOxloClientContext();
    if ((client || isOxloServerContext()) && !netOxloLogin(0)) {
        abortStartup(client ? "Please set up a user ID and password in the multiplayer setup "
                              "screen before launching the game from game detector "
                            : nullptr);
    }
    for (;;) {
        CSimWindow* screen = screenCurrent();
        if (!screen || shellQuitRequested()) break;
        const bool shown = screen->Show();
        // However the screen ended, the tick thread no longer runs it.
        screenReleaseActive(screen);
        if (!shown) {
            _Error("%s\n", msgText(579));
            // The loop ends and the program with it: the player is told why.
            appRememberFailure("Screen Error", msgText(579), screenShowFailureText().c_str());
            break;
        }
    }
    wmSetIdleCallback(nullptr);
    wmSetKeyCallback(nullptr);
    screenReleaseActive(g_pSimWindow);
    tickThreadRequestStop();
    DebugPrintf("Ended: screen loop\n");
}

void idleCallback(void) {
    s_idleToggle = !s_idleToggle;
    // The desktop's close: every run loop ends, the screen loop then stops.
    if (shellQuitRequested()) wmQuit();
    CSimWindow* active = g_pSimWindow;
    if (active && active->m_fActive) {
        if (!oxloEventPump() && netRole() != NET_SINGLE && !active->m_fStay) {
            screenSetCurrent(active->m_pBack, SCREEN_BACK);
            wmQuit();
        }
    }
    if (netRole() != NET_SINGLE && s_idleToggle) multiLogFlush();
}

void timerTick(void) {
    if (CSimWindow* active = g_pSimWindow)
        active->Tick();
    else if (netRole() != NET_SINGLE && multiSessionRunning())
        multiFrame(4);
}
