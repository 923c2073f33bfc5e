// Race control on the sample 1.5-mile oval: a fresh race world for each test, with the race
// rules engaged on demand for the field in slot order (the player's car last), behind the
// pace car.
#ifndef TESTS_SIM_RACE_CONTROL_FIXTURE_H
#define TESTS_SIM_RACE_CONTROL_FIXTURE_H

#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/race/flag_local.h"
#include "sim/race/rules_local.h"

class RaceControlTest : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        g_raceOptions.paceLap = 1;
        g_raceOptions.yellows = 1;
    }
    void TearDown() override {
        cautionClear();
        g_sessionKind = 0;
        RaceWorldTest::TearDown();
    }
    // The race of that many laps engaged with the computer cars timed in slot order.
    void raceOf(int32_t laps) {
        raceLapsSet(laps);
        sessionModeSet(0);
        for (int32_t slot = 1; slot < world.cars; ++slot)
            qualTableSetTime(slot, slot == playerCarSlot() ? 40000 : 30000 + slot);
        sessionGoTo(1);
        ASSERT_TRUE(sessionIsRace());
    }
};

#endif
