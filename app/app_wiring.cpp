// The shell wires the layers together: it installs the hooks the lower layers call up
// through, and subscribes the layers above the race to the race's events. Called first at
// start-up, and by every test or fuzz target that runs what the program runs.
#include "app/app_local.h"

#include "net/net.h"
#include "screens/screens.h"
#include "sim/race/race.h"
#include "sim/race/race_events.h"
#include "sound/sound.h"
#include "sound/spotter/spotter.h"
#include "ui/ui.h"
#include "ui/ui_widgets.h"
#include "world3d/world3d.h"

namespace {

void chatToActiveScreen(const char* text, int32_t kind) {
    CSimWindow* w = g_pSimWindow;
    if (!w) {
        DebugPrintf("ChatPut with no g_pSimWindow\n");
        return;
    }
    if (auto* box = dynamic_cast<ChatWidget*>(w->m_pChatWidget)) {
        box->AddMessage("", text, kind);
        box->TellGroup();
    } else {
        chatBuffer().Add("", text, kind);
    }
}

const uint8_t* setupScreenEvent(void) {
    return qraceEventGet();
}

// A host's spotter tells its clients of each accident it finds.
void accidentToClients(int32_t descriptor) {
    multiSendAccident(-1, descriptor);
}

void loadTrackPalette(void) {
    appLoadConversionPalette(0);
}

void wireTrackLoad(void) {
    TrackLoadHooks track{};
    track.palette = loadTrackPalette;
    track.backdrop = trackSceneryBackdrop;
    track.model = trackSceneryModel;
    track.scripts = camScriptsLoad;
    track.flagger = flaggerBegin;
    track.camReset = camReset;
    track.flaggerEnd = flaggerEnd;
    track.scriptsFree = camScriptsFree;
    track.sceneryRelease = trackSceneryRelease;
    trackLoadHooksInstall(track);
}

ChairSettings chairSettingsFromPrefs(void) {
    ChairSettings s{};
    s.on = g_prefs.vibeOn != 0;
    s.portAddress = g_prefs.vibePortAddress;
    s.smoothingSamples = g_prefs.vibeSmoothingSamples;
    s.mphScale = g_prefs.vibeMphScale;
    s.rpmScale = g_prefs.vibeRpmScale;
    s.latGScale = g_prefs.vibeLatGScale;
    s.longGScale = g_prefs.vibeLongGScale;
    s.surfaceEffectScale = g_prefs.vibeSurfaceEffectScale;
    s.surfaceEffectCutoff = g_prefs.vibeSurfaceEffectCutoff;
    return s;
}

} // namespace

void appWireLayers(void) {
    NetShellHooks hooks{};
    hooks.stepRace = simTick;
    hooks.startInfoReceived = weekendStartInfoReceived;
    hooks.receiveStartInfo = weekendReceiveStartInfo;
    hooks.raceEvent = setupScreenEvent;
    hooks.weatherReceived = weekendNoteRaceOptions;
    netSetShellHooks(hooks);
    chatSetSink(chatToActiveScreen);
    world3dWire();
    netWireRace();
    spotterSetAccidentSink(accidentToClients);
    stateModulesInstall({spotterStateIO, cockpitStateIO, spotterMessagesStateIO});
    // Each race event is heard by one layer, at the race's own call site and in its order.
    raceEventsSubscribe(soundRaceEvents());
    raceEventsSubscribe(spotterRaceEvents());
    raceSetErrorBox(ErrorBox);
    raceEventsSubscribe(screensRaceEvents());
    world3dWireRace();
    wireTrackLoad();
    vibeChairSetSource(chairSettingsFromPrefs, randomNext);
    ShellServices shell{};
    shell.quitWake = appQuitWake;
    shell.keysDisable = winKeysDisable;
    shell.keysEnable = winKeysEnable;
    shell.shutdown = appShutdown;
    shellSetServices(shell);
    driveSetTickRunner(tickThreadRun);
}
