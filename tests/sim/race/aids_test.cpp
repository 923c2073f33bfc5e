// The arcade driving aids and the steering filter.
#include "tests/sim/race/phys_fresh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ArcadeAids, OneSwitchSetsThemAll) {
    arcadeModeSet(0);
    EXPECT_FALSE(arcadeModeActive());
    EXPECT_EQ(arcadeBodyBlend(), 75);
    EXPECT_EQ(arcadeSpinAngle(), 178956970u);
    EXPECT_FALSE(arcadeHandling());
    EXPECT_FALSE(arcadeRevLimiter());
    arcadeModeSet(1);
    EXPECT_TRUE(arcadeModeActive());
    EXPECT_EQ(arcadeBodyBlend(), 90);
    EXPECT_EQ(arcadeSpinAngle(), 119304647u);
    EXPECT_TRUE(arcadeHandling());
    EXPECT_TRUE(arcadeRevLimiter());
    // The master is the race option's value: only 1 turns the aids on that need it.
    arcadeModeSet(2);
    EXPECT_TRUE(arcadeModeActive());
    arcadeModeSet(0);
}

TEST(ArcadeAids, YawImpulseIsLimited) {
    const struct {
        int on;
        int32_t impulse, lever, result;
    } cases[] = {
        {0, 1000, 2000, static_cast<int32_t>(1000LL * 256 * 2000 / 231)},
        {1, 1000, 2000, static_cast<int32_t>(1000LL * 256 * 2000 / 462)},
        {0, 4000000, 4000000, 31125 * 31125},
        {0, -4000000, 4000000, -31125 * 31125},
        {1, 4000000, -4000000, -21787 * 21787},
        {1, -4000000, -4000000, 21787 * 21787},
    };
    for (const auto& c : cases) {
        arcadeModeSet(c.on);
        EXPECT_EQ(arcadeYawImpulse(c.impulse, c.lever), c.result) << c.impulse << " " << c.lever;
    }
    arcadeModeSet(0);
}

TEST(ArcadeAids, SteeringClampAndFilter) {
    physicsFresh();
    int32_t a = 1700;
    EXPECT_TRUE(steerClamp(&a));
    EXPECT_EQ(a, 1600);
    a = -1601;
    EXPECT_TRUE(steerClamp(&a));
    EXPECT_EQ(a, -1600);
    a = 900;
    EXPECT_FALSE(steerClamp(&a));
    EXPECT_EQ(a, 900);

    // Held full left for a while the filter never passes the clamp.
    int32_t angle = 0;
    for (int i = 0; i < 100; i++) {
        angle = steeringAssist(angle, -1024, 4000, 100);
        EXPECT_LE(angle, 1600);
        EXPECT_GE(angle, 0);
    }
    EXPECT_EQ(angle, 1600);
    for (int i = 0; i < 100; i++) angle = steeringAssist(angle, 1024, 4000, 100);
    EXPECT_EQ(angle, -1600);
    // Without input the angle returns to the centre, and a pull past it gives 0.
    EXPECT_EQ(steeringAssist(300, 0, 4000, 5000), 0);
    EXPECT_EQ(steeringAssist(-300, 0, 4000, 5000), 0);
    int32_t back = steeringAssist(1000, 0, 100, 450);
    EXPECT_GT(back, 0);
    EXPECT_LT(back, 1000);

    // At a crawl (a small rate) the opposite key still brings a turned wheel back across
    // the centre and on to its own side, as fast as it turns it on that side.
    struct Case {
        int32_t angle, input, rate;
    };
    for (const Case& c : {Case{-1200, -1024, 80}, Case{1200, 1024, 80}, Case{-600, -1024, 10}}) {
        int32_t a = c.angle;
        int32_t steps = 0;
        for (; steps < 40 && (c.input < 0 ? a < 1600 : a > -1600); ++steps) {
            const int32_t next = steeringAssist(a, c.input, c.rate, 300);
            const int32_t room = c.input < 0 ? 1600 - a : a + 1600;
            EXPECT_GE(c.input < 0 ? next - a : a - next, std::min(200, room))
                << c.angle << " at " << a;
            a = next;
        }
        EXPECT_EQ(a, c.input < 0 ? 1600 : -1600) << c.angle;
    }
}

} // namespace
