// A hit on the player's car as the race raises it: the kick on a force wheel and the jolt of
// the vibration chair, with at most one kick in 400 ms of race time.
#include "app/app.h"
#include "core/core_controls.h"
#include "platform/parport/chair.h"
#include "platform/input/joyport_local.h"
#include "fixtures/virtual_joystick.h"
#include "platform/parport/parport.h"
#include "screens/screens.h"
#include "sim/race/crash_local.h"
#include "sim/race/race_events.h"
#include "sim/race/world_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<int, int>>;
const Writes kJolt = {{0x37A, 0x0F}, {0x378, 1}};

class PlayerKick : public ::testing::Test {
protected:
    JoystickSubsystem sdl;
    ForceWheel wheel;
    void SetUp() override {
        if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
        appWireLayers(); // the screens' subscriber and the chair's settings, as in the program
        ASSERT_NO_FATAL_FAILURE(wheel.begin());
        vibeChairForget();
        parportRecordBegin();
        g_prefs.vibePortAddress = 0x378;
        playerKickTimeClear();
    }
    void TearDown() override {
        if (!wheel.begun()) return;
        wheel.end();
        vibeChairForget();
        parportRecordEnd();
        g_prefs.vibeOn = 0;
        g_prefs.forceScale = 1.0f;
        g_world.raceClock = 0;
        playerKickTimeClear();
        raceEventsUnsubscribe(screensRaceEvents());
    }
    struct Out : WheelEffects {
        Writes chair;
    };
    Out kick(int32_t clock, float force) {
        g_world.raceClock = clock;
        inputRecordEnd();
        inputRecordBegin();
        parportRecordEnd();
        parportRecordBegin();
        playerKick(3, force);
        Out o{wheelEffectsRecorded(), {}};
        for (const ParPortWrite& w : parportRecordPeek()) o.chair.push_back({w.address, w.value});
        return o;
    }
};

TEST_F(PlayerKick, ReachesTheWheelAndTheChairOnceIn400Ms) {
    const struct {
        const char* what;
        int32_t clock;
        float force, scale;
        bool chair;
        bool wheel;
        int32_t wheelForce; // full scale 10000
        bool jolt;
    } cases[] = {
        {"a hit", 10000, 0.5f, 1.5f, true, true, 7500, true},
        {"another 200 ms later", 10200, 1.0f, 1.5f, true, false, 0, false},
        {"one without force 400 ms later", 10400, 0.0f, 1.5f, true, false, 0, true},
        {"a hit the other way, no chair", 11000, -1.0f, 1.5f, false, true, -15000, false},
        {"a force scale of 0", 12000, 1.0f, 0.0f, true, false, 0, true},
    };
    for (const auto& c : cases) {
        g_prefs.forceScale = c.scale;
        g_prefs.vibeOn = c.chair ? 1 : 0;
        const Out o = kick(c.clock, c.force);
        EXPECT_EQ(o.sent, c.wheel) << c.what;
        if (c.wheel) {
            EXPECT_NEAR(o.force, c.wheelForce, 1) << c.what;
            // The kick lets go of the wheel's spring and damper.
            EXPECT_EQ(o.springOffset, 0) << c.what;
            EXPECT_EQ(o.springCoefficient, 0) << c.what;
            EXPECT_EQ(o.damper, 0) << c.what;
        }
        EXPECT_EQ(o.chair, c.jolt ? kJolt : Writes{}) << c.what;
    }
}

} // namespace
