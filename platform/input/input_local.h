// Internals shared by the joystick stand-in's files.
#ifndef PLATFORM_INPUT_INPUT_LOCAL_H
#define PLATFORM_INPUT_INPUT_LOCAL_H

#include "platform/input/input.h"

#include <SDL.h>

struct InputSystem {
    bool haptic; // the haptic subsystem started
};

struct InputDevice {
    int32_t index; // the joystick index it was opened from
    SDL_Joystick* joystick;
    SDL_Haptic* haptic; // null without force hardware
    int32_t axes, buttons, hats;
    int32_t low[INPUT_STATE_AXES], high[INPUT_STATE_AXES];
    uint32_t forceSlots; // axis slots that are force actuators
    bool simulated;      // force calls are recorded, not played (recording mode)
    bool acquired;
    bool lost;
    bool autocenter;
    int32_t effects; // effects alive on the device
    std::string name;
};

struct InputEffect {
    InputDevice* device;
    InputEffectKind kind;
    int32_t slot;
    InputEffectParams params;
    int hapticId; // -1 when simulated
    bool playing;
};

namespace input {

void record(const char* name, const InputDevice* device, int32_t slot, int32_t kind,
            const int32_t (&value)[4], InputResult result);
// True (once) when a test asked the named call to fail; the result it should give.
bool failing(const char* name, InputResult* result);
// The force slots a test gave the joystick index; 0 when none (or not recording).
uint32_t simulatedForceSlots(int32_t index);

} // namespace input

#endif
