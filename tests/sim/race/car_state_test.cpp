// The car-state machine: the state word, the cells that hold a car still, refused and
// restored state words.
#include "sim/race/world_local.h"

#include <gtest/gtest.h>

namespace {

RaceCar moving(int32_t slot) {
    RaceCar c{};
    c.slot = slot;
    c.speed = 5000, c.accel = 30, c.advance = 4900;
    c.lateralSpeed = 70, c.lateralAccel = 3, c.yawRate = 1000, c.wheelSpeed = 200;
    c.prevVelX = c.prevVelY = 9;
    c.pitchInput = c.rollInput = c.pitchFilter = c.rollFilter = c.pitch = c.roll = 11;
    c.rideHeight = 777;
    return c;
}

bool motionZero(const RaceCar& c) {
    return c.speed == 0 && c.accel == 0 && c.lateralSpeed == 0 && c.lateralAccel == 0 &&
           c.yawRate == 0 && c.wheelSpeed == 0 && c.prevVelX == 0 && c.prevVelY == 0 &&
           c.pitchInput == 0 && c.rollInput == 0 && c.pitchFilter == 0 && c.rollFilter == 0 &&
           c.pitch == 0 && c.roll == 0;
}

TEST(CarState, StateWordHoldsStateAndCategory) {
    RaceCar& c = g_raceCars[5];
    c = moving(5);
    carSetState(&c, CAT_COMPUTER, 6);
    EXPECT_EQ(c.stateWord, 0x26);
    EXPECT_TRUE(carCategoryIs(&c, CAT_COMPUTER));
    EXPECT_TRUE(carStateIs(&c, 6));
    EXPECT_EQ(carCategory(&c), CAT_COMPUTER);
    EXPECT_EQ(carStateOf(&c), 6);
    for (int32_t state : {0, 3, 8}) {
        carSetState(&c, CAT_PARKED, state);
        EXPECT_TRUE(carCategoryIs(&c, CAT_PARKED)) << state;
    }
}

// The cells of this module hold a car still: parked cars also take their chassis's ride
// height, and the halt of a remote car keeps the advance of its last step.
TEST(CarState, StillCellsStopTheCar) {
    struct Case {
        int32_t category, state;
        bool keepsAdvance, rideHeight;
    };
    const Case cases[] = {
        {CAT_PARKED, 0, false, true},    {CAT_PARKED, 7, false, true},
        {CAT_PARKED, 8, false, true},    {CAT_COMPUTER, 0, false, false},
        {CAT_COMPUTER, 8, false, false}, {CAT_PACE, 0, false, false},
        {CAT_REMOTE, 0, true, false},    {CAT_SPARE, 0, true, false},
    };
    for (const Case& k : cases) {
        RaceCar& c = g_raceCars[0];
        c = moving(0);
        carSetState(&c, k.category, k.state);
        carTickRun(&c);
        EXPECT_TRUE(motionZero(c)) << k.category << "," << k.state;
        EXPECT_EQ(c.advance, k.keepsAdvance ? 4900 : 0) << k.category << "," << k.state;
        EXPECT_EQ(c.rideHeight, k.rideHeight ? RIDE_HEIGHT_TALL : 777)
            << k.category << "," << k.state;
    }
}

TEST(CarState, PairsOutsideTheTableAreRefused) {
    RaceCar& c = g_raceCars[6];
    c = moving(6);
    carSetState(&c, CAT_REMOTE, 0);
    for (auto [category, state] : {std::pair{6, 0}, {7, 1}, {-1, 0}, {2, 9}, {0, 15}, {1, -1}}) {
        carSetState(&c, category, state);
        EXPECT_EQ(c.stateWord, 0x40) << category << "," << state;
    }
}

// A restore copies state words but not operations: the tick follows the word without its
// enter operation, and a word the table does not hold becomes a parked car's.
TEST(CarState, RestoredWordsTickTheirCell) {
    RaceCar& c = g_raceCars[7];
    c = moving(7);
    carSetState(&c, CAT_PARKED, 0);
    c.stateWord = 0x40; // remote, halted
    carTickRefresh(&c);
    carTickRun(&c);
    EXPECT_TRUE(motionZero(c));
    EXPECT_EQ(c.advance, 4900);

    for (int32_t word : {0x6F, 0x19, 0x68, 0x80, 0x126, -1}) {
        c = moving(7);
        c.stateWord = word;
        EXPECT_FALSE(carStateWordValid(word)) << word;
        carTickRefresh(&c);
        EXPECT_EQ(c.stateWord, 0) << word;
        carTickRun(&c);
        EXPECT_TRUE(motionZero(c)) << word;
        EXPECT_EQ(c.rideHeight, RIDE_HEIGHT_TALL) << word;
    }
    for (int32_t word : {0x00, 0x08, 0x15, 0x26, 0x35, 0x46, 0x50})
        EXPECT_TRUE(carStateWordValid(word));
}

} // namespace
