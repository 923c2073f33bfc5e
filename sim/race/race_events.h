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
struct LapRecord;
struct SetupBlock;

struct RaceEvents {
    virtual ~RaceEvents() = default;

    // ---- sound ----

    // ---- the spotter ----

    // ---- drawing and effects ----

    // ---- the network ----
    // Each is one call of today's network session, with its arguments; the session sends
    // or keeps what it must (a single-player run ignores most).
    virtual void onNetCarEvent(RaceCar* /*car*/, int32_t /*code*/, int32_t /*value*/) {}
    virtual void onNetFlagEvent(RaceCar* /*car*/, int32_t /*value*/) {}
    virtual void onNetFpTimer(RaceCar* /*car*/, int32_t /*value*/) {}
    virtual void onNetYieldFlag(RaceCar* /*car*/, int32_t /*value*/) {}
    virtual void onNetInPit(int32_t /*state*/) {}
    virtual void onNetEventToHost(int32_t /*code*/, int32_t /*value*/) {}
    virtual void onNetCarUpdate(int32_t /*slot*/) {}
    virtual void onNetCarImpact(RaceCar* /*car*/, int32_t /*frame*/, int32_t /*impulseX*/,
                                int32_t /*impulseY*/, int32_t /*yawChange*/) {}
    virtual void onNetWarpGrace(RaceCar* /*car*/) {}
    virtual void onNetClearCarPitState(RaceCar* /*car*/) {}
    // A remote car's step under caution or green, which the session drives.
    virtual void onNetRemoteCarCaution(RaceCar* /*car*/) {}
    virtual void onNetRemoteCarGreen(RaceCar* /*car*/) {}
    virtual void onNetLapHostCrossing(int32_t /*slot*/, int32_t /*time*/, int32_t /*lap*/) {}
    virtual void onNetLapMark(int32_t /*slot*/, int32_t /*tick*/, int32_t /*lapsToGo*/) {}
    // A client's own lap crossing, to the host (net encodes it).
    virtual void onNetLapRecord(const LapRecord& /*record*/) {}
    // The host's fixed setup to a channel (net encodes it).
    virtual void onNetSetupBlock(int32_t /*channel*/, const SetupBlock& /*block*/) {}
    virtual void onNetQualifyTimes() {}
    virtual void onNetRaceStatus() {}
    virtual void onNetSessionState(int32_t /*channel*/, int32_t /*answer*/) {}
    virtual void onNetChannelLogout(int32_t /*channel*/) {}
    virtual void onNetNewSessionTiming() {}
    virtual void onNetNewSessionCars() {}
    virtual void onNetPlaces() {}
    virtual void onNetLapValidateReset() {}
    virtual void onNetCountdownSet(int32_t /*count*/) {}
    virtual void onNetListingRefresh() {}
    // A line in this machine's chat box (kind 0 to 3), and a chat line to one channel.
    virtual void onNetChat(const char* /*text*/, int32_t /*kind*/) {}
    virtual void onNetChatTo(int32_t /*channel*/, const char* /*text*/) {}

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
