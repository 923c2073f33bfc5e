// The controls record "wcntrls.cfg": the assignment of every driving control to a key, a
// joystick axis or half an axis, or a button; the names of devices and keys, the duplicate
// check and the file.
#include "core/core_controls.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

#include <bit>
#include <string.h>

static_assert(std::endian::native == std::endian::little, "the record is stored as it lies");

const ControlSettings g_controlsDefaults = {
    {
        {CONTROL_JOY1_X, 0, 0},    // steering, not inverted
        {CONTROL_BUTTON1, 0, 0},   // accelerator
        {CONTROL_BUTTON2, 0, 0},   // brake
        {CONTROL_KEYBOARD, 38, 0}, // shift up: up arrow
        {CONTROL_KEYBOARD, 40, 0}, // shift down: down arrow
        {CONTROL_JOY1_Y, 1, 0},    // reverse: the positive half
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
    },
    0,
};

// A player with only a keyboard: the arrows steer and work the pedals, A and Z shift, X is
// reverse.
const ControlSettings g_controlsKeyboard = {
    {
        {CONTROL_KEYBOARD, 37, 39}, // steering: left and right arrows
        {CONTROL_KEYBOARD, 38, 0},  // accelerator: up arrow
        {CONTROL_KEYBOARD, 40, 0},  // brake: down arrow
        {CONTROL_KEYBOARD, 'A', 0}, // shift up
        {CONTROL_KEYBOARD, 'Z', 0}, // shift down
        {CONTROL_KEYBOARD, 'X', 0}, // reverse
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
    },
    0,
};

ControlSettings g_controls = g_controlsDefaults;

namespace {

// Whether the record came from "wcntrls.cfg" (the player's own assignments).
bool s_controlsFromFile = false;

constexpr int kKinds = 26;
const char* s_kindNames[kKinds] = {};

struct KeyName {
    char name[4];
    uint8_t assignable;
};

struct KeyTable {
    KeyName key[256];
    constexpr void set(int k, const char* name, bool assignable) {
        bool ended = false;
        for (int i = 0; i < 4; i++) {
            ended = ended || i == 3 || name[i] == 0;
            key[k].name[i] = ended ? 0 : name[i];
        }
        key[k].assignable = assignable ? 1 : 0;
    }
    // A letter, digit or punctuation key: its character between apostrophes, as the
    // backslash key has always been named (the UI font draws a grave accent as a back-quote,
    // which read as a stray mark: "Keyboard `A'").
    constexpr void quoted(int k, char c, bool assignable) {
        const char name[4] = {'\'', c, '\'', 0};
        set(k, name, assignable);
    }
    constexpr KeyTable() : key() {
        for (KeyName& k : key) {
            k.name[0] = k.name[1] = k.name[2] = '?';
            k.name[3] = 0;
            k.assignable = 0;
        }
        set(8, "BkS", true);
        set(9, "Tab", true);
        set(33, "PgU", true);
        set(34, "PgD", true);
        set(35, "End", true);
        set(36, "Hme", true);
        // The arrows show the UI font's arrow glyphs.
        const char left[4] = {' ', '\x9C', ' ', 0}, up[4] = {' ', '\x9D', ' ', 0};
        const char right[4] = {' ', '\x9B', ' ', 0}, down[4] = {' ', '\x9E', ' ', 0};
        set(37, left, true);
        set(38, up, true);
        set(39, right, true);
        set(40, down, true);
        set(45, "Ins", true);
        set(46, "Del", true);
        for (char c = 'A'; c <= 'Z'; c++) {
            bool reserved =
                c == 'B' || c == 'H' || c == 'L' || c == 'O' || c == 'P' || c == 'R' || c == 'S';
            quoted(c, c, !reserved);
        }
        for (int d = 0; d <= 9; d++) {
            const char pad[4] = {'P', 'd', static_cast<char>('0' + d), 0};
            set(96 + d, pad, true);
            quoted(48 + d, static_cast<char>('0' + d), false);
        }
        set(106, " * ", true);
        set(107, "Pd+", true);
        set(109, "Pd-", true);
        set(110, "Pd.", true);
        set(111, "Pd/", true);
        set(144, "NmL", true);
        set(145, "ScL", true);
        quoted(186, ';', true);
        quoted(187, '=', true);
        quoted(189, '-', true);
        quoted(191, '/', true);
        quoted(192, '`', true);
        quoted(219, '[', true);
        set(220, "'\\'", true);
        quoted(221, ']', true);
        quoted(222, '\'', true);
        quoted(188, ',', false);
        quoted(190, '.', false);
        set(13, "Ent", false);
        set(17, "Ctl", false);
        set(18, "Alt", false);
        set(20, "Cap", false);
        set(27, "Esc", false);
        set(32, "Spc", false);
        set(44, "Sys", false);
        for (int f = 1; f <= 24; f++) {
            const char fn[4] = {'F', static_cast<char>(f < 10 ? '0' + f : '0' + f / 10),
                                static_cast<char>(f < 10 ? 0 : '0' + f % 10), 0};
            set(111 + f, fn, false);
        }
        set(160, "LtS", false);
        set(161, "RtS", false);
        set(163, "CtR", false);
        set(165, "AlR", false);
    }
};
constexpr KeyTable kKeys;

bool isAxisKind(int32_t kind) {
    return controlsAxisOfKind(kind) >= 0;
}

// Whether a stored assignment is one the readers can use; the record from a file is checked
// control by control.
bool assignmentValid(int control, const ControlAssignment& a) {
    if (a.kind < 0 || a.kind > CONTROL_NONE) return false;
    if (control >= CONTROL_GEAR1)
        return a.kind == CONTROL_NONE || a.kind == 0 || a.kind == 7 || a.kind == 8 ||
               (a.kind >= CONTROL_BUTTON3 && a.kind <= CONTROL_BUTTON3 + 13) ||
               a.kind == CONTROL_AUTOMATIC;
    if (a.kind == CONTROL_NONE) return false;
    if (a.kind == CONTROL_KEYBOARD) {
        bool keyOk = a.code >= 0 && a.code <= 255;
        if (control == CONTROL_STEER) keyOk = keyOk && a.code2 >= 0 && a.code2 <= 255;
        return keyOk;
    }
    if (isAxisKind(a.kind)) return a.code == 0 || a.code == 1;
    return true;
}

int32_t gearKindOf(int32_t value) {
    if (value == 0) return CONTROL_NONE;
    if (value == 1 || value == 2) return value + 6;
    if (value >= 3 && value <= 16) return value + 8;
    return 16;
}

bool controlsHome(void) {
    return fileSetDrive(homedrivenum) && fileChDir(homedir);
}

struct ControlNamesAtStart {
    ControlNamesAtStart() { controlNamesInit(); }
};
const ControlNamesAtStart s_namesAtStart;

} // namespace

void controlNamesInit(void) {
    for (int k = 0; k <= 6; k++) s_kindNames[k] = msgText(408 + k);
    s_kindNames[7] = msgText(417);
    s_kindNames[8] = msgText(418);
    s_kindNames[9] = msgText(415);
    s_kindNames[10] = msgText(416);
    for (int k = 11; k <= 24; k++) s_kindNames[k] = msgText(419 + k - 11);
    s_kindNames[25] = msgText(433);
}

const char* controlName(int32_t kind) {
    if (kind < 0 || kind >= kKinds || !s_kindNames[kind]) return "";
    return s_kindNames[kind];
}

const char* keyName(int32_t key) {
    return key >= 0 && key <= 255 ? kKeys.key[key].name : "???";
}

bool keyIsAssignable(int32_t key) {
    return key >= 0 && key <= 255 && kKeys.key[key].assignable != 0;
}

int32_t controlsLoad(void) {
    s_controlsFromFile = false;
    controlsHome();
    file_tag* f = nullptr;
    bool opened = fileOpenRead(&f, "wcntrls.cfg");
    if (!opened) {
        _Error("couldn't open: wcntrls.cfg\n");
    } else {
        ControlSettings read;
        bool ok = fileReadExact(f, &read, sizeof read);
        fileClose(f);
        if (!ok) {
            // A short file leaves the record as it was.
            _Error("couldn't read controls file\n");
            return 0;
        }
        for (int c = 0; c < CONTROL_COUNT; c++)
            g_controls.control[c] = assignmentValid(c, read.control[c])
                                        ? read.control[c]
                                        : g_controlsDefaults.control[c];
        g_controls.reserved = read.reserved;
    }
    for (int g = 0; g < 4; g++)
        g_controls.control[CONTROL_GEAR1 + g].kind = gearKindOf(g_prefs.gears[g]);
    s_controlsFromFile = opened;
    return opened ? 1 : 0;
}

int32_t controlsSave(void) {
    if (!libfileSetDrive(homedrivenum) || !libfileChDir(homedir)) {
        _Error("couldn't create wcntrls.cfg\n");
        return 0;
    }
    if (!coreSaveFile("wcntrls.cfg", &g_controls, sizeof g_controls, false)) {
        _Error("couldn't write controls out\n");
        return 0;
    }
    s_controlsFromFile = true;
    return 1;
}

bool controlsFindDuplicate(const ControlSettings* record) {
    const ControlAssignment& steer = record->control[CONTROL_STEER];
    if (steer.kind == CONTROL_KEYBOARD && steer.code == steer.code2) return true;
    for (int i = CONTROL_ACCEL; i <= CONTROL_REVERSE; i++) {
        const ControlAssignment& a = record->control[i];
        if (a.kind == steer.kind && (a.code == steer.code || a.code == steer.code2)) return true;
        for (int j = i + 1; j <= CONTROL_REVERSE; j++) {
            const ControlAssignment& b = record->control[j];
            if (a.kind == b.kind && a.code == b.code) return true;
        }
    }
    return false;
}

int32_t controlsAxisOfKind(int32_t kind) {
    switch (kind) {
    case CONTROL_JOY1_X: return 0;
    case CONTROL_JOY1_Y: return 1;
    case CONTROL_JOY2_X: return 2;
    case CONTROL_JOY2_Y: return 3;
    default: return -1;
    }
}

bool controlsFromFile(void) {
    return s_controlsFromFile;
}

int32_t controllerDeviceIndex(void) {
    return controlsAxisOfKind(g_controls.control[CONTROL_STEER].kind);
}
