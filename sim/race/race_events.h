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

struct RaceEvents {
    virtual ~RaceEvents() = default;

    // ---- sound ----

    // ---- the spotter ----

    // ---- drawing and effects ----

    // ---- the network ----

    // ---- the shell and the screens ----
    // The player's pit requests go back to the setup's values (a stop ended, a setup was
    // applied, the player's car was placed again, the race's frame was reset).
    virtual void onPitRequestsReset() {}
    // The player's stop will repair the car: the race clock (ms) when the repair ends.
    virtual void onPitRepairTime(int32_t /*raceClockMs*/) {}
    // A client's session order was reset: the host's starting order, when one arrived, goes
    // into the running order, which is then indexed again.
    virtual void onClientOrderReset() {}
    // The flag picture to show: set 0 none, 1..7 as the flag states; frame of the set's
    // animation (the flag display and the replay).
    virtual void onFlagPicture(int32_t /*set*/, int32_t /*frame*/) {}
    // The player's car was hit: level of the hit, force -1..1 for the wheel's jolt (0 none).
    virtual void onPlayerKick(int32_t /*level*/, float /*force*/) {}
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
