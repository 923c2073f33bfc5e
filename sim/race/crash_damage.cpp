// Damage from impacts: the severity roll of one damage part, the parts each impact zone of the
// collision outline rolls, the debris a wrecked part throws, and the repair times.
#include "sim/race/crash_local.h"

#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_session.h"

namespace {

// Parts 2 to 5 are the wheels. A light hit leaves them alone in damageApply, and throwDebris
// reports them through an event of their own.
bool wheelPart(int32_t part) {
    return part >= 2 && part <= 5;
}

// INT32_MIN has no positive counterpart in 32 bits, so it becomes INT32_MAX instead of
// overflowing.
int32_t magnitude(int32_t v) {
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// The pace car takes no damage; with damage off neither do the player's car and, in a network
// race, the other human-driven cars.
bool takesDamage(const RaceCar* car) {
    if (!car || car == paceCarRecord()) return false;
    if (g_raceOptions.damage != 0) return true;
    if (car == g_playerCar) return false;
    return !(netRole() != NET_SINGLE && sessionSeatHuman(linkOf(car)));
}

// The car's velocity in world axes.
void worldVelocity(const RaceCar* car, int32_t* vx, int32_t* vy) {
    const BinaryAngle h = static_cast<BinaryAngle>(car->pose[3]);
    const int64_t c = fixCos(h), s = fixSin(h);
    *vx = static_cast<int32_t>((car->speed * c - car->lateralSpeed * s) >> 30);
    *vy = static_cast<int32_t>((car->speed * s + car->lateralSpeed * c) >> 30);
}

// A wrecked part flies off: the impulse, a random spread and lift, and the car's own motion.
void throwDebris(RaceCar* car, int32_t part, int32_t ix, int32_t iy) {
    // Each axis keeps 84 to 99 percent of its impulse, drawn separately, so the direction shifts a
    // little as well.
    int64_t ex = static_cast<int64_t>(ix) * (84 + raceRandom(16)) / 100;
    int64_t ey = static_cast<int64_t>(iy) * (84 + raceRandom(16)) / 100;
    // The sum of both sizes stands in for the length. Above 70320 both axes shrink by the same
    // ratio, which keeps the direction: 105480 and 35160 become 52740 and 17580.
    const int64_t sum = (ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey);
    const int64_t e = sum > 70320 ? 70320 : sum;
    if (sum > 70320) {
        ex = ex * 70320 / sum;
        ey = ey * 70320 / sum;
    }
    // The spread is centred near zero by taking off e / 6, which is 16/96: with e at 9600 each
    // axis gains between -1600 and 1500.
    ex += e * raceRandom(32) / 96 - e / 6;
    ey += e * raceRandom(32) / 96 - e / 6;
    const int32_t lift = static_cast<int32_t>(e * (8 + raceRandom(8)) / 96);
    int32_t vx, vy;
    worldVelocity(car, &vx, &vy);
    vx += static_cast<int32_t>(ex);
    vy += static_cast<int32_t>(ey);
    const BinaryAngle heading = static_cast<BinaryAngle>(car->pose[3]) + car->heading;
    if (wheelPart(part))
        raceEmit(&RaceEvents::onLooseWheel, car, car->pose[0], car->pose[1], vx, vy, lift, heading,
                 car->wheelAngle);
    else
        raceEmit(&RaceEvents::onLoosePart, car, part, car->pose[0], car->pose[1], heading, vx, vy,
                 lift);
}

// One part of a zone: its damage roll, then what a hit does beyond the part.
enum : uint8_t { NONE = 0, FAIL_WHEEL = 1, WRECK_BLOWS = 2 };
// wheel is read only when then is FAIL_WHEEL, and picks one of wheelFail0 to wheelFail3.
struct ZonePart {
    int8_t part;
    uint8_t then;
    int8_t wheel;
};

// Every part gets its own roll from the same impulse, in table order, so one impact can dent one
// part and wreck another. An exempt car returns before any random number is drawn.
void rollZone(RaceCar* car, const ZonePart* parts, int n, int32_t ix, int32_t iy) {
    if (!takesDamage(car)) return;
    for (int i = 0; i < n; ++i) {
        // The result is 0 for no harm, else the severity 1 to 3. A wheel never reports 1, so a
        // wheel fails from severity 2 on, while the engine needs a 3.
        const int32_t r = damageApply(car, parts[i].part, ix, iy);
        // The wheel and engine failures are the player physics' own and act on its car only.
        if (parts[i].then == FAIL_WHEEL && r > 0) {
            switch (parts[i].wheel) {
            case 0: wheelFail0(car); break;
            case 1: wheelFail1(car); break;
            case 2: wheelFail2(car); break;
            default: wheelFail3(car); break;
            }
        } else if (parts[i].then == WRECK_BLOWS && r == 3) {
            engineBlow(car);
        }
    }
}

// The last number is not the part number: front parts 2 and 3 go with wheelFail2 and wheelFail3,
// but rear parts 4 and 5 with wheelFail0 and wheelFail1.
constexpr ZonePart kFrontPosLight[] = {{2, FAIL_WHEEL, 2}, {10, NONE, 0}, {6, NONE, 0}};
constexpr ZonePart kNoseLight[] = {{10, NONE, 0}, {11, NONE, 0}, {8, NONE, 0}};
constexpr ZonePart kFrontNegLight[] = {{3, FAIL_WHEEL, 3}, {11, NONE, 0}, {7, NONE, 0}};
constexpr ZonePart kRearNegLight[] = {{16, NONE, 0}, {13, NONE, 0}};
constexpr ZonePart kRearPosLight[] = {{16, NONE, 0}, {12, NONE, 0}};
// The heavy tables reach further than the light ones: only here can parts 10 and 11 blow the
// engine, and only here do the rear zones fail a wheel.
constexpr ZonePart kFrontPosHeavy[] = {
    {2, FAIL_WHEEL, 2}, {10, WRECK_BLOWS, 0}, {6, NONE, 0}, {8, NONE, 0}, {9, NONE, 0}};
constexpr ZonePart kNoseHeavy[] = {{10, WRECK_BLOWS, 0}, {11, WRECK_BLOWS, 0}, {6, NONE, 0},
                                   {7, NONE, 0},         {8, NONE, 0},         {9, NONE, 0}};
constexpr ZonePart kFrontNegHeavy[] = {
    {3, FAIL_WHEEL, 3}, {11, WRECK_BLOWS, 0}, {7, NONE, 0}, {8, NONE, 0}, {9, NONE, 0}};
constexpr ZonePart kRearNegHeavy[] = {
    {5, FAIL_WHEEL, 1}, {13, NONE, 0}, {16, NONE, 0}, {15, NONE, 0}, {14, NONE, 0}};
constexpr ZonePart kRearPosHeavy[] = {
    {4, FAIL_WHEEL, 0}, {12, NONE, 0}, {16, NONE, 0}, {15, NONE, 0}, {14, NONE, 0}};

// Taking the array by reference lets the compiler supply the count, so a table can grow without a
// second number to keep in step.
template <int N> void roll(RaceCar* car, const ZonePart (&parts)[N], int32_t ix, int32_t iy) {
    rollZone(car, parts, N, ix, iy);
}

} // namespace

// The part has no say in the roll; the impulse and two random draws decide it.
int32_t damageSeverityRoll(int32_t, int32_t impulseX, int32_t impulseY) {
    if (g_raceOptions.damage == 1) {
        impulseX /= 2;
        impulseY /= 2;
    }
    const int32_t x = magnitude(impulseX), y = magnitude(impulseY);
    // Half the summed impulse is certain and the rest is luck. With 20000 on one axis and 0 on the
    // other the total runs from 10000 to 30018, so all three severities can come up; from a sum of
    // 56000 on it is always 3. The limits at INT32_MAX - 10 keep the + 10 from overflowing.
    const int64_t c = static_cast<int64_t>(raceRandom(x > INT32_MAX - 10 ? INT32_MAX : x + 10)) +
                      raceRandom(y > INT32_MAX - 10 ? INT32_MAX : y + 10) +
                      (static_cast<int64_t>(x) + y) / 2;
    if (c < 16000) return 1;
    if (c >= 28000) return 3;
    return 2;
}

// Returns the severity that took effect, 0 for none. The takesDamage test is made in rollZone and
// not repeated here.
int32_t damageApply(RaceCar* car, int32_t part, int32_t impulseX, int32_t impulseY) {
    if (!car) return 0;
    // Cars on the pace laps and in the caution line are not hurt by the bumps of the pack.
    if (carCategoryIs(car, CAT_COMPUTER) && (carStateIs(car, 1) || carStateIs(car, 5))) return 0;
    const int32_t r = damageSeverityRoll(part, impulseX, impulseY);
    if (r == 1) {
        if (wheelPart(part)) return 0;
        carDamageRaise(car, part, 1);
        return 1;
    }
    // Parts 12 to 15 and 17 stop at 2 even on a roll of 3, so they never throw debris.
    if (r == 2 || (part >= 12 && part <= 15) || part == 17) {
        carDamageRaise(car, part, 2);
        return 2;
    }
    // A part already at 3 throws no second piece, but 3 is still returned, so the follow-up in
    // rollZone runs again.
    if (carDamagePart(car, part) == 3) return 3;
    carDamageRaise(car, part, 3);
    throwDebris(car, part, impulseX, impulseY);
    return 3;
}

// The zone functions share the ZoneHandler signature, so an outline point can hold one as its
// light or heavy handler.
void zoneFrontPosLight(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kFrontPosLight, ix, iy);
}
void zoneNoseLight(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kNoseLight, ix, iy);
}
void zoneFrontNegLight(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kFrontNegLight, ix, iy);
}
void zoneRearNegLight(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kRearNegLight, ix, iy);
}
void zoneRearPosLight(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kRearPosLight, ix, iy);
}
void zoneFrontPosHeavy(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kFrontPosHeavy, ix, iy);
}
void zoneNoseHeavy(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kNoseHeavy, ix, iy);
}
void zoneFrontNegHeavy(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kFrontNegHeavy, ix, iy);
}
void zoneRearNegHeavy(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kRearNegHeavy, ix, iy);
}
void zoneRearPosHeavy(RaceCar* car, int32_t ix, int32_t iy) {
    roll(car, kRearPosHeavy, ix, iy);
}

// The range starts at 6, which leaves the wheels out. The division drops the remainder, so a time
// below 4 comes out as 0.
int32_t carBodyRepairTime(const RaceCar* car) {
    return car ? carDamageRepairTime(car, 6, 16) / 4 : 0;
}

// Front and rear split the range of carBodyRepairTime between 11 and 12, and give the full time
// instead of a quarter.
int32_t playerFrontRepairTime(void) {
    return g_playerCar ? carDamageRepairTime(g_playerCar, 6, 11) : 0;
}

int32_t playerRearRepairTime(void) {
    return g_playerCar ? carDamageRepairTime(g_playerCar, 12, 16) : 0;
}
