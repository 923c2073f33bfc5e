// The setup values: clamps, derived terms, shares and presets.
#include "tests/sim/race/phys_fresh.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every test begins with fresh physics, but the settings made within one test build up from line
// to line.
class SetupValues : public ::testing::Test {
protected:
    void SetUp() override { physicsFresh(); }
};

TEST_F(SetupValues, SettersClampToTheirRanges) {
    struct Case {
        const char* name;
        std::function<void(int32_t)> set;
        std::function<int32_t()> get;
        int32_t in, out;
    };
    // Each row sets in and expects to read back out. Most values lie outside the range and must
    // come back as its nearest end; the plain fuel row reads setupFuelLevel() instead, to show
    // that an allowed setting also fills the tank unchanged.
    const Case cases[] = {
        {"pressure high", [](int32_t v) { setupSetTirePressure(2, v); },
         [] { return setupTirePressure(2); }, 70, 60},
        {"pressure low", [](int32_t v) { setupSetTirePressure(2, v); },
         [] { return setupTirePressure(2); }, 20, 30},
        {"fuel high", [](int32_t v) { setupSetFuel(v); }, [] { return setupFuelSetting(); }, 3000,
         2200},
        {"fuel low", [](int32_t v) { setupSetFuel(v); }, [] { return setupFuelSetting(); }, 50,
         100},
        {"fuel", [](int32_t v) { setupSetFuel(v); }, [] { return setupFuelLevel(); }, 1000, 1000},
        {"front aero", [](int32_t v) { setupSetAero(0, v); }, [] { return setupAero(0); }, 300,
         350},
        {"spoiler", [](int32_t v) { setupSetAero(1, v); }, [] { return setupAero(1); }, 7000, 4500},
        {"stagger", [](int32_t v) { setupSetStagger(v); }, [] { return setupStagger(); }, -2000,
         -1500},
        {"camber", [](int32_t v) { setupSetCamber(1, v); }, [] { return setupCamber(1); }, 400,
         300},
        {"rear jack", [](int32_t v) { setupSetRearWeight(v); }, [] { return setupRearWeight(); },
         1500, 1600},
        {"left jack", [](int32_t v) { setupSetLeftWeight(v); }, [] { return setupLeftWeight(); },
         2000, 1900},
        {"cross jack", [](int32_t v) { setupSetCrossWeight(v); }, [] { return setupCrossWeight(); },
         -400, -300},
        {"grille tape", [](int32_t v) { setupSetGrilleTape(v); }, [] { return setupGrilleTape(); },
         50, 0},
        {"shock", [](int32_t v) { setupSetShock(3, v); }, [] { return setupShock(3); }, 150, 100},
        {"sway bar", [](int32_t v) { setupSetSwayBar(1, v); }, [] { return setupSwayBar(1); }, 120,
         100},
        {"gear low", [](int32_t v) { setupSetGearRatio(2, v); }, [] { return setupGearRatio(2); },
         100, 250},
        {"gear high", [](int32_t v) { setupSetGearRatio(4, v); }, [] { return setupGearRatio(4); },
         2000, 1190},
        {"lock low", [](int32_t v) { setupSetSteeringLock(v); }, [] { return setupSteeringLock(); },
         2, 5},
        {"lock high", [](int32_t v) { setupSetSteeringLock(v); },
         [] { return setupSteeringLock(); }, 40, 30},
    };
    // The cases share one state, which works because each reads its own setting right after
    // writing it.
    for (const Case& c : cases) {
        c.set(c.in);
        EXPECT_EQ(c.get(), c.out) << c.name;
    }
}

TEST_F(SetupValues, DerivedTerms) {
    setupSetTirePressure(0, 70);
    // Row 0 is wheel 3. The 70 is first clamped to 60, and 60 * 333 is 19980.
    EXPECT_EQ(g_phys.wheel[3].setupPressure, 19980);
    setupSetTirePressure(0, 30);
    EXPECT_EQ(g_phys.wheel[3].setupPressure, 10240); // 9990 lies below the lower bound
    EXPECT_EQ(g_phys.wheel[3].coldPressure, 10240);

    setupSetFuel(2200);
    // 2200 * 20972 >> 16 is 704, so the car weighs 22204 with this much fuel.
    EXPECT_EQ(g_phys.totalWeight, 21500 + ((2200 * 20972) >> 16));
    setupSetCamber(3, -300);
    // Row 3 is wheel 2, and the term is the setting times 1.28.
    EXPECT_EQ(g_phys.wheel[2].camberTerm, -384);
    setupSetShock(1, 100);
    // 163840 / 100 is cut to 1638, which makes the damping 3685.
    EXPECT_EQ(g_phys.wheel[1].damping, 80 * 2048 / 100 + 2047);
    setupSetSwayBar(0, 100);
    EXPECT_EQ(g_physSetup.swayBar[0], 4400);
    setupSetGearRatio(1, 400);
    // The product is about 7.3e11, so it needs 64 bits before the shift brings it down to 21863.
    EXPECT_EQ(g_physSetup.effRatio[1], static_cast<int32_t>((400LL * 1834047753) >> 25));
    setupSetGearRatio(5, 400); // the car has four gears
    EXPECT_EQ(setupGearRatio(5), 0);

    setupSetRearWeight(1600);
    // Tenths of a percent, cut down: 1600 of 3500 is 45.71 percent and reads 457.
    EXPECT_EQ(setupRearWeightPct(), 457);
    // Fixed30 holds 1.0 as 2^30, so the numerator must be 64 bits wide to survive the shift.
    EXPECT_EQ(setupRearShare(), static_cast<Fixed30>((1600LL << 30) / 3500));
    setupSetLeftWeight(1750);
    EXPECT_EQ(setupLeftWeightPct(), 500);
}

TEST_F(SetupValues, CornerSharesAddUpToTheWholeCar) {
    // Rear, left and cross settings: a balanced car, two opposite extremes, and uneven values that
    // make the shares round.
    const int32_t jacks[][3] = {
        {1750, 1750, 0}, {1600, 1900, 300}, {1900, 1600, -300}, {1833, 1711, 123}};
    for (const auto& j : jacks) {
        setupSetRearWeight(j[0]);
        setupSetLeftWeight(j[1]);
        setupSetCrossWeight(j[2]);
        int64_t sum = 0;
        for (int w = 0; w < 4; w++) {
            EXPECT_GT(setupCornerShare(w), 0);
            sum += setupCornerShare(w);
        }
        // The four shares must make 1.0, which is 2^30; the tolerance of 2 allows for the rounding
        // of the single shares.
        EXPECT_NEAR(static_cast<double>(sum), 1073741824.0, 2.0)
            << j[0] << " " << j[1] << " " << j[2];
    }
    // More rear weight puts more of the car on the rear wheels.
    setupSetCrossWeight(0);
    // With no cross weight and the left side at half of 3500, only the rear setting can make wheel
    // 0, the left rear, differ from wheel 2, the left front.
    setupSetLeftWeight(1750);
    setupSetRearWeight(1900);
    EXPECT_GT(setupCornerShare(0), setupCornerShare(2));
    // The axle terms run opposite to the shares: with more weight at the rear, the front term is
    // the larger.
    EXPECT_GT(g_physSetup.frontAxleTerm, g_physSetup.rearAxleTerm);
}

TEST_F(SetupValues, RowsMapToWheels) {
    // Rows run right front, right rear, left rear, left front, while wheels count left rear, right
    // rear, left front, right front. The last two entries are rows past the end, which fall back
    // to wheel 0.
    const int32_t wheelOf[] = {3, 1, 0, 2, 0, 0};
    for (int32_t row = 0; row < 6; row++) EXPECT_EQ(setupWheelOfRow(row), wheelOf[row]) << row;
    EXPECT_EQ(setupWheelOfRow(-1), 0);
    setupSetTirePressure(9, 44); // any other row is wheel 0
    // Row 2 is the regular row of wheel 0, so it reads back what row 9 wrote.
    EXPECT_EQ(setupTirePressure(2), 44);
    for (int32_t row = 0; row < 4; row++) setupTyreApply(row);
    EXPECT_EQ(setupTyreKind(0), 1);
    EXPECT_EQ(setupTyreKind(1), 1);
    EXPECT_EQ(setupTyreKind(2), 0);
    EXPECT_EQ(setupTyreKind(3), 0);
}

TEST_F(SetupValues, ClassPresetsAndFixedParts) {
    setupBodyClassSet(1);
    EXPECT_EQ(g_physSetup.dragCoef, 40000);
    setupSetAero(1, 7400);
    EXPECT_EQ(setupAero(1), 5500); // the spoiler angle belongs to the body
    setupBodyClassSet(2);
    EXPECT_EQ(g_physSetup.downSplit, 5765);
    // Changing the body replaces the spoiler angle as well, here from 5500 to 4500 with no call to
    // setupSetAero().
    EXPECT_EQ(setupAero(1), 4500);
    // Classes past the table take its last row.
    setupBodyClassSet(9);
    EXPECT_EQ(g_physSetup.dragCoef, 40000);
    // Drag alone would not tell this row from class 1, which also has 40000. The split does show
    // that the values of class 2 are gone.
    EXPECT_EQ(g_physSetup.downSplit, 2660);
    setupEngineClassSet(1);
    EXPECT_EQ(g_physSetup.torque2, 31200);
    setupEngineClassSet(7);
    EXPECT_EQ(g_physSetup.torque2, 30500);
    EXPECT_EQ(g_physSetup.revLimit, 4200);
    // A negative class must also end on a row of the table, not index before its start.
    setupEngineClassSet(-3);
    EXPECT_EQ(g_physSetup.upShift, 4150);
}

} // namespace
