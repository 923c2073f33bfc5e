// The race step: the player's physics and pit stop, then the world step that ticks every
// car, resolves contacts, moves the field in track coordinates and re-sorts the orders; a
// network client runs a reduced world step of its own.
#include "sim/race/step_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_controls.h"
#include "sim/race/race_events.h"
#include "sim/data/data.h"
#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"

namespace {

struct StepState {
    int32_t standingStart; // steps until the standing start is released, 0 none
    int32_t delayedYellow; // steps until the delayed yellow shows, 0 none
    bool pitArmed;         // the player may start a stop once stopped in the box
};
StepState s_step{0, 0, false};

bool startCountdownRuns(void) {
    return netRole() != NET_SINGLE && raceNetStartCountdown() != 0;
}

// The cars of the distance ring from a car round to the car before it, along ring-next.
int ringFrom(RaceCar* start, RaceCar* out[RACE_CAR_SLOTS]) {
    int n = 0;
    for (RaceCar* c = start; c && n < RACE_CAR_SLOTS;) {
        out[n++] = c;
        c = carLink(c->ringNext);
        if (c == start) break;
    }
    return n;
}

void wheelTurn(RaceCar* c) {
    if (iabs(c->wheelSpeed) < 2514)
        c->wheelAngle += static_cast<BinaryAngle>(static_cast<int64_t>(c->wheelSpeed) * -854550);
    else
        c->wheelAngle += 1431655766u; // a third of a turn: a blur
}

// The drawn body motion: low-pass filters on the pitch and roll inputs, clamped to about six
// degrees of pitch and ten of roll.
void bodyFilters(RaceCar* c) {
    const int32_t cat = carCategory(c);
    const bool driven = cat == CAT_PLAYER || cat == CAT_REMOTE || cat == CAT_SPARE;
    const int32_t gp = driven ? 60 : 15, gr = driven ? 60 : 9;
    c->pitchFilter +=
        static_cast<int32_t>((static_cast<int64_t>(gp) * (c->pitchInput - c->pitchFilter)) >> 10);
    c->rollFilter +=
        static_cast<int32_t>((static_cast<int64_t>(gr) * (c->rollInput - c->rollFilter)) >> 10);
    c->pitch = iclamp(c->pitchFilter, -264, 264) * 271146;
    c->roll = iclamp(c->rollFilter, -264, 264) * 451911;
}

} // namespace

void playerPitStart(void) {
    RaceCar* car = g_playerCar;
    if (!car) return;
    const int32_t slot = linkOf(car);
    const bool inBox = inPitBox(playerPhysicsDistance(), playerPhysicsLateral());
    // A car that leaves its box arms the next stop, but not while the crew is at work: a
    // stop it rolls out of and back into runs on, and no second one follows it at once.
    if (pitStopState(slot) == 0 && !inBox && (carDamageAnyWheel(car) || !car->inPitArea))
        s_step.pitArmed = true;
    if (s_step.pitArmed && car->advance == 0 && g_controlValues.brakeInput > 500 &&
        !car->finished && inBox && pitStopState(slot) == 0 &&
        !(playerPhysicsFlags() & PHYS_ENGINE_DEAD)) {
        pitStopSetState(slot, 1);
        s_step.pitArmed = false;
    }
    if (pitStopState(slot) != 0) {
        const int32_t state = pitStopStep(slot);
        pitStopSetState(slot, state);
        raceEmit(&RaceEvents::onPitCrewState, state);
    }
}

namespace {

// A host clears the pit-road penalty of a remote player whose stop served it.
void remotePenaltiesServed(void) {
    if (netRole() != NET_MASTER) return;
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c) {
        if (!sessionSeatActive(c)) continue;
        RaceCar* car = raceCarAt(c + 2);
        if (pitStopState(c + 2) != 0 && blackConditionTest(car, 0x30) && cautionOrderKept(car)) {
            blackConditionClear(car, 0x30);
            raceEmit(&RaceEvents::onNetClearCarPitState, car);
        }
    }
}

void greenAndCalls(void) {
    greenFlag();
    raceEmit(&RaceEvents::onSpotterGreenFlag);
}

void cautionHandling(void) {
    if (!cautionActive()) return;
    int32_t hold = yellowHoldCounter();
    if (hold > 0) yellowHoldCounterSet(--hold);
    const RaceCar* leader = raceOrderHead();
    const bool leaderRacing = leader && !leader->finished;
    const int32_t length = trackLength();
    RaceCar* pace = paceCarRecord();
    if (hold > 0 && paceCarLeading() && leaderRacing && length > 0) {
        const int64_t d = leader->distance;
        if (d * 8 >= 5LL * length && d * 4 < 3LL * length) paceCarOff();
    }
    if (pace && paceCarPitWatch()) {
        const int32_t before = trackDeltaForward(pace->distance, aiPitEntryPoint(pace));
        if (before < 240000) paceCarEnterPitRoad();
    }
    // The field goes green once the hold is over and the pace car has left it.
    if (hold == 0 && paceCarPulledOff() && leaderRacing && !startCountdownRuns()) {
        greenAndCalls();
        pitGreenFlagReset();
    }
}

} // namespace

void raceStandingStartSet(int32_t steps) {
    s_step.standingStart = steps < 0 ? 0 : steps;
    playerStandingStartHold(s_step.standingStart != 0);
}

int32_t raceStandingStart(void) {
    return s_step.standingStart;
}

int32_t delayedYellowSteps(void) {
    return s_step.delayedYellow;
}

void delayedYellowSet(int32_t steps) {
    s_step.delayedYellow = steps < 0 ? 0 : steps;
}

void playerPitArmingClear(void) {
    s_step.pitArmed = false;
}

// The 67, 67, 66 ms cycle by the race clock's place in its 200 ms period, so that a restored
// race goes on in the same cycle.
int32_t raceStepLengthNext(void) {
    const int32_t clock = raceClockMs();
    const int32_t rest = clock % 200;
    return rest == 134 || rest == -66 ? 66 : 67;
}

void raceStep(void) {
    g_world.stepLength = raceStepLengthNext();
    raceEmit(&RaceEvents::onSoundStepBegin, playerPhysicsDistance(), playerPhysicsLateral(),
             playerPoseBlock()->rideHeight);
    RaceCar* player = g_playerCar;
    if (player && !player->offTrack && !sessionIsDedicatedHost() && !towStranded())
        playerPhysicsStep();
    pitTimerTick();
    playerPitStart();
    remotePenaltiesServed();
    worldStep();
    g_world.raceClock += g_world.stepLength;
}

void worldStep(void) {
    if (netRole() == NET_SLAVE) {
        worldStepSlave();
        return;
    }
    if (netRole() == NET_MASTER) raceOverCheck();
    if (netRole() == NET_SINGLE || !startCountdownRuns()) cautionHandling();

    if (s_step.delayedYellow > 0 && --s_step.delayedYellow == 0) {
        yellowFlag();
        raceCautionCounted();
    }
    crashListCleanup();
    if (s_step.standingStart > 0 && !startCountdownRuns() && --s_step.standingStart == 0) {
        playerStandingStartHold(0);
        greenAndCalls();
    }
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        RaceCar* c = &g_raceCars[i];
        c->pitchInput = c->rollInput = 0;
        c->pitch = c->roll = 0;
    }
    aiFieldPass();
    aiArcadePacing();

    RaceCar* ring[RACE_CAR_SLOTS];
    RaceCar* leader = raceOrderHead();
    int n = ringFrom(leader ? leader : raceRingHead(), ring);
    for (int i = 0; i < n; ++i) {
        RaceCar* c = ring[i];
        c->inPitArea = carInPitArea(c) ? 1 : 0;
        carTickRun(c);
        c->stepSpeed = c->speed;
        c->stillCount = iabs(c->speed) >= 195 ? 0 : c->stillCount + 1;
        c->stepLateralSpeed = c->lateralSpeed;
        c->stepYawRate = c->yawRate;
        bodyFilters(c);
    }
    carCollisionPass();
    troubleCautionCheck();

    RaceCar* head = raceRingHead();
    if (!head) return;
    n = ringFrom(carLink(head->ringNext), ring);
    g_world.lastCrossing = linkOf(head);
    g_world.firstWrapped = CAR_NONE;
    const bool host = netRole() == NET_MASTER;
    for (int i = 0; i < n; ++i) {
        RaceCar* c = ring[i];
        const int32_t fromLateral = c->lateral;
        c->lateral += c->stepLateralSpeed + c->lateralAccel / 2;
        c->lateralSpeed += c->lateralAccel;
        c->heading += static_cast<BinaryAngle>(c->stepYawRate);
        if (c == g_playerCar)
            c->advance = trackDeltaSigned(c->distance, playerPhysicsDistance());
        else if (!(host && carCategoryIs(c, CAT_REMOTE)) && !crashAdvanceHeld(c))
            c->advance = aiAdvance(c) + carPushTake(c);
        else
            c->advance += carPushTake(c);
        c->distance += c->advance;
        // The computer drivers and the pace car keep to their lines: where a line or a stop
        // would take one through a wall, the wall holds it. A car in a spin has its body's wall
        // contact, but a contact with another car after it changes the step's motion.
        if (carCategoryIs(c, CAT_COMPUTER) || carCategoryIs(c, CAT_PACE))
            carWallHold(c, fromLateral);
        wheelTurn(c);
    }
    const int32_t length = trackLength();
    for (int i = 0; i < n; ++i) {
        RaceCar* c = ring[i];
        if (length > 0 && c->distance >= length)
            carLapCrossing(c);
        else if (c->distance < 0)
            carLapUndone(c);
        const int32_t zone = flagStandZoneCheck(c);
        if (zone == 1) {
            if (c == g_playerCar) DebugPrintf("PLAYER Advance Trigger\n");
            flagStandTrigger(c);
        } else if (zone == 2) {
            if (c == g_playerCar) DebugPrintf("PLAYER Advance UnTrigger\n");
            flagStandLeave(c);
        }
    }
    orderCheck();
    raceResort();
    runningOrderSnapshot();
}

void worldStepSlave(void) {
    RaceCar* player = g_playerCar;
    if (!player) return;
    if (s_step.standingStart > 0) {
        int32_t onTrack = 0;
        for (int32_t i = 0; i < raceCarCount(); ++i) onTrack += raceCarAt(i)->offTrack ? 0 : 1;
        const RaceCar* ahead = carLink(player->trackAhead);
        const RaceCar* ahead2 = ahead ? carLink(ahead->trackAhead) : nullptr;
        const int32_t* order = runningOrderSlots();
        const int32_t slot = linkOf(player);
        if (onTrack < 3 || order[0] == slot || order[1] == slot ||
            (ahead && ahead != player && ahead->advance > 0) ||
            (ahead2 && ahead2 != player && ahead2->advance > 0)) {
            s_step.standingStart = 0;
            playerStandingStartHold(0);
        }
    }
    aiFieldPass();
    carTickRun(player);
    RaceCar* ring[RACE_CAR_SLOTS];
    int n = ringFrom(player, ring);
    for (int i = 0; i < n; ++i) {
        RaceCar* c = ring[i];
        c->stepSpeed = c->speed;
        c->stepLateralSpeed = c->lateralSpeed;
        c->stepYawRate = c->yawRate;
    }
    carCollisionPass();

    RaceCar* head = raceRingHead();
    if (!head) return;
    n = ringFrom(carLink(head->ringNext), ring);
    g_world.lastCrossing = linkOf(head);
    g_world.firstWrapped = CAR_NONE;
    const int32_t length = trackLength();
    for (int i = 0; i < n; ++i) {
        RaceCar* c = ring[i];
        c->inPitArea = carInPitArea(c) ? 1 : 0;
        c->lateral += c->stepLateralSpeed;
        c->heading += static_cast<BinaryAngle>(c->stepYawRate);
        if (c == player)
            c->advance = trackDeltaSigned(c->distance, playerPhysicsDistance());
        else
            c->advance += carPushTake(c);
        c->distance += c->advance;
        wheelTurn(c);
        if (length > 0 && c->distance >= length)
            clientLapCrossing(c);
        else if (c->distance < 0)
            carLapUndone(c);
    }
    raceResort();
}
