// The drawing poses: each car's pose of the previous step and the pose to draw (halfway after
// a stepping tick, the new step's after the tick between steps), the player's frame state,
// and the draw list of the cars in view, which the 3D world queues for drawing. The buffers are
// written on the tick thread and copied into the draw list by the frame's drawing, both under
// the game lock; the main thread draws from its own copy.
#include "sim/race/step_local.h"
#include "sim/race/race_events.h"

#include "sim/race/crash_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_session.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

// The previous step's poses, the poses to draw and the list made from them. viewFrame is the
// player frame the list was built around, held apart so that later changes to drawFrame do not
// reach it.
struct Frames {
    CarPoseEntry prev[RACE_CAR_SLOTS];
    CarPoseEntry draw[RACE_CAR_SLOTS];
    PlayerPoseBlock prevFrame, drawFrame, viewFrame;
    // Sized for the whole field, however the cars stand around the viewed one.
    CarPoseEntry list[RACE_CAR_SLOTS];
    int32_t listCount;
};
Frames s_frames;

// The 3D world's pose record: wheelSpin is the wheels' rotation, wheelAngle the steering.
void poseFrom(CarPoseEntry* p, const RaceCar* c) {
    p->slot = linkOf(c);
    p->distance = c->distance;
    p->lateral = c->lateral;
    p->height = c->rideHeight;
    p->heading = c->heading;
    p->wheelSpeed = c->wheelSpeed;
    p->wheelSpin = c->wheelAngle;
    p->wheelAngle = c->steerAngle;
    p->damage = c->damage;
    p->pitch = static_cast<BinaryAngle>(c->pitch);
    p->roll = static_cast<BinaryAngle>(c->roll);
    // The record carries no wheel heights for the cars, so these are cleared and no stale values
    // stay in the entry.
    for (int32_t& w : p->wheelHeights) w = 0;
}

// The difference is taken unsigned so that it cannot overflow, then halved toward zero: from 10 to
// 13 gives 11, and from 10 to 7 gives 9.
int32_t halfway(int32_t from, int32_t to) {
    return from + static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) / 2;
}

// Reading the wrapped difference as signed takes the short way round: from 0xFFFFFFF0 to 0x10 the
// difference is 32, and halfway is 0, not half a turn away.
BinaryAngle halfwayAngle(BinaryAngle from, BinaryAngle to) {
    return from + static_cast<BinaryAngle>(static_cast<int32_t>(to - from) / 2);
}

// Brings a distance into 0 up to the lap length, below zero as well: with a length of 1000, -5
// becomes 995 and 1000 becomes 0. Without a track length the value passes through.
int32_t wrapLap(int64_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return static_cast<int32_t>(d);
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

int32_t carCount(void) {
    const int32_t n = raceCarCount();
    return n < 0 ? 0 : (n > RACE_CAR_SLOTS ? RACE_CAR_SLOTS : n);
}

void listAdd(const CarPoseEntry& p) {
    // A full list drops further cars instead of writing past the array.
    if (s_frames.listCount >= RACE_CAR_SLOTS) return;
    s_frames.list[s_frames.listCount++] = p;
}

} // namespace

void carPoseBuffersInit(void) {
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        s_frames.prev[i] = CarPoseEntry{};
        s_frames.draw[i] = CarPoseEntry{};
        // Each entry needs its slot from the start, because carPosesInterpolate fills in the pose
        // without writing the slot.
        s_frames.prev[i].slot = s_frames.draw[i].slot = i;
    }
    s_frames.listCount = 0;
}

void carPosesSavePrev(void) {
    for (int32_t i = 0; i < carCount(); ++i) poseFrom(&s_frames.prev[i], &g_raceCars[i]);
}

void carPosesSaveCur(void) {
    for (int32_t i = 0; i < carCount(); ++i) poseFrom(&s_frames.draw[i], &g_raceCars[i]);
}

void carPosesInterpolate(void) {
    const bool track = trackLength() > 0;
    for (int32_t i = 0; i < carCount(); ++i) {
        const CarPoseEntry& a = s_frames.prev[i];
        const RaceCar& c = g_raceCars[i];
        CarPoseEntry& d = s_frames.draw[i];
        // The signed track difference carries a car over the line properly. On a lap of 1000, from
        // 990 to 10 is 20 forward, so halfway is 1000, wrapped to 0; a plain average would put the
        // car at 500.
        const int32_t delta =
            track ? trackDeltaSigned(a.distance, c.distance) : c.distance - a.distance;
        d.distance = wrapLap(static_cast<int64_t>(a.distance) + delta / 2);
        d.lateral = halfway(a.lateral, c.lateral);
        d.height = halfway(a.height, c.rideHeight);
        d.heading = halfwayAngle(a.heading, c.heading);
        d.wheelSpeed = halfway(a.wheelSpeed, c.wheelSpeed);
        d.wheelSpin = halfwayAngle(a.wheelSpin, c.wheelAngle);
        d.wheelAngle = halfwayAngle(a.wheelAngle, c.steerAngle);
        // Damage has no halfway state, so the new step's value is shown at once.
        d.damage = c.damage;
    }
}

const CarPoseEntry* carDrawingPose(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? &s_frames.draw[slot] : nullptr;
}

const PlayerPoseBlock* playerDrawingFrame(void) {
    return &s_frames.drawFrame;
}

const PlayerPoseBlock* playerViewFrame(void) {
    return &s_frames.viewFrame;
}

// Has to run before the step moves the cars. Run after it, the previous and current poses would be
// equal and the halfway pose would show no motion in between.
void raceFrameRecord(void) {
    s_frames.prevFrame = *playerPoseBlock();
    carPosesSavePrev();
    raceEmit(&RaceEvents::onReplayFrame);
}

void raceFrameInterpolate(void) {
    const PlayerPoseBlock& a = s_frames.prevFrame;
    const PlayerPoseBlock& b = *playerPoseBlock();
    PlayerPoseBlock& d = s_frames.drawFrame;
    // The whole block is copied first and the position and angles are then replaced by halfway
    // values. Copying later would undo them.
    d = b; // the last ten values are the new step's
    d.x = halfway(a.x, b.x);
    d.y = halfway(a.y, b.y);
    d.z = halfway(a.z, b.z);
    d.heading = halfwayAngle(a.heading, b.heading);
    d.pitch = halfwayAngle(a.pitch, b.pitch);
    d.bank = halfwayAngle(a.bank, b.bank);
    const int32_t delta =
        trackLength() > 0 ? trackDeltaSigned(a.distance, b.distance) : b.distance - a.distance;
    d.distance = wrapLap(static_cast<int64_t>(a.distance) + delta / 2);
    d.lateral = halfway(a.lateral, b.lateral);
    carPosesInterpolate();
}

// The counterpart of raceFrameInterpolate: the new step's poses are drawn as they are, with no
// halfway values.
void raceFrameTakeCurrent(void) {
    s_frames.drawFrame = *playerPoseBlock();
    carPosesSaveCur();
}

void raceFrameBuildDrawList(bool chaseView) {
    // The list is built from this copy, so the view and the cars chosen for it belong to the same
    // frame.
    s_frames.viewFrame = s_frames.drawFrame;
    // The player's own car is in the list when the chase view shows it.
    carDrawListBuild(s_frames.viewFrame.distance, s_frames.viewFrame.relHeading, 7800000,
                     chaseView);
}

int32_t carDrawListCount(void) {
    return s_frames.listCount;
}

const CarPoseEntry* carDrawListEntry(int32_t i) {
    return i >= 0 && i < s_frames.listCount ? &s_frames.list[i] : nullptr;
}

void carDrawListBuild(int32_t viewDistance, BinaryAngle viewHeading, int32_t window,
                      bool includeViewed) {
    // Cleared before the early returns, so without a player the list is empty and does not keep
    // the last frame's cars.
    s_frames.listCount = 0;
    RaceCar* player = g_playerCar;
    if (!player) return;
    if (includeViewed) listAdd(s_frames.draw[linkOf(player)]);
    if (netRole() != NET_SINGLE && sessionCurKind() == 4) return;

    const int32_t h = static_cast<int32_t>(viewHeading);
    // The heading's size is taken in 64 bits because the most negative 32-bit value, half a turn,
    // has no positive counterpart.
    const uint32_t look =
        h < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(h)) : static_cast<uint32_t>(h);
    int32_t dir = 0, aheadLimit = g_gameOptions.carsAhead, behindLimit = g_gameOptions.carsBehind;
    // A full turn is 2^32, so the two thresholds are 135 and 45 degrees to either side. Looking
    // back swaps the two car limits, and looking sideways uses the carsAhead limit both ways.
    if (look > 0x5FFFFFFFu) {
        dir = 2;
        aheadLimit = g_gameOptions.carsBehind;
        behindLimit = g_gameOptions.carsAhead;
    } else if (look > 0x1FFFFFFFu) {
        dir = 1;
        aheadLimit = behindLimit = g_gameOptions.carsAhead;
    }
    const bool track = trackLength() > 0;
    const int32_t count = carCount();
    // The viewed car, when listed, uses up one of the places ahead. The count for the cars behind
    // starts again from zero.
    int32_t counted = includeViewed ? 1 : 0;
    RaceCar* c = carLink(player->trackAhead);
    for (int32_t n = 0; c && c != player && counted < aheadLimit && n < count; ++n) {
        const int32_t d =
            track ? trackDeltaSigned(viewDistance, c->distance) : c->distance - viewDistance;
        // The slack of 120000 keeps cars that are slightly on the other side of the viewpoint. The
        // links run in track order, so the walk ends at the first car out of the window.
        if (d < -120000 || d >= window) break;
        listAdd(s_frames.draw[linkOf(c)]);
        // Wrecked cars are listed without using up the limit, except ahead of the player when the
        // view is backward. They cannot crowd running cars out of the view.
        if (!(c->status == CAR_WRECKED && dir != 2)) ++counted;
        c = carLink(c->trackAhead);
    }
    counted = 0;
    c = carLink(player->trackBehind);
    for (int32_t n = 0; c && c != player && counted < behindLimit && n < count; ++n) {
        // The arguments are swapped from the walk ahead, so a positive distance here means behind
        // the viewpoint.
        const int32_t d =
            track ? trackDeltaSigned(c->distance, viewDistance) : viewDistance - c->distance;
        if (d < -120000 || d >= window) break;
        listAdd(s_frames.draw[linkOf(c)]);
        // The mirror of the walk ahead: behind the player, a wrecked car counts toward the limit
        // only when the view is forward.
        if (!(c->status == CAR_WRECKED && dir != 0)) ++counted;
        c = carLink(c->trackBehind);
    }
}

void carDrawListClear(void) {
    s_frames.listCount = 0;
}

void raceFrameReset(void) {
    raceEmit(&RaceEvents::onEffectsReset);
    playerPitArmingClear();
    arcadeModeSet(g_raceOptions.driveMode == 1 ? 1 : 0);
    raceEmit(&RaceEvents::onReplayRestart);
    // Previous and drawn poses are both set to the current one, so the first frame after a reset
    // does not blend from where the cars stood before it. The replay also gets this pose as its
    // first frame, after its restart.
    s_frames.prevFrame = *playerPoseBlock();
    carPosesSavePrev();
    raceEmit(&RaceEvents::onReplayFrame);
    s_frames.drawFrame = *playerPoseBlock();
    carPosesSaveCur();
    pitTimerReset();
    raceEmit(&RaceEvents::onPitRequestsReset);
    flagDisplayReset();
    driveClearReplayMode();
    // What no module of the save carries starts afresh, the same way on every restore.
    towTruckReset();
    playerModesReset();
    collisionScheduleReset();
    crashListRebuild();
}

void raceFrameSessionReset(void) {
    // The physics restart comes first because raceFrameReset copies the player's pose block into
    // the frames. In the other order they would hold the pose from before the restart.
    playerPhysicsRestart();
    raceFrameReset();
    if (netRole() != NET_SINGLE && sessionIsRace()) {
        for (PhysWheel& w : g_phys.wheel)
            for (int32_t& z : w.zone) z = 19922; // 163 degrees Fahrenheit: warmed up
    }
}
