// Loading one track: its description texts for the screens, and everything a session on it
// needs, the geometry, the lines, the camera lists, the last setup and the per-car set-up,
// with the scenery, the camera scripts and the flagman of the 3D world through the shell's
// hooks. A failed load takes back what it had done, so nothing of a half-loaded track stays.
#include "sim/race/crash_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"
#include "sim/data/data.h"

#include <stdio.h>
#include <string.h>

namespace {

struct TrackTexts {
    char fullName[51];
    char city[31];
    char length[21];
    char weather[21];
    char laps[21];
};
TrackTexts s_texts;

// What the track load holds of the shell's part, released by trackUnload.
struct Loaded {
    bool scripts, flagger;
};
Loaded s_loaded{};
TrackLoadHooks s_hooks{};

void copyText(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text ? text : "");
}

bool homeTrackFolder(const char* name) {
    if (!libfileSetDrive(homedrivenum) || !libfileChDir(homedir)) {
        _Error("couldn't change into home directory\n");
        return false;
    }
    if (!libfileChDir("TRACKS")) {
        _Error("couldn't change into TRACKS directory\n");
        return false;
    }
    // The name may come from a peer or a saved file: a plain folder name below TRACKS only.
    if (!name || !vxIsPlainName(name) || !libfileChDir(name)) {
        _Error("couldn't change into track directory %s\n", name ? name : "");
        return false;
    }
    return true;
}

bool fileName(char* out, size_t size, const char* name, const char* extension) {
    const int n = snprintf(out, size, "%s%s", name, extension);
    return n > 0 && static_cast<size_t>(n) < size;
}

// The sky, the track model and the flagman are loaded only with a rasteriser bound.
bool sceneryRequired(void) {
    return g_rasterProcs.rasterBegin != nullptr;
}

// Everything of a track in reverse order of loading, whoever loaded it: a new load starts
// from nothing, and a failed one leaves nothing.
void unloadAll(void) {
    if (s_loaded.flagger && s_hooks.flaggerEnd) s_hooks.flaggerEnd();
    if (s_loaded.scripts && s_hooks.scriptsFree) s_hooks.scriptsFree();
    linesFree();
    trackCamsFree();
    trackFreeTrk();
    if (s_hooks.sceneryRelease) s_hooks.sceneryRelease();
    s_loaded = Loaded{};
}

bool loadFailed(const char* message, const char* name = nullptr) {
    if (name)
        _Error("%s %s\n", message, name);
    else
        _Error("%s\n", message);
    unloadAll();
    return false;
}

// A step of the shell's that failed has told why.
bool loadFailedTold(void) {
    unloadAll();
    return false;
}

// Folder names starting with "kestrel" or "KESTREL" (exactly those spellings) carry section
// values that the racing lines need moved.
void kestrelFix(const char* name) {
    if (strncmp(name, "kestrel", 7) != 0 && strncmp(name, "KESTREL", 7) != 0) return;
    if (g_track.sectionCount < 2) return;
    TrackSection* s0 = g_track.sections[0];
    TrackSection* s1 = g_track.sections[1];
    s0->lineB = s0->lineA;
    s1->lineA = s0->lineA;
}

} // namespace

void trackTextNamesClear(void) {
    s_texts = TrackTexts{};
}

const char* trackFullName(void) {
    return s_texts.fullName;
}

const char* trackLengthText(void) {
    return s_texts.length;
}

const char* trackLapsText(void) {
    return s_texts.laps;
}

const char* trackCityText(void) {
    return s_texts.city;
}

const char* trackWeatherText(void) {
    return s_texts.weather;
}

bool trackTextRead(const char* trackName) {
    char file[64];
    if (!homeTrackFolder(trackName) || !fileName(file, sizeof file, trackName, ".txt")) {
        trackTextNamesClear();
        return false;
    }
    if (!trackTextLoad(file)) {
        _Error("can't load track defaults\n");
        trackTextNamesClear();
        return false;
    }
    const TrackDescription& t = trackDesc();
    copyText(s_texts.fullName, sizeof s_texts.fullName, t.fullName);
    copyText(s_texts.city, sizeof s_texts.city, t.city);
    copyText(s_texts.length, sizeof s_texts.length, t.lengthText);
    weatherSetup(seasonIsActive() ? calendarEventSelector(g_gameOptions.raceNumber) : 0, true);
    char weather[128];
    copyText(s_texts.weather, sizeof s_texts.weather, weatherText(weather));
    calendarEventSetTrackLaps(t.raceLaps);
    trackSetRaceLaps(calendarEventLaps());
    snprintf(s_texts.laps, sizeof s_texts.laps, msgText(384), trackRaceLaps());
    recordsRead();
    libfileSetDrive(homedrivenum);
    libfileChDir(homedir);
    return true;
}

bool TrackLoadIn(const char* trackName) {
    unloadAll();
    char file[64];
    if (!homeTrackFolder(trackName) || !fileName(file, sizeof file, trackName, ".trk"))
        return loadFailed("Cannot load track", trackName);
    if (s_hooks.palette) s_hooks.palette();
    homeTrackFolder(trackName);

    // Without a rasteriser (a race nobody sees: tests, benchmarks) the 3D scenery is left
    // out; the 3D world needs a rasteriser for its textures.
    const bool scenery = sceneryRequired();
    if (scenery && s_hooks.backdrop && !s_hooks.backdrop(weatherIsCloudy()))
        return loadFailedTold();

    if (!trackLoadTrk(file)) return loadFailed("can't load track");
    kestrelFix(trackName);

    if (scenery && s_hooks.model) {
        fileName(file, sizeof file, trackName, ".3do");
        if (!s_hooks.model(file)) return loadFailedTold();
    }

    fileName(file, sizeof file, trackName, ".cam");
    if (!trackCamsRead(file)) return loadFailed("can't load track camera file");
    if (!linesLoad()) return loadFailed("can't load line data for AI");

    fileName(file, sizeof file, trackName, ".scr");
    if (s_hooks.scripts) {
        if (s_hooks.scripts(file))
            s_loaded.scripts = true;
        else if (scenery)
            return loadFailed("Unable to load script file", file);
        else
            DebugPrintf("Unable to load script file %s\n", file);
    }

    fixedSetupForget();
    setupLoadDefault();
    raceEmit(&RaceEvents::onSpotterTrackClipsLoad);
    homeTrackFolder(trackName);
    if (scenery && s_hooks.flagger) {
        if (s_hooks.flagger())
            s_loaded.flagger = true;
        else
            _Error("Unable to load flagger.3do for this track\n");
    }

    if (s_hooks.camReset) s_hooks.camReset();
    pitStallsLayout();
    const bool longTrack = trackIsLong(trackLength());
    for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
        if (CDriver* d = rosterDriver(slot)) d->SetChassisForTrackLength(longTrack);
        rigidBodyReinit(carBody(raceCarAt(slot)),
                        rigidBodyOutlineFor(slot == paceCarSlot() ? 0 : rosterChassis(slot)));
    }
    raceWorldSessionBegin();
    aiTrackSetup();
    raceFlagDisplayOnClear();
    libfileSetDrive(homedrivenum);
    libfileChDir(homedir);
    return true;
}

void trackLoadHooksInstall(const TrackLoadHooks& hooks) {
    s_hooks = hooks;
}

void trackUnload(void) {
    setupCommentSet(nullptr);
    raceEmit(&RaceEvents::onSpotterTrackClipsFree);
    unloadAll();
    raceEmit(&RaceEvents::onPitsTrackUnloaded);
}
