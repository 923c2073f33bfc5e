/*
 * Sends made-up key events over one X connection kept for the whole file: nothing goes out before
 * driveKeysOpen succeeds, and DriveKeysHeld::Press turns the wanted pair of keys into releases,
 * presses and a flush.
 */
#include "tests/e2e/drive_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Display* s_display = nullptr;

KeyCode codeOf(char key) {
    KeySym sym = 0;
    switch (key) {
    case 'L': sym = XK_Left; break;
    case 'R': sym = XK_Right; break;
    case 'U': sym = XK_Up; break;
    case 'D': sym = XK_Down; break;
    case 'X': sym = XK_x; break;
    // Keycode 0 makes driveKeysSet send nothing, so holdOne can pass '-' like a real key.
    default: return 0;
    }
    return XKeysymToKeycode(s_display, sym);
}

} // namespace

bool driveKeysOpen(void) {
    if (!s_display) s_display = XOpenDisplay(nullptr);
    return s_display != nullptr;
}

void driveKeysSet(char key, bool down) {
    if (!s_display) return;
    if (const KeyCode k = codeOf(key)) XTestFakeKeyEvent(s_display, k, down ? True : False, 0);
}

void driveKeysFlush(void) {
    if (s_display) XFlush(s_display);
}

void driveKeysClose(void) {
    if (s_display) XCloseDisplay(s_display);
    s_display = nullptr;
}

namespace {

void holdOne(char& held, char want, bool again) {
    if (held != want) {
        driveKeysSet(held, false);
        driveKeysSet(want, true);
        held = want;
    } else if (again) {
        driveKeysSet(held, true);
    }
}

} // namespace

void DriveKeysHeld::Press(char steerKey, char pedalKey, int againEvery) {
    // With againEvery 8, calls 8, 16 and so on repeat the held keys; with 0 nothing repeats and
    // looks stays put.
    const bool again = againEvery > 0 && ++looks % againEvery == 0;
    holdOne(steer, steerKey, again);
    holdOne(pedal, pedalKey, again);
    driveKeysFlush();
}
