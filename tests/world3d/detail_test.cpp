// The graphics detail options: each option's levels in the render flags and the class mask,
// the session's scenery, the in-car hot keys and the frame-rate control.
#include <gtest/gtest.h>

#include "app/app.h"
#include "ui/ui.h"
#include "world3d/world3d.h"

#include <cstring>

namespace {

uint32_t bit(int n) {
    return 1u << n;
}

class Detail : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(kept, g_gameOptions.detail, sizeof kept);
        AllAt(1);
        gfxRaceScenery();
        kbdReset();
    }
    void TearDown() override {
        std::memcpy(g_gameOptions.detail, kept, sizeof kept);
        renderFlags = renderClassMask = 0xFFFFFFFFu;
        gfxRaceScenery();
        kbdReset();
    }
    static void AllAt(uint8_t level) {
        for (uint8_t& b : g_gameOptions.detail) b = level;
    }
    static void Press(int32_t key, bool ctrl = false) {
        kbdReset();
        if (ctrl) kbdKeyDown(17, 0);
        kbdKeyDown(key, 0);
        gfxOptionsHotkeys();
        kbdReset();
    }
    uint8_t kept[15];
};

TEST_F(Detail, EachOptionsLevelsInTheFlagsAndTheClasses) {
    struct Case {
        int option, level;
        uint32_t flagsOn, flagsOff, classesOn, classesOff;
    } const cases[] = {
        {0, 1, bit(0) | bit(1), 0, 0, 0},
        {0, 0, 0, bit(0) | bit(1), 0, 0},
        {1, 0, 0, bit(7), 0, 0},
        {2, 1, bit(3) | bit(6) | bit(14), 0, bit(3), 0},
        {2, 0, bit(6) | bit(14), bit(3), bit(3), 0},
        {2, 2, 0, bit(3) | bit(6) | bit(14), 0, bit(3)},
        {3, 0, 0, bit(6) | bit(14), 0, 0},
        {4, 0, 0, bit(2), 0, 0},
        {5, 0, 0, bit(5), 0, 0},
        {6, 0, 0, bit(4), 0, 0},
        {9, 1, bit(8), 0, bit(8), 0},
        {9, 2, 0, bit(8), 0, bit(8)},
        {10, 1, bit(9), 0, bit(9), 0},
        {10, 0, 0, bit(9), bit(9), 0},
        {10, 2, 0, bit(9), 0, bit(9)},
        {11, 0, 0, bit(11), bit(11), 0},
        {11, 2, 0, bit(11), 0, bit(11)},
        {12, 1, bit(12), 0, bit(12), 0},
        {12, 2, 0, bit(12), 0, bit(12)},
        {13, 1, bit(30), 0, bit(30), 0},
        {13, 2, 0, bit(30), 0, bit(30)},
        {14, 1, bit(15), 0, bit(15), 0},
        {14, 2, 0, bit(15), 0, bit(15)},
    };
    for (const Case& c : cases) {
        AllAt(1);
        g_gameOptions.detail[c.option] = uint8_t(c.level);
        gfxOptionsApply();
        EXPECT_EQ(renderFlags & c.flagsOn, c.flagsOn) << c.option << " at " << c.level;
        EXPECT_EQ(renderFlags & c.flagsOff, 0u) << c.option << " at " << c.level;
        EXPECT_EQ(renderClassMask & c.classesOn, c.classesOn) << c.option << " at " << c.level;
        EXPECT_EQ(renderClassMask & c.classesOff, 0u) << c.option << " at " << c.level;
    }
    // Smoke and skid marks are read where they are drawn: the words do not change.
    AllAt(1);
    gfxOptionsApply();
    const uint32_t flags = renderFlags, classes = renderClassMask;
    g_gameOptions.detail[7] = g_gameOptions.detail[8] = 2;
    gfxOptionsApply();
    EXPECT_EQ(renderFlags, flags);
    EXPECT_EQ(renderClassMask, classes);
    // Everything off: what no option drives is off in the flags but stays in the classes,
    // and 10, 13 and 26..29 stay on in both.
    AllAt(2);
    gfxOptionsApply();
    const uint32_t always = bit(10) | bit(13) | bit(26) | bit(27) | bit(28) | bit(29);
    EXPECT_EQ(renderFlags & always, always);
    EXPECT_EQ(renderClassMask & always, always);
    EXPECT_EQ(renderFlags & (bit(16) | bit(20) | bit(25) | bit(31)), 0u);
    EXPECT_EQ(renderClassMask & (bit(16) | bit(20) | bit(25) | bit(31)),
              bit(16) | bit(20) | bit(25) | bit(31));
}

TEST_F(Detail, TheSessionShowsItsOwnScenery) {
    gfxOptionsApply();
    gfxRaceScenery();
    EXPECT_EQ(renderClassMask & (bit(6) | bit(14) | bit(15)), bit(6) | bit(15));
    gfxPracticeScenery();
    EXPECT_EQ(renderClassMask & (bit(6) | bit(14) | bit(15)), bit(14));
    // In practice the crowd stays away, whatever the people option and its hot key say.
    gfxOptionsApply();
    EXPECT_EQ(renderClassMask & bit(15), 0u);
    Press('P', true);
    EXPECT_EQ(g_gameOptions.detail[14] & 7, 2);
    Press('P', true);
    EXPECT_EQ(g_gameOptions.detail[14] & 7, 1);
    EXPECT_EQ(renderClassMask & bit(15), 0u);
    gfxRaceScenery();
    EXPECT_EQ(renderClassMask & bit(15), bit(15));
}

TEST_F(Detail, HotKeysToggleAndTakeTheOptionOffAutomatic) {
    for (uint8_t& b : g_gameOptions.detail) b = 1 | 8;
    gfxOptionsApply();
    // Three presses of 3 bring the track objects round to high, no longer automatic.
    const int levels[3] = {0, 2, 1};
    for (int level : levels) {
        Press('3');
        EXPECT_EQ(g_gameOptions.detail[2], level);
    }
    EXPECT_EQ(renderFlags & (bit(3) | bit(6) | bit(14)), bit(3) | bit(6) | bit(14));
    Press('7');
    EXPECT_EQ(g_gameOptions.detail[6], 0);
    EXPECT_EQ(renderFlags & bit(4), 0u);
    Press('0');
    EXPECT_EQ(g_gameOptions.detail[9], 2);
    EXPECT_EQ(renderClassMask & bit(8), 0u);
    Press('B', true);
    EXPECT_EQ(g_gameOptions.detail[10], 0);
    EXPECT_EQ(renderFlags & bit(9), 0u);
    EXPECT_EQ(renderClassMask & bit(9), bit(9));
    Press('8');
    EXPECT_EQ(g_gameOptions.detail[7], 2);
    EXPECT_EQ(g_gameOptions.detail[0], 1 | 8) << "untouched options stay automatic";
}

TEST_F(Detail, TheFrameRateRaisesAndLowersAutomaticOptionsByPriority) {
    g_gameOptions.frameRateMin = 13;
    g_gameOptions.frameRateMax = 25;
    // Twenty calls make a check; the rate is the frames over the ticks they took.
    auto measure = [](int32_t frames, int32_t ticks) {
        for (int32_t i = 0; i < frames; ++i) gfxCountFrame();
        for (int32_t i = 0; i < ticks; ++i) gfxCountTick();
        for (int32_t i = 0; i < 19; ++i) gfxAutoDetail();
    };
    AllAt(1);
    gfxOptionsApply();
    measure(16, 40); // 12 a second
    gfxAutoDetail();
    EXPECT_EQ(std::memcmp(g_gameOptions.detail, "\1\1\1\1\1\1\1\1\1\1\1\1\1\1\1", 15), 0)
        << "no option is automatic";
    g_gameOptions.detail[12] = 1 | 8; // infield
    g_gameOptions.detail[0] = 1 | 8;  // grass
    gfxOptionsApply();
    measure(16, 40);
    EXPECT_EQ(g_gameOptions.detail[12], 1 | 8) << "not before the twentieth call";
    gfxAutoDetail();
    EXPECT_EQ(g_gameOptions.detail[12], 2 | 8) << "the infield goes first";
    EXPECT_EQ(g_gameOptions.detail[0], 1 | 8);
    measure(16, 40);
    gfxAutoDetail();
    EXPECT_EQ(g_gameOptions.detail[0], 0 | 8) << "then the grass";
    EXPECT_EQ(renderFlags & (bit(0) | bit(1)), 0u);
    // At 30 a second the first raisable option by priority comes back.
    measure(40, 40);
    gfxAutoDetail();
    EXPECT_EQ(g_gameOptions.detail[0], 1 | 8);
    EXPECT_EQ(g_gameOptions.detail[12], 2 | 8);
}

} // namespace
