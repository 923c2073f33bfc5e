// The program's entry: WinMain, appMain, and the start-up message boxes.
#include "app/app_local.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "net/net.h"
#include "screens/screens.h"
#include "ui/ui.h"
#include "ui/ui_widgets.h"

namespace {
const char kClassName[] = "TorvWin";
const char kTitle[] = "Veldro Elderon";
// Held until the process ends; the system lets go of it then.
OsInstance* s_homeLock = nullptr;

// A box's own text runs over several lines; the log writes a line break inside one line as
// outside text's would be, so the text goes in a line at a time.
void logBox(const char* kind, const char* caption, const char* text, const char* answer) {
    const char* line = text ? text : "";
    const char* end = strchr(line, '\n');
    DebugPrintf("%s window : %s, %.*s%s\n", kind, caption,
                end ? (int)(end - line) : (int)strlen(line), line, end ? "" : answer);
    while (end) {
        line = end + 1;
        end = strchr(line, '\n');
        DebugPrintf("%.*s%s\n", end ? (int)(end - line) : (int)strlen(line), line,
                    end ? "" : answer);
    }
}
} // namespace

void startupError(const char* caption, const char* text) {
    appRememberError(caption, text);
    _Error("Startup error : %s, %s\n", caption, text);
    osMessageBox(nullptr, text, caption, OS_MB_OK | OS_MB_ICONERROR | OS_MB_TOPMOST);
}

void PopupOK(const char* caption, const char* text) {
    logBox("PopupOK", caption, text, "");
    osClipCursor(nullptr);
    osMessageBox(nullptr, text, caption, OS_MB_OK | OS_MB_TOPMOST);
    if (shellMainWindow()) {
        OsRect r;
        if (osGetWindowRect(shellMainWindow(), &r)) osClipCursor(&r);
    }
}

bool PopupOKCancel(const char* caption, const char* text) {
    osClipCursor(nullptr);
    bool ok = osMessageBox(nullptr, text, caption, OS_MB_OKCANCEL | OS_MB_TOPMOST) == OS_IDOK;
    char shown[128];
    snprintf(shown, sizeof shown, "%s", text ? text : "");
    logBox("PopupOKCancel", caption, shown, ok ? " ->OK" : " ->Cancel");
    if (shellMainWindow()) {
        OsRect r;
        if (osGetWindowRect(shellMainWindow(), &r)) osClipCursor(&r);
    }
    return ok;
}

void winKeysDisable(void) {
    osSetScreenSaverRunning(true);
}

void winKeysEnable(void) {
    if (!g_app.keysKeptOff) osSetScreenSaverRunning(false);
}

void appApplyPrefs(void) {
    if (g_prefs.multiPort) netSetSubstitutePort(g_prefs.multiPort);
    if (g_prefs.noWinKeys) {
        g_app.keysKeptOff = true;
        winKeysDisable();
    }
    if (g_prefs.windowed) g_app.windowed = true;
}

int appMain(int count, char** words, OsWindow* window) {
    appWireLayers();
    shellMainWindowSet(window);
    // A start in a folder that is no home (the current one, not one named by SORVIK_HOME)
    // leaves nothing there, not even its log.
    const char* named = getenv("SORVIK_HOME");
    const bool homeNamed = named && *named;
    const std::string log = std::string(homedir) + "/sorvik.log";
    const bool keepLog = homeNamed || access(log.c_str(), F_OK) == 0;
    errBegin();
    DebugPrintf("Version %s\n", versionString());
    // A save cut short by a kill leaves its temporary file beside the file; with the home
    // folder locked to this copy no save of another is under way there.
    if (s_homeLock && osFolderWritable(homedir)) {
        if (const int n = vxSaveTemporariesClear(homedir, 3))
            DebugPrintf("Removed %d temporary file%s left by unfinished saves\n", n,
                        n == 1 ? "" : "s");
    }
    if (count > 0) setProgramPath(words[0]);
    for (int i = 1; i < count; ++i) {
        DebugPrintf("ARG(%d,%d): '%s'\n", count, i, appMaskWordForLog(words[i]).c_str());
        appCommandWord(words[i]);
    }
    kbdReset();

    if (!fileBegin()) {
        _Error("fileBegin() failed.\n");
        startupError("Init Error", appFailureText("fileBegin failed", nullptr).c_str());
    } else {
        g_app.platform = osPlatform();
        uint8_t foundCd = 0;
        if (!libfileBegin(&foundCd)) {
            _Error("libfileBegin() failed.\n");
            startupError("Init Error", appFailureText("libfileBegin failed", nullptr).c_str());
        } else {
            if (foundCd) DebugPrintf("Found CD\n");
            optionRecordsStartupLoad();
            if (!controlsLoad()) DebugPrintf("Cannot load CONTROLS - using defaults\n");
            appInit(window);
            g_appOps.libfileEnd();
            DebugPrintf("Ended: library files\n");
        }
        g_appOps.fileEnd();
        DebugPrintf("Ended: files\n");
    }

    errEnd();
    if (g_app.errorRecorded && g_app.homeLacksData && !keepLog) unlink(log.c_str());
    if (g_app.desktopSwitched) {
        osChangeDisplayMode(0, 0, 0);
        g_app.desktopSwitched = false;
    }
    // A start-up that failed is no normal end, even when the player saw why.
    return appExitCode();
}

// A second copy of the game in one home folder would write the same log and option records
// at once: before anything is read or written there, the first copy takes a lock on the
// folder itself (so a read-only one is kept to one copy too) that the system lets go of when
// it ends.
static bool takeHomeFolder() {
    int result = OS_INSTANCE_UNAVAILABLE;
    s_homeLock = osInstanceTakeFolder(homedir, &result);
    // Without a folder to lock (a missing home), start-up reports what it finds.
    if (result != OS_INSTANCE_HELD) return true;
    char text[VX_MAX_PATH + 160];
    snprintf(text, sizeof text,
             "Veldro Elderon is already running in the home folder \"%s\".\n\nOnly one copy "
             "of the game can use a home folder at a time.",
             homedir);
    _Error("%s\n", text); // the log belongs to the copy that runs
    osMessageBox(nullptr, text, kTitle, OS_MB_OK | OS_MB_ICONERROR | OS_MB_TOPMOST);
    return false;
}

// A home folder the game may not write into still plays, but keeps nothing: said once, before
// the player puts work into it.
static void warnReadOnlyHome() {
    if (!s_homeLock || osFolderWritable(homedir)) return;
    char text[VX_MAX_PATH + 400];
    snprintf(text, sizeof text,
             "The home folder \"%s\" is read-only.\n\nThe game runs, but nothing it writes "
             "can be kept: no options, race set-up, saved race, standings export, replay, "
             "painted car or screenshot, and no log (\"sorvik.log\").\n\nTo keep them, make "
             "the folder writable, or start the game in a copy of it (SORVIK_HOME names the "
             "home folder).",
             homedir);
    _Error("%s\n", text);
    osMessageBox(nullptr, text, kTitle, OS_MB_OK | OS_MB_ICONWARNING | OS_MB_TOPMOST);
}

int WinMain(void* instance, void* /*previous*/, const char* commandLine, int /*show*/) {
    g_app.instance = instance;
    if (!takeHomeFolder()) return APP_EXIT_ALREADY_RUNNING;
    warnReadOnlyHome();
    prefsRead("ve.ini");
    appApplyPrefs();

    if (!osRegisterClass(kClassName, mainWindowProc)) {
        osMessageBox(nullptr, "RegisterClass failed", "WinMain", OS_MB_OK);
        return 255;
    }
    uint32_t style = (g_app.windowed ? OS_WS_OVERLAPPED : OS_WS_POPUP) | OS_WS_EX_TOPMOST;
    OsWindow* window = osCreateWindow(kClassName, kTitle, style, 0, 0, 0, 0);
    if (!window) {
        osMessageBox(nullptr, "CreateWindow failed", "WinMain", OS_MB_OK);
        osUnregisterClass(kClassName);
        return 254;
    }
    shellMainWindowSet(window);
    osShowWindow(window, g_app.windowed ? OS_SW_NORMAL : OS_SW_MINIMIZE);

    static AppCommandLine words;
    appSplitCommandLine(commandLine, &words);

    g_app.screenSaverWasActive = osGetScreenSaverActive();
    if (g_app.screenSaverWasActive) osSetScreenSaverActive(false);
    int result = appMain(words.count, words.words, window);
    if (g_app.screenSaverWasActive) osSetScreenSaverActive(true);
    g_app.keysKeptOff = false;
    osSetScreenSaverRunning(false);

    if (OsWindow* main = shellMainWindow(); main && osIsWindow(main)) osDestroyWindow(main);
    osUnregisterClass(kClassName);
    if (g_app.errorRecorded) _Error("ERROR HANDLE: %s, %s\n", g_app.errorCaption, g_app.errorText);
    return result;
}

int appRunFromArgs(int argc, char** argv) {
    if (int early = appEarlyWords(argc, argv, stdout, stderr); early >= 0) return early;
    appMemoryBegin();
    std::string line = appJoinArgs(argc, argv);
    appScrubArgs(argc, argv);
    int result = WinMain(nullptr, nullptr, line.c_str(), 1);
    osShutdown();
    return result;
}
