// Internals shared by the shell's files (and its tests).
#ifndef APP_APP_LOCAL_H
#define APP_APP_LOCAL_H

#include "app/app.h"

#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

// ---- command line ----
enum { APP_MAX_WORDS = 64, APP_WORD_BUFFER = 508 };
struct AppCommandLine {
    int32_t count;
    char* words[APP_MAX_WORDS];
    char buffer[APP_WORD_BUFFER];
};
// Splits a command line into words (quotes group words and are never copied). What does not
// fit in 64 words or 508 characters is dropped.
void appSplitCommandLine(const char* line, AppCommandLine* out);
// The command line of a process's words: each word that holds a blank, a control character
// or nothing is put in quotes.
std::string appJoinArgs(int argc, char** argv);
// The text of the "ARG" log line: the values of the password keys of a "serv:" word masked.
std::string appMaskWordForLog(const char* word);
// Overwrites the passwords of "serv:" arguments in the program's own argument strings, so
// that the process list no longer shows them once they have been read.
void appScrubArgs(int argc, char** argv);
// Applies one command-line word (after word 0).
void appCommandWord(const char* word);
// Whether appCommandWord knows the word (acts on it or logs it).
bool appWordKnown(const char* word);
// --help and --version answered, or a word the game does not know refused (a message on err),
// before anything starts: the exit code then (0, APP_EXIT_USAGE); -1 to start the game.
int appEarlyWords(int argc, char** argv, FILE* out, FILE* err);

// The calls the command-line words make, replaceable by tests.
struct AppWordActions {
    void (*setOxloClientContext)(void);
    void (*setOxloServerContext)(const char* settings);
    void (*netSetOxloServerAddr)(const char* address);
    void (*netSetOxloArena)(const char* name);
    void (*prefsSetTenMode)(int32_t mode);
};
extern AppWordActions g_appWordActions;

// ---- main window and start-up state ----
struct AppState {
    void* instance;
    bool windowed;
    bool focusLost;
    bool joystickStarted;
    bool screenSaverWasActive;
    bool keysKeptOff;
    bool desktopSwitched;
    bool uiStarted;
    int32_t desktopWidth, desktopHeight, desktopBits;
    int32_t platform;
    char errorCaption[64];
    char errorText[1024];
    bool errorRecorded;
    bool homeLacksData; // a start-up failure found a home without the game's data
};
extern AppState g_app;
// Where the rasteriser libraries are loaded from: the program's folder unless set (tests).
void rasterSetLibraryDir(const char* folder);
extern RasterStartBlock g_rasterStartBlock;
// Loads, binds and starts the configured rasteriser with the fall-back to the software one;
// false when start-up must end (the box has been shown).
bool appRasterStart(OsWindow* window);
// The start sequence for a loaded library; true when rasterBegin answered 1.
bool rasterStartSequence(OsWindow* window);
// A remembered start-up error, shown at the end of appInit.
void appRememberError(const char* caption, const char* text);
// The text of a start-up error box: the summary, the cause (the first error logged for it;
// may be empty) and the home folder's state, with how to make a home folder when it lacks
// one the game reads from.
std::string appFailureText(const char* summary, const char* cause);
// appRememberError with that text.
void appRememberFailure(const char* caption, const char* summary, const char* cause);
// The process exit code: 0 for a normal end, APP_EXIT_STARTUP_ERROR once a start-up error
// was recorded.
enum {
    APP_EXIT_STARTUP_ERROR = 1,
    APP_EXIT_ALREADY_RUNNING = 2,
    APP_EXIT_USAGE = 2,
    APP_EXIT_OUT_OF_MEMORY = 3
};
int appExitCode(void);
// From here on an allocation that may not fail and fails shows the out-of-memory box, logs
// it and ends the program with APP_EXIT_OUT_OF_MEMORY.
void appMemoryBegin(void);

// The calls appInit and appShutdown make into other modules, in the order they are made;
// tests replace them to fail at a chosen step and to see the teardown.
struct AppStartupOps {
    bool (*checkDesktop)(OsWindow* window);
    bool (*rasterStart)(OsWindow* window);
    int (*showCursor)(bool show);
    bool (*videoModesScan)(ScreenMode* out, int32_t request);
    int32_t (*stockcarScreenBegin)(const ScreenMode* mode);
    int32_t (*loadConversionPalette)(int32_t atStart);
    bool (*driveModulesBegin)(void);
    bool (*effectsBegin)(void);
    bool (*flagsBegin)(void);
    void (*soundDeviceInit)(int32_t depth, int32_t level);
    bool (*sound3DEnable)(void);
    void (*sound3DDisable)(void);
    bool (*appSoundOpen)(void);
    bool (*carSoundsLoad)(void);
    bool (*soundEventsReset)(void);
    bool (*soundDirEnter)(void);
    bool (*soundEffectLoad)(int32_t id);
    void (*soundEffectFree)(int32_t id);
    void (*carSoundInstallCallbacks)(void);
    void (*carSoundEnable3D)(void);
    void (*carSoundDisable3D)(void);
    void (*carSoundsFree)(void);
    void (*appSoundClose)(void);
    bool (*minimumInstall)(void);
    int32_t (*gameoptsSave)(void);
    void (*joystickCalibLoad)(int32_t directInput);
    void (*camberBitmapsLoad)(void);
    bool (*windowSystemBegin)(int32_t width, int32_t height);
    bool (*gameRunSetup)(void);
    bool (*tickThreadStart)(OsThreadProc procedure);
    void (*oxloBegin)(void);
    void (*screenLoop)(void);
    void (*tickThreadStop)(void);
    void (*windowSystemEnd)(void);
    void (*oxloEnd)(void);
    void (*camberBitmapsFree)(void);
    void (*joystickRelease)(void);
    void (*soundDeviceClose)(void);
    void (*flagsEnd)(void);
    void (*effectsEnd)(void);
    void (*driveModulesEnd)(void);
    void (*stockcarScreenEnd)(void);
    void (*rasterEnd)(void);
    void (*startupError)(const char* caption, const char* text);
    void (*libfileEnd)(void);
    void (*fileEnd)(void);
};
extern AppStartupOps g_appOps;
// The operations of a normal run.
AppStartupOps appDefaultOps(void);

// ---- preferences ----
// The lines of "ve.ini" that act on the shell and the network, applied once it is read.
void appApplyPrefs(void);

// Clears the main menu's loaded byte and the loop's idle state (tests).
void screenLoopReset(void);

#endif
