// The engine and drivetrain of the player's car: engine speed, torque, the drive split to the
// rear wheels, stagger, fuel, temperature and wear; the engine gauges.
#include "sim/race/race_local.h"

#include "sim/race/race_events.h"

#include "sim/data/data.h"

namespace {

// Runs the engine of the player's car from wheel speed to wheel drive, and keeps its fuel, heat
// and wear. engineStage works once per step: it moves the engine speed toward the wheels, gets the
// torque, splits the force over the rear wheels and adjusts the stagger. On every fifteenth step
// it hands the torque to engineInterval, which burns fuel, updates the car's weight and wears the
// engine down. A failure is only flagged at first; the next engineStage shuts the engine off. The
// functions at the end turn this state into gauge readings.
constexpr int32_t kConditionUnit = 65536;
constexpr int32_t kEngineTempFloor = 20768; // 190 degrees F

int32_t engineTorque(int32_t n) {
    const PhysSetup& s = g_physSetup;
    int64_t nn = n;
    int64_t rise = nn * ((nn * s.torque1) >> 8);
    int64_t fall = nn * ((nn * ((nn * s.torque2) >> 16)) >> 8);
    int64_t tq = rise + s.idleTorque - fall;
    if (g_phys.ambient > 0) tq = tq * 17184 / g_phys.ambient;
    if (arcadeRevLimiter()) {
        int32_t excess = n - s.revLimit - 500;
        // The cut starts 500 above the limit and grows with each 5 more: an excess of 100 takes
        // off 1/15 of the torque, 170 all of it. That is at revLimit + 670, short of the 750 at
        // which engineStage blows the engine.
        if (excess > 0) {
            int32_t steps = excess / 5;
            tq = steps > 34 ? 0 : tq - tq / (35 - steps);
        }
    }
    if (trackOnSpeedway()) tq = (tq * 33500) >> 15;
    return static_cast<int32_t>(tq);
}

int32_t driveDemand(const PhysWheel& w, int32_t drive) {
    int64_t scaled = static_cast<int64_t>(drive) << 15;
    // Demand is drive over load with 15 fraction bits: 500 on a load of 1000 gives 16384. An
    // unloaded wheel, or a drive of twice the load or more, takes the full gripMu, which also
    // avoids a zero divisor and an oversized quotient.
    if (w.load <= 0 || (scaled >> 16) >= w.load) return w.gripMu;
    return static_cast<int32_t>(imin(w.gripMu, static_cast<int32_t>(scaled / w.load)));
}

void engineBlowUp(void) {
    PlayerPhysics& p = g_phys;
    if (p.flags & PHYS_ENGINE_FAILED) return;
    p.flags |= PHYS_ENGINE_FAILED;
    raceEmit(&RaceEvents::onCrashSound, 127, p.distance, p.lateral, 0x3004);
    if (physCar()) carSetFailure(physCar());
    physCrewCall(3);
}

// Every 15 steps: fuel, engine temperature and wear.
void engineInterval(int32_t torque) {
    PlayerPhysics& p = g_phys;
    PhysSetup& s = g_physSetup;

    // The torque's integer part times the drive term: the use stays within 32 bits.
    uint32_t product = static_cast<uint32_t>((static_cast<int64_t>(torque) * p.driveTerm) >> 16);
    uint32_t use = static_cast<uint32_t>(
        (static_cast<uint64_t>(product >> 15) * static_cast<uint32_t>(s.fuelRate)) >> 8);
    p.fuelUse = static_cast<int32_t>(use);
    p.fuelUseShown = p.fuelUse / 17;
    int64_t tank = static_cast<int64_t>(p.tank) - use;
    // The tank has 16 fraction bits. Zero is what engineStage takes as out of fuel.
    p.tank = tank <= 0 ? 0 : static_cast<int32_t>(tank);
    // A running sum that loses 1/32 each time, so under steady use it settles near 32 times
    // fuelUse.
    p.fuelUseRun = p.fuelUseRun + p.fuelUse - p.fuelUseRun / 32;
    // Burned fuel makes the car lighter and shifts its balance, so weight and corner shares are
    // renewed together; loadsAeroStage reads both.
    p.totalWeight = s.emptyWeight + (p.tank >> 16);
    setupFuelRearShare(p.tank >> 16);
    setupCornerSharesUpdate();

    // Cooling grows with the heat above ambient and with airS1, so a car deep in another's draft
    // cools less.
    int64_t cooling =
        ((static_cast<int64_t>(p.engineTemp - p.ambient) * ((p.airS1 >> 1) + 7000)) >> 16) * 780 >>
        8;
    int64_t heating = 2 * (static_cast<int64_t>(p.fuelUseShown) * 4982 / 7833);
    int32_t change = static_cast<int32_t>((cooling - heating + 32) >> 6);
    // The temperature never rests: a balanced engine drops by one unit, down to the floor at most.
    if (change == 0) change = 1;
    p.engineTemp = imax(p.engineTemp - change, kEngineTempFloor);

    int64_t excess = imax(0, p.engineSpeed - s.revLimit);
    // 32 units are one degree, so each degree above 260 F counts like 10 units of engine speed
    // over the limit. Without either excess the product below is zero and nothing wears.
    if (p.engineTemp >= 23009) excess += (p.engineTemp - 23008) * 10 / 32;
    int64_t rev = ((excess * excess) >> 8) & 0xFFFF;
    int64_t heat = p.engineTemp >= 20416 ? p.engineTemp - 20416 : 0;
    int64_t wear = s.wearCoef * ((((p.fuelUseShown * rev) >> 16) * heat) >> 8);
    p.warnLamp = wear > 3400;
    p.condition = static_cast<int32_t>(p.condition - imin(static_cast<int32_t>(wear), 0x7FFFFFFF));
    if (p.condition <= 0) {
        p.condition = 0;
        engineBlowUp();
    }
    if ((wear > 849 && p.condition > 75 * kConditionUnit) || p.condition < 30 * kConditionUnit)
        p.warnLamp = 1;
}

} // namespace

void engineStage(void) {
    PlayerPhysics& p = g_phys;
    PhysSetup& s = g_physSetup;
    bool dead = (p.flags & PHYS_ENGINE_DEAD) != 0;

    int32_t target =
        static_cast<int32_t>((static_cast<int64_t>(imax(0, p.wheelSpeed)) * p.currentRatio) >> 16);
    if (p.launch > 0) {
        // A standing car has a target near zero, which the launch factor could not raise, so idle
        // is put in first. With launch at 15 the factor is 5: 1000 becomes 5000, capped at
        // revLimit.
        if (target < 500 && !dead) target = 1000;
        target = imin(target * (4 * p.launch / 15 + 1), s.revLimit);
    }
    if (target < 1000 && !dead) target = 1000;
    p.engineSpeed += iclamp(target - p.engineSpeed, -250, 250);

    int32_t torque = engineTorque(p.engineSpeed);
    int32_t force;
    // A standing wheel must not reach the division. A torque this large would exceed the 6000 cap
    // anyway.
    if ((torque >> 16) >= p.wheelSpeed || p.wheelSpeed <= 0)
        force = 6000;
    else
        force = imin(6000, torque / p.wheelSpeed);

    RaceCar* car = physCar();
    if ((p.flags & PHYS_ENGINE_FAILED) || p.tank <= 0) {
        if (car) carSetFailure(car);
        p.engineSpeed = 0;
        p.flags |= PHYS_ENGINE_DEAD;
        p.driveTerm = 0;
        p.engineLoad = 17929;
        // Has to follow carSetFailure, which starts the smoke: a car that is merely out of fuel
        // stops without any.
        if (p.tank <= 0 && car) car->smokeStrength = 0;
    } else {
        p.throttleGain += (p.throttleGainTarget - p.throttleGain) / 64;
        int32_t open = imin(p.throttleOut, p.throttleCap);
        p.driveTerm = static_cast<int32_t>((static_cast<int64_t>(open) * p.throttleGain) >> 16);
        p.engineLoad = p.driveTerm - open / 2 + 20000;
    }
    p.engineLoadAvg += (p.engineLoad - p.engineLoadAvg) / 32;

    int32_t h = static_cast<int32_t>((static_cast<int64_t>(force) * p.driveTerm) >> 16);
    // 13 percent of the force beyond the drag is lost. With h = 3000, drag 1000 and stagger 1500,
    // the loss is 260, hc is 2740, and the wheels get 1401 and 1339, together hc again.
    int32_t loss = 13 * (h - p.drag) / 100;
    int32_t hc = h - loss;
    int32_t st = s.stagger;
    int32_t drive0 = (h + static_cast<int32_t>((static_cast<int64_t>(hc) * st) >> 16) - loss) / 2;
    int32_t drive1 = (hc - static_cast<int32_t>(static_cast<int64_t>(hc) * st / 65536)) / 2;
    p.wheel[0].drive = driveDemand(p.wheel[0], drive0);
    p.wheel[1].drive = driveDemand(p.wheel[1], drive1);
    p.wheel[2].drive = p.wheel[3].drive = 0;

    // Stagger follows the right-side pressures: one step toward its target per step.
    int32_t a = 0, b = 0;
    if (p.flags == 0) {
        a = (p.wheel[setupWheelOfRow(0)].hotPressure + 166) / 333;
        b = (p.wheel[setupWheelOfRow(1)].hotPressure + 166) / 333;
    }
    p.staggerTarget = staggerFromPressures(a, b);
    int32_t stagger = s.stagger + iclamp(p.staggerTarget - s.stagger, -1, 1);
    s.stagger = s.stagger2 = iclamp(stagger, -1500, 1500);

    if (p.engineSpeed > s.revLimit + 750) engineBlowUp();
    // Comes last, so that the interval sees the torque and drive term of this step.
    if (--p.fuelCount <= 0) {
        p.fuelCount = 15;
        engineInterval(torque);
    }
}

// Sets the flags only; the next engineStage finds them and marks the car as failed, with its
// smoke. Cars other than the player's are ignored.
void engineBlow(RaceCar* car) {
    if (!car || car != physCar()) return;
    if (g_phys.flags & (PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD)) return;
    physCrewCall(4);
    g_phys.flags |= PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD;
}

int32_t playerSpeedMph(void) {
    return imax(0, (g_phys.speedShown * 8727) >> 16);
}
int32_t playerRpm(void) {
    // Engine speed is held in half revolutions per minute, so the idle of 1000 reads 2000 and the
    // shift light comes on above 9000.
    return g_phys.engineSpeed * 2;
}
bool shiftLightOn(void) {
    return g_phys.engineSpeed > 4500;
}
int32_t waterTempF(void) {
    // Water reads 10 degrees below the engine temperature and oil 10 above: at the floor of 190 F
    // they show 180 and 200.
    return g_phys.engineTemp / 32 - 459 - 10;
}
int32_t oilTempF(void) {
    return g_phys.engineTemp / 32 - 459 + 10;
}

int32_t oilPressure(void) {
    PlayerPhysics& p = g_phys;
    if (p.flags & PHYS_ENGINE_DEAD) return 0;
    int64_t target =
        static_cast<int64_t>(p.engineSpeed - 1000) * (p.condition / kConditionUnit) * 640 / 487500;
    // Each call moves the needle by 1/16 of the gap, so the reading depends on how often it is
    // asked for. An engine in full condition, 150 units, at speed 4250 heads for 640.
    p.oilValue += static_cast<int32_t>((target - p.oilValue) / 16);
    return p.oilValue;
}

bool engineHot(void) {
    return g_phys.engineTemp / 32 - 459 > 229;
}
bool engineOverheat(void) {
    return g_phys.engineTemp / 32 - 459 > 239;
}
bool engineWarnLight(void) {
    return g_phys.warnLamp != 0;
}
bool fuelLow(void) {
    return (g_phys.tank >> 16) < 64;
}

int32_t engineConditionPct(void) {
    // Full condition is 150 units, so 75 units read as 50 percent.
    return static_cast<int32_t>(100LL * g_phys.condition / (150LL * kConditionUnit));
}

int32_t playerGearNumber(void) {
    return g_phys.gear + 1;
}
int32_t gearCount(void) {
    return 4;
}
