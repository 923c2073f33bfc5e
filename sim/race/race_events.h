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
    // A step begins: the step's sound events start afresh, heard from the player's car.
    virtual void onSoundStepBegin(int32_t /*listenerDistance*/, int32_t /*listenerLateral*/,
                                  int32_t /*listenerHeight*/) {}
    // A crash at a track position; effectId 0 lets sound pick one of the crash effects.
    virtual void onCrashSound(int32_t /*volume*/, int32_t /*distance*/, int32_t /*lateral*/,
                              int32_t /*effectId*/) {}
    // A plain effect (a gear shift, the pit crew's tools, the tow truck's jack).
    virtual void onEffectSound(int32_t /*effectId*/, int32_t /*volume*/) {}
    // The field is set up afresh: the opponents' engine channels forget their cars.
    virtual void onFieldSoundCarsReset() {}

    // ---- the spotter ----
    // The spotter's and crew chief's calls, one event per call, with today's arguments.
    virtual void onSpotterFailure(int32_t /*kind*/) {}
    virtual void onSpotterBlackFlag(int32_t /*kind*/) {}
    virtual void onSpotterCautionPass(int32_t /*kind*/, int32_t /*slot*/) {}
    virtual void onSpotterCollisionRemark() {}
    virtual void onSpotterFinish(int32_t /*kind*/) {}
    virtual void onSpotterGreenFlag() {}
    virtual void onSpotterGreenNextLap() {}
    virtual void onSpotterNoFinishUnderCaution() {}
    virtual void onSpotterGreenWhiteCheckered() {}
    virtual void onSpotterHoldAfterContact() {}
    virtual void onSpotterPitGo() {}
    virtual void onSpotterTow(int32_t /*kind*/) {}
    // A car moved on after a timed stop: its trouble is known from now on.
    virtual void onSpotterCarTrouble(RaceCar* /*car*/) {}
    // One clip into one of the spotter's message slots (priority 0 cancels the slot).
    virtual void onSpotterClip(int32_t /*slot*/, int32_t /*priority*/, int32_t /*clip*/) {}
    // The end of a pit stop: the crew chief notes the car's damage.
    virtual void onCrewChiefCarDamage() {}
    // The voice clips that follow the track and the session: the track's set once the track
    // is in (a set that fails to load is only reported), the pit-road engine speed's clip as a
    // session begins, the field's car numbers as the race is engaged; the car numbers go as a
    // session is left, numbers and track set as the track is unloaded.
    virtual void onSpotterTrackClipsLoad() {}
    virtual void onSpotterSessionClipsLoad() {}
    virtual void onSpotterRaceClipsLoad() {}
    virtual void onSpotterSessionClipsFree() {}
    virtual void onSpotterTrackClipsFree() {}
    // A session begins: the spotter's message slots are emptied.
    virtual void onSpotterInit() {}
    // The player's car is put back in its stall: the checks' call state starts again.
    virtual void onSpotterReset() {}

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
