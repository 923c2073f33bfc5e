// Joysticks and wheels as devices with the standard joystick state.
#include "platform/input/input_local.h"

namespace {

// Both ends are values the axis can report: with this range SDL's lowest reading gives 0 and its
// highest gives 65535.
constexpr int32_t kDefaultLow = 0, kDefaultHigh = 65535;

// SDL's hat positions as angles in hundredths of a degree, clockwise from up.
uint32_t hatAngle(Uint8 hat) {
    // SDL reports a hat as direction bits, with the diagonals as two bits combined. The default
    // takes SDL's centred value and any combination that names no direction.
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return INPUT_HAT_CENTRED;
    }
}

// Maps SDL's -32768..32767 onto low..high with both ends reached. For the range -1000..1000 a
// reading of 0 gives 32768 * 2000 / 65535 = 1000, so the result is 0. The product is 64-bit
// because the span alone can exceed 32 bits signed.
int32_t scaleAxis(Sint16 v, int32_t low, int32_t high) {
    int64_t span = static_cast<int64_t>(high) - low;
    return static_cast<int32_t>(low + (static_cast<int64_t>(v) + 32768) * span / 65535);
}

// On true the caller must answer with r and do nothing else. Most callers leave r unset
// beforehand, so it may be read only after true.
bool fails(const char* name, InputResult* r) {
    return input::failing(name, r);
}

// The device has been unplugged since it was opened.
bool checkLost(InputDevice* d) {
    // Once set, lost stays set and SDL is not asked again. Clearing acquired along with it makes
    // the later range, effect and unacquire calls see a released device.
    if (!d->lost && !SDL_JoystickGetAttached(d->joystick)) {
        d->lost = true;
        d->acquired = false;
    }
    return d->lost;
}

} // namespace

InputSystem* inputCreate(void) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    InputSystem* s = new InputSystem{};
    // Haptic support is optional: a failure here still gives a working system, and the flag lets
    // inputRelease quit only what was started.
    s->haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    return s;
}

// Open devices are not tracked here, so callers release them before the system.
void inputRelease(InputSystem* system) {
    if (!system) return;
    if (system->haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    delete system;
}

int32_t inputDeviceCount(InputSystem* system) {
    if (!system) return 0;
    int n = SDL_NumJoysticks();
    // SDL answers a negative number on error. Turning it into 0 makes inputDeviceCreate reject
    // every index.
    return n > 0 ? n : 0;
}

InputResult inputDeviceCreate(InputSystem* system, int32_t index, InputDevice** out) {
    if (!out) return INPUT_INVALID_PARAM;
    *out = nullptr;
    if (!system) return INPUT_NOT_INITIALIZED;
    InputResult r;
    // Requested failures are tested before SDL opens anything, so this return has nothing to
    // close.
    if (fails("inputDeviceCreate", &r)) return r;
    if (index < 0 || index >= inputDeviceCount(system)) return INPUT_DEVICE_NOT_REGISTERED;
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    if (!joy) return INPUT_DEVICE_NOT_REGISTERED;

    InputDevice* d = new InputDevice{};
    d->index = index;
    d->joystick = joy;
    d->autocenter = true;
    const char* name = SDL_JoystickName(joy);
    d->name = name ? name : "";
    int axes = SDL_JoystickNumAxes(joy), buttons = SDL_JoystickNumButtons(joy);
    int hats = SDL_JoystickNumHats(joy);
    // A negative count is an SDL error and becomes 0. The upper limits keep later indexing inside
    // InputJoyState: a device with 40 buttons is treated as having 32, and inputDeviceGetState
    // relies on that for its button loop.
    d->axes = axes < 0 ? 0 : (axes > INPUT_STATE_AXES ? INPUT_STATE_AXES : axes);
    d->buttons = buttons < 0 ? 0 : (buttons > INPUT_STATE_BUTTONS ? INPUT_STATE_BUTTONS : buttons);
    d->hats = hats < 0 ? 0 : (hats > INPUT_STATE_HATS ? INPUT_STATE_HATS : hats);
    for (int i = 0; i < INPUT_STATE_AXES; i++) {
        d->low[i] = kDefaultLow;
        d->high[i] = kDefaultHigh;
    }

    // Simulated axes take the place of real force hardware: haptic stays null, which is how the
    // effect functions know to skip SDL.
    uint32_t simulated = input::simulatedForceSlots(index);
    if (simulated) {
        d->simulated = true;
        // Drops slots the device has no axis for. With two axes the mask is 3, so a request for
        // slots 0 and 2 (binary 101) keeps slot 0.
        d->forceSlots = simulated & ((1u << d->axes) - 1);
    } else if (system->haptic && SDL_JoystickIsHaptic(joy) == SDL_TRUE) {
        // When this fails the device is still created, just without force slots.
        d->haptic = SDL_HapticOpenFromJoystick(joy);
        if (d->haptic) {
            // The haptic axes drive the joystick's first axes.
            int n = SDL_HapticNumAxes(d->haptic);
            if (n > d->axes) n = d->axes;
            // Sets one bit for each haptic axis, so two axes give binary 11. An error or zero
            // count leaves the slots empty.
            if (n > 0) d->forceSlots = (1u << n) - 1;
        }
    }
    *out = d;
    return INPUT_OK;
}

// The haptic handle was opened from the joystick, so it is closed first. Effects keep a pointer to
// the device and use it when released, so they must be released before this call.
void inputDeviceRelease(InputDevice* device) {
    if (!device) return;
    if (device->haptic) SDL_HapticClose(device->haptic);
    SDL_JoystickClose(device->joystick);
    delete device;
}

InputResult inputDeviceGetCaps(InputDevice* device, InputDeviceCaps* out) {
    if (!device || !out) return INPUT_INVALID_PARAM;
    InputResult r;
    if (fails("inputDeviceGetCaps", &r)) return r;
    out->axes = device->axes;
    out->buttons = device->buttons;
    out->hats = device->hats;
    // Follows the slots rather than the haptic handle, so simulated devices count and a haptic
    // device without usable axes does not.
    out->force = device->forceSlots != 0;
    return INPUT_OK;
}

InputResult inputDeviceAxisInfo(InputDevice* device, int32_t axis, InputAxisInfo* out) {
    if (!device || !out) return INPUT_INVALID_PARAM;
    if (axis < 0 || axis >= device->axes) return INPUT_NOT_FOUND;
    // Axes fill the standard state in SDL's order, so an axis number and its slot are the same.
    out->slot = axis;
    out->forceActuator = (device->forceSlots >> axis) & 1;
    out->maxForce = 0.0f;
    return INPUT_OK;
}

const char* inputDeviceName(InputDevice* device) {
    return device ? device->name.c_str() : "";
}

InputResult inputDeviceSetRange(InputDevice* device, int32_t slot, int32_t low, int32_t high) {
    if (!device) return INPUT_INVALID_PARAM;
    if (slot < 0 || slot >= device->axes) return INPUT_NOT_FOUND;
    // The ends must differ and ascend. Argument checks come before the failure test, so a bad call
    // does not use up a requested failure.
    if (low >= high) return INPUT_INVALID_PARAM;
    if (device->acquired) return INPUT_ACQUIRED;
    InputResult r;
    if (fails("inputDeviceSetRange", &r)) return r;
    device->low[slot] = low;
    device->high[slot] = high;
    return INPUT_OK;
}

// The flag is not stored, since scaleAxis applies neither dead zone nor saturation; only the
// released-device rule is enforced.
InputResult inputDeviceSetRaw(InputDevice* device, bool) {
    if (!device) return INPUT_INVALID_PARAM;
    if (device->acquired) return INPUT_ACQUIRED;
    InputResult r;
    if (fails("inputDeviceSetRaw", &r)) return r;
    return INPUT_OK;
}

InputResult inputDeviceAcquire(InputDevice* device) {
    if (!device) return INPUT_INVALID_PARAM;
    InputResult r;
    if (fails("inputDeviceAcquire", &r)) return r;
    // Tested before acquired, so a device unplugged while held answers INPUT_INPUT_LOST and not
    // INPUT_NO_EFFECT.
    if (checkLost(device)) return INPUT_INPUT_LOST;
    if (device->acquired) return INPUT_NO_EFFECT;
    device->acquired = true;
    return INPUT_OK;
}

InputResult inputDeviceUnacquire(InputDevice* device) {
    if (!device) return INPUT_INVALID_PARAM;
    InputResult r;
    if (fails("inputDeviceUnacquire", &r)) return r;
    // Also the answer after an unplugging was noticed, because checkLost has already released the
    // device.
    if (!device->acquired) return INPUT_NO_EFFECT;
    device->acquired = false;
    return INPUT_OK;
}

InputResult inputDeviceGetState(InputDevice* device, InputJoyState* out) {
    if (!device || !out) return INPUT_INVALID_PARAM;
    InputResult r;
    if (fails("inputDeviceGetState", &r)) return r;
    // The lock spans the update and all reads, so the state is one consistent snapshot. Every
    // return below must unlock first.
    SDL_LockJoysticks();
    SDL_JoystickUpdate();
    // Comes before the acquired test because checkLost clears that flag; the other order would
    // turn later reads of an unplugged device into INPUT_NOT_ACQUIRED.
    if (checkLost(device)) {
        SDL_UnlockJoysticks();
        return INPUT_INPUT_LOST;
    }
    if (!device->acquired) {
        SDL_UnlockJoysticks();
        return INPUT_NOT_ACQUIRED;
    }
    *out = InputJoyState{};
    // Slots without an axis read 0 whatever their range.
    for (int i = 0; i < INPUT_STATE_AXES; i++)
        out->axis[i] = i < device->axes ? scaleAxis(SDL_JoystickGetAxis(device->joystick, i),
                                                    device->low[i], device->high[i])
                                        : 0;
    // Missing hats need the centred value explicitly, since a zero would mean pushed up.
    for (int i = 0; i < INPUT_STATE_HATS; i++)
        out->hat[i] = i < device->hats ? hatAngle(SDL_JoystickGetHat(device->joystick, i))
                                       : INPUT_HAT_CENTRED;
    // Buttons past the device's count stay up from the clearing of the state above.
    for (int i = 0; i < device->buttons; i++)
        out->button[i] = SDL_JoystickGetButton(device->joystick, i) ? 0x80 : 0;
    SDL_UnlockJoysticks();
    return INPUT_OK;
}

InputResult inputDeviceSetAutocenter(InputDevice* device, bool on) {
    if (!device) return INPUT_INVALID_PARAM;
    // Starts as success because r is used on every path here: failures fall through to the
    // recorder instead of returning early.
    InputResult r = INPUT_OK;
    if (!fails("inputDeviceSetAutocenter", &r)) {
        if (device->acquired) {
            r = INPUT_ACQUIRED;
        } else if (device->haptic) {
            // Devices without an adjustable centring have none to switch off.
            if (SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER)
                r = SDL_HapticSetAutocenter(device->haptic, on ? 100 : 0) == 0 ? INPUT_OK
                                                                               : INPUT_GENERIC;
        } else if (!device->simulated) {
            // Real devices without force hardware refuse; simulated ones keep INPUT_OK, so the
            // call succeeds and is recorded.
            r = INPUT_UNSUPPORTED;
        }
        // The remembered setting changes only on success, which includes haptic devices that have
        // no adjustable centring.
        if (r == INPUT_OK) device->autocenter = on;
    }
    input::record("inputDeviceSetAutocenter", device, -1, -1, {on ? 1 : 0, 0, 0, 0}, r);
    return r;
}
