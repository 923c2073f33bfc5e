// The 3D world's side of the race's events: the particles, loose pieces and skid marks of each
// step, the flagman's flag and the replay's frames, passed on at once so that the replay frame
// taken right after the step holds the step's effects.
#include "world3d/world3d.h"

#include "sim/race/race.h"
#include "sim/race/race_events.h"

namespace {

// Turns race events into direct calls of the functions that carry them out, with the event's
// arguments passed on as they came. The handlers keep no state, so one static instance is enough,
// and effects are added in the order the race raised them. world3dWireRace subscribes that
// instance and also hands the race a function to call about loose parts, because events return
// nothing and cannot answer a question.
struct World3dRaceEvents final : RaceEvents {
    void onSparks(int32_t distance, int32_t lateral, int32_t height, int32_t distanceDelta,
                  int32_t lateralDelta, int32_t strength) override {
        effectsSparks(distance, lateral, height, distanceDelta, lateralDelta, strength);
    }
    void onDust(int32_t distance, int32_t lateral, int32_t distanceDelta, int32_t lateralDelta,
                int32_t strength, int32_t life, int32_t spread) override {
        effectsDust(distance, lateral, distanceDelta, lateralDelta, strength, life, spread);
    }
    void onSmoke(int32_t distance, int32_t lateral, int32_t distanceDelta, int32_t lateralDelta,
                 int32_t variant, int32_t strength, int32_t life, int32_t spread) override {
        effectsSmoke(distance, lateral, distanceDelta, lateralDelta, variant, strength, life,
                     spread);
    }
    // Takes a point and its change in x and y, where onDust takes distance and lateral. All of
    // them are int32_t, so the compiler would not notice one pair passed for the other.
    void onDustEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t strength, int32_t life,
                    int32_t spread) override {
        effectsDustEmit(x, y, dx, dy, strength, life, spread);
    }
    void onSmokeEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant,
                     int32_t strength, int32_t life, int32_t spread) override {
        effectsSmokeEmit(x, y, dx, dy, variant, strength, life, spread);
    }
    // The heading comes before vx, vy and vz here but after them in onLooseWheel. Integers convert
    // silently, so a mixed-up order would still compile.
    void onLoosePart(RaceCar* car, int32_t part, int32_t x, int32_t y, uint32_t heading, int32_t vx,
                     int32_t vy, int32_t vz) override {
        effectsLoosePart(car, part, x, y, heading, vx, vy, vz);
    }
    void onLooseWheel(RaceCar* car, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vz,
                      uint32_t heading, uint32_t angle) override {
        effectsLooseWheel(car, x, y, vx, vy, vz, heading, angle);
    }
    void onSkidmark(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                    int32_t x4, int32_t y4, int32_t shade1, int32_t shade2) override {
        skidmarkAdd(x1, y1, x2, y2, x3, y3, x4, y4, shade1, shade2);
    }
    void onEffectsReset() override { effectsReset(); }
    void onFlagShown(int32_t flag) override { flaggerShowFlag(flag); }
    void onReplayRestart() override { replayRestart(); }
    void onReplayFrame() override { replayRecordTick(); }
    void onPitBoxPlaced(int32_t distance, int32_t lateral) override {
        pitModelsPlace(distance, lateral);
    }
    // The crew object is looked up at each event, so no pointer is kept here that could outlive
    // it.
    void onPitCrewState(int32_t state) override { pitCrewAnimSet(pitCrewObject(), state); }
    void onPitsTrackUnloaded() override { pitRefsDetachAll(); }
    void onRaceScenery() override { gfxRaceScenery(); }
    void onPracticeScenery() override { gfxPracticeScenery(); }
    void onCarControlReset() override { carsResetControl(); }
};

// Subscribed by address, so it needs static storage to outlast the call that wires it.
World3dRaceEvents s_events;

} // namespace

void world3dWireRace(void) {
    raceEventsSubscribe(&s_events);
    raceSetLoosePartQuery(effectsCarHasLoosePart);
}
