// The race world's records: the session set-up, placing and withdrawing cars, the
// car-control table and the record read-outs.
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "sim/data/data.h"
#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/race/race_net.h"

#include <stddef.h>
#include <string.h>

// Holds the car records and the shared race world, and carries cars through set-up, placing,
// joining and withdrawal. Records refer to each other by slot number, with CAR_NONE for no link.
// raceWorldBegin resets every slot and points g_playerCar and the pace car at their records, so
// the slot choices must be made before it runs. Placing works in track distance and lateral, from
// which the world pose is derived, and a car moved by hand then needs its place in the ring
// corrected. The small read-outs near the end mostly accept a null car.
RaceCar g_raceCars[RACE_CAR_SLOTS];
RaceWorld g_world;
RaceCar* g_playerCar = nullptr;
ClientLaps g_clientLaps;

namespace {

void clearLinks(RaceCar& c) {
    c.ringNext = c.ringPrev = c.orderNext = c.orderPrev = CAR_NONE;
    c.trackAhead = c.trackBehind = c.crashLink = CAR_NONE;
    c.cautionAhead = c.cautionBehind = c.queueAhead = c.queueBehind = CAR_NONE;
}

// The working fields a session fills: the wheel, the lap and caution counts, everything from
// the pit-area mark to the smoke, the arcade pacing, the still and catch-up counts, the skids.
void sessionWorkClear(RaceCar& c) {
    c.wheelAngle = 0;
    c.steerAngle = 0;
    c.lapsCompleted = c.secondLine = 0;
    char* base = reinterpret_cast<char*>(&c);
    // Clears by position in the struct: every field declared from inPitArea up to, but not
    // including, pose. Moving a field of RaceCar into or out of this span, or the one below,
    // changes what a new session resets.
    memset(base + offsetof(RaceCar, inPitArea), 0,
           offsetof(RaceCar, pose) - offsetof(RaceCar, inPitArea));
    memset(base + offsetof(RaceCar, savedCounts), 0,
           offsetof(RaceCar, skidX) - offsetof(RaceCar, savedCounts));
    // These start at -1 rather than 0, so they are set after the blocks are zeroed.
    c.speedCap = -1;
    for (int32_t& l : c.skidLevel) l = -1;
}

// Before any session the records link nowhere, so nothing that walks them finds a car.
bool startState(void) {
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        g_raceCars[i].slot = i;
        clearLinks(g_raceCars[i]);
    }
    g_world.playerSlot = 1;
    g_world.paceSlot = 0;
    g_world.ringHead = g_world.orderHead = g_world.trackAnchor = CAR_NONE;
    g_world.lastCrossing = g_world.firstWrapped = CAR_NONE;
    g_world.stepLength = 67;
    for (int32_t& p : g_world.positions) p = -1;
    return true;
}
// Exists to run startState during static initialisation. It must stay below g_raceCars and
// g_world, which it fills. Initialisers in other source files have no guaranteed order against it.
const bool s_started = startState();

// The pose and section hint from the car's track position.
void poseRefresh(RaceCar* car) {
    TrackPose p{};
    // The section found is stored as the starting hint for the next lookup.
    car->sectionHint = DtoXYZSection(car->sectionHint, &p, car->distance, car->lateral);
    car->pose[0] = p.x;
    car->pose[1] = p.y;
    car->pose[2] = p.z;
    // This is the track's heading at that point, not the car's. The car's own heading is relative
    // to it and is added by carSoundPose.
    car->pose[3] = static_cast<int32_t>(p.heading);
    car->pose[4] = static_cast<int32_t>(p.pitch);
    car->pose[5] = static_cast<int32_t>(p.bank);
}

// Half-lengths and half-widths of the drawing outline by chassis class.
struct CornerSize {
    int32_t frontLength, frontWidth, rearLength, rearWidth;
};
// Classes 0 and 1 share one outline, 2 and 3 the other.
constexpr CornerSize kCorners[4] = {
    {30000, 14250, 28327, 16017},
    {30000, 14250, 28327, 16017},
    {31000, 14800, 28000, 15500},
    {31000, 14800, 28000, 15500},
};

} // namespace

void carChassisHalfSizes(int32_t chassis, int32_t* frontLength, int32_t* frontWidth,
                         int32_t* rearLength, int32_t* rearWidth) {
    // The mask keeps the index within the four rows whatever the chassis value, so 6 reads row 2.
    const CornerSize& s = kCorners[chassis & 3];
    *frontLength = s.frontLength;
    *frontWidth = s.frontWidth;
    *rearLength = s.rearLength;
    *rearWidth = s.rearWidth;
}

RaceCar* raceCarAt(int32_t slot) {
    return carLink(slot);
}

// A pointer from outside the table gives -1 instead of a meaningless slot.
int32_t raceCarSlot(const RaceCar* car) {
    if (!car || car < g_raceCars || car >= g_raceCars + RACE_CAR_SLOTS) return -1;
    return linkOf(car);
}

int32_t raceCarCount(void) {
    return g_world.carCount;
}

int32_t playerCarSlot(void) {
    return g_world.playerSlot;
}

// Changes only the number, and an out-of-range slot is ignored. g_playerCar keeps pointing at the
// old record until raceWorldBegin runs again.
void playerCarSlotSet(int32_t slot) {
    if (slot >= 0 && slot < RACE_CAR_SLOTS) g_world.playerSlot = slot;
}

int32_t paceCarSlot(void) {
    return g_world.paceSlot;
}

bool carIsPlayer(const RaceCar* car) {
    return car && car == g_playerCar;
}

// The pace slot is tall whatever its roster entry says. For the rest the low two bits decide:
// chassis 5 gives 1 and is tall, 6 gives 2 and is low.
int32_t carChassisRideHeight(int32_t slot) {
    if (slot == g_world.paceSlot) return RIDE_HEIGHT_TALL;
    return (rosterChassis(slot) & 3) >= 2 ? RIDE_HEIGHT_LOW : RIDE_HEIGHT_TALL;
}

// Stops the car without moving or turning it. Passing false keeps advance.
void carMotionZero(RaceCar* car, bool advanceToo) {
    car->speed = car->accel = 0;
    if (advanceToo) car->advance = 0;
    car->lateralSpeed = car->lateralAccel = 0;
    car->yawRate = 0;
    car->wheelSpeed = 0;
    car->prevVelX = car->prevVelY = 0;
    car->pitchInput = car->rollInput = 0;
    car->pitchFilter = car->rollFilter = 0;
    car->pitch = car->roll = 0;
}

// Kinds 0 and 2 are the front corners, 3 and 4 the rear ones, and any other kind returns the
// centre point unchanged. At heading 0 with chassis 0, kind 0 lands at x + 30000, y + 14250 and
// kind 3 at x - 28327, y - 16017.
void carCornerXY(int32_t kind, int32_t chassis, int32_t x, int32_t y, BinaryAngle heading,
                 int32_t* outX, int32_t* outY) {
    const CornerSize& s = kCorners[chassis & 3];
    int32_t along = 0, across = 0;
    switch (kind) {
    case 0: along = s.frontLength, across = s.frontWidth; break;
    case 2: along = s.frontLength, across = -s.frontWidth; break;
    case 3: along = -s.rearLength, across = -s.rearWidth; break;
    case 4: along = -s.rearLength, across = s.rearWidth; break;
    default: break;
    }
    // Sine and cosine are scaled by 2^30. Holding them in 64 bits keeps products such as 30000 *
    // 2^30 from overflowing before the shift.
    const int64_t c = fixCos(heading), sn = fixSin(heading);
    *outX = x + static_cast<int32_t>((along * c - across * sn) >> 30);
    *outY = y + static_cast<int32_t>((along * sn + across * c) >> 30);
}

// Written in layers, later ones winning: computer everywhere, then remote seats on the master,
// then the player and pace slots. Those two come last so that an active seat cannot claim them.
void carControlTableInit(void) {
    for (int32_t& c : g_world.control) c = CONTROL_COMPUTER;
    if (netRole() == NET_MASTER) {
        // Seat 0 drives slot 2, seat 1 slot 3 and so on, leaving out slots 0 and 1, the starting
        // pace and player slots.
        for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c)
            if (sessionSeatActive(c)) g_world.control[c + 2] = CONTROL_REMOTE;
    }
    g_world.control[g_world.playerSlot] = CONTROL_LOCAL;
    g_world.control[g_world.paceSlot] = CONTROL_PACE;
}

int32_t carControl(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? g_world.control[slot] : CONTROL_COMPUTER;
}

// Resets the shared state first, then every slot, then fills in the cars taking part. All slots
// are cleared, not just the first carCount, so a smaller field leaves no old cars linked. Only the
// player and pace car get a driving state here; the others stay parked until set elsewhere.
void raceWorldBegin(int32_t carCount) {
    RaceWorld& w = g_world;
    w.carCount = carCount < 0 ? 0 : (carCount > RACE_CAR_SLOTS ? RACE_CAR_SLOTS : carCount);

    cautionCountdownsClear();
    delayedYellowSet(0);
    blackConditionsReset();
    raceOverReset();
    pitStallsClear();
    pitStallsLayout();

    g_playerCar = &g_raceCars[w.playerSlot];
    w.paceCar = &g_raceCars[w.paceSlot];
    w.paceLeader = nullptr;
    w.paceCar->downforceDivisor = 0;
    w.ringHead = CAR_NONE;
    // The race order and the track walk both start from the player's slot, while the ring has no
    // head yet.
    w.orderHead = w.trackAnchor = w.playerSlot;
    w.lastCrossing = w.firstWrapped = CAR_NONE;
    crashListInit();
    crashBodiesFit();
    crashBodyCurrentSet(g_playerCar);
    paceCarSessionReset();
    w.raceClock = 0;
    w.orderCheckCountdown = 17;
    memset(w.orderWrongOnce, 0, sizeof w.orderWrongOnce);
    w.playerLapChecked = false;

    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        RaceCar* c = &g_raceCars[i];
        c->slot = i;
        // Nothing of the last session's driving is left behind (the computer drivers' set-up
        // writes only part of their fields), and the parked state is taken without running the
        // last state's exit, which draws from the race's random stream.
        sessionWorkClear(*c);
        c->stateWord = 0;
        clearLinks(*c);
        // A ring link to itself means the car is alone, which carRingAhead and carRingBehind
        // report as null.
        c->ringNext = c->ringPrev = c->trackAhead = c->trackBehind = i;
        c->rideHeight = carChassisRideHeight(i);
        carMotionZero(c, true);
        pitStopSetState(i, 0);
        c->pitOpen = 1;
        c->lapArmed = 1;
        c->finished = 0;
        c->offTrack = 0;
        c->lapsLed = c->lapsBehind = c->timeBehind = 0;
        c->clockStamp = RACE_NO_TIME;
        c->stillCount = c->sectionHint = c->pitStall = 0;
        c->bestLap = c->bestQualLap = RACE_NO_TIME;
        // Must follow the clearing of stateWord above, which is what keeps the old state's exit
        // from running.
        carSetState(c, CAT_PARKED, 0);
    }

    for (int j = 0; j < w.carCount; ++j) {
        RaceCar* c = &g_raceCars[j];
        const char* text = rosterCarNumberText(j);
        memset(c->number, 0, sizeof c->number);
        // Copies at most three characters. strncpy adds no terminator to longer text, so the zeros
        // written just before are needed.
        if (text) strncpy(c->number, text, 3);
        carDamageClear(c);
        c->failureKind = c->spinCount = 0;
        c->smokeStrength = c->smokeSteps = 0;
        c->wearPeak = c->wornTyresKept = c->tyreWear = c->fuelTerm = 0;
        if (c == g_playerCar) {
            towTruckReset();
            carSetState(c, CAT_PLAYER, netRole() == NET_SLAVE ? 6 : 5);
        } else if (c == w.paceCar) {
            carSetState(c, CAT_PACE, 0);
        }
        c->status = CAR_RUNNING;
    }
    flagStandInit();
}

// The race length is stored with the track first, because the next call reads it back from there.
// Network games take the event's track laps, single games its plain lap count.
void raceWorldSessionBegin(void) {
    trackSetRaceLaps(netRole() != NET_SINGLE ? calendarEventTrackLaps() : calendarEventLaps());
    raceLapsSet(trackRaceLaps());
    raceEmit(&RaceEvents::onFieldSoundCarsReset);
    qualBestReset();
    fastestLapReset();
    g_world.qualTimesGenerated = false;
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) g_raceCars[i].slot = i;
    linesMarkPresent();
    flagDisplayReset();
    g_world.pendingGreen = 0;
}

// Sets position and pose only. The ring order is untouched, so a caller moving a car already in
// the race must follow with carRingReposition. Heading 0 points along the track.
void carPlaceAt(RaceCar* car, int32_t distance, int32_t lateral) {
    car->distance = distance;
    car->lateral = lateral;
    car->heading = 0;
    car->sectionHint = 0;
    poseRefresh(car);
}

// pitStall holds the stall index plus one, so stall 0 is stored as 1 and 0 means none. A car that
// already has a stall keeps it, and true then does not mean it got the one asked for.
bool carStallFind(RaceCar* car, int32_t kind) {
    if (car->pitStall == 0 && kind >= 0 && kind < RACE_CAR_SLOTS && pitStallAt(kind)) {
        pitStallAssign(car, kind);
        car->pitStall = kind + 1;
    }
    return carPitStall(car) != nullptr;
}

bool carStallFindDefault(RaceCar* car) {
    if (car->pitStall == 0) {
        const int32_t i = pitStallTakeFree(car);
        if (i >= 0) car->pitStall = i + 1;
    }
    return carPitStall(car) != nullptr;
}

// Also wipes the lap counts, so callers that care about lapsToGo must save it or set it
// afterwards. For the player it clears any tow and brings the client's lap times into step with
// the car.
void carMotionReset(RaceCar* car) {
    car->rideHeight = carChassisRideHeight(linkOf(car));
    carMotionZero(car, true);
    car->heading = car->wheelAngle = car->steerAngle = 0;
    car->lapsCompleted = car->lapsToGo = 0;
    car->crossTime = car->prevCrossTime = RACE_NO_CROSSING;
    car->stillCount = car->smokeStrength = 0;
    for (int32_t& l : car->skidLevel) l = -1;
    if (car == g_playerCar) {
        playerModesPrevInPitSet(car->inPitArea);
        towTruckReset();
        g_clientLaps.lastCrossTime = car->crossTime;
        g_clientLaps.prevCrossTime = car->prevCrossTime;
        sessionLog("Slave laps init: %d, %d", g_clientLaps.lastCrossTime,
                   g_clientLaps.prevCrossTime);
    }
}

bool carPlaceAtStall(RaceCar* car) {
    if (!car || !carStallFindDefault(car)) return false;
    const PitStall* s = carPitStall(car);
    carPlaceAt(car, s->centre, stallLateral(s));
    carMotionReset(car);
    return true;
}

void paceCarPlace(void) {
    RaceCar* p = g_world.paceCar;
    if (!p) return;
    const int32_t length = trackLength();
    if (g_raceOptions.paceLap && length > 0) {
        // The sum is made in 64 bits and wrapped to one lap: on a lap of 1000000, a front row at
        // 700000 gives 240000. A negative remainder is lifted by one lap on the next line.
        int32_t d = static_cast<int32_t>((static_cast<int64_t>(trackDesc().paceFrontRow) + 540000) %
                                         length);
        if (d < 0) d += length;
        p->distance = d;
        p->lateral = lineLateralAt(4, d);
        p->currentLine = 4;
    } else {
        // Without a stall the distance is left as it was, but the lateral still comes from the
        // first pit road's description.
        if (carStallFind(p, 0)) p->distance = carPitStall(p)->centre;
        p->lateral = trackDesc().pit[0].stallLateral;
        p->currentLine = 3;
    }
    p->heading = 0;
    p->sectionHint = 0;
    poseRefresh(p);
    p->lineOffset = 0;
    p->driverFlags &= ~(1u << 16);
}

// The order matters: placing the car clears its lap counts, so lapsToGo is set after it, and the
// ring is corrected once the car has its new distance and state.
void carJoinRemote(RaceCar* car) {
    carControlTableInit();
    carPlaceAtStall(car);
    pitStopSetState(linkOf(car), 0);
    carDamageClear(car);
    car->offTrack = 0;
    car->status = CAR_RUNNING;
    // A stall short of the start line gives 1, since the car will still cross the line on leaving.
    // A stall past it gives 0.
    car->lapsToGo = trackDeltaSigned(car->distance, 0) > 0 ? 1 : 0;
    carSetState(car, CAT_REMOTE, 6);
    carRingReposition(car);
    rulesCarJoins(car);
}

// Moves the car off the world and stops it. Its links, state and status are left for the caller to
// deal with.
void carClearRaceVars(int32_t slot) {
    RaceCar* car = carLink(slot);
    if (!car) return;
    car->lateral = LATERAL_OFF_WORLD;
    car->offTrack = 1;
    car->rideHeight = carChassisRideHeight(slot);
    carMotionZero(car, true);
}

void playerCarWithdraw(void) {
    RaceCar* car = g_playerCar;
    if (!car) return;
    // A finished car keeps its result. Otherwise only a running car becomes withdrawn, so an
    // earlier reason for retirement is kept.
    if (!car->finished) {
        if (cautionActive()) RemoveFromCautionLine(car);
        const int32_t shown = flagDisplayState();
        if (shown == FLAG_BLACK || shown == FLAG_BLACK2) flagShowNone();
        if (car->status == CAR_RUNNING) car->status = CAR_WITHDRAWN;
    }
    carClearRaceVars(linkOf(car));
    carSetState(car, CAT_PARKED, 0);
    playerPhysicsReset();
    // Comes last, after the car has been moved off the world and parked.
    carRingRelink();
}

bool playerCarPlaceAtStall(RaceCar* car) {
    if (!carPlaceAtStall(car)) return false;
    // In practice and warm-up the next stall's car stands parked a car's length or two ahead
    // on the stall line: the player's car waits beside its stall on the pit lane, from where
    // it drives straight out.
    if (rulesSessionType() == 1) {
        car->lateral = lineLateralAt(LINE_PIT, car->distance);
        // carPlaceAt worked out the pose for the stall, so it must be redone for the new lateral.
        poseRefresh(car);
    }
    return true;
}

void playerCarResetToStall(bool full) {
    RaceCar* car = g_playerCar;
    if (!car) return;
    // Saved because placing the car at its stall sets it to zero. It is put back below.
    const int32_t lapsToGo = car->lapsToGo;
    // A car put down at its stall has not driven there: it passes no one on the way.
    if (playerCarPlaceAtStall(car)) carRingReposition(car);
    car->lapsToGo = lapsToGo;
    // A full reset sets the physics up anew and repairs the car. The other kind keeps the damage.
    if (full) {
        playerPhysicsInit();
        carDamageClear(car);
    } else {
        playerPhysicsReset();
    }
    playerPitRequestClear();
    if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetWarpGrace, car);
    raceEmit(&RaceEvents::onPitRequestsReset);
    raceEmit(&RaceEvents::onSpotterReset);
}

bool qualTimesGenerated(void) {
    return g_world.qualTimesGenerated;
}

void qualTimesGeneratedSet(bool value) {
    g_world.qualTimesGenerated = value;
}

// Reading clears the mark, so each one is reported to a single caller.
bool playerLapCheckedTake(void) {
    const bool v = g_world.playerLapChecked;
    g_world.playerLapChecked = false;
    return v;
}

int32_t raceClockMs(void) {
    return g_world.raceClock;
}

int32_t raceStepLength(void) {
    return g_world.stepLength;
}

int32_t stateSaveCount(void) {
    return g_world.saveCount;
}

int32_t stateSaveEarlyCount(void) {
    return g_world.saveEarlyCount;
}

void stateSaveCountsClear(void) {
    g_world.saveCount = 0;
    g_world.saveEarlyCount = 0;
}

// ---- read-outs for sound ----

RaceCar* carRingAhead(const RaceCar* car) {
    // In the ring, ringPrev leads to the car ahead and ringNext to the one behind.
    if (!car || car->ringPrev == linkOf(car)) return nullptr;
    return carLink(car->ringPrev);
}

RaceCar* carRingBehind(const RaceCar* car) {
    if (!car || car->ringNext == linkOf(car)) return nullptr;
    return carLink(car->ringNext);
}

int32_t carDistance(const RaceCar* car) {
    return car ? car->distance : 0;
}

int32_t carLateral(const RaceCar* car) {
    return car ? car->lateral : 0;
}

int32_t carSpeed(const RaceCar* car) {
    return car ? car->speed : 0;
}

int32_t carLateralSpeed(const RaceCar* car) {
    return car ? car->lateralSpeed : 0;
}

bool carHasFailure(const RaceCar* car) {
    // The failure mark is the top bit of the same word whose low bits hold the wheel states.
    return car && (car->damage & 0x80000000u) != 0;
}

// The position is the one stored at the last pose refresh, not worked out here. A null car gives
// the origin and heading 0.
void carSoundPose(const RaceCar* car, FixVec* position, BinaryAngle* heading) {
    if (!car) {
        *position = FixVec{0, 0, 0};
        *heading = 0;
        return;
    }
    *position = FixVec{car->pose[0], car->pose[1], car->pose[2]};
    *heading = static_cast<BinaryAngle>(car->pose[3]) + car->heading;
}
