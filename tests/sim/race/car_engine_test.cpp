// The engine and drivetrain of the player's car, and its gauges.
#include "tests/sim/race/phys_fresh.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from physicsFresh() and sets only the g_phys fields it depends on. run() calls
// engineStage() alone, so nothing else in the physics moves the values between steps.
class Engine : public ::testing::Test {
protected:
    void SetUp() override { physicsFresh(); }
    void run(int n) {
        for (int i = 0; i < n; i++) engineStage();
    }
};

// The start value of limit + 700 is under the edge of 750 that the next test pins down. The engine
// can therefore fail here only if the wheel speed is applied before the limit check of the same
// step.
TEST_F(Engine, BlowsWithinTheStepItOverRevs) {
    RaceCar car{};
    g_playerCar = &car;
    g_phys.gear = 0;
    // gear counts from 0 but effRatio is indexed one higher, so gear 0 goes with effRatio[1] and
    // gear 2 with effRatio[3].
    g_phys.currentRatio = g_physSetup.effRatio[1];
    g_phys.engineSpeed = g_physSetup.revLimit + 700;
    // The wheels turn the engine faster still.
    g_phys.wheelSpeed = 30000;
    engineStage();
    EXPECT_TRUE(g_phys.flags & PHYS_ENGINE_FAILED);
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(g_phys.lastCrewCall, 3);
    // The next step the engine is dead: no drive, no engine speed.
    engineStage();
    EXPECT_TRUE(g_phys.flags & PHYS_ENGINE_DEAD);
    EXPECT_EQ(g_phys.engineSpeed, 0);
    EXPECT_EQ(g_phys.driveTerm, 0);
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(oilPressure(), 0);
    // The car is on this test's stack, so the global must let go of it before the test returns.
    g_playerCar = nullptr;
}

TEST_F(Engine, RevLimitPlusSevenFiftyIsTheEdge) {
    g_phys.currentRatio = 0; // the wheels ask nothing of the engine
    g_phys.engineSpeed = g_physSetup.revLimit + 1000;
    g_phys.wheelSpeed = 0;
    engineStage(); // falls by 250 to the limit + 750: still whole
    EXPECT_EQ(g_phys.engineSpeed, g_physSetup.revLimit + 750);
    EXPECT_FALSE(g_phys.flags & PHYS_ENGINE_FAILED);
}

TEST_F(Engine, TemperatureNeverFallsBelowTheFloor) {
    g_phys.ambient = (-40 + 459) * 32;
    g_phys.airS1 = 30000;
    // Temperatures are in 1/32 degree, offset by 459: 20800 / 32 - 459 is 191 F, one degree above
    // the floor of 20768, or 190 F. The water gauge reads 10 less, 180.
    g_phys.engineTemp = 20800;
    g_phys.throttleOut = 0;
    run(15 * 20);
    EXPECT_EQ(g_phys.engineTemp, 20768);
    EXPECT_EQ(waterTempF(), 20768 / 32 - 459 - 10);
}

TEST_F(Engine, FullThrottleBurnsFuelAndWarmsTheEngine) {
    g_phys.throttleOut = 0xC000;
    g_phys.wheelSpeed = 9000;
    g_phys.gear = 2;
    g_phys.currentRatio = g_physSetup.effRatio[3];
    g_phys.airS1 = 12000; // the air of about 120 mph cools it
    int32_t tank = g_phys.tank, weight = g_phys.totalWeight, temp = g_phys.engineTemp;
    run(15 * 60);
    EXPECT_LT(g_phys.tank, tank);
    EXPECT_LT(g_phys.totalWeight, weight);
    EXPECT_GT(g_phys.engineTemp, temp);
    // A minute at full throttle takes a few percent of a full tank.
    EXPECT_GT(g_phys.tank, tank * 9 / 10);
    EXPECT_FALSE(engineOverheat());
}

TEST_F(Engine, EmptyTankStopsTheEngine) {
    RaceCar car{};
    // A non-zero start value, so that the zero checked below can come only from the engine
    // stopping.
    car.smokeStrength = 5;
    g_playerCar = &car;
    g_phys.tank = 0;
    g_phys.throttleOut = 0xC000;
    engineStage();
    EXPECT_TRUE(g_phys.flags & PHYS_ENGINE_DEAD);
    EXPECT_EQ(g_phys.driveTerm, 0);
    EXPECT_EQ(car.smokeStrength, 0);
    EXPECT_TRUE(fuelLow());
    // Fuel brings it back.
    setupSetFuel(1000);
    // No engineStage() runs in between: setting the fuel clears the dead flag itself.
    EXPECT_FALSE(g_phys.flags & PHYS_ENGINE_DEAD);
    g_playerCar = nullptr;
}

TEST_F(Engine, StaggerFollowsTheRightSidePressures) {
    setupSetStagger(0);
    g_phys.wheel[1].hotPressure = 40 * 333; // right rear
    g_phys.wheel[3].hotPressure = 35 * 333; // right front
    // Stagger moves one unit a step towards its target, so three steps give 3. The target is 190
    // for each unit the rear pressure exceeds the front, 950 here, which 2000 steps are more than
    // enough to reach.
    run(3);
    EXPECT_EQ(setupStagger(), 3);
    run(2000);
    EXPECT_EQ(setupStagger(), 5 * 190);
    // A difference of 15 would give 2850, but the result stops at 1520, which is 8 * 190, in
    // either direction.
    EXPECT_EQ(staggerFromPressures(20, 35), 1520);
    EXPECT_EQ(staggerFromPressures(35, 20), -1520);
}

TEST_F(Engine, FailureHandlerActsOnceAndOnlyForThePlayer) {
    RaceCar other{}, mine{};
    g_playerCar = &mine;
    engineBlow(&other);
    EXPECT_EQ(g_phys.flags & (PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD), 0u);
    engineBlow(&mine);
    engineBlow(&mine);
    // A direct call sets both flags at once, and the repeated call adds no second crew call.
    EXPECT_EQ(g_phys.flags & (PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD),
              PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD);
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(g_phys.lastCrewCall, 4);
    g_playerCar = nullptr;
}

TEST_F(Engine, Gauges) {
    g_phys.engineSpeed = 4501;
    EXPECT_EQ(playerRpm(), 9002);
    EXPECT_TRUE(shiftLightOn());
    g_phys.engineSpeed = 4500;
    EXPECT_FALSE(shiftLightOn());
    g_phys.engineTemp = (230 + 459) * 32;
    EXPECT_TRUE(engineHot());
    EXPECT_FALSE(engineOverheat());
    EXPECT_EQ(oilTempF(), 240);
    g_phys.engineTemp = (240 + 459) * 32;
    EXPECT_TRUE(engineOverheat());
    EXPECT_EQ(engineConditionPct(), 100);
    g_phys.condition = 75 * 65536;
    EXPECT_EQ(engineConditionPct(), 50);
    g_phys.speedShown = 7509; // 100 mph in 500/64 units a step
    // 7509 * 8727 is 65531043, and the shift leaves 999: the reading is in tenths of a mph, cut
    // down rather than rounded.
    EXPECT_EQ(playerSpeedMph(), (7509 * 8727) >> 16);
    g_phys.gear = 2;
    EXPECT_EQ(playerGearNumber(), 3);
    EXPECT_EQ(gearCount(), 4);
    // The tank is 16.16 fixed point. Exactly 64 is not yet low; the smallest possible step below
    // it is.
    g_phys.tank = 64 << 16;
    EXPECT_FALSE(fuelLow());
    g_phys.tank = (63 << 16) + 0xFFFF;
    EXPECT_TRUE(fuelLow());
}

} // namespace
