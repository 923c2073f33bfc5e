// Internals of the joystick port, shared by its files (and its tests).
#ifndef PLATFORM_INPUT_JOYPORT_LOCAL_H
#define PLATFORM_INPUT_JOYPORT_LOCAL_H

#include "platform/input/input.h"
#include "platform/input/joyport.h"
#include "platform/vexcore/vexcore.h"

#include <stddef.h>

enum {
    JOY_ROWS = 16, // calibrated axes
    JOY_BUTTONS = 32,
    JOY_DEVICES = 8,
    JOY_EFFECTS = 4, // per force axis: spring, damper, constant force, inertia
    JOY_CALIBRATION_BYTES = 532,
    JOY_CALIBRATION_VERSION = 256,
    JOY_RANGE_LOW = 1000,
    JOY_RANGE_HIGH = 25000,
};
// "TJOY" with T in the most significant byte, so the file begins "YOJT".
constexpr uint32_t JOY_CALIBRATION_MAGIC = 0x544A4F59u;

enum JoyEffect : int32_t { JOY_SPRING = 0, JOY_DAMPER = 1, JOY_FORCE = 2, JOY_INERTIA = 3 };

// The calibration record: the raw image of "WCALIB.VAL", little-endian. A row is one
// calibrated axis, in the order of the device axes it uses.
struct JoyCalibration {
    uint32_t magic;
    int32_t version;
    int32_t rowCount;
    uint32_t deviceAxisMask; // bit i: device axis i is present
    int32_t minimum[JOY_ROWS];
    int32_t lowEdge[JOY_ROWS];
    int32_t rest[JOY_ROWS];
    int32_t maximum[JOY_ROWS];
    int32_t highEdge[JOY_ROWS];
    uint32_t linearMask; // bit r: row r has the linear response
    float a[JOY_ROWS], b[JOY_ROWS], c[JOY_ROWS];
};
static_assert(sizeof(JoyCalibration) == JOY_CALIBRATION_BYTES);
static_assert(offsetof(JoyCalibration, minimum) == 16 && offsetof(JoyCalibration, lowEdge) == 80);
static_assert(offsetof(JoyCalibration, rest) == 144 && offsetof(JoyCalibration, maximum) == 208);
static_assert(offsetof(JoyCalibration, highEdge) == 272 &&
              offsetof(JoyCalibration, linearMask) == 336);
static_assert(offsetof(JoyCalibration, a) == 340 && offsetof(JoyCalibration, b) == 404 &&
              offsetof(JoyCalibration, c) == 468);

// One opened device and where its axes, buttons and hats sit in the port's numbering.
struct JoyDevice {
    InputDevice* device;
    InputJoyState state;
    InputJoyState neutral; // the state when it was prepared: read when it fails
    int32_t axisCapacity, buttonCount, hatCount;
    int32_t firstAxis, axisCount;
    int32_t axisSlot[JOY_ROWS];
    bool axisForce[JOY_ROWS];
    float axisMaxForce[JOY_ROWS];
    InputEffect* effect[JOY_ROWS][JOY_EFFECTS];
    int32_t firstButton, buttonsNumbered;
    int32_t firstHat, hatsNumbered;
};

struct JoyPort {
    JoyCalibration cal;
    int32_t rowAxis[JOY_ROWS]; // the device axis of each row
    float rowValue[JOY_ROWS];
    int32_t raw[JOY_ROWS]; // per device axis; -1 when absent
    // Button sets, bit n for button n.
    uint32_t moved, baseline, down, pressed, released;
    bool open;
    bool forceEnabled;
    bool ownDriver;
    InputSystem* system;
    JoyDevice device[JOY_DEVICES];
    int32_t deviceCount;
    uint32_t axisNumbers, buttonNumbers; // numbers given out so far
};
extern JoyPort g_joy;

// ---- the response curve of one row ----
struct JoyRowFit {
    int32_t lowEdge, highEdge;
    float a, b, c;
    bool linear;
};
// The curve through (low edge, -1), (rest, 0), (high edge, 1), or the linear response from
// the low to the high edge when that curve is not rising all the way.
JoyRowFit joyRowFit(int32_t minimum, int32_t rest, int32_t maximum);
// The value of a raw reading, -1..1 (0 for an absent axis or a range too small to use).
float joyRowEval(const JoyCalibration& cal, int32_t row, int32_t raw);

// ---- devices (the DirectInput path and the own driver) ----
// Opens every attached device and numbers its axes, buttons and hats.
void joyDevicesOpen(void);
void joyDevicesClose(void);
// Reads each device's state now (a device that fails gives its neutral state).
void joyDevicesRead(void);
// The raw values of the device axes in mask from the states read; -1 for the others.
void joyAxesFromStates(uint32_t mask);
// The buttons (and hat pseudo-buttons) of the states read.
uint32_t joyButtonsFromStates(void);
// The device and local axis of a global axis; null when no device has it.
JoyDevice* joyDeviceOfAxis(int32_t axis, int32_t* local);

// The name of a result as the log shows it.
const char* joyResultName(InputResult result);
// Releases the four effects of every axis.
void joyEffectsReleaseAll(void);

#endif
