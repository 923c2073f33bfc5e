// What happens in the race, told as it happens. The simulation raises each event in the step,
// at the point where it happens, and every subscriber hears it at once, in the order they
// subscribed: never queued, so that the replay frame taken right after the step holds the
// step's sounds, particles and skid marks. Sound, the spotter, the 3D world, the network and
// the screens subscribe (the shell wires them at start-up); the race names none of them.
//
// An event returns nothing. Where the race needs an answer from above, it reads a value that
// the layer above pushes down, or calls a hook the shell installs.
#ifndef SIM_RACE_RACE_EVENTS_H
#define SIM_RACE_RACE_EVENTS_H

#include <stdint.h>

#include <utility>

struct RaceCar;

struct RaceEvents {
    virtual ~RaceEvents() = default;

    // ---- sound ----

    // ---- the spotter ----

    // ---- drawing and effects ----
    // Particles from a track point (distance, lateral) drifting by a second point's deltas.
    virtual void onSparks(int32_t /*distance*/, int32_t /*lateral*/, int32_t /*height*/,
                          int32_t /*distanceDelta*/, int32_t /*lateralDelta*/,
                          int32_t /*strength*/) {}
    virtual void onDust(int32_t /*distance*/, int32_t /*lateral*/, int32_t /*distanceDelta*/,
                        int32_t /*lateralDelta*/, int32_t /*strength*/, int32_t /*life*/,
                        int32_t /*spread*/) {}
    virtual void onSmoke(int32_t /*distance*/, int32_t /*lateral*/, int32_t /*distanceDelta*/,
                         int32_t /*lateralDelta*/, int32_t /*variant*/, int32_t /*strength*/,
                         int32_t /*life*/, int32_t /*spread*/) {}
    // The same from a world point (x, y) with a world drift.
    virtual void onDustEmit(int32_t /*x*/, int32_t /*y*/, int32_t /*dx*/, int32_t /*dy*/,
                            int32_t /*strength*/, int32_t /*life*/, int32_t /*spread*/) {}
    virtual void onSmokeEmit(int32_t /*x*/, int32_t /*y*/, int32_t /*dx*/, int32_t /*dy*/,
                             int32_t /*variant*/, int32_t /*strength*/, int32_t /*life*/,
                             int32_t /*spread*/) {}
    // A piece torn off a car: a world point, a world heading (a binary angle) and velocity.
    virtual void onLoosePart(RaceCar* /*car*/, int32_t /*part*/, int32_t /*x*/, int32_t /*y*/,
                             uint32_t /*heading*/, int32_t /*vx*/, int32_t /*vy*/, int32_t /*vz*/) {
    }
    virtual void onLooseWheel(RaceCar* /*car*/, int32_t /*x*/, int32_t /*y*/, int32_t /*vx*/,
                              int32_t /*vy*/, int32_t /*vz*/, uint32_t /*heading*/,
                              uint32_t /*angle*/) {}
    // One wheel's mark of the step: four world corners and the shades of the two edges.
    virtual void onSkidmark(int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/, int32_t /*y2*/,
                            int32_t /*x3*/, int32_t /*y3*/, int32_t /*x4*/, int32_t /*y4*/,
                            int32_t /*shade1*/, int32_t /*shade2*/) {}
    // No particle, loose piece or mark of the race before stays.
    virtual void onEffectsReset() {}
    // The flag the flagman holds from now on (a FLAG_ kind).
    virtual void onFlagShown(int32_t /*flag*/) {}
    // The replay starts over; the step's frame is taken (its poses, sounds, particles, marks).
    virtual void onReplayRestart() {}
    virtual void onReplayFrame() {}
    // The player's pit box now stands there; the player's stop is in that state (the crew
    // turns round the car); the track's objects go, and the pits must leave nothing in them.
    virtual void onPitBoxPlaced(int32_t /*distance*/, int32_t /*lateral*/) {}
    virtual void onPitCrewState(int32_t /*state*/) {}
    virtual void onPitsTrackUnloaded() {}
    // The scenery of a race (crowds) or of a practice from now on.
    virtual void onRaceScenery() {}
    virtual void onPracticeScenery() {}
    // A session's cars change hands: who drives each slot is set afresh.
    virtual void onCarControlReset() {}

    // ---- the network ----

    // ---- the shell and the screens ----
};

// Subscribers are added at start-up, before any race runs, and stay; adding one twice keeps
// the first place. At most kRaceSubscribersMax (one more is a fault of the wiring: abort).
constexpr int32_t kRaceSubscribersMax = 8;
void raceEventsSubscribe(RaceEvents* subscriber);
void raceEventsUnsubscribe(RaceEvents* subscriber);

namespace race_events_detail {
extern RaceEvents* g_subscribers[kRaceSubscribersMax];
extern int32_t g_count;
} // namespace race_events_detail

// Raises one event: raceEmit(&RaceEvents::onSomething, args...).
template <class... Params, class... Args>
inline void raceEmit(void (RaceEvents::*event)(Params...), Args&&... args) {
    using namespace race_events_detail;
    for (int32_t i = 0; i < g_count; ++i) (g_subscribers[i]->*event)(args...);
}

#endif
