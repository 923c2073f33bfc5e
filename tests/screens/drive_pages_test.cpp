// What the cockpit's instruments and the in-car panels show: the driving screen's layout by
// screen width and car make, the display delay, the gauge needle's angle over its dial, the pages
// filled from a race under way (the cars either side of the player, the standings in running order)
// and the pit-adjust keys' requests with their limits.
#include "screens/drive/drive_local.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GaugeNeedle, AngleOverTheDial) {
    // Angles in 1/16 degree, dials in degrees clockwise from straight down.
    struct Case {
        const char* name;
        int32_t value, min, max, start, end, angle;
    } const cases[] = {
        {"at the minimum", 0, 0, 10000, 45, 315, 45 * 16},
        {"at the maximum", 10000, 0, 10000, 45, 315, 315 * 16},
        {"halfway", 5000, 0, 10000, 45, 315, 180 * 16},
        {"a quarter, offset range", 150, 100, 300, 60, 300, 120 * 16},
        {"below the minimum stays at the start", -50, 0, 22, 60, 300, 60 * 16},
        {"above the maximum stays at the end", 90, 0, 60, 60, 300, 300 * 16},
        {"a dial through straight down wraps", 10, 0, 10, 300, 60, 60 * 16},
        {"no range shows the start", 7, 5, 5, 60, 300, 60 * 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaugeNeedleAngle(c.value, c.min, c.max, c.start, c.end), c.angle) << c.name;
}

TEST(DriveScreen, LayoutByScreenWidthAndCarMakeAndTheDisplayDelay) {
    struct Case {
        int32_t width, make;
        const char* layout;
    } const cases[] = {
        {640, 1, "driv_d2"},   {640, 7, "driving"},   {800, 3, "drv4_800"}, {720, 2, "drv3_800"},
        {1024, 2, "drv3_102"}, {1024, 0, "driv1024"}, {800, 4, "driv800"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(driveLayoutName(c.width, c.make), c.layout) << c.width << " " << c.make;

    // The preference is held to 0..2000 ms and written back so.
    const int32_t saved = g_prefs.displayDelay;
    struct Delay {
        int32_t set, waits;
    } const delays[] = {{5000, 2000}, {-3, 0}, {750, 750}};
    for (const Delay& d : delays) {
        g_prefs.displayDelay = d.set;
        EXPECT_EQ(driveDisplayDelay(), d.waits) << d.set;
        EXPECT_EQ(g_prefs.displayDelay, d.waits) << d.set;
    }
    g_prefs.displayDelay = saved;
}

class DrivePages : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        RaceFieldOptions o;
        o.playerRaces = true;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        blackboxBegin();
        // A new player's first race fills the first panel's page (the laps and the times).
        EXPECT_EQ(blackboxWorkingType(), 1);
        blackboxPitRequestsReset();
        raceFieldSteps(300);
    }
    void TearDown() override {
        blackboxClearPage();
        blackboxPagePublish();
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
    // The page as a frame draws it: filled on the tick, then handed over.
    const BlackboxPages& show(int32_t page) {
        blackboxSetPage(page);
        blackboxPageTick();
        blackboxPagePublish();
        return blackboxPublished();
    }
    bool key(int32_t vk) {
        const UiEvent e = uiMakeKeyEvent(vk, 0);
        const bool taken = blackboxHandleKey(&e);
        blackboxPageTick();
        blackboxPagePublish();
        return taken;
    }
};

TEST_F(DrivePages, TheCarsEitherSideAndTheStandingsFollowTheRunningOrder) {
    const int32_t* order = runningOrderSlots();
    const int32_t at = carRunningPosition(g_playerCar) - 1;
    ASSERT_GE(at, 0);
    const PageRace& race = show(1).race;
    EXPECT_EQ(race.aheadSlot, at > 0 ? order[at - 1] : -1);
    EXPECT_EQ(race.behindSlot, order[at + 1] != 0 ? order[at + 1] : -1);
    EXPECT_EQ(race.lapTotal, raceTotalLaps());
    // The player's own line: the place in the race.
    EXPECT_EQ(race.place, at + 1);
    char place[16];
    placeText(place, sizeof place, race.place);
    EXPECT_EQ(std::string(place), std::to_string(at + 1) + ordinalSuffix(at + 1));
    placeText(place, sizeof place, 0);
    EXPECT_STREQ(place, "") << "no place: nothing";

    const PageStandings& s = show(2).standings;
    ASSERT_FALSE(s.around);
    int32_t cars = 0;
    while (cars < RACE_CAR_SLOTS && order[cars] != 0) ++cars;
    ASSERT_EQ(s.count, cars);
    for (int32_t i = 0; i < s.count; ++i) {
        EXPECT_EQ(s.rows[i].slot, order[i]) << "row " << i;
        EXPECT_EQ(s.rows[i].place, i + 1) << "row " << i;
    }
    EXPECT_EQ(s.playerRow, at);
    // Enter switches to the cars round the player on the track, the player among them.
    EXPECT_TRUE(key(0x0D));
    const PageStandings& round = blackboxPublished().standings;
    EXPECT_TRUE(round.around);
    ASSERT_GE(round.playerRow, 0);
    EXPECT_EQ(round.rows[round.playerRow].slot, playerCarSlot());
}

TEST_F(DrivePages, PitAdjustKeysChangeTheRequestsWithinTheirLimits) {
    enum { ENTER = 0x0D, SPACE = 0x20, LESS = 0xBC, MORE = 0xBE };
    // Page 3: the fuel to fill goes by gallons, at most a full tank and never below what the
    // tank holds.
    show(3);
    const int32_t tank = setupFuelLevel();
    ASSERT_GT(tank, 2100);
    EXPECT_TRUE(key(LESS));
    EXPECT_EQ(pitRequests.fuelToAdd, 2200);
    pitRequests.fuelToAdd = 1000;
    EXPECT_TRUE(key(MORE));
    EXPECT_EQ(pitRequests.fuelToAdd, 1100);
    for (int32_t i = 0; i < 20; ++i) key(MORE);
    EXPECT_EQ(pitRequests.fuelToAdd, 2200);
    EXPECT_EQ(blackboxPublished().fuel.request, 2200);

    // Page 5: Space picks the tyre, the pressure keys move it within 30..60 and mark it for
    // change; Enter steps the selection of sides, and a side left alone keeps its pressure.
    show(5);
    EXPECT_TRUE(key(SPACE));
    EXPECT_EQ(blackboxPublished().tyres.selected, WHEEL_RR);
    for (int32_t i = 0; i < 40; ++i) key(MORE);
    EXPECT_EQ(pitRequests.pressure[WHEEL_RR], 60);
    for (int32_t i = 0; i < 40; ++i) key(LESS);
    EXPECT_EQ(pitRequests.pressure[WHEEL_RR], 30);
    EXPECT_TRUE(key(ENTER)); // all four -> none
    EXPECT_EQ(blackboxPublished().tyres.selection, 0);
    for (int32_t w = 0; w < 4; ++w) EXPECT_EQ(pitRequests.changeTyre[w], 0) << "wheel " << w;
    EXPECT_NE(pitRequests.pressure[WHEEL_RR], 30);
    key(ENTER); // the left side
    EXPECT_EQ(pitRequests.changeTyre[WHEEL_LF], 1);
    EXPECT_EQ(pitRequests.changeTyre[WHEEL_RF], 0);

    // Pages 6 to 8: weight, jacks and grille tape by fives within their ranges.
    struct Case {
        int32_t page;
        int32_t* request;
        int32_t lo, hi;
    } const cases[] = {
        {6, &pitRequests.crossWeight, -300, 300},
        {7, &pitRequests.shock[WHEEL_RF], 0, 100},
        {8, &pitRequests.grilleTape, 0, 100},
    };
    for (const Case& c : cases) {
        show(c.page);
        const int32_t from = *c.request;
        key(MORE);
        EXPECT_EQ(*c.request, from + 5 > c.hi ? c.hi : from + 5) << "page " << c.page;
        for (int32_t i = 0; i < 200; ++i) key(MORE);
        EXPECT_EQ(*c.request, c.hi) << "page " << c.page;
        for (int32_t i = 0; i < 200; ++i) key(LESS);
        EXPECT_EQ(*c.request, c.lo) << "page " << c.page;
    }

    // No page shown: the keys are not the panels'.
    blackboxClearPage();
    blackboxPagePublish();
    EXPECT_FALSE(key(MORE));
}

} // namespace
