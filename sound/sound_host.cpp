// The game's host of the sound module: the options record, the threads and the game lock of
// the shell, and the race's cars (the track is in sound_host_track.cpp).
#include "sound/sound_local.h"

#include "core/core_clock.h"
#include "core/core_lock.h"
#include "core/core_options.h"
#include "core/core_session.h"
#include "core/core_shell.h"
#include "sim/race/race.h"

namespace {

// A car parked out of the world holds this lateral offset.
constexpr int32_t kOffTrackLateral = -3000000;
// Compared with the session kind in soundHostQualifyingRunning.
constexpr int32_t kQualifying = 4;

// Out-of-range slots give null, so the -1 used for "no car" can be passed in directly.
RaceCar* carOf(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? raceCarAt(slot) : nullptr;
}

int32_t slotOf(const RaceCar* car) {
    return car ? raceCarSlot(car) : -1;
}

} // namespace

// Values are passed on as stored, without a range check. A selector outside the enum gives 0.
int32_t soundHostOption(SoundOption which) {
    const GameOptions& o = g_gameOptions;
    switch (which) {
    case SOUND_OPT_VOL_ENGINE: return o.volOurEngine;
    case SOUND_OPT_VOL_TYRES: return o.volOurSkid;
    case SOUND_OPT_VOL_OPPONENT: return o.volOppEngines;
    case SOUND_OPT_VOL_CRASH: return o.volCrash;
    case SOUND_OPT_VOL_EFFECT: return o.volSfx;
    case SOUND_OPT_OPP_CHANNELS: return o.numOppEngines;
    case SOUND_OPT_VOL_MASTER: return o.volMaster;
    case SOUND_OPT_VOL_VOICE: return o.volSpeech;
    case SOUND_OPT_3D_BITS: return o.sound3D;
    // Anything but 8 counts as 16, so callers see just these two depths.
    case SOUND_OPT_SAMPLE_BITS: return o.sampleBits == 8 ? 8 : 16;
    }
    return 0;
}

const char* soundHostDirName() {
    return gameoptsSoundDirName();
}
bool soundHostIsMainThread() {
    return isMainThread();
}
// Must be paired with soundHostLockLeave; SoundMainThreadLock does so for its lifetime, and only
// when made on the main thread.
void soundHostLockEnter() {
    gameLockEnter();
}
void soundHostLockLeave() {
    gameLockLeave();
}
uint32_t soundHostTickCount() {
    return tickGetCount();
}
void* soundHostMainWindow() {
    return shellMainWindow();
}
int32_t soundHostNetRole() {
    return netRole();
}
bool soundHostQualifyingRunning() {
    return sessionCurKind() == kQualifying;
}
int32_t soundHostPlayerSlot() {
    return slotOf(g_playerCar);
}
// A null neighbour becomes -1, which ends the walk in chooseCars.
int32_t soundHostCarAhead(int32_t slot) {
    return slotOf(carRingAhead(carOf(slot)));
}
int32_t soundHostCarBehind(int32_t slot) {
    return slotOf(carRingBehind(carOf(slot)));
}

// On false, out is left untouched, so callers must test the result before reading it.
bool soundHostCar(int32_t slot, SoundCar* out) {
    const RaceCar* car = carOf(slot);
    if (!car) return false;
    out->slot = slot;
    out->distance = carDistance(car);
    out->lateral = carLateral(car);
    out->speed = carSpeed(car);
    out->lateralSpeed = carLateralSpeed(car);
    out->failed = carHasFailure(car);
    // An exact match with the parking offset, read from the lateral stored just above.
    out->offTrack = out->lateral == kOffTrackLateral;
    carSoundPose(car, &out->position, &out->heading);
    out->carNumber = soundHostCarNumber(slot);
    return true;
}

// The ratios come from one setup and not from a car, so the field sound uses the same gearing for
// each opponent.
int32_t soundHostGearRatio(int32_t gear) {
    return setupBlockGearRatio(gear);
}
