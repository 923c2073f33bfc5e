// The damage word of a car: two bits per damage part, the follow-on rules of a raised part,
// the pit crew's repairs, and the smoke trail of a mechanical failure.
#include "sim/race/race.h"
#include "sim/race/race_events.h"

#include "core/core_text.h"

namespace {

// Keeps a car's whole damage in one 32-bit word: parts 2 to 16 take two bits each from bit 0 up,
// and the top bit marks a mechanical failure. carDamageRaise only makes parts worse and pulls
// related parts along, while carDamageRepairPart makes them better and returns the time it took;
// the other repair calls loop over it. The failure bit has its own set and clear calls and is
// untouched by part repairs. Setting it also starts a smoke trail, which carFailureSmokeTick then
// fades step by step.
constexpr uint32_t FAILURE_BIT = 0x80000000u;

// Whether the crew can fix a dented part, by part 0..16.
constexpr bool kRepairable[17] = {false, false, true, true,  true,  true,  false, false, true,
                                  true,  true,  true, false, false, false, false, true};

bool wheel(int32_t p) {
    return p >= 2 && p <= 5;
}

// Part 2 lands on bit 0 and part 16 on bit 28. Lower parts would give a negative shift, so callers
// check the range first.
int32_t shiftOf(int32_t p) {
    return 2 * p - 4;
}

// Both bits are cleared before the new state goes in, so a state can drop as well as rise. Part 5
// with state 2 clears 0xC0 and sets 0x80.
void setState(RaceCar* car, int32_t p, int32_t state) {
    const int32_t s = shiftOf(p);
    car->damage = (car->damage & ~(3u << s)) | (uint32_t(state & 3) << s);
}

uint32_t draw(uint32_t n) {
    return randomNext() % n;
}

// How long a failure's smoke trails is the 3D world's own draw, not the race's.
RandomStream s_smokeRandom{0x6C8E9CF5u};

bool isPace(const RaceCar* car) {
    return car->slot == paceCarSlot();
}

} // namespace

int32_t carDamagePartState(uint32_t damage, int32_t p) {
    return p >= 2 && p <= 16 ? int32_t((damage >> shiftOf(p)) & 3) : 0;
}

int32_t carDamagePart(const RaceCar* car, int32_t p) {
    return car ? carDamagePartState(car->damage, p) : 0;
}

void carDamageClear(RaceCar* car) {
    if (!car) return;
    car->damage = 0;
    car->smokeStrength = 0;
    car->smokeSteps = 0;
    if (RigidBody* body = carBody(car)) rigidBodyPointsRestore(body);
}

// Returns early when the bit is set, so engineStage can call it on every step without restarting
// the smoke. The trail lasts 18 to 145 steps; the pace car gets the bit but no smoke.
void carSetFailure(RaceCar* car) {
    if (!car || (car->damage & FAILURE_BIT)) return;
    car->damage |= FAILURE_BIT;
    if (isPace(car)) return;
    car->smokeStrength = 0xFFFF;
    car->smokeSteps = int32_t(s_smokeRandom.next() & 0x7F) + 18;
}

void carClearFailure(RaceCar* car) {
    if (!car) return;
    car->smokeStrength = 0;
    car->damage &= ~FAILURE_BIT;
}

uint32_t carFailureBit(uint32_t damage) {
    return damage & FAILURE_BIT;
}

// Returns the part's state before the call, not what followed from it. The follow-on rules run
// even if the part itself did not change. The recursion ends because each rule first checks that
// its target, part 8 or 15, is still below the level it would set.
int32_t carDamageRaise(RaceCar* car, int32_t p, int32_t level) {
    if (!car || p < 2 || p > 16) return 0;
    const int32_t before = carDamagePart(car, p);
    if (level > 3) level = 3;
    if (before < level) setState(car, p, level);
    auto is = [&](int32_t q, int32_t s) { return carDamagePart(car, q) == s; };
    if (is(12, 3) && is(13, 3) && is(14, 3) && is(16, 3) && !is(15, 3)) carDamageRaise(car, 15, 3);
    if (is(10, 3) && is(11, 3)) {
        if (!is(8, 3)) carDamageRaise(car, 8, 3);
    } else if (carDamagePart(car, 10) >= 2 && carDamagePart(car, 11) >= 2 &&
               carDamagePart(car, 8) < 2) {
        carDamageRaise(car, 8, 2);
    }
    return before;
}

int32_t carDamageRepairTime(const RaceCar* car, int32_t a, int32_t b) {
    if (!car || b < a) return 0;
    int32_t t = 0;
    for (int32_t p = a; p <= b && p <= 16; ++p) {
        const int32_t s = carDamagePart(car, p);
        // State 2 weighs twice as much as 1 or 3: parts in states 2, 0 and 3 add up to 90.
        t += s == 2 ? 60 : (s == 1 || s == 3) ? 30 : 0;
    }
    return t;
}

int32_t carDamageCountWheels(const RaceCar* car, int32_t level) {
    int32_t n = 0;
    for (int32_t p = 2; p <= 5; ++p)
        if (carDamagePart(car, p) >= level) ++n;
    return n;
}

bool carDamageAnyWheel(const RaceCar* car) {
    return carDamageCountWheels(car, 1) > 0;
}

bool carNeedsRepair(const RaceCar* car) {
    for (int32_t p = 2; p <= 16; ++p) {
        const int32_t s = carDamagePart(car, p);
        // Must match the cases in which carDamageRepairPart does work, or a car would be called in
        // for nothing or left unrepaired.
        if (s == 1 || (s == 2 && kRepairable[p]) || (s == 3 && wheel(p))) return true;
    }
    return false;
}

bool carNeedsPitForDamage(const RaceCar* car) {
    if (!car || isPace(car)) return false;
    if (car->damage & FAILURE_BIT) return true;
    // A ruined wheel counts for AI cars only; a failure counts for any car but the pace car.
    return carIsAI(car) && carDamageCountWheels(car, 3) > 0;
}

int32_t carDamageRepairPart(RaceCar* car, int32_t p) {
    if (!car || p < 2 || p > 16) return 0;
    switch (carDamagePart(car, p)) {
    case 1: setState(car, p, 0); return wheel(p) ? 1 : int32_t(draw(5)) + 3;
    case 2:
        if (!kRepairable[p]) return 0;
        // A wheel is replaced and is whole again, but a body part goes from 2 to 3, a state the
        // crew won't touch again.
        setState(car, p, wheel(p) ? 0 : 3);
        return int32_t(draw(5)) + 7;
    case 3:
        if (!wheel(p)) return 0;
        setState(car, p, 0);
        return int32_t(draw(15)) + 15;
    default: return 0;
    }
}

int32_t carDamageRepairWheels(RaceCar* car) {
    int32_t t = 0;
    for (int32_t p = 2; p <= 5; ++p) t += carDamageRepairPart(car, p);
    return t;
}

int32_t carDamageRepairAll(RaceCar* car) {
    int32_t t = 0;
    for (int32_t p = 2; p <= 16; ++p) t += carDamageRepairPart(car, p);
    return t;
}

int32_t carDamageRepairFirst(RaceCar* car) {
    // Relies on each completed repair returning a time above zero; zero means nothing was done.
    for (int32_t p = 2; p <= 16; ++p)
        if (const int32_t t = carDamageRepairPart(car, p)) return t;
    return 0;
}

int32_t carDamageRepairEstimate(RaceCar* car) {
    if (!car) return 0;
    const uint32_t kept = car->damage;
    // Runs the actual repair and then puts the damage word back. The random draws stay used, so a
    // later repair can take a different time.
    const int32_t t = carDamageRepairAll(car);
    car->damage = kept;
    return t;
}

void carFailureSmokeTick(RaceCar* car) {
    if (!car || car->smokeStrength <= 0) return;
    if (car->smokeSteps == 0) {
        car->smokeStrength = 0;
        return;
    }
    raceEmit(&RaceEvents::onSmoke, car->distance, car->lateral, car->advance, car->lateralSpeed, 1,
             car->smokeStrength, 40, 0);
    if (car->smokeSteps > 0) {
        // From 18 steps left, strength falls to 18/20, then 17/19, and so on down to 1/3. At zero
        // steps the next tick ends the trail, while a negative count smokes on at constant
        // strength.
        car->smokeStrength = fixMulDiv(car->smokeStrength, car->smokeSteps, car->smokeSteps + 2);
        --car->smokeSteps;
    }
}
