// The port's devices: every attached joystick or wheel opened through the input layer, its
// axes, buttons and hats numbered into the port's space, and its state read each poll.
#include "platform/input/joyport_local.h"

#include <bit>
#include <stdio.h>

namespace {

// The lowest number not given out yet; 32 when all are.
int32_t lowestClear(uint32_t mask) {
    // Counts the set bits from the bottom up to the first clear one: 0b0111 gives 3.
    return std::countr_one(mask);
}

// In the order of the state's axis slots; used only in the error text of prepare.
const char* const kAxisNames[INPUT_STATE_AXES] = {"X", "Y", "Z", "RX", "RY", "RZ", "U", "V"};

// Unacquires, sets the ranges and raw values, acquires and reads the neutral state; false
// when the device cannot be used.
bool prepare(JoyDevice& d) {
    InputDevice* dev = d.device;
    inputDeviceUnacquire(dev);
    for (int32_t slot = 0; slot < INPUT_STATE_AXES; slot++) {
        InputResult r = inputDeviceSetRange(dev, slot, JOY_RANGE_LOW, JOY_RANGE_HIGH);
        // Every slot is tried, whether or not the device has it, so INPUT_NOT_FOUND passes without
        // a message. Other failures are reported but do not reject the device.
        if (r != INPUT_NOT_FOUND && !inputSucceeded(r))
            _Error("SetProperty(RANGE, %s axis) failed.\n", kAxisNames[slot]);
    }
    if (!inputSucceeded(inputDeviceSetRaw(dev, true)))
        _Error("SetProperty to raw values failed.\n");
    if (!inputSucceeded(inputDeviceAcquire(dev))) {
        _Error("PrepareDevice() failed\n");
        return false;
    }
    InputDeviceCaps caps;
    if (!inputSucceeded(inputDeviceGetState(dev, &d.state)) ||
        !inputSucceeded(inputDeviceGetCaps(dev, &caps)))
        return false;
    // Whatever the controls show at this moment becomes the state that joyDevicesRead falls back
    // on when a read fails.
    d.neutral = d.state;
    d.axisCapacity = caps.axes < JOY_ROWS ? caps.axes : JOY_ROWS;
    d.buttonCount = caps.buttons;
    d.hatCount = caps.hats;
    return true;
}

void numberAxes(JoyDevice& d) {
    // The device's axes take one unbroken run of numbers, which joyDeviceOfAxis relies on to find
    // the owner by range. After a device with three axes the mask is 0b111 and the next one starts
    // at 3.
    d.firstAxis = lowestClear(g_joy.axisNumbers);
    d.axisCount = 0;
    for (int32_t i = 0; i < d.axisCapacity && d.firstAxis + d.axisCount < JOY_ROWS; i++) {
        InputAxisInfo info;
        // An axis without information uses up no number, so k can fall behind i. axisSlot[k] keeps
        // where the axis really lies in the state.
        if (!inputSucceeded(inputDeviceAxisInfo(d.device, i, &info))) continue;
        int32_t k = d.axisCount++;
        d.axisSlot[k] = info.slot;
        d.axisForce[k] = info.forceActuator;
        d.axisMaxForce[k] = info.forceActuator ? info.maxForce : 0.0f;
        for (InputEffect*& e : d.effect[k]) e = nullptr;
        g_joy.axisNumbers |= 1u << (d.firstAxis + k);
    }
}

void numberButtons(JoyDevice& d) {
    d.firstButton = lowestClear(g_joy.buttonNumbers);
    // Buttons that do not fit in the room left get no number and are not reported by the port.
    int32_t room = JOY_BUTTONS - d.firstButton;
    d.buttonsNumbered = d.buttonCount < room ? d.buttonCount : room;
    for (int32_t i = 0; i < d.buttonsNumbered; i++)
        g_joy.buttonNumbers |= 1u << (d.firstButton + i);
}

// A hat gives four pseudo-buttons: up, right, down, left.
void numberHats(JoyDevice& d) {
    d.firstHat = lowestClear(g_joy.buttonNumbers);
    d.hatsNumbered = 0;
    for (int32_t h = 0; h < d.hatCount && h < INPUT_STATE_HATS; h++) {
        int32_t p = lowestClear(g_joy.buttonNumbers);
        // A hat needs four bits in a row. From 28 it takes 28 to 31; from 29 its last bit would
        // fall outside the 32-bit mask.
        if (p >= 29) break;
        g_joy.buttonNumbers |= 0xFu << p;
        d.hatsNumbered++;
    }
}

int32_t hatButton(uint32_t d) {
    // The angle is in hundredths of a degree, and each side covers 90 degrees around its
    // direction: 4500 is still up, 4501 is right. A diagonal thus gives one button, not two. A
    // centred value of -1 arrives as a large unsigned number and passes all the ranges.
    if (d <= 4500 || (d > 31500 && d <= 35999)) return 0;
    if (d <= 13500) return 1;
    if (d <= 22500) return 2;
    if (d <= 31500) return 3;
    return -1; // centred
}

} // namespace

void joyDevicesOpen(void) {
    g_joy.system = inputCreate();
    if (!g_joy.system) {
        DebugPrintf("Joystick input could not start\n");
        return;
    }
    int32_t attached = inputDeviceCount(g_joy.system);
    for (int32_t i = 0; i < attached; i++) {
        InputDevice* dev = nullptr;
        if (!inputSucceeded(inputDeviceCreate(g_joy.system, i, &dev))) continue;
        // Devices beyond the table are released at once, so that none stays open without an owner.
        if (g_joy.deviceCount >= JOY_DEVICES) {
            inputDeviceRelease(dev);
            continue;
        }
        JoyDevice& d = g_joy.device[g_joy.deviceCount];
        d = JoyDevice{};
        d.device = dev;
        if (!prepare(d)) {
            inputDeviceRelease(dev);
            // The count has not moved yet, so the next device takes this slot and the table has no
            // gaps.
            d = JoyDevice{};
            continue;
        }
        DebugPrintf("Joystick %d: %s\n", g_joy.deviceCount, inputDeviceName(dev));
        g_joy.deviceCount++;
    }
    // Numbering waits until all devices are open and goes in three passes, because hats share the
    // button numbers and come after the buttons of every device. Two devices with ten buttons and
    // a hat each get buttons 0-9 and 10-19, then hats 20-23 and 24-27.
    for (int32_t k = 0; k < g_joy.deviceCount; k++) numberAxes(g_joy.device[k]);
    for (int32_t k = 0; k < g_joy.deviceCount; k++) numberButtons(g_joy.device[k]);
    for (int32_t k = 0; k < g_joy.deviceCount; k++) numberHats(g_joy.device[k]);
}

void joyDevicesClose(void) {
    // Effects go first, while the devices they were made on are still open and axisCount still
    // tells where to look for them.
    joyEffectsReleaseAll();
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        JoyDevice& d = g_joy.device[k];
        inputDeviceUnacquire(d.device);
        inputDeviceRelease(d.device);
        d = JoyDevice{};
    }
    g_joy.deviceCount = 0;
    inputRelease(g_joy.system);
    g_joy.system = nullptr;
}

void joyDevicesRead(void) {
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        JoyDevice& d = g_joy.device[k];
        InputResult r = inputDeviceGetState(d.device, &d.state);
        if (inputSucceeded(r)) continue;
        // A device that lost its input is taken back for the next read.
        if (r == INPUT_NOT_ACQUIRED || r == INPUT_INPUT_LOST) inputDeviceAcquire(d.device);
        // For this poll the device reads as it did when opened, so a button pressed since then
        // does not stay down when the device drops out.
        d.state = d.neutral;
    }
}

void joyAxesFromStates(uint32_t mask) {
    // The chosen axes are first marked as having no reading and then filled from the devices, so
    // an axis that no device owns ends at -1. Axes outside the mask keep their old value.
    for (int32_t i = 0; i < JOY_ROWS; i++)
        if ((mask >> i) & 1) g_joy.raw[i] = -1;
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        const JoyDevice& d = g_joy.device[k];
        for (int32_t i = 0; i < d.axisCount; i++) {
            int32_t n = d.firstAxis + i;
            if (!((mask >> n) & 1)) continue;
            int32_t v = d.state.axis[d.axisSlot[i]];
            // A genuine -1 would look like a missing reading, so it becomes 0.
            g_joy.raw[n] = v == -1 ? 0 : v;
        }
    }
}

uint32_t joyButtonsFromStates(void) {
    uint32_t bits = 0;
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        const JoyDevice& d = g_joy.device[k];
        for (int32_t i = 0; i < d.buttonsNumbered; i++)
            if (d.state.button[i] & 0x80) bits |= 1u << (d.firstButton + i);
        for (int32_t h = 0; h < d.hatsNumbered; h++) {
            int32_t b = hatButton(d.state.hat[h]);
            // Four bits per hat: with firstHat 20, the second hat pushed left gives 20 + 4 + 3,
            // bit 27.
            if (b >= 0) bits |= 1u << (d.firstHat + 4 * h + b);
        }
    }
    return bits;
}

JoyDevice* joyDeviceOfAxis(int32_t axis, int32_t* local) {
    // On a null return *local is left untouched, so callers may use it only with a device.
    if (!g_joy.open || g_joy.ownDriver || axis < 0) return nullptr;
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        JoyDevice& d = g_joy.device[k];
        if (axis >= d.firstAxis && axis < d.firstAxis + d.axisCount) {
            *local = axis - d.firstAxis;
            return &d;
        }
    }
    return nullptr;
}

namespace {

// The standard state's axes as a player finds them named in a joystick's settings.
const char* const kSlotNames[INPUT_STATE_AXES] = {
    "X axis", "Y axis", "Z axis", "X rotation", "Y rotation", "Z rotation", "slider 1", "slider 2"};

} // namespace

bool joyportRowName(int32_t row, const char** device, char* input, size_t inputSize) {
    if (!g_joy.open || row < 0 || row >= g_joy.cal.rowCount || row >= JOY_ROWS) return false;
    int32_t local = 0;
    const JoyDevice* d = joyDeviceOfAxis(g_joy.rowAxis[row], &local);
    if (!d) return false;
    const int32_t slot = d->axisSlot[local];
    *device = inputDeviceName(d->device);
    // A slot outside the standard names falls back to the axis's place on its own device, counted
    // from 1.
    if (slot >= 0 && slot < INPUT_STATE_AXES)
        snprintf(input, inputSize, "%s", kSlotNames[slot]);
    else
        snprintf(input, inputSize, "axis %d", local + 1);
    return true;
}

bool joyportButtonName(int32_t n, const char** device, char* input, size_t inputSize) {
    if (!g_joy.open || g_joy.ownDriver || n < 0 || n >= JOY_BUTTONS) return false;
    static const char* const kHatSides[4] = {"up", "right", "down", "left"};
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        const JoyDevice& d = g_joy.device[k];
        *device = inputDeviceName(d.device);
        // *device is written for each device on the way, so it means something only when the
        // result is true.
        if (n >= d.firstButton && n < d.firstButton + d.buttonsNumbered) {
            snprintf(input, inputSize, "button %d", n - d.firstButton + 1);
            return true;
        }
        if (n >= d.firstHat && n < d.firstHat + 4 * d.hatsNumbered) {
            // Undoes the numbering of numberHats: with firstHat 20, button 25 gives p = 5, which
            // is "hat 2 right".
            const int32_t p = n - d.firstHat;
            snprintf(input, inputSize, "hat %d %s", p / 4 + 1, kHatSides[p % 4]);
            return true;
        }
    }
    return false;
}
