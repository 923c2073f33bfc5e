// Initialisation and reset of the player physics, the pit-request side bits and the block's
// module of the game-state save.
#include "sim/race/race_local.h"
#include "sim/race/race_events.h"

#include "sim/data/data.h"

#include <string.h>

namespace {

// Puts the physics of the player's car into a known starting state, and saves or restores part of
// it. A full start reads the tyre data of the track, takes the position from the car record,
// clears the motion left in g_phys, then picks a gear and fits the tyres. The lighter reset redoes
// only the pose and takes speed from the car record. Both need that record placed beforehand.
constexpr int32_t kNewEngineTemp = 21376; // 209 degrees F
constexpr int32_t kNewCondition = 150 * 65536;

// Wheels 0 and 2 use the first three values, wheels 1 and 3 the next three. A side counts as unset
// only when all three are zero; a single zero is taken as it stands.
void tyresFromTrack(void) {
    PlayerPhysics& p = g_phys;
    const int32_t* t = trackDesc().tires[0];
    for (int side = 0; side < 2; side++) {
        const int32_t* v = t + 3 * side;
        // No description read: the description's own defaults.
        bool unset = v[0] == 0 && v[1] == 0 && v[2] == 0;
        p.tyreInit[side][0] = unset ? 32768 : v[0];
        p.tyreInit[side][1] = unset ? 5000 : v[1];
        p.tyreInit[side][2] = unset ? 76000000 : v[2];
    }
    static const int32_t kTempCount[4] = {10, 8, 5, 3};
    static const int32_t kPressureCount[4] = {40, 30, 20, 10};
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        w.capacity = p.tyreInit[i & 1][2];
        int64_t cap = w.capacity >> 16;
        // The default capacity of 76000000 gives cap 1159 and a divisor of 1159 * 1159 / 22000 =
        // 61.
        w.wearDivisor = static_cast<int32_t>(cap * cap / 22000);
        w.tempCount = kTempCount[i];
        w.pressureCount = kPressureCount[i];
    }
}

// Returns the lowest gear that keeps the engine, taken as turning at 1000 or more, under the
// upshift speed at the present wheel speed. effRatio is 16.16 fixed point and holds gear g at
// index g + 1.
int32_t startingGear(void) {
    for (int32_t g = 0; g < 3; g++) {
        int32_t n = static_cast<int32_t>(
            (static_cast<int64_t>(imax(0, g_phys.wheelSpeed)) * g_physSetup.effRatio[g + 1]) >> 16);
        if (imax(n, 1000) < g_physSetup.upShift) return g;
    }
    return 3;
}

} // namespace

void playerPhysicsInit(void) {
    PlayerPhysics& p = g_phys;
    tyreCurvesSelect(arcadeHandling());
    tyresFromTrack();
    // Tenths of a degree Fahrenheit become absolute temperature times 32, the scale of
    // kNewEngineTemp: 700 gives (70 + 459) * 32 = 16928.
    p.ambient = (g_weather.temperature / 10 + 459) * 32;
    if (p.ambient <= 0) p.ambient = (800 / 10 + 459) * 32;
    p.oilAux = 25024;
    p.oilValue = 782;

    playerPoseReset(0);
    p.vel16X = p.vel16Y = p.velX = p.velY = 0;
    p.speedMag = p.speedShown = 0;
    p.yawRate = p.prevYawRate = 0;
    p.steerAngle = p.brakeOut = p.throttleOut = 0;
    p.clutchState = p.clutchCount = p.clutchHold = 0;
    p.launch = p.slideYaw = 0;
    p.gear = 0;
    p.hold = 0;
    p.latTransfer[0] = p.latTransfer[1] = p.longTransfer[0] = p.longTransfer[1] = 0;
    p.forceX = p.forceY = 0;
    p.wheelSpeed = 0;
    // The rest of the motion: body, steering, engine load and the tyres' slip and forces, so
    // that a session starts from the car at rest and not from how the last one ended.
    p.pitch = p.bank = 0;
    p.travelDir = p.slideAngle = 0;
    p.steerRate = p.steerReturn = 0;
    p.engineLoad = p.engineLoadAvg = 0;
    p.totalLoad = p.totalLoad16 = 0;
    p.rollOffset = p.pitchOffset = p.rollFirst = p.pitchFirst = 0;
    p.camberDraw[0] = p.camberDraw[1] = 0;
    p.drag = p.pitchMoment = p.rollMoment = 0;
    p.airS1 = p.airS2 = p.airS12 = 0;
    for (int32_t& b : p.bumpSum) b = 0;
    p.squealPitch = p.skidLevel = p.wheelSpin = 0;
    p.fuelCount = 15;
    p.fuelUseRun = 0;

    // The gear choice and currentRatio read effRatio, so this comes first. wheelSpeed is already
    // zero, so startingGear works with 1000 and gives gear 0 whenever upShift is above that.
    setupEffectiveRatios();
    p.gear = startingGear();
    p.currentRatio = g_physSetup.effRatio[p.gear + 1];

    if (physCar()) carClearFailure(physCar());
    p.flags &= ~(PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD);
    p.engineTemp = kNewEngineTemp;
    p.condition = kNewCondition;
    p.warnLamp = 0;
    p.engineSpeed = 1000;
    setupSetFuel(g_physSetup.fuelAmount > 0 ? g_physSetup.fuelAmount : 2200);
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        tyreFit(i);
        w.load = w.staticLoad = 0;
        w.frictionPower = 0;
        w.slipWork = 0;
        w.skidEnergy = 0;
        w.skidLevel = -1;
        w.bump = w.bumpDelta = 0;
        w.slipAngle = w.wheelSpeed = w.latSlip = w.longVel = 0;
        w.drive = w.brake = w.forceLong = w.forceLat = 0;
        w.slide = w.squeal = 0;
        w.pressureDev = w.hotPressure - 20000;
    }
    p.lostTyre[0] = p.lostTyre[1] = 0;
    p.offTrackBits = 0;
    setupRollSharesUpdate();
    // The drawn pose with the cleared motion.
    physPoseBlockRefresh();
}

void playerPhysicsRestart(void) {
    raceEmit(&RaceEvents::onEffectsReset);
    playerPhysicsInit();
}

// Gear, engine, fuel and tyres stay as they are; position, velocity and yaw rate come from the car
// record.
void playerPhysicsReset(void) {
    playerPoseReset(1);
}

void playerPoseReset(int32_t mode) {
    PlayerPhysics& p = g_phys;
    RaceCar* car = physCar();
    if (!car) return;
    p.distance = car->distance;
    p.lateral = car->lateral;
    p.rideHeight = car->rideHeight;
    p.relHeading = car->heading;
    physPoseFromTrack();
    // The previous position and body heading are set equal to the new ones, so that a wall contact
    // before the next integration does not read the jump as movement.
    if (mode == 0) {
        p.prevX = p.x;
        p.prevY = p.y;
        p.prevZ = p.z;
        p.lastBodyHeading = p.relHeading;
    }
    if (RigidBody* body = carBody(car))
        rigidBodySetPose(body, p.distance, p.lateral, p.relHeading, p.rideHeight);
    // The response adds car->pose[3] to the direction of travel, and physPoseFromTrack has just
    // refreshed that heading, so it has to run after it.
    if (mode == 1) playerWallResponse();
    physPoseBlockRefresh();
}

void playerFlagSet0(int32_t on) {
    if (on)
        pitRequestSideWord |= 1;
    else
        pitRequestSideWord &= ~1u;
}

void playerFlagSet1(int32_t on) {
    if (on)
        pitRequestSideWord |= 2;
    else
        pitRequestSideWord &= ~2u;
}

// Returns 0 on success, and 1 for another version or a failed transfer, which leaves g_phys
// untouched. Direction 0 ends after the transfer; any other value copies the locals back.
int32_t playerPhysicsStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return 1;
    PlayerPhysics& p = g_phys;
    // The low eight bits are all that is kept, and a load replaces the whole word, so higher bits
    // come back as zero.
    uint8_t flags = static_cast<uint8_t>(p.flags);
    int32_t tank = p.tank, condition = p.condition, life[4];
    int16_t zones[3][4], slip[4];
    for (int i = 0; i < 4; i++) {
        life[i] = p.wheel[i].life;
        slip[i] = static_cast<int16_t>(p.wheel[i].slipAngle);
        for (int z = 0; z < 3; z++) zones[z][i] = static_cast<int16_t>(p.wheel[i].zone[z]);
    }
    int16_t roll = static_cast<int16_t>(p.rollOffset), velY = static_cast<int16_t>(p.vel16Y);
    int16_t speed = static_cast<int16_t>(p.speedMag), heading = static_cast<int16_t>(p.heading16);
    int16_t yaw = static_cast<int16_t>(p.yawRate), prevYaw = static_cast<int16_t>(p.prevYawRate);
    int16_t velX = static_cast<int16_t>(p.vel16X), pitch = static_cast<int16_t>(p.pitchOffset);
    int16_t gear = static_cast<int16_t>(p.gear);
    uint16_t ratio = static_cast<uint16_t>(p.currentRatio);
    int16_t temp = static_cast<int16_t>(p.engineTemp);
    int32_t shown = p.resultsShown;
    // Order and byte counts here are the layout of the block; the null entry ends the list.
    const StateBlock blocks[] = {
        {&flags, 1},   {&tank, 4},    {&condition, 4}, {life, 16},  {zones[0], 8}, {zones[1], 8},
        {zones[2], 8}, {&roll, 2},    {&velY, 2},      {&speed, 2}, {slip, 8},     {&heading, 2},
        {&yaw, 2},     {&prevYaw, 2}, {&velX, 2},      {&pitch, 2}, {&gear, 2},    {&ratio, 2},
        {&temp, 2},    {&shown, 4},   {nullptr, 0},
    };
    if (!stateFileIO(direction, blocks)) return 1;
    if (direction == 0) return 0;

    p.flags = flags;
    p.tank = tank;
    p.condition = condition;
    for (int i = 0; i < 4; i++) {
        p.wheel[i].life = life[i];
        p.wheel[i].slipAngle = slip[i];
        // Values pass through signed 16 bits and return unsigned: 40000 goes out as -25536 and
        // comes back as 40000.
        for (int z = 0; z < 3; z++) p.wheel[i].zone[z] = static_cast<uint16_t>(zones[z][i]);
    }
    p.rollOffset = roll;
    p.vel16Y = velY;
    p.speedMag = speed;
    p.heading16 = static_cast<uint16_t>(heading);
    p.yawRate = yaw;
    p.prevYawRate = prevYaw;
    p.vel16X = velX;
    p.pitchOffset = pitch;
    // The gear is used as an index into effRatio, so a loaded value is held to 0 to 3.
    p.gear = iclamp(gear, 0, 3);
    p.currentRatio = ratio;
    p.engineTemp = static_cast<uint16_t>(temp);
    p.resultsShown = shown;
    return 0;
}
