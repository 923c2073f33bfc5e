// Car and race sounds: loading the car samples and the effects, the 3D switch, the sound
// geometry lists, the three sound hooks, and starting effects.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"
#include "sound/spotter/spotter.h"

CarSoundState g_carSound;

namespace {

// Minimum and maximum distances for sosSampleSet3D, in the game's length units. At 24000 units to
// four feet, 60000 is ten feet and 900000 is 150 feet.
constexpr int32_t kEngineMin = 60000, kEngineMax = 900000;
constexpr int32_t kSquealMax = 600000;
constexpr int32_t kOpponentMin = 60000, kOpponentMax = 12000000;
constexpr int32_t kEffectMin = 60000, kEffectMax = 9000000;
// Effects are placed four feet above the ground.
constexpr int32_t kEffectHeight = 24000;
// Channel k gets this id plus k - 1: channel 1 is 35, channel 2 is 36. Channel 0 holds the loaded
// sample itself.
constexpr int32_t kOpponentCopyFirstId = 35;

// The sample counts only while loaded is set; soundEffectSample gives null otherwise.
struct Effect {
    SoundSample* sample = nullptr;
    bool loaded = false;
};
Effect effects[SOUND_EFFECT_COUNT];

// In the order of the effect ids, counted from SOUND_EFFECT_FIRST. The crashes must stay in front,
// because soundEffectLoad tells them apart by id.
const char* const kEffectFiles[SOUND_EFFECT_COUNT] = {
    "crash1.wav", "crash2.wav",  "crash3.wav",  "crash4.wav",  "crash5.wav",
    "crash6.wav", "airwrch.wav", "cartap.wav",  "gearsh1.wav", "gearsh2.wav",
    "hammer.wav", "jigsaw.wav",  "tirejack.wav"};

// A null hook means none is installed; the functions that run the hooks test for it.
SoundHook hookTick = nullptr;
SoundHook hookSessionStart = nullptr;
SoundHook hookSessionEnd = nullptr;

Effect* effectOf(int32_t id) {
    if (id < SOUND_EFFECT_FIRST || id >= SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT) return nullptr;
    return &effects[id - SOUND_EFFECT_FIRST];
}

// The files are given by bare name, so carSoundToFolder has to come first. On failure the caller
// frees whatever was loaded before.
bool loadLoop(SoundSample** out, const char* file, int32_t type, const char* what) {
    if (!wavLoadSample(out, file)) {
        _Error("Could not load wav file for %s\n", what);
        return false;
    }
    sosSampleSetType(*out, type);
    sosSampleSetLoop(*out, -1);
    return true;
}

// Takes the pointer by reference and clears it, so freeing twice does nothing the second time.
void freeSample(SoundSample*& s) {
    if (!s) return;
    sosSampleStop(s);
    wavFreeSample(s);
    s = nullptr;
}

void freeCopies() {
    for (int k = FIELD_CHANNELS - 1; k >= 1; --k) {
        SoundSample*& c = g_carSound.opponent[k];
        if (!c) continue;
        sosSampleStop(c);
        sosSampleFree(c); // the data belongs to the loaded sample
        c = nullptr;
    }
}

// Switches only the player's two engine loops and the squeal. Opponents are set to 3D when loaded,
// and effects each time soundEffectPlay runs. The 3D option in force at the switch is kept in
// option3D.
void carSamples3D(bool on) {
    CarSoundState& c = g_carSound;
    for (SoundSample* s : {c.engineLow, c.engineHigh, c.squeal}) {
        if (!s) continue;
        if (on)
            sosSampleSet3D(s, kEngineMin, s == c.squeal ? kSquealMax : kEngineMax);
        else
            sosSampleSet2D(s);
    }
    c.option3D = soundHostOption(SOUND_OPT_3D_BITS);
}

// In the reverse order of loading.
void freeCarSamples() {
    CarSoundState& c = g_carSound;
    // The copies go first, since they play the data that opponent[0] owns.
    freeCopies();
    freeSample(c.opponent[0]);
    freeSample(c.squeal);
    freeSample(c.slide);
    freeSample(c.wheelSpin);
    freeSample(c.engineHigh);
    freeSample(c.engineLow);
}

} // namespace

// Goes to homedir first, so the result does not depend on the current folder. If the second step
// fails, the current folder is left at homedir.
bool carSoundToFolder() {
    if (!libfileChDir(homedir)) {
        _Error("Couldn't find homedir.\n");
        return false;
    }
    if (!libfileChDir(soundHostDirName())) {
        _Error("Couldn't find SOUND directory.\n");
        return false;
    }
    return true;
}

// Returns true even without geometry: a list that could not be made has handle 0, and the sound
// then runs without it.
bool appSoundOpen() {
    CarSoundState& c = g_carSound;
    c.carList = c.wallList[0] = c.wallList[1] = 0;
    c.wallSection[0] = c.wallSection[1] = -1;
    sndDriverA3D& d = soundA3D();
    if (!d.FeatureQuery(1)) return true;
    // Makes a quad list together with its device list, or neither: if the second step fails, the
    // first is undone and the handle is 0.
    auto make = [&d](int32_t* list) {
        if (d.PolyListCreate(list, 1) && *list && d.PolyListAddList(*list)) return true;
        if (*list) d.PolyListDestroy(*list);
        *list = 0;
        return false;
    };
    // The walls come as a pair or not at all, and only when the car list exists. If the second one
    // fails, make has already cleared its handle, so only the first needs destroying.
    if (make(&c.carList) && !(make(&c.wallList[0]) && make(&c.wallList[1]))) {
        if (c.wallList[0]) d.PolyListDestroy(c.wallList[0]);
        c.wallList[0] = c.wallList[1] = 0;
    }
    return true;
}

void appSoundClose() {
    CarSoundState& c = g_carSound;
    for (int32_t* list : {&c.carList, &c.wallList[0], &c.wallList[1]}) {
        if (*list) soundA3D().PolyListDestroy(*list);
        *list = 0;
    }
}

// All or nothing: the first failure stops the chain, and everything loaded so far is freed again.
// With sound switched off it loads nothing and reports success.
bool carSoundsLoad() {
    if (!soundIsOn()) return true;
    if (!carSoundToFolder()) return false;
    CarSoundState& c = g_carSound;
    bool ok = loadLoop(&c.engineLow, "englo.wav", SOUND_TYPE_ENGINE_LOW, "SAMPLE_ENGINE") &&
              loadLoop(&c.engineHigh, "enghi.wav", SOUND_TYPE_ENGINE_HIGH, "SAMPLE_MECH_ENG") &&
              loadLoop(&c.wheelSpin, "skid_spn.wav", SOUND_TYPE_WHEELSPIN, "SAMPLE_SKID_WSPIN") &&
              loadLoop(&c.slide, "skid_sli.wav", SOUND_TYPE_SLIDE, "SAMPLE_SKID_SLIDE") &&
              loadLoop(&c.squeal, "skid.wav", SOUND_TYPE_SQUEAL, "SAMPLE_SKID") &&
              loadLoop(&c.opponent[0], "e1c11.wav", SOUND_TYPE_OPPONENT, "opp engines");
    if (ok) {
        SoundSample* e = c.opponent[0];
        sosSampleSet3D(e, kOpponentMin, kOpponentMax);
        // The other channels play the same data through handles of their own.
        for (int k = 1; k < FIELD_CHANNELS && ok; ++k) {
            ok = sosSampleCreate(&c.opponent[k], kOpponentCopyFirstId + k - 1, sosSampleGetData(e),
                                 sosSampleGetLength(e), sosSampleGetRate(e), sosSampleGetBits(e),
                                 -1);
            if (!ok) {
                _Error("Could not create an engine sample (out of memory)\n");
                break;
            }
            sosSampleSetType(c.opponent[k], SOUND_TYPE_OPPONENT);
            sosSampleSet3D(c.opponent[k], kOpponentMin, kOpponentMax);
        }
    }
    if (ok && !spccSampleCreate()) {
        _Error("Unable to create spcc sample\n");
        ok = false;
    }
    // The spcc sample is freed here because freeCarSamples below does not cover it.
    if (ok && !spccLoadBaseClips()) {
        spccSampleFree();
        ok = false;
    }
    if (!ok) freeCarSamples();
    return ok;
}

// Frees in the reverse order of carSoundsLoad: clips, spcc sample, then the car's own samples.
void carSoundsFree() {
    CarSoundState& c = g_carSound;
    spccFreeBaseClips();
    spccSampleFree();
    freeCarSamples();
    c.sessionRunning = false;
}

// If 3D cannot be had, this falls back fully to 2D, so the driver and the car samples do not end
// up in different modes.
void carSoundEnable3D() {
    bool on = sound3DEnable();
    if (!on) sound3DDisable();
    carSamples3D(on);
}

void carSoundDisable3D() {
    sound3DDisable();
    carSamples3D(false);
}

// With sound off this removes the hooks, so call it again whenever sound is switched on or off.
void carSoundInstallCallbacks() {
    bool on = soundIsOn();
    soundHookSetTick(on ? carSoundTick : nullptr);
    soundHookSetSessionStart(on ? carSoundSessionBegin : nullptr);
    soundHookSetSessionEnd(on ? carSoundSessionEnd : nullptr);
}

void carSoundStopEngines() {
    if (g_carSound.engineLow) sosSampleStop(g_carSound.engineLow);
    if (g_carSound.engineHigh) sosSampleStop(g_carSound.engineHigh);
}

void soundHookSetTick(SoundHook hook) {
    hookTick = hook;
}
void soundHookSetSessionStart(SoundHook hook) {
    hookSessionStart = hook;
}
void soundHookSetSessionEnd(SoundHook hook) {
    hookSessionEnd = hook;
}

// The field's sounds are updated on every tick, before the hook and even when none is installed.
void soundHookTick() {
    fieldSoundUpdate();
    if (hookTick) hookTick();
}

void soundHookSessionStart() {
    if (hookSessionStart) hookSessionStart();
}

// The hook runs while the sounds are still going; the stop comes after it, so it also ends
// anything the hook started.
void soundHookSessionEnd() {
    if (hookSessionEnd) hookSessionEnd();
    soundStopAll();
}

// ---- effects ----

SoundSample* soundEffectSample(int32_t id) {
    Effect* e = effectOf(id);
    return e && e->loaded ? e->sample : nullptr;
}

// Loading an effect twice reads the file once. The type set here matters later: the 3D driver
// clears out crash and effect sources by age.
bool soundEffectLoad(int32_t id) {
    Effect* e = effectOf(id);
    if (!e) return false;
    if (e->loaded) return true;
    if (!wavLoadSample(&e->sample, kEffectFiles[id - SOUND_EFFECT_FIRST])) return false;
    sosSampleSetType(e->sample, id <= SOUND_EFFECT_CRASH6 ? SOUND_TYPE_CRASH : SOUND_TYPE_EFFECT);
    e->loaded = true;
    return true;
}

void soundEffectFree(int32_t id) {
    Effect* e = effectOf(id);
    if (!e || !e->loaded) return;
    freeSample(e->sample);
    e->loaded = false;
}

// Starts the effect in whichever mode, 2D or 3D, the sample was last given.
bool soundEffectStart(int32_t id, int32_t volume) {
    SoundSample* s = soundEffectSample(id);
    if (!s) {
        _Error("don't have sound effect in memory\n");
        return false;
    }
    bool started = sosSampleStart(s);
    // The low 16 bits go into both halves: 0x4000 becomes 0x40004000. The value is unsigned before
    // the shift, so the top bit cannot overflow.
    uint32_t v = static_cast<uint32_t>(volume) & 0xFFFF;
    sosSampleSetVolume(s, (v << 16) | v);
    sosSampleSetPan(s, 0x7FFF);
    return started;
}

bool soundEffectPlay(int32_t id, int32_t, int32_t distance, int32_t lateral) {
    if (!soundIsOn()) return false;
    SoundSample* s = soundEffectSample(id);
    if (!s) {
        _Error("don't have sound effect in memory\n");
        return false;
    }
    SoundPose pose{};
    soundHostTrackPose(&pose, distance, lateral);
    FixVec where = {pose.x, pose.y, kEffectHeight};
    // The mode and distances go in before the start, because the 3D driver reads them when it
    // creates the source.
    sosSampleSet3D(s, kEffectMin, kEffectMax);
    if (!sosSampleStart(s)) return false;
    // Volume and position follow only after a successful start; soundEffectStart sets its volume
    // either way.
    sosSampleSetVolume(s, 0x7FFF7FFF);
    sosSampleSet3DPos(s, &where);
    return true;
}
