// The program's entry: WinMain, appMain, and the start-up message boxes.
#include "app/app_local.h"

#include <string.h>

#include "net/net.h"
#include "ui/ui.h"

namespace {
const char kClassName[] = "TorvWin";
const char kTitle[] = "Veldro Elderon";
} // namespace

void startupError(const char* caption, const char* text) {
    appRememberError(caption, text);
    _Error("Startup error : %s, %s\n", caption, text);
    osMessageBox(nullptr, text, caption, OS_MB_OK | OS_MB_ICONERROR | OS_MB_TOPMOST);
}

void PopupOK(const char* caption, const char* text) {
    DebugPrintf("PopupOK window : %s, %s\n", caption, text);
    osClipCursor(nullptr);
    osMessageBox(nullptr, text, caption, OS_MB_OK | OS_MB_TOPMOST);
    if (g_app.mainWindow) {
        OsRect r;
        if (osGetWindowRect(g_app.mainWindow, &r)) osClipCursor(&r);
    }
}

bool PopupOKCancel(const char* caption, const char* text) {
    osClipCursor(nullptr);
    bool ok = osMessageBox(nullptr, text, caption, OS_MB_OKCANCEL | OS_MB_TOPMOST) == OS_IDOK;
    DebugPrintf("PopupOKCancel window : %s, %.127s ->%s\n", caption, text, ok ? "OK" : "Cancel");
    if (g_app.mainWindow) {
        OsRect r;
        if (osGetWindowRect(g_app.mainWindow, &r)) osClipCursor(&r);
    }
    return ok;
}

void winKeysDisable(void) {
    osSetScreenSaverRunning(true);
}

void winKeysEnable(void) {
    if (!g_app.keysKeptOff) osSetScreenSaverRunning(false);
}

int appMain(int count, char** words, OsWindow* window) {
    g_app.mainWindow = window;
    errBegin();
    DebugPrintf("Version %s\n", versionString());
    if (count > 0) setProgramPath(words[0]);
    for (int i = 1; i < count; ++i) {
        DebugPrintf("ARG(%d,%d): '%s'\n", count, i, appMaskWordForLog(words[i]).c_str());
        appCommandWord(words[i]);
    }
    kbdReset();

    if (!fileBegin()) {
        _Error("fileBegin() failed.\n");
        startupError("Init Error", "fileBegin failed");
    } else {
        g_app.platform = osPlatform();
        uint8_t foundCd = 0;
        if (!libfileBegin(&foundCd)) {
            _Error("libfileBegin() failed.\n");
            startupError("Init Error", "libfileBegin failed");
        } else {
            if (foundCd) DebugPrintf("Found CD\n");
            if (!gameoptsLoad()) DebugPrintf("Cannot load GAMEOPTS - using defaults\n");
            if (!raceoptsLoad()) DebugPrintf("Cannot load RACEOPTS - using defaults\n");
            if (!controlsLoad()) DebugPrintf("Cannot load CONTROLS - using defaults\n");
            appInit(window);
            g_appOps.libfileEnd();
            DebugPrintf("Ended: library files\n");
        }
        g_appOps.fileEnd();
        DebugPrintf("Ended: files\n");
    }

    errEnd();
    if (g_app.desktopSwitched) {
        osChangeDisplayMode(0, 0, 0);
        g_app.desktopSwitched = false;
    }
    return 0;
}

int WinMain(void* instance, void* /*previous*/, const char* commandLine, int /*show*/) {
    g_app.instance = instance;
    prefsRead("ve.ini");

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
    g_app.mainWindow = window;
    osShowWindow(window, g_app.windowed ? OS_SW_NORMAL : OS_SW_MINIMIZE);

    static AppCommandLine words;
    appSplitCommandLine(commandLine, &words);

    g_app.screenSaverWasActive = osGetScreenSaverActive();
    if (g_app.screenSaverWasActive) osSetScreenSaverActive(false);
    int result = appMain(words.count, words.words, window);
    if (g_app.screenSaverWasActive) osSetScreenSaverActive(true);
    g_app.keysKeptOff = false;
    osSetScreenSaverRunning(false);

    if (g_app.mainWindow && osIsWindow(g_app.mainWindow)) osDestroyWindow(g_app.mainWindow);
    osUnregisterClass(kClassName);
    if (g_app.errorRecorded) _Error("ERROR HANDLE: %s, %s\n", g_app.errorCaption, g_app.errorText);
    return result;
}

int appRunFromArgs(int argc, char** argv) {
    std::string line = appJoinArgs(argc, argv);
    int result = WinMain(nullptr, nullptr, line.c_str(), 1);
    osShutdown();
    return result;
}
