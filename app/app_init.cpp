// appInit: every module started in a fixed order, the screen loop run, every module ended in
// reverse; and appShutdown, the same teardown from elsewhere.
#include "app/app_local.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "net/net.h"
#include "screens/screens.h"
#include "sim/race/race.h"
#include "sound/sound.h"
#include "world3d/world3d.h"

namespace {

enum { EFFECT_FIRST = 0x3000, EFFECT_LAST = 0x300C };

bool soundDirEnter() {
    if (!libfileChDir(homedir)) {
        _Error("Couldn't find homedir.\n");
        return false;
    }
    if (!libfileChDir(gameoptsSoundDirName())) {
        _Error("Couldn't find SOUND directory.\n");
        return false;
    }
    return true;
}

bool libraryFileOpens(const char* path) {
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, path)) return false;
    libfileClose(f);
    return true;
}

// The layout, font and effect data are there but the sound data is not.
bool minimumInstall() {
    if (!libfileChDir(homedir)) return false;
    return libraryFileOpens("layout/layout.dat") && libraryFileOpens("font/font.dat") &&
           libraryFileOpens("effects/effects.dat") && !libraryFileOpens("sound/sound.dat");
}

void rasterEndBound() {
    if (g_rasterProcs.rasterEnd) rasterEnd();
}

// Steps 10 to 17: true when the sound module and its samples are ready; otherwise what was
// opened is closed again.
bool startSoundSteps() {
    AppStartupOps& ops = g_appOps;
    if (g_gameOptions.sampleBits == 0) g_gameOptions.sampleBits = 16;
    ops.soundDeviceInit(g_gameOptions.sampleBits, 8);
    if (g_gameOptions.sound3D)
        ops.sound3DEnable();
    else
        ops.sound3DDisable();

    int stage = 0; // how far the unwinding goes: 2 frees the car samples, 1 closes the module
    if (!ops.appSoundOpen()) {
        _Error("Error - appSoundOpen() failed\n");
    } else if (!ops.carSoundsLoad()) {
        _Error("%s\n", msgText(462));
        stage = 1;
    } else if (!ops.soundEventsReset()) {
        _Error("%s\n", msgText(461));
        stage = 2;
    } else {
        bool loaded = ops.soundDirEnter();
        for (int32_t id = EFFECT_FIRST; loaded && id <= EFFECT_LAST; ++id) {
            if (ops.soundEffectLoad(id)) continue;
            for (int32_t j = id; j >= EFFECT_FIRST; --j) ops.soundEffectFree(j);
            loaded = false;
        }
        if (loaded) {
            ops.carSoundInstallCallbacks();
            if (g_gameOptions.sound3D)
                ops.carSoundEnable3D();
            else
                ops.carSoundDisable3D();
            return true;
        }
        _Error("%s\n", msgText(460));
        stage = 2;
    }
    if (stage >= 2) ops.carSoundsFree();
    if (stage >= 1) ops.appSoundClose();
    // The device was opened above; close it on this path too.
    ops.soundDeviceClose();
    return false;
}

// Step 18 too: true when the sound module and its samples are ready; otherwise what was
// opened is closed again and the error is remembered, with the first cause that was logged.
bool startSound() {
    AppStartupOps& ops = g_appOps;
    char cause[256];
    errCaptureBegin(cause, sizeof cause);
    const bool started = startSoundSteps();
    errCaptureEnd();
    if (started) return true;
    if (ops.minimumInstall()) {
        appRememberError("Init Error", "Minimum installation requires the product CD-ROM");
    } else {
        _Error("audioSystemBegin() failed.\n");
        appRememberFailure("Init Error", "audioSystemBegin failed", cause);
    }
    return false;
}

// Step 25: the sound module, the joystick and the camber pictures.
void endSoundAndInput() {
    AppStartupOps& ops = g_appOps;
    ops.camberBitmapsFree();
    ops.joystickRelease();
    for (int32_t id = EFFECT_FIRST; id <= EFFECT_LAST; ++id) ops.soundEffectFree(id);
    ops.carSoundsFree();
    ops.appSoundClose();
    ops.soundDeviceClose();
    DebugPrintf("Ended: camber pictures, joystick, sound\n");
}

// Step 26.
void endModules() {
    AppStartupOps& ops = g_appOps;
    ops.flagsEnd();
    ops.effectsEnd();
    ops.driveModulesEnd();
    ops.stockcarScreenEnd();
    DebugPrintf("Ended: flags, effects, drive modules, screen\n");
}

// Step 27.
void endRaster(bool showError) {
    AppStartupOps& ops = g_appOps;
    ops.showCursor(true);
    ops.showCursor(true);
    ops.rasterEnd();
    DebugPrintf("Ended: rasteriser\n");
    if (showError && g_app.errorRecorded) ops.startupError(g_app.errorCaption, g_app.errorText);
}

} // namespace

AppStartupOps appDefaultOps(void) {
    AppStartupOps ops;
    ops.checkDesktop = appCheckDesktop;
    ops.rasterStart = appRasterStart;
    ops.showCursor = osShowCursor;
    ops.videoModesScan = videoModesScan;
    ops.stockcarScreenBegin = stockcarScreenBegin;
    ops.loadConversionPalette = appLoadConversionPalette;
    ops.driveModulesBegin = driveModulesBegin;
    ops.effectsBegin = effectsBegin;
    ops.flagsBegin = flagsBegin;
    ops.soundDeviceInit = soundDeviceInit;
    ops.sound3DEnable = sound3DEnable;
    ops.sound3DDisable = sound3DDisable;
    ops.appSoundOpen = appSoundOpen;
    ops.carSoundsLoad = carSoundsLoad;
    ops.soundEventsReset = soundEventsReset;
    ops.soundDirEnter = soundDirEnter;
    ops.soundEffectLoad = soundEffectLoad;
    ops.soundEffectFree = soundEffectFree;
    ops.carSoundInstallCallbacks = carSoundInstallCallbacks;
    ops.carSoundEnable3D = carSoundEnable3D;
    ops.carSoundDisable3D = carSoundDisable3D;
    ops.carSoundsFree = carSoundsFree;
    ops.appSoundClose = appSoundClose;
    ops.minimumInstall = minimumInstall;
    ops.gameoptsSave = gameoptsSave;
    ops.joystickCalibLoad = joystickCalibLoad;
    ops.camberBitmapsLoad = camberBitmapsLoad;
    ops.windowSystemBegin = windowSystemBegin;
    ops.gameRunSetup = gameRunSetup;
    ops.tickThreadStart = tickThreadStart;
    ops.oxloBegin = oxloBegin;
    ops.screenLoop = screenLoop;
    ops.tickThreadStop = tickThreadStop;
    ops.windowSystemEnd = windowSystemEnd;
    ops.oxloEnd = oxloEnd;
    ops.camberBitmapsFree = camberBitmapsFree;
    ops.joystickRelease = joystickRelease;
    ops.soundDeviceClose = soundDeviceClose;
    ops.flagsEnd = flagsEnd;
    ops.effectsEnd = effectsEnd;
    ops.driveModulesEnd = driveModulesEnd;
    ops.stockcarScreenEnd = stockcarScreenEnd;
    ops.rasterEnd = rasterEndBound;
    ops.startupError = startupError;
    ops.libfileEnd = libfileEnd;
    ops.fileEnd = fileEnd;
    return ops;
}

AppStartupOps g_appOps = appDefaultOps();

void appRememberError(const char* caption, const char* text) {
    // The end of start-up shows the remembered error again through here: never copy a
    // buffer onto itself.
    if (caption != g_app.errorCaption)
        snprintf(g_app.errorCaption, sizeof g_app.errorCaption, "%s", caption ? caption : "");
    if (text != g_app.errorText)
        snprintf(g_app.errorText, sizeof g_app.errorText, "%s", text ? text : "");
    g_app.errorRecorded = true;
}

void appInit(OsWindow* window) {
    AppStartupOps& ops = g_appOps;
    // The clock's network lines go to the session log.
    clockSetNetLog(multiLog);
    g_rasterStartBlock = RasterStartBlock{window, {0, 0, 0, 0}, mainWindowProcForward};
    if (!ops.checkDesktop(window)) return;
    if (!ops.rasterStart(window)) return;
    DebugPrintf("Loaded rasterizer %s\n", rasterLibraryName());
    ops.showCursor(false);
    ops.showCursor(false);

    ScreenMode mode;
    memset(&mode, 0, sizeof mode);
    if (!ops.videoModesScan(&mode, 512)) {
        _Error("screenGetMode() failed.\n");
        appRememberError("Init Error", "screenGetMode FAILED.");
        endRaster(true);
        return;
    }
    if (g_app.windowed && g_rasterProcs.SetDedicatedMode) {
        DebugPrintf("Setting dedicated display mode\n");
        SetDedicatedMode(1);
        osSetTopmost(window, false);
    }
    appShowMainWindow();
    if (!ops.stockcarScreenBegin(&mode)) {
        _Error("stockcarScreenBegin() failed.\n");
        appRememberError("Init Error", "stockcarScreenBegin failed");
        endRaster(true);
        return;
    }
    if (g_rasterProcs.bitmapSetConversionPalette) ops.loadConversionPalette(1);

    g_playerCar = nullptr;
    if (!ops.driveModulesBegin()) _Error("driveModulesBegin() failed.\n");
    if (!ops.effectsBegin()) _Error("effectsBegin() failed.\n");
    if (!ops.flagsBegin()) _Error("flagsBegin() failed.\n");
    randomSeed(osTickCount());

    if (!startSound()) {
        endModules();
        endRaster(true);
        return;
    }

    g_gameOptions.desktopWidth = (int16_t)g_app.desktopWidth;
    g_gameOptions.desktopHeight = (int16_t)g_app.desktopHeight;
    g_gameOptions.desktopBits = (uint8_t)g_app.desktopBits;
    g_gameOptions.rasterIndex = (uint8_t)gameoptsRasterIndex();
    // A file kept because it could not be read is not replaced; a failed save is told to the
    // operator (a host on a full disk).
    if (!gameoptsFileKept() && !ops.gameoptsSave())
        _Error("The options could not be saved to options.cfg (%s)\n",
               strerror(vxFileError() ? vxFileError() : EIO));
    DebugPrintf("Loaded %s bit sound samples\n", g_gameOptions.sampleBits == 8 ? "8" : "16");

    ops.joystickCalibLoad(g_gameOptions.joystickDriver != 0 ? 1 : 0);
    g_app.joystickStarted = true;
    controlsKeyboardFallback();
    ops.camberBitmapsLoad();

    // Without the window system no screen can show; its error ends start-up here.
    if (!ops.windowSystemBegin(800, 600)) {
        if (!g_app.errorRecorded) appRememberError("Init Error", "Unable to start Window system");
        endSoundAndInput();
        endModules();
        endRaster(true);
        return;
    }
    ops.gameRunSetup();
    if (!ops.tickThreadStart(tickThreadProc)) _Error("tickThreadStart() failed.\n");
    osSetFocus(window);
    ops.oxloBegin();

    ops.screenLoop();
    // Nothing a tick uses is torn down before the tick thread has ended.
    ops.tickThreadStop();
    DebugPrintf("Ended: tick thread\n");

    ops.windowSystemEnd();
    DebugPrintf("Ended: window system\n");
    ops.oxloEnd();
    DebugPrintf("Ended: online glue\n");
    endSoundAndInput();
    endModules();
    endRaster(true);
}

void appShutdown(void) {
    AppStartupOps& ops = g_appOps;
    ops.tickThreadStop();
    endSoundAndInput();
    endModules();
    endRaster(false);
    ops.libfileEnd();
    ops.fileEnd();
    if (g_app.desktopSwitched) {
        osChangeDisplayMode(0, 0, 0);
        g_app.desktopSwitched = false;
    }
}
