// The controls record "wcntrls.cfg": which key, axis or button works each driving control,
// the names of devices and keys, the duplicate check and the file.
#ifndef CORE_CORE_CONTROLS_H
#define CORE_CORE_CONTROLS_H

#include <stdint.h>

// Device kinds of an assignment.
enum ControlKind : int32_t {
    CONTROL_KEYBOARD = 0,
    CONTROL_MOUSE_X = 1,
    CONTROL_MOUSE_Y = 2,
    CONTROL_MOUSE_BUTTON1 = 3,
    CONTROL_MOUSE_BUTTON2 = 4,
    CONTROL_JOY1_X = 5,
    CONTROL_JOY1_Y = 6,
    CONTROL_BUTTON1 = 7,
    CONTROL_BUTTON2 = 8,
    CONTROL_JOY2_X = 9,
    CONTROL_JOY2_Y = 10,
    CONTROL_BUTTON3 = 11, // .. CONTROL_BUTTON3 + 13 is button 16
    CONTROL_AUTOMATIC = 25,
    CONTROL_NONE = 26, // a gear button that is not assigned
};
// Controls of the record, in its order.
enum ControlIndex : int32_t {
    CONTROL_STEER = 0,
    CONTROL_ACCEL = 1,
    CONTROL_BRAKE = 2,
    CONTROL_SHIFT_UP = 3,
    CONTROL_SHIFT_DOWN = 4,
    CONTROL_REVERSE = 5,
    CONTROL_GEAR1 = 6, // .. CONTROL_GEAR1 + 3
    CONTROL_COUNT = 10,
};

struct ControlAssignment {
    int32_t kind;
    int32_t code;  // key code, or the axis direction flag
    int32_t code2; // keyboard steering: the key that steers right
};
// Steering, accelerator, brake, shift up, shift down, reverse, gears 1 to 4, then a reserved
// word; the raw image of "wcntrls.cfg", little-endian.
struct ControlSettings {
    ControlAssignment control[CONTROL_COUNT];
    int32_t reserved;
};
static_assert(sizeof(ControlSettings) == 124 && sizeof(ControlAssignment) == 12);
extern ControlSettings g_controls;
extern const ControlSettings g_controlsDefaults;
// The assignments of a player with only a keyboard.
extern const ControlSettings g_controlsKeyboard;

// Fills the device names from the message texts (runs among the static initialisers).
void controlNamesInit(void);
// The name of a device kind 0..25 ("" for another kind).
const char* controlName(int32_t kind);
// The name of a virtual key ("???" for a key without one).
const char* keyName(int32_t key);
bool keyIsAssignable(int32_t key);
// 1 when "wcntrls.cfg" was read whole, else 0 (the built-in or previous record is kept).
int32_t controlsLoad(void);
// 1 when written, else 0.
int32_t controlsSave(void);
bool controlsFindDuplicate(const ControlSettings* record);
// The steering assignment's axis: 0..3 for kinds 5, 6, 9, 10, else -1.
int32_t controllerDeviceIndex(void);
// The joystick axis of a device kind: 0..3 for kinds 5, 6, 9, 10, else -1.
int32_t controlsAxisOfKind(int32_t kind);
// Whether the record is the one in "wcntrls.cfg" (the player's own assignments): read by the
// last controlsLoad or written since.
bool controlsFromFile(void);

#endif
