// Tyre temperatures, wear and blow-outs, grip by pressure and camber, pressures and rolling
// resistance; new tyres, wheel failures and the tyre gauges.
#include "sim/race/race_local.h"

namespace {

// Carries each tyre's heat, wear and pressure from call to call and turns them into grip and
// rolling resistance. tyreTempStage runs the full heat and wear step on every tenth call per wheel
// but scales gripFactor on each one. tyrePressureStage lets the hot pressure follow the middle
// zone's temperature, and that pressure feeds back into heating, grip and resistance. Bits 0 to 3
// of the flags mark destroyed tyres: blow-outs and wheelFail set them, and tyreFit clears them.
constexpr int32_t kFreshTemp = 18553;   // 120 degrees F
// Temperatures count 1/32 degree F from absolute zero: 21728 / 32 = 679, less 459 is 220.
constexpr int32_t kOptimumTemp = 21728; // 220 degrees F

uint32_t destroyedBit(int32_t wheel) {
    return 1u << wheel;
}

int32_t bitLength16(uint64_t v) {
    if (v == 0) return 0;
    if (v >= 0x8000) return 16;
    int32_t n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

// Heat flows between the middle zone and an outer zone, at least one unit a time.
void conduct(int32_t& middle, int32_t& outer) {
    // About 1/128 of the difference moves, and the sum of the two zones stays the same. The result
    // is zero when the outer zone is 0 to 127 warmer, and then one unit still moves to the middle.
    int32_t k = static_cast<int8_t>(static_cast<uint8_t>((outer - middle) >> 7));
    if (k == 0) k = 1;
    middle += k;
    outer -= k;
}

void tyreBlowOut(int32_t wheel) {
    PlayerPhysics& p = g_phys;
    p.flags |= destroyedBit(wheel);
    if (wheel >= 2) p.lostTyre[wheel - 2] = 1;
    p.rumble = 127;
    physCrewCall(0);
}

void tyreInterval(int32_t wheel) {
    PlayerPhysics& p = g_phys;
    PhysWheel& w = p.wheel[wheel];
    int32_t& z0 = w.zone[0];
    int32_t& z1 = w.zone[1];
    int32_t& z2 = w.zone[2];

    int32_t heat =
        static_cast<int32_t>((static_cast<int64_t>(w.heatFactor) * w.frictionPower) >> 16);
    // Camber shifts heat between the outer zones on the front wheels only.
    int32_t camber = wheel >= 2 ? w.camber : 0;
    int32_t camberShift = static_cast<int32_t>(static_cast<int64_t>(camber) * heat / 2048);
    w.pressureDev = w.hotPressure - 20000;
    int32_t pressureShift =
        static_cast<int32_t>(static_cast<int64_t>(heat) * (w.pressureDev >> 2) / 18700);
    // Pressure above 20000 moves heat from the edges to the middle, and lower pressure the other
    // way. The shifts cancel, so the three zones together gain three times the heat.
    z0 += heat - pressureShift - camberShift;
    z2 += heat + camberShift - pressureShift;
    z1 += heat + 2 * pressureShift;
    conduct(z1, z2);
    conduct(z1, z0);

    // The middle zone counts for half and each outer zone for a quarter.
    int32_t average = u16(((z2 >> 1) + (z0 >> 1) + z1) >> 1);
    int64_t pull = (static_cast<int64_t>(w.cooling) * (p.ambient - average)) >> 16;
    int32_t cool = static_cast<int32_t>(((((p.airS1 >> 2) + 750) * pull) >> 8) >> 4);
    z0 += cool;
    z1 += cool;
    z2 += cool;
    // Grip is full at the optimum and falls on either side. A fresh tyre is 3175 units below it:
    // 65535 - 6350 = 59185, about 90 percent.
    w.tempFactor = u16(65535 - 2 * iabs(average - w.optimumTemp));

    int32_t hottest = imax(z0, imax(z1, z2));
    // Extra wear starts 100 degrees below the optimum and grows with the fourth power. At the
    // optimum, 3200 gives 156, then 23, which with the base 133 makes 156.
    int64_t over = u16(imax(0, hottest + 3200 - w.optimumTemp));
    uint32_t over2 = static_cast<uint32_t>((over * over) >> 16);
    uint32_t heatWear =
        static_cast<uint32_t>(((static_cast<uint32_t>(over2 * over2) >> 10) + 133) & 0xFFFF);
    uint64_t wear = static_cast<uint64_t>((w.slipWork >> 14) & 0xFFFF) * heatWear;
    // buildUpStep uses this to decide how fast rubber returns on the track.
    w.wearMagnitude = bitLength16(wear);
    int64_t before = w.life;
    int64_t life = before - static_cast<int64_t>(wear);
    w.life = static_cast<int32_t>(life < INT32_MIN ? INT32_MIN : life);
    // The flag test makes a tyre blow once, though its life goes on falling below zero.
    if (before < static_cast<int64_t>(wear) && !(p.flags & destroyedBit(wheel))) tyreBlowOut(wheel);
}

} // namespace

int32_t tyreWearGrip(const PhysWheel& w) {
    int64_t used = (static_cast<int64_t>(w.life) - w.capacity) >> 16;
    int64_t term;
    if (w.wearDivisor > 0) {
        // Grip loss grows with the square of the life used, so a tyre fades slowly at first.
        term = used * used / w.wearDivisor;
    } else {
        // A small capacity: the same curve without the divisor rounding to zero.
        int64_t cap = w.capacity >> 16;
        // Fully worn costs 22000, leaving 43535, about two thirds. A capacity below one whole unit
        // costs nothing.
        term = cap > 0 ? used * used * 22000 / (cap * cap) : 0;
    }
    int64_t grip = 65535 - term;
    return static_cast<int32_t>(grip < 0 ? 0 : grip);
}

void tyreTempStage(void) {
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = g_phys.wheel[i];
        if (--w.tempCount <= 0) {
            w.tempCount = 10;
            tyreInterval(i);
        }
        w.gripFactor =
            static_cast<int32_t>((static_cast<int64_t>(w.gripFactor) * w.tempFactor) >> 16);
        w.gripFactor =
            static_cast<int32_t>((static_cast<int64_t>(w.gripFactor) * tyreWearGrip(w)) >> 16);
    }
}

void tyreGripStage(void) {
    for (PhysWheel& w : g_phys.wheel) {
        int32_t c = iabs(w.camber) & 0x7FFF;
        // Full grip needs zero camber and a pressure of 20000; higher pressure makes camber cost
        // more. pressureDev dates from the last tyreInterval.
        int32_t bracket = u16(65535 - ((static_cast<int64_t>(c) * (w.hotPressure - 10000)) >> 7) -
                              iabs(w.pressureDev));
        w.gripFactor = static_cast<int32_t>((static_cast<int64_t>(w.gripFactor) * bracket) >> 16);
    }
}

static int32_t rollingResistance(int32_t pressure) {
    // Harder tyres roll more easily: at 20000 this is 37355520 / 16670 = 2240. The floor of 1
    // guards the division.
    return 0x23A0000 / imax(pressure - 3330, 1);
}

void tyrePressureStage(void) {
    PlayerPhysics& p = g_phys;
    for (PhysWheel& w : p.wheel) {
        if (--w.pressureCount <= 0) {
            w.pressureCount = 40;
            w.rollResistance = rollingResistance(w.hotPressure);
            // Pressure rises in proportion to absolute temperature, with the cold pressure
            // belonging to ambient.
            int32_t target = p.ambient > 0
                                 ? static_cast<int32_t>(static_cast<int64_t>(w.coldPressure) *
                                                        w.zone[1] / p.ambient)
                                 : w.coldPressure;
            // Closes a sixteenth of the gap; the low bit keeps the step from being zero, so the
            // pressure hovers around its target.
            w.hotPressure += ((target - w.hotPressure) >> 4) | 1;
        }
        // Assigned on each call, which clears the surface drag wheelContactStage added; it must
        // therefore run first.
        w.resistance = w.rollResistance;
    }
}

void tyreFit(int32_t wheel) {
    if (static_cast<uint32_t>(wheel) >= PHYS_WHEELS) return;
    PlayerPhysics& p = g_phys;
    PhysWheel& w = p.wheel[wheel];
    // Even and odd wheels take the compound values of their own side.
    const int32_t* side = p.tyreInit[wheel & 1];
    w.optimumTemp = kOptimumTemp;
    w.gripMu = side[0];
    w.heatFactor = side[1];
    w.life = w.capacity;
    p.flags &= ~destroyedBit(wheel);
    w.zone[0] = w.zone[1] = w.zone[2] = kFreshTemp;
    w.coldPressure = w.setupPressure;
    w.hotPressure =
        p.ambient > 0
            ? static_cast<int32_t>(static_cast<int64_t>(w.setupPressure) * kFreshTemp / p.ambient)
            : w.setupPressure;
    w.rollResistance = rollingResistance(w.hotPressure);
    w.tempFactor = 65535;
}

void tyreFit0(void) {
    tyreFit(0);
}
void tyreFit1(void) {
    tyreFit(1);
}
void tyreFit2(void) {
    tyreFit(2);
    // tyreFit clears the flag bit but not the lost-tyre mark, which exists for the front wheels
    // alone.
    g_phys.lostTyre[0] = 0;
}
void tyreFit3(void) {
    tyreFit(3);
    g_phys.lostTyre[1] = 0;
}

static void wheelFail(RaceCar* car, int32_t wheel) {
    if (!car || car != physCar()) return;
    PlayerPhysics& p = g_phys;
    // Tested before the bit is set, so a tyre already destroyed brings no second crew call.
    if (!(p.flags & destroyedBit(wheel))) physCrewCall(1);
    p.wheel[wheel].life = 0;
    p.flags |= destroyedBit(wheel);
    if (wheel >= 2) p.lostTyre[wheel - 2] = 1;
}

void wheelFail0(RaceCar* car) {
    wheelFail(car, 0);
}
void wheelFail1(RaceCar* car) {
    wheelFail(car, 1);
}
void wheelFail2(RaceCar* car) {
    wheelFail(car, 2);
}
void wheelFail3(RaceCar* car) {
    wheelFail(car, 3);
}

int32_t tireWearPercent(int32_t row) {
    int32_t wheel = setupWheelOfRow(row);
    const PhysWheel& w = g_phys.wheel[wheel];
    if ((g_phys.flags & destroyedBit(wheel)) || w.capacity <= 0) return 0;
    // Percentage of life left, held at 0 because life can go negative.
    return static_cast<int32_t>(imax(0, static_cast<int32_t>(100LL * w.life / w.capacity)));
}

void playerTireTemps(int32_t row, int32_t* first, int32_t* middle, int32_t* other) {
    int32_t wheel = setupWheelOfRow(row);
    const PhysWheel& w = g_phys.wheel[wheel];
    bool gone = (g_phys.flags & destroyedBit(wheel)) != 0;
    // Converts to degrees F; a destroyed tyre reads 0, and null outputs are skipped.
    if (first) *first = gone ? 0 : w.zone[0] / 32 - 459;
    if (middle) *middle = gone ? 0 : w.zone[1] / 32 - 459;
    if (other) *other = gone ? 0 : w.zone[2] / 32 - 459;
}
