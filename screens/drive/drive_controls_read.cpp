// Control reading: once per simulation step the assigned devices become the control values
// the player physics reads, with the automatic shifting and the braking help; the keyboard
// fallback, the digital flags and the neutral controls.
#include "screens/drive/drive_frame_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"
#include "ui/ui.h"

namespace {

// Whether an analog shift axis has come back below its threshold since it last shifted.
bool s_shiftLatch[2] = {true, true};

// Maps a control kind to a button number counted from 0, or -1 for a kind that is no button. The
// third button's kind starts a run of 14, giving numbers 2 to 15.
int32_t buttonIndex(int32_t kind) {
    if (kind == CONTROL_BUTTON1) return 0;
    if (kind == CONTROL_BUTTON2) return 1;
    if (kind >= CONTROL_BUTTON3 && kind <= CONTROL_BUTTON3 + 13) return kind - CONTROL_BUTTON3 + 2;
    return -1;
}

bool isAnalog(int32_t kind) {
    return kind == 1 || kind == 2 || controlsAxisOfKind(kind) >= 0;
}

// A kind without an axis reads as centred. The caller's array holds four axes, so the index has to
// stay below 4.
int32_t axisValue(const int32_t* axes, int32_t kind) {
    int32_t i = controlsAxisOfKind(kind);
    return i >= 0 ? axes[i] : 0;
}

// A key or button held down gives the whole travel.
int32_t digitalPedal(const ControlAssignment& a) {
    if (a.kind == CONTROL_KEYBOARD) return kbdIsDown(a.code) ? 1024 : 0;
    int32_t b = buttonIndex(a.kind);
    return b >= 0 && joyportButtonDown(b) ? 1024 : 0;
}

int32_t pedal(const ControlAssignment& a, int32_t digital, const int32_t* axes) {
    return digital ? digitalPedal(a) : controlsAxisHalf(a, axisValue(axes, a.kind));
}

// Reports a shift once per press, not for as long as the control is held. Keys and buttons use
// their own press state; an axis has none, so the latch supplies it.
int32_t shiftInput(const ControlAssignment& a, bool& latch, const int32_t* axes) {
    if (a.kind == CONTROL_KEYBOARD) return kbdWasPressed(a.code) ? 1 : 0;
    int32_t b = buttonIndex(a.kind);
    if (b >= 0) return joyportButtonPressed(b) ? 1 : 0;
    if (!isAnalog(a.kind)) return 0;
    return controlsShiftAxis(a, latch, axisValue(axes, a.kind));
}

int32_t gearInput(const ControlAssignment& a) {
    if (a.kind == CONTROL_KEYBOARD) return kbdWasPressed(a.code) ? 1 : 0;
    int32_t b = buttonIndex(a.kind);
    return b >= 0 && joyportButtonPressed(b) ? 1 : 0;
}

// The speed the racing lines ask for at the player's position.
int32_t brakeHelpTarget(bool onPitRoad) {
    int32_t d = playerPhysicsDistance();
    // On pit road only the pit line counts, wherever the car is across the track.
    if (onPitRoad) return lineSpeedAt(LINE_PIT, d);
    struct Point {
        int32_t lateral, speed;
    } line[3];
    for (int i = 0; i < 3; i++) line[i] = {lineLateralAt(i, d), lineSpeedAt(i, d)};
    // Ordered by lateral offset; a tie keeps the lower line first.
    for (int i = 1; i < 3; i++)
        for (int j = i; j > 0 && line[j].lateral < line[j - 1].lateral; j--) {
            Point t = line[j];
            line[j] = line[j - 1];
            line[j - 1] = t;
        }
    // Held in 64 bits so that the products outside the lines do not overflow.
    int64_t p = playerPhysicsLateral();
    // Interpolates the speed by lateral position, with 0x40000000 as 1.0. The added 1 keeps the
    // divisor from being zero when two lines coincide. With offsets 0 and 999, speeds 2000 and
    // 3000 and the car at 500, the result is 2500.
    auto between = [p](const Point& a, const Point& b) {
        Fixed30 f =
            fixMulDiv(static_cast<int32_t>(p - a.lateral), 0x40000000, b.lateral - a.lateral + 1);
        return a.speed + fixMul30(b.speed - a.speed, f);
    };
    // Outside the outermost line the speed drops in proportion to the distance: 30000 units beyond
    // it take off 2930.
    if (p < line[0].lateral)
        return line[0].speed - static_cast<int32_t>(5860 * (line[0].lateral - p) / 60000);
    if (p < line[1].lateral) return between(line[0], line[1]);
    if (p < line[2].lateral) return between(line[1], line[2]);
    return line[2].speed - static_cast<int32_t>(5860 * (p - line[2].lateral) / 60000);
}

} // namespace

int32_t controlsAxisNow(int32_t axis) {
    return joyportAxisCount() > axis ? static_cast<int32_t>(joyportAxis(axis) * 1024.0f) : 0;
}

int32_t controlsAxisHalf(const ControlAssignment& a, int32_t v) {
    // Code 0 selects the negative half of the axis, any other code the positive half; the unused
    // half reads 0. Readings under 50 are dropped, so 49 gives 0 and 50 gives 50.
    int32_t value = a.code == 0 ? (v < 0 ? -v : 0) : (v > 0 ? v : 0);
    return value < 50 ? 0 : value;
}

int32_t controlsShiftAxis(const ControlAssignment& a, bool& latch, int32_t v) {
    int32_t past = a.code == 0 ? (v <= 0 ? -v : 0) : v;
    // With the latch set, readings of 600, 700, 400 and 600 return 1, 0, 0 and 1: the axis must
    // come back to 500 or less before it can shift again.
    if (past > 500) {
        int32_t input = latch ? 1 : 0;
        latch = false;
        return input;
    }
    latch = true;
    return 0;
}

// Limits the driver's pedals by the car's speed against the target, then moves the net result at
// most 256 per step. On return with the help active, at least one pedal is zero. When the help
// does not run, both pedals are left as they came.
void controlsBrakeHelp(int32_t& throttle, int32_t& brake) {
    ControlValues& cv = g_controlValues;
    cv.autoBrakeActive = 0;
    RaceCar* car = g_playerCar;
    if (!car) return;
    bool pits = carOnPitRoad(car) || car->inPitArea;
    // The pit speed warning runs the help even with the option off. With the option on, a speedway
    // gets it only in the pits, other tracks everywhere.
    bool run = pitSpeedWarning() || (g_gameOptions.brakeHelp && (!trackOnSpeedway() || pits));
    if (!run) return;

    int32_t target = brakeHelpTarget(pits);
    int32_t cap = 1024, floor = 0;
    // Below this target neither pedal is limited, which also keeps small or negative targets out
    // of the division.
    if (target >= 11720) {
        int32_t ratio = fixMulDiv(100000, car->speed, target);
        if (ratio > 105000) {
            cap = 0;
            floor = 1024;
        } else if (ratio >= 97000) {
            // From 97 to 105 percent of the target the limit slides from full throttle to full
            // brake. At 97000 cap is 1024, at 101000 it is 0, and at 103000 it is -512, which
            // becomes a brake floor of 512 with the throttle shut.
            cap = 2048 * (105000 - ratio) / 8000 - 1024;
            if (cap < 0) {
                floor = -cap;
                cap = 0;
            }
        }
    }
    throttle = throttle < cap ? throttle : cap;
    brake = brake > floor ? brake : floor;
    // Pedals pressed together offset each other here. Going from 1024 to -1024 takes eight steps
    // of 256.
    int32_t combined = throttle - brake;
    cv.autoBrakeActive = 1;
    if (combined - cv.previousCombined >= 256)
        combined = cv.previousCombined + 256;
    else if (cv.previousCombined - combined >= 256)
        combined = cv.previousCombined - 256;
    cv.previousCombined = combined;
    if (combined < 0) {
        brake = -combined;
        throttle = 0;
    } else {
        throttle = combined;
        brake = 0;
    }
}

// Polls the devices, turns the assignments into local values, lets the brake help change the
// pedals and only then stores them. The poll must come before the axes and buttons are read.
void controlsRead(void) {
    ControlValues& cv = g_controlValues;
    const ControlAssignment* a = g_controls.control;
    vibeChairUpdate();
    joyportPoll();
    vibeChairChannelWrite(1);

    // Each axis is sampled once, so controls sharing an axis see the same reading in this step.
    int32_t axes[4];
    for (int i = 0; i < 4; i++) axes[i] = controlsAxisNow(i);

    int32_t steer;
    const ControlAssignment& s = a[CONTROL_STEER];
    if (!cv.steerDigital) {
        steer = axisValue(axes, s.kind);
        if (s.code == 1) steer = -steer;
    } else {
        // Both keys held cancel to 0.
        steer = (kbdIsDown(s.code) ? -1024 : 0) + (kbdIsDown(s.code2) ? 1024 : 0);
    }

    int32_t throttle = pedal(a[CONTROL_ACCEL], cv.throttleDigital, axes);
    g_tyreBrakeVB = 700;
    int32_t brake = pedal(a[CONTROL_BRAKE], cv.brakeDigital, axes);
    g_tyreBrakeVA = 900;

    int32_t reverse;
    const ControlAssignment& r = a[CONTROL_REVERSE];
    if (!cv.reverseDigital) {
        int32_t v = axisValue(axes, r.kind);
        // Takes one half of the axis as controlsAxisHalf does, but keeps readings under 50.
        reverse = r.code == 0 ? (v <= 0 ? -v : 0) : (v >= 0 ? v : 0);
    } else {
        reverse = digitalPedal(r);
    }
    vibeChairChannelWrite(2);

    if (g_gameOptions.shiftHelp) {
        // With shifting help on, -1 replaces the 0 or 1 of a driver's input, and the axis latches
        // stay as they were.
        cv.shiftUpInput = cv.shiftDownInput = -1;
        for (int32_t& g : cv.gearInput) g = -1;
    } else {
        cv.shiftUpInput = shiftInput(a[CONTROL_SHIFT_UP], s_shiftLatch[0], axes);
        cv.shiftDownInput = shiftInput(a[CONTROL_SHIFT_DOWN], s_shiftLatch[1], axes);
        for (int g = 0; g < 4; g++) cv.gearInput[g] = gearInput(a[CONTROL_GEAR1 + g]);
    }

    int32_t axis = controllerDeviceIndex();
    if (g_gameOptions.forceFeedback && axis >= 0 && joyportAxisHasForce(axis)) ffbSteeringUpdate();

    controlsBrakeHelp(throttle, brake);
    cv.steerInput = steer;
    cv.throttleInput = throttle;
    cv.brakeInput = brake;
    cv.reverseInput = reverse;
    // Counts down once per read, so the 2 set by controlsNeutral is gone after two reads.
    if (cv.shiftPause > 0) cv.shiftPause--;
    vibeChairChannelWrite(3);
}

bool controlsKeyboardFallback(void) {
    if (controlsFromFile()) return false;
    // The built-in assignments need a calibrated joystick: an attached one that has not been
    // set up reads nothing and the car would not move.
    for (int c = 0; c < CONTROL_GEAR1; c++) g_controls.control[c] = g_controlsKeyboard.control[c];
    controlsDeriveFlags();
    DebugPrintf(joyportAxisCount() > 0
                    ? "A joystick but no wcntrls.cfg: the keyboard drives until the controls "
                      "are set up\n"
                    : "No joystick and no wcntrls.cfg: the keyboard drives\n");
    return true;
}

const char* controlsSetUpNotice(void) {
    if (controlsFromFile() || joyportAxisCount() == 0) return nullptr;
    return "The keyboard drives: set up the joystick in OPTIONS, CONTROLS";
}

// Has to run after the assignments change, because controlsRead chooses between axis and key
// reading by these flags. Shift and gear controls need none, as they check their kind at each
// read.
void controlsDeriveFlags(void) {
    auto digital = [](int32_t kind) {
        return !(kind == 1 || kind == 2 || controlsAxisOfKind(kind) >= 0);
    };
    g_controlValues.steerDigital = digital(g_controls.control[CONTROL_STEER].kind);
    g_controlValues.throttleDigital = digital(g_controls.control[CONTROL_ACCEL].kind);
    g_controlValues.brakeDigital = digital(g_controls.control[CONTROL_BRAKE].kind);
    g_controlValues.reverseDigital = digital(g_controls.control[CONTROL_REVERSE].kind);
}

// Holds the car with full brake and no steering, throttle or reverse, until the next controlsRead
// overwrites the inputs.
void controlsNeutral(void) {
    ControlValues& cv = g_controlValues;
    cv.brakeInput = 1024;
    cv.steerInput = cv.throttleInput = cv.reverseInput = 0;
    cv.autoBrakeActive = 0;
    cv.shiftPause = 2;
}
