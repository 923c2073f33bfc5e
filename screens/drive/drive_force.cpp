// The steering force: once per step a constant force on the steering axis from the steering
// angle and the tyres' load and grip, shaken by damage and rough surface, and a centring
// spring that follows it.
#include "screens/drive/drive_force_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

// The point in the kick sequence a collision plays itself.
bool kickPlaying(FeedbackRace& r) {
    if (r.kickTime > r.clock) {
        r.kickTime = 0;
        return false;
    }
    return r.kickTime > 200 && r.kickTime < r.clock && r.clock < r.kickTime + 300;
}

int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
    return a * b / c;
}

} // namespace

FeedbackRace feedbackRaceNow(void) {
    FeedbackRace r{};
    const RaceCar* car = g_playerCar;
    if (!car) return r;
    r.clock = raceClockMs();
    r.kickTime = playerKickTime();
    r.kickLevel = playerKickLevel();
    r.stranded = towStranded();
    r.steerAngle = static_cast<int32_t>(car->steerAngle);
    r.advance = car->advance;
    r.damage = car->damage;
    r.pitchFilter = car->pitchFilter;
    r.rollFilter = car->rollFilter;
    r.distance = playerPhysicsDistance();
    r.surface = trackSurfaceAt(r.distance, playerPhysicsLateral());
    for (int w = 0; w < 2; w++) {
        r.wheelLoad[w] = playerWheelLoad(w);
        r.wheelForce[w] = playerWheelLateralForce(w);
    }
    r.mph = playerSpeedMph();
    r.rpm = playerRpm();
    r.throttle = g_controlValues.throttleInput;
    return r;
}

void feedbackKickWriteBack(const FeedbackRace& before, const FeedbackRace& after) {
    if (before.kickTime != 0 && after.kickTime == 0) playerKickTimeClear();
}

void ffbSteeringStep(FeedbackRace& race) {
    float scale = g_prefs.forceScale;
    if (scale == 0.0f) return;
    if (kickPlaying(race)) return;
    int32_t axis = controllerDeviceIndex();
    if (race.stranded) {
        joyportSetForce(axis, 0.0f);
        joyportSetSpring(axis, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Sums halved toward zero, as the physics keeps them.
    int64_t load =
        mulDiv((static_cast<int64_t>(race.wheelLoad[0]) + race.wheelLoad[1]) / 2, 65536, 5500);
    int64_t grip =
        mulDiv((static_cast<int64_t>(race.wheelForce[0]) + race.wheelForce[1]) / 2, 65536, 5500);
    int64_t h = -mulDiv(race.steerAngle, 65536, 104857600);
    if (load > 256) h += mulDiv(grip, 65536, load);

    // Damage and rough surface shake the wheel with the distance driven.
    int64_t v = race.advance;
    uint32_t d = static_cast<uint32_t>(race.distance);
    if (race.damage & 0x3) {
        if (!(d & 0x2000)) h += 4 * v;
    }
    if (race.damage & 0xC) {
        if (d & 0x3000) h -= 4 * v;
    }
    if (race.damage & 0xF0) {
        if (!(d & 0x5000))
            h += 2 * v;
        else
            h -= 2 * v;
    }
    if (race.surface < 12) {
        if (!(d & 0x1000))
            h += v;
        else
            h -= v;
    }

    float force = static_cast<float>(static_cast<double>(h) * scale / 65536.0);
    joyportSetForce(axis, force);
    float offset = force < -1.0f ? -1.0f : (force > 1.0f ? 1.0f : force);
    float coefficient = static_cast<float>(load < 65536 ? load : 65536) / 131072.0f;
    joyportSetSpring(axis, offset, coefficient, g_prefs.forceDamping);
}

void ffbSteeringUpdate(void) {
    FeedbackRace race = feedbackRaceNow();
    FeedbackRace before = race;
    ffbSteeringStep(race);
    feedbackKickWriteBack(before, race);
}

void vibeChairUpdate(void) {
    if (!vibeChairActive()) return;
    FeedbackRace race = feedbackRaceNow();
    FeedbackRace before = race;
    vibeChairStep(race);
    feedbackKickWriteBack(before, race);
}
