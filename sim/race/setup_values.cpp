// The player's setup values: clamped getters and setters over the live physics values, and
// the class presets of engine and body.
#include "sim/race/race_local.h"

// Holds the setup values and turns each one into the terms the physics works with. A setter clamps
// its input, stores the setting, derives the matching terms and refreshes the shares that depend
// on several settings at once. Getters mostly return the stored setting, so what they give is
// already clamped. Callers count wheels by setup row, while g_phys and g_physSetup are indexed by
// physics wheel. Defaults are filled in during static initialisation, at the end.
PhysSetup g_physSetup;

namespace {

// Rows RF, RR, LR, LF map to wheels 3, 1, 0, 2; thus odd wheels are on the right, and wheels 0 and
// 1 are at the rear.
const int32_t kWheelOfRow[4] = {3, 1, 0, 2};

struct EnginePreset {
    int32_t fuelRate, upShift, downShift, torque1, torque2, idle, revLimit, wear;
};
// Chassis classes 0..3 (engine speeds in half rpm).
const EnginePreset kEnginePresets[4] = {
    {7833, 4150, 2600, 2789, 30500, 50, 4200, 576},
    {7833, 4150, 2600, 2789, 31200, 50, 4200, 576},
    {7833, 4150, 2600, 2789, 30500, 50, 4200, 576},
    {7833, 4150, 2600, 2789, 30500, 50, 4200, 576},
};

struct BodyPreset {
    int32_t emptyWeight, drag, split, percentage;
};
const BodyPreset kBodyPresets[4] = {
    {21500, 34500, 4212, 1},
    {21500, 40000, 2660, 1},
    {21500, 35000, 5765, 1},
    {21500, 40000, 2660, 1},
};

// Classes 4..9 have no preset rows of their own: they take the last one.
int32_t presetRow(int32_t chassisClass) {
    return iclamp(chassisClass, 0, 3);
}

// A fraction with 30 bits after the point: 1750 of 3500 gives 0x20000000, one half. The 64-bit
// shift avoids overflow; whole must not be zero.
Fixed30 shareOf(int32_t part, int32_t whole) {
    return static_cast<Fixed30>((static_cast<int64_t>(part) << 30) / whole);
}

PhysWheel& wheelOfRow(int32_t row) {
    return g_phys.wheel[setupWheelOfRow(row)];
}

} // namespace

int32_t setupWheelOfRow(int32_t row) {
    // The unsigned cast sends negative rows to the fallback as well, so the result can index the
    // wheel array whatever the row.
    return static_cast<uint32_t>(row) <= 3 ? kWheelOfRow[row] : 0;
}

int32_t clampTirePressure(int32_t, int32_t psi) {
    return iclamp(psi, 30, 60);
}

void setupSetTirePressure(int32_t row, int32_t psi) {
    int32_t wheel = setupWheelOfRow(row);
    PhysWheel& w = g_phys.wheel[wheel];
    psi = clampTirePressure(0, psi);
    g_physSetup.pressurePsi[wheel] = psi;
    // 35 gives 11655, while the lowest setting, 30, gives 9990 and is lifted to 10240.
    int32_t value = iclamp(333 * psi, 10240, 20480);
    w.setupPressure = value;
    w.coldPressure = value;
    // Hot pressure scales with zone[1] relative to ambient; the test prevents a division by zero.
    if (g_phys.ambient > 0)
        w.hotPressure =
            static_cast<int32_t>(static_cast<int64_t>(w.zone[1]) * value / g_phys.ambient);
}

int32_t setupTirePressure(int32_t row) {
    return g_physSetup.pressurePsi[setupWheelOfRow(row)];
}

int32_t clampFuel(int32_t amount) {
    return iclamp(amount, 100, 2200);
}

// Adds part of the fuel to both the rear and the total: with 1750 at the rear and term 704 it is
// (1750 + 139) / (3500 + 139), about 0.519. The caller must refresh the corner shares afterwards.
void setupFuelRearShare(int32_t fuelTerm) {
    int32_t rearFuel = static_cast<int32_t>((static_cast<int64_t>(fuelTerm) * 13032) >> 16);
    g_physSetup.rearShare = shareOf(g_physSetup.rearJack + rearFuel, 3500 + rearFuel);
}

int32_t setupSetFuel(int32_t amount) {
    PhysSetup& s = g_physSetup;
    amount = clampFuel(amount);
    s.fuelAmount = amount;
    // A full 2200 gives 704. The scaling drops fractions, so nearby amounts can share a term: 1000
    // and 1001 both give 320.
    s.fuelTerm = (amount * 20972) >> 16;
    // Must be tested before the tank is refilled below, since an empty tank is part of the
    // condition.
    if (g_phys.tank <= 0 && !(g_phys.flags & PHYS_ENGINE_FAILED) && physCar())
        carClearFailure(physCar());
    g_phys.tank = s.fuelTerm << 16;
    g_phys.totalWeight = s.emptyWeight + s.fuelTerm;
    g_phys.flags &= ~PHYS_ENGINE_DEAD;
    setupFuelRearShare(s.fuelTerm);
    setupCornerSharesUpdate();
    return amount;
}

// Reads the live tank, unlike setupFuelSetting, which reports what was set. Term 704 converts back
// to 2200.
int32_t setupFuelLevel(void) {
    return ((g_phys.tank >> 16) * 3200) >> 10;
}

int32_t setupFuelSetting(void) {
    return (g_physSetup.fuelTerm * 3200) >> 10;
}

// Neither argument matters: the body class alone fixes the angle, so setupSetAero stores this
// whatever value it is given.
int32_t clampRearSpoiler(int32_t, int32_t) {
    return g_physSetup.bodyClass == 1 ? 5500 : 4500;
}

void setupSetAero(int32_t which, int32_t value) {
    PhysSetup& s = g_physSetup;
    if (which != 0) {
        s.spoilerAngle = clampRearSpoiler(0, value);
        // Angle 4500 gives 0 and 5500 gives 862.
        s.spoilerTerm = 2500 * (s.spoilerAngle - 4500) / 2900;
    } else {
        s.frontAero = iclamp(value, 350, 500);
        // Runs against the setting: 500 gives 0, 400 gives 600 and 350 gives 900.
        s.frontAeroTerm = (500 - s.frontAero) * 900 / 150;
    }
}

int32_t setupAero(int32_t which) {
    return which != 0 ? g_physSetup.spoilerAngle : g_physSetup.frontAero;
}

void setupSetStagger(int32_t value) {
    value = iclamp(value, -1500, 1500);
    g_physSetup.stagger = value;
    g_physSetup.stagger2 = value;
}

int32_t setupStagger(void) {
    return g_physSetup.stagger;
}

void setupSetCamber(int32_t row, int32_t value) {
    int32_t wheel = setupWheelOfRow(row);
    value = iclamp(value, -300, 300);
    g_physSetup.camber[wheel] = value;
    // 100 becomes 128; the limits of 300 either way become 384 either way.
    int32_t term = value * 32 / 25;
    g_phys.wheel[wheel].camberTerm = term;
    g_physSetup.camberTerm2[wheel] = term;
}

int32_t setupCamber(int32_t row) {
    return g_physSetup.camber[setupWheelOfRow(row)];
}

void setupSetRearWeight(int32_t value) {
    g_physSetup.rearJack = iclamp(value, 1600, 1900);
    // Replaces the share that setupFuelRearShare made with one that leaves fuel out, until the
    // fuel is next set.
    g_physSetup.rearShare = shareOf(g_physSetup.rearJack, 3500);
    setupCornerSharesUpdate();
}

void setupSetLeftWeight(int32_t value) {
    g_physSetup.leftJack = iclamp(value, 1600, 1900);
    g_physSetup.leftShare = shareOf(g_physSetup.leftJack, 3500);
    setupCornerSharesUpdate();
}

void setupSetCrossWeight(int32_t value) {
    g_physSetup.crossJack = iclamp(value, -300, 300);
    // The setting is an offset from an even split, so 0 gives one half.
    g_physSetup.crossShare = shareOf(g_physSetup.crossJack + 1750, 3500);
    setupCornerSharesUpdate();
}

int32_t setupRearWeight(void) {
    return g_physSetup.rearJack;
}
int32_t setupLeftWeight(void) {
    return g_physSetup.leftJack;
}
int32_t setupCrossWeight(void) {
    return g_physSetup.crossJack;
}
int32_t setupRearWeightPct(void) {
    return g_physSetup.rearJack * 1000 / 3500;
}
int32_t setupLeftWeightPct(void) {
    // Tenths of a percent, 500 for one half. Shifting by 10 first keeps the product within 32
    // bits.
    return ((g_physSetup.leftShare >> 10) * 1000) >> 20;
}
int32_t setupCrossWeightPct(void) {
    return ((g_physSetup.crossShare >> 10) * 1000) >> 20;
}
Fixed30 setupRearShare(void) {
    return g_physSetup.rearShare;
}
Fixed30 setupLeftShare(void) {
    return g_physSetup.leftShare;
}
Fixed30 setupCrossShare(void) {
    return g_physSetup.crossShare;
}

Fixed30 setupCornerShare(int32_t wheel) {
    return static_cast<uint32_t>(wheel) < PHYS_WHEELS ? g_physSetup.cornerShare[wheel] : 0;
}

// Solves for four corners from three shares: wheels 0 and 1 add up to the rear share, 0 and 2 to
// the left, 0 and 3 to the cross, and all four to one. With each share at one half, every corner
// gets a quarter. Any change to a share must be followed by this call.
void setupCornerSharesUpdate(void) {
    PhysSetup& s = g_physSetup;
    const int64_t one = 0x40000000;
    int64_t x = s.crossShare, l = s.leftShare, r = s.rearShare;
    int64_t share[4] = {(x + l + r - one) / 2, (r - l - x + one) / 2, (l - x - r + one) / 2,
                        (x - l - r + one) / 2};
    for (int i = 0; i < PHYS_WHEELS; i++)
        s.cornerShare[i] = static_cast<Fixed30>(share[i] & 0x7FFFFFFF);
    setupWeightDistribution(s.leftShare, s.rearShare);
}

int32_t clampGrilleTape(int32_t, int32_t value) {
    return iclamp(value, 0, 100);
}

void setupSetGrilleTape(int32_t value) {
    value = clampGrilleTape(0, value);
    // This car runs without grille tape.
    value = 0;
    g_physSetup.grilleTape = value;
    g_physSetup.grilleTerm = value * 900 / 5000;
}

int32_t setupGrilleTape(void) {
    return g_physSetup.grilleTape;
}

void setupSetShock(int32_t row, int32_t value) {
    int32_t wheel = setupWheelOfRow(row);
    value = iclamp(value, 0, 100);
    g_physSetup.shock[wheel] = value;
    // Only 80 percent of the setting counts: 50 gives 40, then 819 + 2047 = 2866, and 100 gives
    // 3685.
    int32_t effective = value * 80 / 100;
    int32_t damping = imin(effective * 2048 / 100 + 2047, 4095);
    g_phys.wheel[wheel].damping = damping;
    g_physSetup.damping2[wheel] = damping;
    setupRollSharesUpdate();
}

int32_t setupShock(int32_t row) {
    return g_physSetup.shock[setupWheelOfRow(row)];
}
int32_t setupShockShown(int32_t row) {
    return setupShock(row);
}

void setupSetSwayBar(int32_t which, int32_t value) {
    // Stored already scaled, 50 as 3550; setupSwayBar reverses this exactly because the stored
    // number is 2700 plus a multiple of 17.
    g_physSetup.swayBar[which != 0 ? 1 : 0] = iclamp(value, 0, 100) * 17 + 2700;
    setupRollSharesUpdate();
}

int32_t setupSwayBar(int32_t which) {
    return (g_physSetup.swayBar[which != 0 ? 1 : 0] - 2700) / 17;
}

// Splits stiffness front to rear and side to side, with 0x8000 as one; equal ends give 16384. A
// sum of zero leaves the earlier share in place.
void setupRollSharesUpdate(void) {
    const PhysWheel* w = g_phys.wheel;
    int32_t kr = g_physSetup.swayBar[1] + w[0].damping + w[1].damping;
    int32_t kf = g_physSetup.swayBar[0] + w[2].damping + w[3].damping;
    if (kf + kr > 0) g_physSetup.frontRollShare = kf * 0x8000 / (kf + kr);
    int32_t a = w[0].damping + w[2].damping, b = w[1].damping + w[3].damping;
    if (a + b > 0) g_physSetup.sideAShare = a * 0x8000 / (a + b);
}

// Scales by about 54.66, so ratio 900 becomes 49192; the product needs 64 bits.
void setupEffectiveRatios(void) {
    for (int g = 1; g <= 4; g++)
        g_physSetup.effRatio[g] = static_cast<int32_t>(
            (static_cast<int64_t>(g_physSetup.gearRatio[g]) * 1834047753) >> 25);
    // g_phys.gear counts from 0 while the ratios start at 1. The clamp keeps the index valid, and
    // a new ratio takes effect at once in the gear now engaged.
    g_phys.currentRatio = g_physSetup.effRatio[iclamp(g_phys.gear, 0, 3) + 1];
}

void setupSetGearRatio(int32_t gear, int32_t ratio) {
    if (gear < 1 || gear > 4) return;
    g_physSetup.gearRatio[gear] = iclamp(ratio, 250, 1190);
    setupEffectiveRatios();
}

int32_t setupGearRatio(int32_t gear) {
    return gear >= 1 && gear <= 4 ? g_physSetup.gearRatio[gear] : 0;
}

void setupSetSteeringLock(int32_t degrees) {
    g_physSetup.steeringLock = iclamp(degrees, 5, 30);
}
int32_t setupSteeringLock(void) {
    return g_physSetup.steeringLock;
}

void setupEngineClassSet(int32_t chassisClass) {
    const EnginePreset& p = kEnginePresets[presetRow(chassisClass)];
    PhysSetup& s = g_physSetup;
    s.fuelRate = p.fuelRate;
    s.upShift = p.upShift;
    s.downShift = p.downShift;
    s.torque1 = p.torque1;
    s.torque2 = p.torque2;
    s.idleTorque = p.idle;
    s.revLimit = p.revLimit;
    s.wearCoef = p.wear;
}

void setupBodyClassSet(int32_t chassisClass) {
    int32_t row = presetRow(chassisClass);
    const BodyPreset& p = kBodyPresets[row];
    PhysSetup& s = g_physSetup;
    // Must be stored before setupSetAero runs, because clampRearSpoiler reads it.
    s.bodyClass = row;
    s.emptyWeight = p.emptyWeight;
    s.dragCoef = p.drag;
    s.downSplit = p.split;
    s.downPct = p.percentage;
    // The spoiler angle follows the body.
    setupSetAero(1, s.spoilerAngle);
}

void setupTyreApply(int32_t row) {
    int32_t wheel = setupWheelOfRow(row);
    tyreFit(wheel);
    g_phys.wheel[wheel].tyreKind = (wheel == 1 || wheel == 3) ? 1 : 0;
}

int32_t setupTyreKind(int32_t row) {
    return wheelOfRow(row).tyreKind;
}

void tyreFitRow(int32_t row) {
    tyreFit(setupWheelOfRow(row));
}

// The body preset comes before the fuel, which adds its term to emptyWeight for the total weight.
void setupDefaults(void) {
    setupEngineClassSet(0);
    setupBodyClassSet(0);
    for (int row = 0; row < 4; row++) {
        setupSetTirePressure(row, 35);
        setupSetCamber(row, 0);
        // Shocks and bars are written directly, not through their setters, so the roll shares are
        // worked out once when all of them are in place.
        g_physSetup.shock[setupWheelOfRow(row)] = 50;
        int32_t wheel = setupWheelOfRow(row);
        int32_t damping = imin(50 * 80 / 100 * 2048 / 100 + 2047, 4095);
        g_phys.wheel[wheel].damping = damping;
        g_physSetup.damping2[wheel] = damping;
        g_phys.wheel[wheel].tyreKind = (wheel == 1 || wheel == 3) ? 1 : 0;
    }
    g_physSetup.swayBar[0] = g_physSetup.swayBar[1] = 50 * 17 + 2700;
    setupRollSharesUpdate();
    static const int32_t kRatios[5] = {0, 900, 640, 480, 385};
    for (int g = 1; g <= 4; g++) g_physSetup.gearRatio[g] = kRatios[g];
    setupEffectiveRatios();
    setupSetSteeringLock(15);
    setupSetAero(0, 400);
    setupSetAero(1, 4500);
    setupSetGrilleTape(0);
    setupSetStagger(0);
    // The weights and their shares must be set before setupSetFuel, which derives the rear share
    // from rearJack and then the corner shares from all three.
    g_physSetup.rearJack = g_physSetup.leftJack = 1750;
    g_physSetup.crossJack = 0;
    g_physSetup.rearShare = shareOf(1750, 3500);
    g_physSetup.leftShare = shareOf(1750, 3500);
    g_physSetup.crossShare = shareOf(1750, 3500);
    setupSetFuel(2200);
}

// What a car is built with: the track's rubber on every wheel and the setup defaults. None of
// it is reset by a session start.
static bool physicsBuilt(void) {
    for (PhysWheel& w : g_phys.wheel) {
        w.buildUp = 0xFFFF;
        w.trackGrip = 62258;
        w.cooling = 837;
        w.skidLevel = -1;
    }
    g_phys.throttleGain = g_phys.throttleGainTarget = 0x10000;
    g_phys.throttleCap = 0xFFFF;
    // Works out to 539 * 32 = 17248. It has to be set before setupDefaults, or
    // setupSetTirePressure would skip the hot pressures.
    g_phys.ambient = (800 / 10 + 459) * 32;
    for (int side = 0; side < 2; side++) {
        g_phys.tyreInit[side][0] = 32768;
        g_phys.tyreInit[side][1] = 5000;
        g_phys.tyreInit[side][2] = 76000000;
    }
    setupDefaults();
    return true;
}
// Initialising this constant is what runs physicsBuilt, once at program start.
static const bool s_built = physicsBuilt();
