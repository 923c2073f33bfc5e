// The crash state of a computer car: the spin-out with its friction, smoke, dust and skid
// marks, the wall contact while it slides, the recovery into the state the race calls for,
// and the crash list that takes wrecks off the track.
#include "sim/race/crash_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_session.h"

namespace {

constexpr BinaryAngle DEG = 11930465u;   // one degree
constexpr uint32_t SPIN_YAW = 47721858u; // 4 degrees per step

// Only the length and the timers live here. The list itself is the chain of crashLink fields that
// starts at the player's car, so a count of 1 means no wrecks. delay counts down to the next
// removal and base is what it restarts from.
struct CrashList {
    int32_t count; // the player's car counts
    int32_t delay, base;
};
CrashList s_list{0, 0, 0};

// Counted in calls of crashListCleanup; a track type outside the table gets 180.
int32_t removalDelay(void) {
    static constexpr int32_t kDelay[5] = {120, 180, 210, 285, 180};
    const int32_t kind = trackDesc().trackType;
    return kind >= 0 && kind < 5 ? kDelay[kind] : 180;
}

// The unsigned result holds the size of INT32_MIN exactly, which a half-turn angle difference can
// produce.
uint32_t magnitude(int32_t v) {
    return v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
}

// The angle between the car's heading and its direction of travel, 0 to 90 degrees.
uint32_t slideAngle(const RaceCar* car) {
    const BinaryAngle travel = fixAtan2(car->speed, car->lateralSpeed);
    const uint32_t a = magnitude(static_cast<int32_t>(travel - car->heading));
    // Beyond a quarter turn the angle is folded back, so a car sliding backwards at 170 degrees
    // counts as 10.
    return a > 0x40000000u ? 0x80000000u - a : a;
}

// Stops at zero and never changes the sign: -300 moved by 426 gives 0, not 126.
int32_t towardZero(int32_t v, int64_t by) {
    if (by <= 0) return v;
    if (v > 0) return by >= v ? 0 : static_cast<int32_t>(v - by);
    if (v < 0) return by >= -static_cast<int64_t>(v) ? 0 : static_cast<int32_t>(v + by);
    return 0;
}

// The remainder of a negative distance is negative, so one lap is added to bring it into [0,
// length).
int32_t wrapLap(int64_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return static_cast<int32_t>(d);
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

// Between the marks the value is scaled down by 256. With the limits both callers pass, the result
// runs from about 0x4000 up to 0xFFFF without a jump at the top.
int32_t emitStrength(int64_t v, int64_t low, int64_t high, bool plusBase) {
    if (v <= low) return 0x4000;
    if (v < high) return static_cast<int32_t>(v >> 8) + (plusBase ? 0x4000 : 0);
    return 0xFFFF;
}

// Smoke, dust, sparks and skid marks at the car's corners while it slides.
void spinEffects(RaceCar* car, int32_t total) {
    // A skidLevel of -1 means no mark is under way. Resetting it here keeps the next slide from
    // being joined to the end of this one.
    if (total <= 5860) {
        for (int32_t& l : car->skidLevel) l = -1;
        return;
    }
    // Corner 1 is left out, so its 0 in kWheelPart is never read; the other entries map a corner
    // to its wheel's damage part.
    static constexpr int kCorners[4] = {0, 2, 3, 4};
    static constexpr int kWheelPart[5] = {2, 0, 3, 5, 4};
    const int32_t slot = linkOf(car);
    const int32_t chassis = slot == paceCarSlot() ? 0 : rosterChassis(slot);
    const uint32_t w = slideAngle(car);
    // A speed weight from 0 at 8789 to 256 at 20509; a total of 14649 gives 128.
    const int64_t k = iclamp(static_cast<int32_t>(256LL * (total - 8789) / 11720), 0, 256);
    const BinaryAngle travel =
        static_cast<BinaryAngle>(car->pose[3]) + fixAtan2(car->speed, car->lateralSpeed);
    const BinaryAngle heading = static_cast<BinaryAngle>(car->pose[3]) + car->heading;
    for (int corner : kCorners) {
        int32_t d, l;
        carCornerXY(corner, chassis, car->distance, car->lateral, car->heading, &d, &l);
        const int32_t surface = trackSurfaceAt(d, l);
        if (surface > 11) {
            const int32_t part = kWheelPart[corner];
            // Damage is packed two bits to a part from part 2 on, so part 5 sits in bits 6 and 7.
            // A wheel at 3 gives sparks in place of smoke and marks.
            if (((car->damage >> ((part - 2) * 2)) & 3) == 3) {
                raceEmit(&RaceEvents::onSparks, d, l, 1000, car->speed, car->lateralSpeed, 15000);
                continue;
            }
            if (w > 18 * DEG) {
                // Grows from 18 degrees and reaches full strength at 54. At 36 degrees with k at
                // 256, s is 24575 * 256 and the strength 24575 + 0x4000 = 40959.
                const int64_t s = 0xBFFFLL * (static_cast<int64_t>(w) - 18 * DEG) / (36 * DEG) * k;
                raceEmit(&RaceEvents::onSmoke, d, l, car->speed, car->lateralSpeed, 0,
                         s < 0 ? 0x4000 : emitStrength(s, -1, 0xC00000, true), 60, 0);
            }
            if (!skidMarksOn()) continue;
            if (w < 9 * DEG) {
                car->skidLevel[corner] = -1;
                continue;
            }
            int32_t x, y;
            carCornerXY(corner, chassis, car->pose[0], car->pose[1], heading, &x, &y);
            // Speed across the car's own axis. It widens the mark from a half width of 1250 when
            // rolling straight to about 2750 when fully sideways; total is above 5860 here, so the
            // division is sound.
            const int64_t across = magnitude(static_cast<int32_t>(
                (static_cast<int64_t>(car->lateralSpeed) * fixCos(car->heading) -
                 static_cast<int64_t>(car->speed) * fixSin(car->heading)) >>
                30));
            const int32_t half = 1250 + static_cast<int32_t>(1500 * across / total);
            // The offset is at right angles to the direction of travel, so x + nx and x - nx are
            // the two edges of the mark.
            const int32_t nx =
                static_cast<int32_t>((-static_cast<int64_t>(half) * fixSin(travel)) >> 30);
            const int32_t ny =
                static_cast<int32_t>((static_cast<int64_t>(half) * fixCos(travel)) >> 30);
            int32_t level = 0;
            // From 9 to 12 degrees the edges are stored but nothing is drawn, so the first drawn
            // piece has a start to join. At full speed weight 30 degrees gives level 100, and 48
            // degrees or more gives 200.
            if (w >= 12 * DEG) {
                const int64_t i = 200LL * (static_cast<int64_t>(w) - 12 * DEG) / (36 * DEG);
                level = static_cast<int32_t>((i > 200 ? 200 : i) * k >> 8);
                if (car->skidLevel[corner] != -1)
                    raceEmit(&RaceEvents::onSkidmark, x + nx, y + ny, x - nx, y - ny,
                             car->skidX[corner], car->skidY[corner], car->skidXEnd[corner],
                             car->skidYEnd[corner], level, car->skidLevel[corner]);
            }
            // These edges and this level are where the next step's piece begins.
            car->skidX[corner] = x + nx;
            car->skidY[corner] = y + ny;
            car->skidXEnd[corner] = x - nx;
            car->skidYEnd[corner] = y - ny;
            car->skidLevel[corner] = level;
        } else {
            // Dust needs no slide angle, only speed, and the angle makes it thicker. At a total of
            // 26369 m is 128, and 18 degrees then gives a strength of 20479.
            const int64_t m = iclamp(static_cast<int32_t>(256LL * (total - 2929) / 46880), 0, 256);
            const int64_t e = m * (0xBFFFLL * w / (36 * DEG) + 0x4000);
            raceEmit(&RaceEvents::onDust, d, l, car->speed, car->lateralSpeed,
                     emitStrength(e, 0x3FFFFF, 0x1000000, false), 40, 0);
            car->skidLevel[corner] = -1;
        }
    }
}

// The state a car recovered from a spin goes on in.
void spinRecover(RaceCar* car) {
    crashListRemove(car);
    car->failureKind = 0;
    const bool caution = cautionActive();
    const bool line = caution && cautionLineHead() != nullptr;
    const bool repair = carNeedsPitForRepair(car);
    const bool pits = car->inPitArea != 0;
    int32_t state;
    // With a caution line formed, a car that needs no repair takes state 5 even inside the pit
    // area. In the other branches a car in the pit area goes to state 4.
    if (line) {
        if (repair) {
            car->fuelLapsLeft = 0;
            state = pits ? 4 : 2;
        } else {
            state = 5;
        }
    } else if (caution) {
        // Without a line to join, repair is not looked at: damaged or not, the car gets the same
        // state and fuelLapsLeft.
        car->fuelLapsLeft = 1;
        state = pits ? 4 : 6;
    } else if (repair) {
        car->fuelLapsLeft = 0;
        state = pits ? 4 : 2;
    } else {
        state = pits ? 4 : 6;
    }
    carSetState(car, CAT_COMPUTER, state);
    // carCrashTick took the car out of the line while it spun, so states 2 and 5 have to put it
    // back.
    if (caution && (state == 2 || state == 5)) AddToCautionLine(car);
    // carCrashTick returns right after this without moving the car, so the step's normal tick is
    // run here in the new state.
    carTickRun(car);
}

} // namespace

// Works outside the crash state too, since the slide speed comes from the car's present velocity.
void carSlideEffects(RaceCar* car) {
    if (!car) return;
    spinEffects(car, fixHypot(car->lateralSpeed, car->speed));
}

// Empties the chain for every slot, so cars that should be on it must be added again afterwards.
void crashListInit(void) {
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) raceCarAt(i)->crashLink = CAR_NONE;
    s_list = CrashList{g_playerCar ? 1 : 0, 0, 0};
    collisionScheduleReset();
}

// The count of steps ends the walk even if damaged links form a loop.
bool crashListHas(const RaceCar* car) {
    int n = 0;
    for (const RaceCar* c = g_playerCar; c && n < RACE_CAR_SLOTS; c = carLink(c->crashLink), ++n)
        if (c == car) return true;
    return false;
}

// Joins at the tail and needs the player's car as head. A car already listed is refused, because
// linking it twice would close the chain into a loop.
void crashListAdd(RaceCar* car) {
    if (!car || !g_playerCar || crashListHas(car)) return;
    RaceCar* last = g_playerCar;
    for (int n = 0; carLink(last->crashLink) && n < RACE_CAR_SLOTS; ++n)
        last = carLink(last->crashLink);
    last->crashLink = linkOf(car);
    car->crashLink = CAR_NONE;
    s_list.count++;
}

// Finds the car whose link points here and bridges over it. The player's car is the head and
// stays; a car that is not listed changes nothing.
void crashListRemove(RaceCar* car) {
    if (!car || car == g_playerCar) return;
    RaceCar* c = g_playerCar;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        if (c->crashLink == linkOf(car)) {
            c->crashLink = car->crashLink;
            car->crashLink = CAR_NONE;
            s_list.count--;
            return;
        }
        c = carLink(c->crashLink);
    }
}

namespace {

// The saved list as the cars' links hold it: the player first, then only computer cars in the
// crash state, without a loop, and with every such car on it. Its length counts the player.
int32_t savedCrashListLength(void) {
    bool seen[RACE_CAR_SLOTS] = {};
    int32_t n = 1;
    seen[linkOf(g_playerCar)] = true;
    for (CarLink l = g_playerCar->crashLink; l != CAR_NONE; l = carLink(l)->crashLink) {
        const RaceCar* c = carLink(l);
        // The null and range tests come before seen[l] is read and before the loop follows the
        // link. A car seen twice means a loop, and any fault makes the whole chain count as 0.
        if (!c || l >= raceCarCount() || seen[l] || !carCategoryIs(c, CAT_COMPUTER) ||
            !carStateIs(c, 7))
            return 0;
        seen[l] = true;
        ++n;
    }
    // The chain also fails if a computer car in the crash state is missing from it.
    for (int32_t i = 0; i < raceCarCount(); ++i) {
        const RaceCar* c = raceCarAt(i);
        if (seen[i]) continue;
        if (carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 7)) return 0;
    }
    return n;
}

} // namespace

void crashListRebuild(void) {
    // A restored race keeps the order its cars joined in, which decides which wreck goes first.
    const int32_t kept = g_playerCar ? savedCrashListLength() : 0;
    // Zero covers both an unsound chain and a race without a player's car; the other branch then
    // starts from an empty list.
    if (kept > 0) {
        for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
            RaceCar* c = raceCarAt(i);
            if (c != g_playerCar && !crashListHas(c)) c->crashLink = CAR_NONE;
        }
        s_list = CrashList{kept, 0, 0};
        collisionScheduleReset();
    } else {
        crashListInit();
        for (int32_t i = 0; i < raceCarCount(); ++i) {
            RaceCar* c = raceCarAt(i);
            if (carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 7)) crashListAdd(c);
        }
    }
    // Fresh timers start only if a wreck is listed. crashListTimersSet checks the count, so saved
    // timers must be put back after this.
    s_list.delay = s_list.base = s_list.count > 1 ? removalDelay() : 0;
}

int32_t crashListTimersWord(void) {
    // Bit 30 marks a word written here, so a plain 0 is refused on the way back. Base 90 and delay
    // 45 give 1076690989.
    return 1 << 30 | (s_list.base & 0x7FFF) << 15 | (s_list.delay & 0x7FFF);
}

void crashListTimersSet(int32_t word) {
    if (!(word & 1 << 30) || word < 0) return;
    const int32_t delay = word & 0x7FFF, base = word >> 15 & 0x7FFF;
    // Values above four times this track's delay are refused, as are timers for a list without
    // wrecks.
    if (s_list.count <= 1 || delay > 4 * removalDelay() || base > 4 * removalDelay()) return;
    s_list.delay = delay;
    s_list.base = base;
}

// Each call either counts down or removes at most one wreck.
void crashListCleanup(void) {
    if (s_list.count <= 1 || !g_playerCar) return;
    if (s_list.delay > 0) {
        --s_list.delay;
        return;
    }
    // Once the race is over or the player has nearly stopped, distance no longer matters;
    // otherwise a wreck goes only when it is more than 3600000 from the player along the track.
    const bool all = raceIsOver() || iabs(g_playerCar->speed) < 5860;
    // The search runs over the slots, not the links, so of several wrecks that qualify the lowest
    // slot goes first.
    for (int32_t i = 0; i < raceCarCount(); ++i) {
        RaceCar* c = raceCarAt(i);
        if (c == g_playerCar || !crashListHas(c) || !carCategoryIs(c, CAT_COMPUTER)) continue;
        if (!all && iabs(trackDeltaSigned(g_playerCar->distance, c->distance)) <= 3600000) continue;
        crashListRemove(c);
        carSetState(c, CAT_PARKED, 0);
        carClearRaceVars(i);
        if (c->status == CAR_RUNNING) c->status = CAR_WRECKED;
        // Each removal halves the wait, from 180 to 90 to 45, until a new crash restores the full
        // delay.
        s_list.base /= 2;
        s_list.delay = s_list.base;
        carRingRelink();
        return;
    }
}

bool crashAdvanceHeld(const RaceCar* car) {
    return carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 7);
}

void carEnterCrash(RaceCar* car) {
    if (!car || !carCategoryIs(car, CAT_COMPUTER) || carStateIs(car, 1) || carStateIs(car, 5))
        return;
    car->spinCount = 0;
    car->speed = car->stepSpeed;
    car->advance = aiAdvance(car);
    // The body starts at the pose this step would have reached, with the distance wrapped to the
    // lap.
    rigidBodySetPose(carBody(car), wrapLap(static_cast<int64_t>(car->distance) + car->advance),
                     car->lateral + car->stepLateralSpeed,
                     car->heading + static_cast<BinaryAngle>(car->stepYawRate), car->rideHeight);
    // On a network slave the car enters the crash state unlisted, and crashListCleanup removes
    // only listed cars.
    if (netRole() != NET_SLAVE) crashListAdd(car);
    carSetState(car, CAT_COMPUTER, 7);
    RemoveFromCautionLine(car);
    // A new crash restarts the wait for the wrecks already listed too.
    s_list.delay = s_list.base = removalDelay();
}

// spinCount is cleared while an undamaged car still slides or turns fast. The damage exit skips
// that reset, so a damaged car keeps counting and can pass the 45 in carCrashTick; in a race an
// undamaged one has recovered before then.
bool carSpinning(RaceCar* car) {
    car->spinCount++;
    if (carNeedsPitForDamage(car)) return true;
    if (magnitude(car->yawRate) < SPIN_YAW) {
        // Near standstill the count decides instead of the slide angle: the car is held for 30
        // steps, then released.
        if (iabs(car->speed) < 586) return car->spinCount <= 30;
        if (slideAngle(car) < arcadeSpinAngle()) return false;
    }
    car->spinCount = 0;
    return true;
}

void carCrashTick(RaceCar* car) {
    // Repeated each tick because a caution can begin while the car is already spinning.
    if (cautionActive()) RemoveFromCautionLine(car);
    const bool spinning = carSpinning(car);
    if (sessionIsRace() && !spinning) {
        spinRecover(car);
        return;
    }
    // Nearly stopped after a long spin: out of the race.
    if (iabs(car->speed) < 586 && magnitude(car->yawRate) < SPIN_YAW && car->spinCount > 45 &&
        car->status == CAR_RUNNING) {
        car->status = CAR_WRECKED;
        carSetFailure(car);
    }

    // Friction on the surface under the car, shared between the two directions of motion.
    const int32_t surface = trackSurfaceAt(car->distance, car->lateral);
    const int32_t grip = car->grip > 0 ? car->grip : 853;
    // Surfaces up to 11 slow the car less. With a grip of 853 on another surface e is 742: speeds
    // of 30000 and 40000 lose 445 and 593. The + 1 below avoids dividing by zero at rest.
    const int64_t e = static_cast<int64_t>(surface <= 11 ? 426 : 742) * grip / 853;
    const int64_t total = fixHypot(car->speed, car->lateralSpeed);
    const int64_t ds = e * magnitude(car->speed) / (total + 1);
    const int64_t dl = e * magnitude(car->lateralSpeed) / (total + 1);
    // Stored as the change in speed, which towardZero limits so that friction can stop the car but
    // not reverse it.
    car->accel = towardZero(car->speed, ds) - car->speed;
    car->lateralAccel = towardZero(car->lateralSpeed, dl) - car->lateralSpeed;
    const uint32_t yaw = magnitude(car->yawRate);
    // The turn dies away faster as forward speed drops: a yaw rate of 47721858 at speed 20000
    // loses 4293000. At a total of 2928 or less it loses a flat 16000000, which ends that same
    // rate in three steps.
    const int64_t yawDecay =
        total > 2928 ? static_cast<int64_t>(yaw) / (iabs(car->speed) + 1) * 1800 : 16000000;
    car->yawRate = towardZero(car->yawRate, yawDecay);
    car->wheelSpeed = 0;

    spinEffects(car, static_cast<int32_t>(total));

    // The slide against the walls.
    car->advance = aiAdvance(car);
    RigidBody* body = carBody(car);
    // Without a body the friction above still applies; only the wall contact is left out.
    if (!body) return;
    const int32_t lateral = car->lateral + car->lateralSpeed + car->lateralAccel / 2;
    rigidBodyMove(body, wrapLap(static_cast<int64_t>(car->distance) + car->advance), lateral,
                  car->heading + static_cast<BinaryAngle>(car->yawRate), car->rideHeight);
    if (!crashCarWall(body)) return;
    // After a wall contact the motion is read back from the body's corrected pose, so the car ends
    // the step where the wall left it.
    car->advance = trackDeltaSigned(car->distance, body->distance);
    car->lateralSpeed = body->lateral - car->lateral;
    car->yawRate = static_cast<int32_t>(body->heading - car->heading);
    // The corrected pose already holds the whole step's motion, so a leftover friction term would
    // shift the car away from it.
    car->accel = car->lateralAccel = 0;
    car->pitchInput = car->rollInput = 0;
}
