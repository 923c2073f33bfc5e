// Pit road at a caution and the computer cars' pit stops: how long they stand, what the
// crew repairs, who retires, the skill a stop gives or costs and when the next stop falls.
#include "sim/race/pit_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_text.h"
#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <cstdlib>

namespace {

// Gives 0 to n - 1; for n of 0 it gives 0 without drawing a random number.
int32_t r(uint32_t n) {
    return n > 0 ? static_cast<int32_t>(randomNext() % n) : 0;
}

// Towards a target at 6000 units a step, or still within 6000 of it.
int32_t towards(int32_t from, int32_t to) {
    // The result is a speed, not a position. A gap of 14000 gives 6000 twice, and the 2000 left is
    // then accepted as it is.
    const int32_t d = to - from;
    if (d > 5999) return 6000;
    if (d < -5999) return -6000;
    return 0;
}

} // namespace

bool pitRoadClosed(void) {
    return g_pit.closed != 0;
}

// Without a car this only closes the road. A car already in the pit area or on pit road keeps its
// permission, as does a finished one.
void pitRoadCloseFor(RaceCar* car) {
    g_pit.closed = 1;
    if (!car) return;
    if (car->finished) {
        car->pitOpen = 1;
        return;
    }
    const bool near = carInPitArea(car) || carOnPitRoad(car);
    // A computer car in state 2 with no fuel laps left would head for the closed road, so it gets
    // one more lap and goes to state 6.
    if (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 2) && car->fuelLapsLeft == 0 && !near) {
        car->fuelLapsLeft = 1;
        car->driverFlags &= ~AIF_PIT_APPROACH;
        carSetState(car, CAT_COMPUTER, 6);
        car->pitOpen = 0;
        return;
    }
    car->pitOpen = near ? 1 : 0;
    if (!near && carCategoryIs(car, CAT_REMOTE)) raceEmit(&RaceEvents::onNetYieldFlag, car, 0);
}

void pitRoadOpenAll(void) {
    g_pit.closed = 0;
    // Every slot is reopened, but only remote cars within the field are told.
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        RaceCar* c = &g_raceCars[i];
        c->pitOpen = 1;
        if (i < g_world.carCount && carCategoryIs(c, CAT_REMOTE))
            raceEmit(&RaceEvents::onNetYieldFlag, c, 1);
    }
    nullProc();
}

void aiPitStopEnter(RaceCar* car) {
    car->speedCap = AI_NO_CAP;
    if (sessionIsRace()) {
        const RaceCar* leader = raceOrderHead();
        // With ten or more laps left for the leader the stop lasts 315 to 449 steps, otherwise 90
        // to 134. Outside a race it lasts 675 to 2474.
        if (leader && leader->lapsToGo >= 10) {
            car->countdown = 315 + r(135);
        } else {
            car->countdown = 90 + r(45);
            DebugPrintf("Set short pit time!\n");
        }
    } else {
        car->countdown = 675 + r(1800);
    }
    car->driverFlags &= ~AIF_PIT_APPROACH;
    carPitStopSetState(car, 1);
}

void aiPitStopHold(RaceCar* car) {
    car->lateralAccel = car->wheelSpeed = car->accel = 0;
    const PitStall* s = carPitStall(car);
    if (s) {
        // The remaining gap to the stall centre and stall line becomes the speed, so the car
        // settles into place while it stands.
        car->speed = towards(0, trackDeltaSigned(aiWrap(car->distance), s->centre));
        car->lateralSpeed = towards(car->lateral, stallLateral(s));
    } else {
        car->speed = car->lateralSpeed = 0;
    }
    const int32_t h = static_cast<int32_t>(car->heading);
    // Turns back towards heading zero: the first constant is -0x4000000 as a signed value. Small
    // headings are left alone to avoid swinging to and fro.
    if (std::abs(h) <= 0x7FFFFFF)
        car->yawRate = 0;
    else
        car->yawRate = h > 0 ? static_cast<int32_t>(0xFC000000u) : 0x4000000;
}

void aiPitStopTick(RaceCar* car) {
    if (cautionActive()) RemoveFromCautionLine(car);
    aiPitStopHold(car);
    // Once the countdown has run out, a finished car or one whose qualifying is complete returns
    // here each step and simply keeps standing.
    if (--car->countdown > 0) return;
    if (sessionIsRace() && car->finished) return;
    if (rulesSessionType() >= 2 && rulesSessionType() <= 4 && qualComplete()) return;
    // Repairs add 15 steps per part, at least 15, before the checks run again: three parts take
    // 45.
    if (carNeedsRepair(car)) {
        const int32_t parts = carDamageRepairAll(car);
        car->countdown = 15 * (parts > 0 ? parts : 1);
        return;
    }
    // A pending failure kind above 1 becomes the status now, so the car retires at its stop rather
    // than going back out.
    if (car->status == CAR_RUNNING && car->failureKind > 1) car->status = car->failureKind;
    if (car->status != CAR_RUNNING) {
        carSetFailure(car);
        raceEmit(&RaceEvents::onSpotterCarTrouble, car);
        carPitStopSetState(car, 0);
        carSetState(car, CAT_COMPUTER, 0);
        return;
    }
    aiPitWindowChoose(car);
    aiPitStopService(car);
    car->currentLine = LINE_PIT;
    carPitStopSetState(car, 0);
    carSetState(car, CAT_COMPUTER, 4);
}

// A stop costs or gains the driver some pace: a driver below the lower third of his own
// range mostly gains, one above it mostly loses, and the field's spread sets the odds.
void aiPitStopService(RaceCar* car) {
    const int32_t slot = linkOf(car);
    const int32_t span = (driverShortHighBound() - driverShortLowBound()) * 130 / 100;
    // The draw spans 130 per cent of the field's range, so even the driver with the highest bound
    // can have the sign flipped below.
    const int32_t e = span > 0 ? static_cast<int32_t>((randomNext() & 0xFFFFFF) % span) : 0;
    const int32_t low = rosterShortMin(slot), high = rosterShortMax(slot);
    const int32_t g = low + (high - low) / 3;
    const int32_t level = (g - 499) * 172 / 499 + 4096;
    const int64_t m = (randomNext() & 0xFF) + 1;
    // Squaring favours small shares: m of 128 gives 7 and only 256 gives 30. A driver under the
    // level gets 30 less the share, so usually a large change; the others get the small one.
    const int32_t share = static_cast<int32_t>(m * m * 30 / 65536);
    int32_t l = aiSkillSum(car) < level ? 30 - share : share;
    if (high - driverShortLowBound() < e) l = -l;
    car->pacing += l;
    aiStintReset(car);
    aiDamagePenaltyUpdate(car);
}

void aiPitWindowChoose(RaceCar* car) {
    const TrackDescription& t = trackDesc();
    const int32_t fewest = t.speedwayWork[1], most = t.speedwayWork[2];
    // For 30 and 50 laps a draw of 500 gives 40; the upper value itself is not reached.
    int32_t v = fewest + r(1000) * (most - fewest) / 1000;
    if (v < 3) v = 3;
    switch (sessionCurKind()) {
    case 1: car->fuelLapsLeft = car->stintLength = r(static_cast<uint32_t>(v)) + 3; break;
    case 2: car->fuelLapsLeft = car->stintLength = r(3) + 2; break;
    default:
        car->fuelLapsLeft = v;
        // Near the end the fuel is cut to three laps more than remain, but not below 5: with 12 to
        // go, 40 becomes 15. The stint length keeps the full 40.
        if (sessionIsRace() && car->lapsToGo + 3 < v) {
            car->fuelLapsLeft = car->lapsToGo + 3;
            if (car->fuelLapsLeft < 5) car->fuelLapsLeft = 5;
        }
        car->stintLength = v;
        break;
    }
}

void aiPitSetup(RaceCar* car) {
    car->failureKind = 0;
    car->smokeStrength = 0;
    aiPitWindowChoose(car);
    aiCarSetup(car);
}

void aiTroubleCheck(RaceCar* car) {
    if (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 6) && !cautionActive() &&
        sessionIsRace())
        carFailureRoll(car);
}

void carFailureSpin(RaceCar* car) {
    // The spin direction follows the sign of the lateral error, with zero counted as positive. The
    // step values are filled from the current motion before carEnterCrash takes over.
    car->yawRate += car->lateralError < 0 ? -59652322 : 59652322;
    car->stepSpeed = car->speed;
    car->stepLateralSpeed = car->lateralSpeed;
    car->stepYawRate = car->yawRate;
    car->accel = car->lateralAccel = 0;
    carEnterCrash(car);
}
