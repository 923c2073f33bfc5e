// Capturing a new assignment: the controls dialog polls until the player has pressed a key,
// released a joystick button or moved an axis away from where it rested.
#include "screens/drive/drive_frame_local.h"

#include "ui/ui.h"

namespace {

constexpr int32_t kNoKey = 255;

int32_t s_rest[4];
// The keys of this capture, by the steps count they were taken at (2 the first steering key).
int32_t s_keys[3] = {kNoKey, kNoKey, kNoKey};

struct Captured {
    int32_t kind;
    int32_t flag; // axis direction: 1 the positive side
};

bool captureJoystick(Captured& out) {
    int32_t count = joyportAxisCount();
    joyportPoll();
    for (int32_t b = 0; b < 16; b++) {
        if (!joyportButtonReleased(b)) continue;
        out.kind = b == 0 ? CONTROL_BUTTON1 : (b == 1 ? CONTROL_BUTTON2 : CONTROL_BUTTON3 + b - 2);
        out.flag = 0;
        joyportClearEvents();
        return true;
    }
    static const int32_t kKindOfAxis[4] = {CONTROL_JOY1_X, CONTROL_JOY1_Y, CONTROL_JOY2_X,
                                           CONTROL_JOY2_Y};
    for (int32_t axis = 0; axis < 4; axis++) {
        if (axis == 2 && count < 3) return false;
        int32_t v = axis == 3 && count < 4 ? 0 : controlsAxisNow(axis);
        for (int32_t positive = 0; positive < 2; positive++) {
            bool moved = positive ? v > s_rest[axis] + 100 : v < s_rest[axis] - 100;
            if (!moved) continue;
            out.kind = kKindOfAxis[axis];
            out.flag = positive;
            joyportClearEvents();
            return true;
        }
    }
    return false;
}

} // namespace

int32_t controlCaptureBegin(int32_t control) {
    kbdClearPressed();
    joyportPoll();
    for (int32_t axis = 0; axis < 4; axis++) s_rest[axis] = controlsAxisNow(axis);
    s_keys[0] = s_keys[1] = s_keys[2] = kNoKey;
    return control == CONTROL_STEER ? 2 : 1;
}

int32_t controlCaptureAssignment(int32_t control, int32_t steps, ControlAssignment* out) {
    if (steps <= 0) return 0;
    Captured got = {CONTROL_KEYBOARD, 0};
    int32_t key = kNoKey;
    if (kbdTakeActivity()) {
        key = kbdTakeFirstPressed();
        kbdClearPressed();
        // Escape ends the capture and keeps the assignment as it was. (Clearing the keys
        // took it from the key queue too: the dialog would never see it.)
        if (key == OS_VK_ESCAPE) return 0;
        if (!keyIsAssignable(key)) return steps;
        // The first steering key may only come from this capture: without it this key is
        // the first.
        if (control == CONTROL_STEER && steps == 1 && s_keys[2] == kNoKey) steps = 2;
        s_keys[steps > 2 ? 2 : steps] = key;
    } else if (joyportAxisCount() == 0 || !captureJoystick(got)) {
        return steps;
    }

    if (control == CONTROL_STEER) {
        if (got.kind == CONTROL_KEYBOARD) {
            out->kind = CONTROL_KEYBOARD;
            out->code = s_keys[2];
            out->code2 = steps == 1 ? s_keys[1] : kNoKey;
        } else if (controlsAxisOfKind(got.kind) >= 0) {
            out->kind = got.kind;
            out->code = got.flag;
            out->code2 = 1 - got.flag;
        }
    } else if (control <= CONTROL_REVERSE) {
        out->kind = got.kind;
        out->code = got.kind == CONTROL_KEYBOARD ? key : got.flag;
    }
    return steps - 1;
}
