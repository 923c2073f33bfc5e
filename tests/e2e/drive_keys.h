// The arrow keys pressed and let go on the X display through its test extension, as a
// keyboard does: kept apart from the program's headers (X names clash with the UI library's).
#ifndef TESTS_E2E_DRIVE_KEYS_H
#define TESTS_E2E_DRIVE_KEYS_H

// Opens $DISPLAY; false when it cannot.
bool driveKeysOpen(void);
// key: 'L', 'R', 'U' or 'D' (the left, right, up and down arrows); anything else is no key.
void driveKeysSet(char key, bool down);
void driveKeysFlush(void);
void driveKeysClose(void);

#endif
