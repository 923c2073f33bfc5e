// The shell: start-up and shut-down, the main window, the command line, the tick thread, the
// rasteriser binding, the screen loop and the wiring of the layers. It includes, for its own
// files and the tests, the base module's headers and those of the parts it starts: the
// joystick port and the chair (platform), the screen framework, the option bindings and the
// driving frame (screens).
#ifndef APP_APP_H
#define APP_APP_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_clock.h"
#include "core/core_controls.h"
#include "core/core_lock.h"
#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_shell.h"
#include "core/core_text.h"
#include "platform/input/joyport.h"
#include "platform/os/os.h"
#include "platform/parport/chair.h"
#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"
#include "screens/drive/drive_frame.h"
#include "screens/options/options_bind.h"
#include "screens/screens_frame.h"
#include "sim/race/race_controls.h"

class Workspace;
class Widget;

// =======================================================================================
// Start-up and shut-down
// =======================================================================================

// The program's entry; the exit code: 2 when the game already runs in the home folder, 255
// "RegisterClass failed", 254 "CreateWindow failed", else appMain's result.
int WinMain(void* instance, void* previous, const char* commandLine, int show);
// Builds the command line from the words the system gave the process (program path first)
// and runs WinMain; "--help" and "--version" are answered on standard output and a word the
// game does not know is refused (exit code 2) before anything starts.
int appRunFromArgs(int argc, char** argv);

OsLResult mainWindowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
// Calls mainWindowProc with the same arguments; given to the rasteriser.
OsLResult mainWindowProcForward(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
// The main window; null before it is created and after it is destroyed. Exported.
extern "C" OsWindow* GetMainWindowHandle(void);

void* appGetInstance(void);
bool appIsWindowed(void);
// Shows the main window (normal when windowed, restored otherwise).
void appShowMainWindow(void);

// 0, or 1 when a start-up error was recorded (its box has been shown).
int appMain(int count, char** words, OsWindow* window);
// Wires the layers (app_wiring.cpp): the hooks the lower layers call up through (the
// network's: the race step behind the other screens, the weekend hub's session start, the
// set-up screen's event, the active screen's chat box) and the race's event subscribers.
// First at start-up; every test fixture and fuzz target that runs the program's parts calls
// it too. Calling it again changes nothing.
void appWireLayers(void);
void appInit(OsWindow* window);
// The teardown for a program about to end from elsewhere; stops the tick thread first.
void appShutdown(void);
// False when the player cancelled.
bool appCheckDesktop(OsWindow* window);
// Gives the rasteriser the 8-bit to 16-bit conversion palette: "sunny.pcx" from "LAYOUT" at
// start (non-zero), else the current track's "cloudy.pcx" or "sunny.pcx". 0 when the file
// can't be opened, 1 when the rasteriser has no conversion palette, else its result.
int32_t appLoadConversionPalette(int32_t atStart);

// The shell's wake after a close request (core/core_shell.h): the UI loop ends once it runs.
void appQuitWake(void);

// Product name and version from the build.
void versionRead(void);
const char* versionString(void);
const char* versionProductName(void);
void versionGetNumbers(int32_t* major, int32_t* minor, int32_t* third, int32_t* fourth);
// 1 Windows 95, 2 later 9x, 3 NT, 0 unknown.
int32_t osPlatform(void);

// The three start-up message boxes.
void startupError(const char* caption, const char* text);
void PopupOK(const char* caption, const char* text);
bool PopupOKCancel(const char* caption, const char* text);

// Block and free the task-switching keys (the driving screen).
void winKeysDisable(void);
void winKeysEnable(void);

// The UI library with its cursor and fonts.
bool windowSystemBegin(int32_t width, int32_t height);
void windowSystemEnd(void);

// =======================================================================================
// Rasteriser loading and binding
// =======================================================================================

// The library file of each name, loaded from the program's own folder.
extern const char* const g_rasterLibraries[RASTER_NAME_SLOTS];
// Loads the library by file name from the program's folder and binds RasterProcs.
bool rasterLoadDll(const char* libraryName);
// Binds the 120 entries after rasterBegin; false when a required one is missing.
bool rasterProcInit(void);
// The library file last loaded ("" before).
const char* rasterLibraryName(void);

// =======================================================================================
// Tick thread (the clock, the tick count and the game lock: core/core_clock.h, core_lock.h)
// =======================================================================================

// Starts the clock, the lock and the tick thread; true when the thread was created.
bool tickThreadStart(OsThreadProc procedure);
uint32_t tickThreadProc(void* unused);
// Runs count tick periods (release, sleep, network pumps) from inside the tick thread.
void tickThreadRun(int32_t count);
// Asks the tick thread to end after the tick in progress (the screen loop's stop flag).
void tickThreadRequestStop(void);
// Asks it to end, waits until it has, and deletes the lock; releases the calling thread's
// own lock levels first. Safe to call when no thread runs.
void tickThreadStop(void);
// One presented frame, for the tick thread's frame-rate line (the UI run loop).
void tickAddPresentedFrame(void);

// One tick of the active screen.
void timerTick(void);
// The main thread's pacing wait; 0 after a plain sleep.
uint32_t mainWaitForTick(void);

// =======================================================================================
// The screen loop (the screen framework: screens/screens_frame.h)
// =======================================================================================

// The UI run loop's idle callback while the screen loop runs.
void idleCallback(void);
// Chooses the first screen; true (failures end the program).
bool gameRunSetup(void);
// Runs screens until none is left or the desktop asked to close (shellQuitRequested); sets
// the tick thread's stop flag when it ends.
void screenLoop(void);

#endif
