// The arrow keys pressed and let go on the X display through its test extension, as a
// keyboard does: kept apart from the program's headers (X names clash with the UI library's).
#ifndef TESTS_E2E_DRIVE_KEYS_H
#define TESTS_E2E_DRIVE_KEYS_H

// Opens $DISPLAY; false when it cannot.
bool driveKeysOpen(void);
// key: 'L', 'R', 'U' or 'D' (the left, right, up and down arrows) or 'X' (the X key);
// anything else is no key.
void driveKeysSet(char key, bool down);
void driveKeysFlush(void);
void driveKeysClose(void);

// The steering and the pedal key held ('-' none). A change lets go of the old key and
// presses the new; every few calls the held ones are pressed again, so that a press lost on
// the way cannot leave the car without it. Flushed at once.
struct DriveKeysHeld {
    char steer = '-', pedal = '-';
    int looks = 0;
    void Press(char steerKey, char pedalKey, int againEvery);
};

#endif
