// The joystick stand-in over SDL2's joystick and haptic API: every attached joystick or wheel
// as a device with the standard joystick state (eight axes, four hats, 32 buttons), axis
// ranges, acquisition, automatic centring and four kinds of force effect per axis.
//
// A recording mode lets tests see every force call, and give force axes to devices that have
// none (SDL's virtual joysticks), so the force path can be run without force hardware.
//
// The calls are made under the game lock; the recorder has a lock of its own.
#ifndef PLATFORM_INPUT_INPUT_H
#define PLATFORM_INPUT_INPUT_H

#include <stdint.h>

#include <string>
#include <vector>

// The result of a call. Success codes first; the rest are failures.
enum InputResult : int32_t {
    INPUT_OK = 0,
    INPUT_NO_EFFECT,               // nothing to do (already acquired or released)
    INPUT_PENDING,                 // not complete yet
    INPUT_DOWNLOAD_SKIPPED,        // parameters kept, the device was not updated
    INPUT_RESTARTED,               // the effect was stopped and started again
    INPUT_TRUNCATED,               // a value beyond the device's range was limited
    INPUT_TRUNCATED_AND_RESTARTED, // both of the above
    INPUT_FIRST_FAILURE,           // failures from here on
    INPUT_UNSUPPORTED = INPUT_FIRST_FAILURE,
    INPUT_NO_INTERFACE,
    INPUT_GENERIC,
    INPUT_NO_AGGREGATION,
    INPUT_DEVICE_NOT_REGISTERED,
    INPUT_INSUFFICIENT_PRIVILEGES,
    INPUT_DEVICE_FULL, // no room for another effect
    INPUT_MORE_DATA,
    INPUT_NOT_DOWNLOADED,
    INPUT_HAS_EFFECTS,
    INPUT_NOT_EXCLUSIVE_ACQUIRED,
    INPUT_INCOMPLETE_EFFECT,
    INPUT_NOT_BUFFERED,
    INPUT_EFFECT_PLAYING,
    INPUT_NOT_FOUND, // the device has no such axis
    INPUT_OTHER_APP_HAS_PRIORITY,
    INPUT_NOT_ACQUIRED, // read before the device was acquired
    INPUT_OUT_OF_MEMORY,
    INPUT_NOT_INITIALIZED,
    INPUT_INPUT_LOST, // the device was unplugged
    INPUT_INVALID_PARAM,
    INPUT_BAD_DRIVER_VERSION,
    INPUT_ACQUIRED, // not allowed while acquired
    INPUT_OLD_VERSION,
    INPUT_BETA_VERSION,
    INPUT_ALREADY_INITIALIZED,
};
inline bool inputSucceeded(InputResult r) {
    return r < INPUT_FIRST_FAILURE;
}

enum {
    INPUT_STATE_AXES = 8, // X, Y, Z, rotations about X, Y and Z, two sliders
    INPUT_STATE_HATS = 4,
    INPUT_STATE_BUTTONS = 32,
};
// Effect coefficients, magnitudes and gains run -10000..10000.
constexpr int32_t INPUT_FULL_SCALE = 10000;
// A hat's angle while it is not pushed.
constexpr uint32_t INPUT_HAT_CENTRED = 0xFFFFFFFFu;

// The standard joystick state: 80 bytes.
struct InputJoyState {
    int32_t axis[INPUT_STATE_AXES];      // within each axis' range
    uint32_t hat[INPUT_STATE_HATS];      // hundredths of a degree clockwise from up, or centred
    uint8_t button[INPUT_STATE_BUTTONS]; // bit 7 set while down
};
static_assert(sizeof(InputJoyState) == 80);

struct InputSystem;
struct InputDevice;
struct InputEffect;

// Starts the joystick (and, where there is one, the haptic) subsystem; null when that fails.
InputSystem* inputCreate(void);
void inputRelease(InputSystem* system);
// The joysticks attached now.
int32_t inputDeviceCount(InputSystem* system);
// Opens attached joystick index (0..count-1). The device starts released (not acquired).
InputResult inputDeviceCreate(InputSystem* system, int32_t index, InputDevice** out);
void inputDeviceRelease(InputDevice* device);

struct InputDeviceCaps {
    int32_t axes; // axes of the standard state the device fills (at most 8)
    int32_t buttons;
    int32_t hats;
    bool force; // the device plays force effects
};
InputResult inputDeviceGetCaps(InputDevice* device, InputDeviceCaps* out);
// Axis i of the device (0..caps.axes-1): its slot in the standard state, and whether it is
// a force actuator with the largest force it gives (newtons; 0 when unknown).
struct InputAxisInfo {
    int32_t slot;
    bool forceActuator;
    float maxForce;
};
InputResult inputDeviceAxisInfo(InputDevice* device, int32_t axis, InputAxisInfo* out);
const char* inputDeviceName(InputDevice* device);

// The values the axis in the slot reports, from its low end to its high end (default
// 0..65535). INPUT_NOT_FOUND when the device has no axis there.
InputResult inputDeviceSetRange(InputDevice* device, int32_t slot, int32_t low, int32_t high);
// Raw values: no dead zone and no saturation (the values are raw in any case; kept so that a
// caller can ask for it).
InputResult inputDeviceSetRaw(InputDevice* device, bool raw);
InputResult inputDeviceAcquire(InputDevice* device);
InputResult inputDeviceUnacquire(InputDevice* device);
// Reads the state now: INPUT_NOT_ACQUIRED before acquisition, INPUT_INPUT_LOST once the device
// is unplugged (the device then counts as released).
InputResult inputDeviceGetState(InputDevice* device, InputJoyState* out);
// The device centres itself when on (its default); only while released.
InputResult inputDeviceSetAutocenter(InputDevice* device, bool on);

enum InputEffectKind : int32_t {
    INPUT_EFFECT_SPRING = 0,
    INPUT_EFFECT_DAMPER = 1,
    INPUT_EFFECT_INERTIA = 2,
    INPUT_EFFECT_CONSTANT = 3,
};
// The parameters of an effect in full-scale units (INPUT_FULL_SCALE). Conditions (spring,
// damper, inertia) use offset and the coefficients on each side of it; the constant force
// uses magnitude. Values beyond full scale are limited and the call answers INPUT_TRUNCATED.
struct InputEffectParams {
    int32_t offset;
    int32_t positiveCoefficient;
    int32_t negativeCoefficient;
    int32_t magnitude;
    int32_t gain;
};
// Creates an effect of infinite duration on the axis in the slot and downloads it; needs an
// acquired device.
InputResult inputEffectCreate(InputDevice* device, InputEffectKind kind, int32_t slot,
                              const InputEffectParams& params, InputEffect** out);
// New parameters; restart stops and starts the effect with them.
InputResult inputEffectSetParams(InputEffect* effect, const InputEffectParams& params,
                                 bool restart);
// Whether the effect plays (started and not stopped since).
bool inputEffectIsPlaying(const InputEffect* effect);
InputResult inputEffectStart(InputEffect* effect);
InputResult inputEffectStop(InputEffect* effect);
void inputEffectRelease(InputEffect* effect);

// ---------------------------------------------------------------------------------------
// Recording: what the stand-in was asked to do
// ---------------------------------------------------------------------------------------

struct InputCall {
    std::string name; // the stand-in function, e.g. "inputEffectSetParams"
    int32_t device;   // the joystick index the device was opened from
    int32_t slot;     // the axis slot, or -1
    int32_t kind;     // the effect kind, or -1
    int32_t value[4]; // offset, coefficients and magnitude, or the call's own arguments
    InputResult result;
};

void inputRecordBegin(void);
// Ends recording and hands over what was recorded.
std::vector<InputCall> inputRecordEnd(void);
std::vector<InputCall> inputRecordPeek(void);
// While recording, devices opened from joystick index play force on the axis slots in mask
// (bit n for slot n), recorded instead of sent to hardware.
void inputRecordForceAxes(int32_t index, uint32_t slotMask);
// A call of the named function fails with result (device and effect calls): the next one,
// or the one after skip more calls.
void inputFailNext(const char* name, InputResult result, int32_t skip = 0);

#endif
