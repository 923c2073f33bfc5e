// The joystick stand-in: devices from SDL virtual joysticks, their state, and force effects
// through the recorder.
#include "platform/input/input.h"

#include "fixtures/virtual_joystick.h"

#include <gtest/gtest.h>

namespace {

class Input : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the input
    // system.
    JoystickSubsystem sdl;
    InputSystem* system = nullptr;
    void SetUp() override {
        // A skip leaves the test body out, but TearDown still runs, with `system` null.
        if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
        system = inputCreate();
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override {
        // Ends a recording that a test left open when it stopped early.
        inputRecordEnd();
        inputRelease(system);
    }
    // A failure is only noted here and the result may be null, so callers check it before use. The
    // test releases the device itself.
    InputDevice* open(int index) {
        InputDevice* d = nullptr;
        EXPECT_EQ(inputDeviceCreate(system, index, &d), INPUT_OK);
        return d;
    }
};

TEST_F(Input, StateOfAVirtualWheel) {
    VirtualJoystick joy(3, 4, 1);
    ASSERT_EQ(inputDeviceCount(system), 1);
    InputDevice* d = open(joy.index());
    ASSERT_NE(d, nullptr);
    InputDeviceCaps caps;
    ASSERT_EQ(inputDeviceGetCaps(d, &caps), INPUT_OK);
    EXPECT_EQ(caps.axes, 3);
    EXPECT_EQ(caps.buttons, 4);
    EXPECT_EQ(caps.hats, 1);
    EXPECT_FALSE(caps.force);

    // Ranges are set before acquiring, since an acquired device refuses them. Slot 3 is one past
    // the last axis of this three-axis stick.
    for (int slot = 0; slot < 3; slot++)
        EXPECT_EQ(inputDeviceSetRange(d, slot, 1000, 25000), INPUT_OK);
    EXPECT_EQ(inputDeviceSetRange(d, 3, 1000, 25000), INPUT_NOT_FOUND);
    InputJoyState s;
    EXPECT_EQ(inputDeviceGetState(d, &s), INPUT_NOT_ACQUIRED);
    ASSERT_EQ(inputDeviceAcquire(d), INPUT_OK);
    EXPECT_EQ(inputDeviceAcquire(d), INPUT_NO_EFFECT);
    EXPECT_EQ(inputDeviceSetRange(d, 0, 0, 10), INPUT_ACQUIRED);

    joy.axis(0, -32768);
    joy.axis(1, 0);
    joy.axis(2, 32767);
    joy.button(2, true);
    // Angles are in hundredths of a degree, clockwise from up: right is 9000 and down-right 13500.
    const struct {
        Uint8 sdl;
        uint32_t angle;
    } hats[] = {{SDL_HAT_CENTERED, INPUT_HAT_CENTRED},
                {SDL_HAT_UP, 0},
                {SDL_HAT_RIGHT, 9000},
                {SDL_HAT_RIGHTDOWN, 13500},
                {SDL_HAT_LEFT, 27000},
                {SDL_HAT_LEFTUP, 31500}};
    for (const auto& h : hats) {
        joy.hat(0, h.sdl);
        ASSERT_EQ(inputDeviceGetState(d, &s), INPUT_OK);
        EXPECT_EQ(s.hat[0], h.angle) << int(h.sdl);
        // The stick has one hat. The missing one must read centred, as 0 would mean up.
        EXPECT_EQ(s.hat[1], INPUT_HAT_CENTRED);
    }
    // `s` still holds the last reading of the loop; the axes were moved before it. The travel
    // -32768 to 32767 maps onto 1000 to 25000, so 0 lands at 13000.
    EXPECT_EQ(s.axis[0], 1000);
    EXPECT_EQ(s.axis[1], 13000);
    EXPECT_EQ(s.axis[2], 25000);
    EXPECT_EQ(s.axis[3], 0);
    EXPECT_EQ(s.button[2], 0x80);
    EXPECT_EQ(s.button[1], 0);
    inputDeviceRelease(d);
}

TEST_F(Input, AnUnpluggedDeviceLosesItsInput) {
    InputDevice* d;
    {
        // The stick is unplugged when this block ends, while the device handle lives on and must
        // still be released.
        VirtualJoystick joy(2, 2, 0);
        d = open(joy.index());
        ASSERT_EQ(inputDeviceAcquire(d), INPUT_OK);
    }
    InputJoyState s;
    EXPECT_EQ(inputDeviceGetState(d, &s), INPUT_INPUT_LOST);
    EXPECT_EQ(inputDeviceAcquire(d), INPUT_INPUT_LOST);
    inputDeviceRelease(d);
}

TEST_F(Input, ForceEffectsOnSimulatedAxes) {
    VirtualJoystick joy(2, 2, 0);
    InputDevice* plain = open(joy.index());
    InputEffect* e = nullptr;
    InputEffectParams p{0, 10000, 10000, 0, 10000};
    // Acquired first, so the refusal below comes from the missing force axis and not from the
    // acquisition.
    inputDeviceAcquire(plain);
    EXPECT_EQ(inputEffectCreate(plain, INPUT_EFFECT_SPRING, 0, p, &e), INPUT_UNSUPPORTED);
    inputDeviceRelease(plain);

    inputRecordBegin();
    // Bit 0 of the mask gives force to axis 0 only. It is set before the device is opened again.
    inputRecordForceAxes(joy.index(), 0x1);
    InputDevice* d = open(joy.index());
    InputAxisInfo info;
    ASSERT_EQ(inputDeviceAxisInfo(d, 0, &info), INPUT_OK);
    EXPECT_TRUE(info.forceActuator);
    ASSERT_EQ(inputDeviceAxisInfo(d, 1, &info), INPUT_OK);
    EXPECT_FALSE(info.forceActuator);

    EXPECT_EQ(inputEffectCreate(d, INPUT_EFFECT_CONSTANT, 0, p, &e), INPUT_NOT_EXCLUSIVE_ACQUIRED);
    // Autocentre can change only while the device is not acquired; the same call after acquiring
    // is refused.
    EXPECT_EQ(inputDeviceSetAutocenter(d, false), INPUT_OK);
    ASSERT_EQ(inputDeviceAcquire(d), INPUT_OK);
    EXPECT_EQ(inputDeviceSetAutocenter(d, true), INPUT_ACQUIRED);
    // Axis 1 has no actuator, so the effect is refused although the device is acquired.
    EXPECT_EQ(inputEffectCreate(d, INPUT_EFFECT_CONSTANT, 1, p, &e), INPUT_UNSUPPORTED);
    ASSERT_EQ(inputEffectCreate(d, INPUT_EFFECT_CONSTANT, 0, p, &e), INPUT_OK);
    EXPECT_EQ(inputEffectStart(e), INPUT_OK);

    // Beyond full scale the device limits the value and says so.
    InputEffectParams strong{0, 0, 0, 30000, 10000};
    // The last argument asks for a restart. With false, the next call changes the effect in place
    // and returns plain OK.
    EXPECT_EQ(inputEffectSetParams(e, strong, true), INPUT_TRUNCATED_AND_RESTARTED);
    EXPECT_EQ(inputEffectSetParams(e, p, false), INPUT_OK);
    // The failure is used up by one call: the same request right after it succeeds.
    inputFailNext("inputEffectSetParams", INPUT_GENERIC);
    EXPECT_EQ(inputEffectSetParams(e, p, true), INPUT_GENERIC);
    EXPECT_EQ(inputEffectSetParams(e, p, true), INPUT_RESTARTED);
    inputEffectRelease(e);

    std::vector<InputCall> calls = inputRecordEnd();
    std::vector<std::string> names;
    for (const InputCall& c : calls) names.push_back(c.name);
    // Refused and failed calls are recorded as well, but opening, acquiring and axis queries are
    // not. Index 6 is therefore the first parameter change, the one with 30000.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "inputEffectCreate", "inputDeviceSetAutocenter",
                         "inputDeviceSetAutocenter", "inputEffectCreate", "inputEffectCreate",
                         "inputEffectStart", "inputEffectSetParams", "inputEffectSetParams",
                         "inputEffectSetParams", "inputEffectSetParams", "inputEffectRelease"}));
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[6].value[3], 30000); // as asked
    EXPECT_EQ(calls[6].result, INPUT_TRUNCATED_AND_RESTARTED);
    EXPECT_EQ(calls[6].kind, INPUT_EFFECT_CONSTANT);
    EXPECT_EQ(calls[6].device, joy.index());
    inputDeviceRelease(d);
}

} // namespace
