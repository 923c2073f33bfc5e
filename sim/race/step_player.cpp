// The player car's tick operations: the car record follows the player physics each step,
// with the tow, the rules checks and the caution-line bookkeeping of the player's modes.
#include "sim/race/step_local.h"

#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/data/data.h"
#include "sim/race/race_net.h"

namespace {

// What the player's ticks remember from one step to the next. The previous pit value is compared
// with the new one to find the step of entering or leaving the pit area, and the stop counter
// drives both the tow and the removal from the caution line.
struct PlayerModes {
    int32_t inPit, prevInPit; // the car's in-pit-area value this step and the step before
    int32_t stopCounter;      // steps stood still, or held behind a moving caution-line car
    bool pitEntryHandled;     // the leader's pit-road entry under caution was handled
};
PlayerModes s_modes{0, 0, 0, false};

bool startCountdownRuns(void) {
    return netRole() != NET_SINGLE && raceNetStartCountdown() != 0;
}

// Multiplies by a fraction scaled by 2^30: a factor of 1 << 30 leaves the other value unchanged.
// The product is formed in 64 bits, and the shift rounds negative results down.
int32_t mul30(int64_t a, int64_t b) {
    return static_cast<int32_t>((a * b) >> 30);
}

Fixed30 absFixed(Fixed30 v) {
    return v < 0 ? -v : v;
}

// Runs the tow in stages, one per step: a stranded car only steps the truck, an armed timer is
// either dropped or run out, and only with neither in progress can a new timer be armed.
void towHandling(RaceCar* car) {
    if (towStranded()) {
        towTruckStep();
        return;
    }
    if (towTruckTime() != 0) {
        // The car has to stay stopped for the whole wait. Once the stop counter is back at zero
        // the armed tow is dropped.
        if (s_modes.stopCounter == 0) {
            towTruckReset();
        } else if (raceClockMs() > towTruckTime()) {
            towTruckStart();
            raceEmit(&RaceEvents::onSpotterTow, 2);
        }
        return;
    }
    // In a race with yellows enabled, a damaged car that has stopped is not offered a tow until
    // the caution is out. A car already in its box needs none.
    if (s_modes.stopCounter != 0 && carNeedsPitForDamage(car) &&
        !inPitBox(playerPhysicsDistance(), playerPhysicsLateral()) &&
        (cautionActive() || !g_raceOptions.yellows || !sessionIsRace())) {
        raceEmit(&RaceEvents::onSpotterTow, 0);
        towTruckArmTimer();
    }
}

void smokeTrail(RaceCar* car) {
    if (car->smokeStrength <= 0) return;
    const int32_t d = car->distance + mul30(32285, fixCos(car->heading));
    const int32_t l = car->lateral + mul30(32285, fixSin(car->heading));
    raceEmit(&RaceEvents::onSmoke, d, l, car->speed, car->lateralSpeed, 0, car->smokeStrength, 40,
             0);
    // Scaling by steps / (steps + 1) makes a straight fade: strength 100 with 4 steps left goes to
    // 80, 60, 40 and then 0. With smokeSteps at 0 from the start the strength does not fade.
    if (car->smokeSteps > 0) {
        car->smokeStrength = static_cast<int32_t>(static_cast<int64_t>(car->smokeStrength) *
                                                  car->smokeSteps / (car->smokeSteps + 1));
        if (--car->smokeSteps == 0) car->smokeStrength = 0;
    }
}

// Every computer car on the track that wants to pit turns in behind a leader that does.
void fieldFollowsLeaderIn(RaceCar* leader) {
    const int32_t count = raceCarCount();
    RaceCar* c = carLink(leader->trackBehind);
    // The count bounds the walk in case the links never lead back to the leader.
    for (int32_t n = 0; c && c != leader && n < count; ++n, c = carLink(c->trackBehind)) {
        if (carCategoryIs(c, CAT_COMPUTER) && !carStateIs(c, 2) && carWantsPit(c)) {
            c->fuelLapsLeft = 0;
            carSetState(c, CAT_COMPUTER, 2);
        }
    }
}

} // namespace

void playerModesPrevInPitSet(int32_t value) {
    s_modes.prevInPit = value;
}

void playerModesReset(void) {
    s_modes = PlayerModes{0, 0, 0, false};
}

int32_t playerStopCounter(void) {
    return s_modes.stopCounter;
}

void playerCarSync(RaceCar* car) {
    const PlayerPhysics& p = g_phys;
    // Only the advance is set here. The record's distance stays at the old step's value until the
    // world step adds the advance to it.
    car->advance = trackDeltaSigned(car->distance, p.distance);

    const BinaryAngle track = static_cast<BinaryAngle>(car->pose[3]);
    const int32_t speed = mul30(p.velX, fixCos(track)) + mul30(p.velY, fixSin(track));
    // Taken before the speed is overwritten, since it is the change from the previous step.
    car->accel = speed - car->speed;
    car->speed = speed;

    // The body's pitch and roll from the change of the car's velocity, along and across it.
    const int64_t dx = static_cast<int64_t>(p.velX) - car->prevVelX;
    const int64_t dy = static_cast<int64_t>(p.velY) - car->prevVelY;
    const BinaryAngle world = p.relHeading + track;
    const int32_t along = mul30(dx, fixCos(world)) + mul30(dy, fixSin(world));
    const int32_t across = mul30(dy, fixCos(world)) - mul30(dx, fixSin(world));
    // Scales both inputs by how level and how straight along the track the car is, so the drawn
    // body motion shrinks as the car turns sideways.
    const Fixed30 level =
        absFixed(fixMul30(fixCos(p.relHeading), fixCos(static_cast<BinaryAngle>(car->pose[5]))));
    car->pitchInput = mul30(along, level);
    car->rollInput = mul30(across, level);
    car->prevVelX = p.velX;
    car->prevVelY = p.velY;

    car->lateralAccel = 0;
    // The lateral speed is the whole distance still to go to the physics position. With
    // lateralAccel at zero, the world step's move then lands the record on it, unless a contact
    // changes the motion. The yaw rate closes the heading in the same way.
    car->lateralSpeed = p.lateral - car->lateral;
    car->yawRate = static_cast<int32_t>(p.relHeading - car->heading);
    car->wheelSpeed = p.poseBlock.wheelSpeed;
    car->steerAngle = static_cast<BinaryAngle>(p.poseBlock.steerAngle) << 16;

    towHandling(car);

    s_modes.inPit = car->inPitArea;
    if (!startCountdownRuns()) carRulesCheck(car);
    // The client's world step makes no flag stand check, so the player's own car is released from
    // the zone here.
    if (netRole() == NET_SLAVE) {
        if (flagStandZoneCheck(car) == 2) flagStandLeave(car);
        if (cautionActive() && flagDisplayState() != FLAG_CAUTION) flagShowCautionOn();
    }
    smokeTrail(car);
}

void playerGreenTick(RaceCar* car) {
    playerCarSync(car);
    // Kept up to date under green too, so that the first caution tick sees an entry or exit only
    // if one happens on that step.
    s_modes.prevInPit = s_modes.inPit;
    s_modes.pitEntryHandled = false;
    if (car->speed > 585)
        s_modes.stopCounter = 0;
    else
        s_modes.stopCounter++;
}

void playerCautionTick(RaceCar* car) {
    playerCarSync(car);
    if (cautionActive() && cautionLineHead() && flagDisplayState() != FLAG_CAUTION)
        flagShowCautionOn();
    // The leader's entry calls the field in once per caution: the flag set here is cleared by the
    // next green tick.
    if (raceOrderHead() == car && !s_modes.pitEntryHandled && car->pitOpen && carOnPitRoad(car)) {
        fieldFollowsLeaderIn(car);
        s_modes.pitEntryHandled = true;
    }
    // Entering the pit area has the car checked for passing. Leaving it puts the car back in the
    // caution line, or, with two lines, takes it out again and places it by laps.
    if (s_modes.inPit && !s_modes.prevInPit) {
        cautionPassCheck(car);
    } else if (!s_modes.inPit && s_modes.prevInPit) {
        AddToCautionLine(car);
        if (cautionTwoLines()) {
            RemoveFromCautionLine(car);
            cautionLinePlaceByLaps(car);
            raceEmit(&RaceEvents::onSpotterClip, 8, 200000, car->lapsBehind != 0 ? 203 : 200);
        }
    }
    s_modes.prevInPit = s_modes.inPit;

    const RaceCar* ahead = carLink(car->cautionAhead);
    // A slow car counts as held up only while the car it should follow is ahead and pulling away.
    // Otherwise the counter is cleared, but not before lapArmed is set, and the car rejoins the
    // line unless it is in the pit area.
    if (ahead && car->speed < 586 && carIsAhead(ahead, car) && ahead->speed > 5860) {
        s_modes.stopCounter++;
    } else if (s_modes.stopCounter != 0 && car->lapArmed) {
        s_modes.stopCounter = 0;
        if (cautionLineHead() && !s_modes.inPit) AddToCautionLine(car);
    }
    // Three steps take 200 ms, so 75 steps are five seconds. After that the car loses its place
    // and the line no longer waits for it.
    if (s_modes.stopCounter > 75) RemoveFromCautionLine(car);
}
