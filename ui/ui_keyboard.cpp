// The keyboard: the key table by virtual key, the key queue and the translation to characters.
// The tick thread reads and clears pressed bits while the main thread rewrites the table, so
// every byte is atomic and rewritten by compare-and-swap: no press is lost or repeated.
#include "ui/ui_local.h"

#include <atomic>

#include "platform/os/os.h"

namespace {

std::atomic<uint8_t> g_keys[256];
std::atomic<bool> g_activity{false};

// The key queue: 16 entries of (virtual key << 8 | key flags), and beside them each press's
// character from the desktop's layout (KEY_CHAR_*).
uint16_t g_keyQueue[16];
int16_t g_keyChars[16];
uint8_t g_keyWrite = 0;
uint8_t g_keyRead = 0;
// The entries of the press queued last, waiting for the layout's character.
uint8_t g_charFrom = 0, g_charCount = 0;

enum { VK_SNAPSHOT = 0x2C, VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_F4 = 0x73 };

bool keyQueuePush(uint16_t entry, int16_t ch) {
    uint8_t next = (g_keyWrite + 1) & 15;
    if (next == g_keyRead) return false;
    g_keyQueue[g_keyWrite] = entry;
    g_keyChars[g_keyWrite] = ch;
    g_keyWrite = next;
    return true;
}

bool systemDown(int vk) {
    return (osGetKeyState(vk) & 0x8000) != 0;
}
bool systemToggled(int vk) {
    return (osGetKeyState(vk) & 1) != 0;
}

// Records a key press with the modifier state of this moment.
int32_t recordPress(int32_t vk, int32_t repeat, bool layoutChar) {
    uint8_t flags = KEY_DOWN | KEY_PRESSED;
    if (systemToggled(OS_VK_NUMLOCK)) flags |= KEY_NUMLOCK;
    if (systemToggled(OS_VK_CAPITAL)) flags |= KEY_CAPSLOCK;
    if (systemDown(OS_VK_MENU)) flags |= KEY_ALT;
    if (systemDown(OS_VK_CONTROL)) flags |= KEY_CTRL;
    if (systemDown(OS_VK_SHIFT)) flags |= KEY_SHIFT;
    g_keys[vk & 0xFF].store(flags);
    g_activity.store(true);
    int32_t queued = 0;
    g_charFrom = g_keyWrite;
    for (int32_t i = 0; i < repeat; ++i) {
        if (!keyQueuePush((uint16_t)(((vk & 0xFF) << 8) | flags),
                          layoutChar ? int16_t(KEY_CHAR_NONE) : int16_t(0)))
            break;
        ++queued;
    }
    g_charCount = layoutChar ? (uint8_t)queued : 0;
    return queued;
}

// Clears bit 1 when set; true when it was.
bool takePressed(int32_t vk) {
    return (g_keys[vk & 0xFF].fetch_and((uint8_t)~KEY_PRESSED) & KEY_PRESSED) != 0;
}

struct CharPair {
    char plain, shifted;
};

// The translation table by virtual key; keys not listed give 0.
struct CharTable {
    CharPair c[256] = {};
    CharTable() {
        c[0x08] = {8, 8};
        c[0x09] = {9, 9};
        c[0x0D] = {10, 10};
        c[0x20] = {' ', ' '};
        const char* shiftedDigits = ")!@#$%^&*(";
        for (int i = 0; i < 10; ++i) c[0x30 + i] = {(char)('0' + i), shiftedDigits[i]};
        for (int i = 0; i < 26; ++i) c[0x41 + i] = {(char)('a' + i), (char)('A' + i)};
        for (int i = 0; i < 10; ++i) c[0x60 + i] = {(char)('0' + i), (char)('0' + i)};
        c[0x6A] = {'*', '*'};
        c[0x6B] = {'+', '+'};
        c[0x6D] = {'-', '-'};
        c[0x6E] = {'.', '.'};
        c[0x6F] = {'/', '/'};
        c[0xBA] = {';', ':'};
        c[0xBB] = {'=', '+'};
        c[0xBC] = {',', '<'};
        c[0xBD] = {'-', '_'};
        c[0xBE] = {'.', '>'};
        c[0xBF] = {'/', '?'};
        c[0xDB] = {'[', '{'};
        c[0xDC] = {'\\', '|'};
        c[0xDD] = {']', '}'};
        c[0xDE] = {'\'', '"'};
    }
};
const CharTable kChars;

} // namespace

void kbdReset() {
    for (auto& k : g_keys) k.store(0);
    g_activity.store(false);
    g_keyWrite = g_keyRead = 0;
    g_charCount = 0;
}

int32_t kbdKeyDown(int32_t vk, int32_t repeat, bool layoutChar) {
    if (vk == VK_SNAPSHOT) return 0;
    if (vk < 0 || vk > 255) return 0;
    return recordPress(vk, repeat, layoutChar);
}

void kbdKeyChar(int32_t ch) {
    ch &= 0xFF;
    if (!ch || !g_charCount) return;
    // Backspace, Tab, Enter and Ctrl with a letter are the keys' own: the table gives them.
    if (ch < 32) ch = 0;
    for (uint8_t i = 0; i < g_charCount; ++i) {
        const uint8_t at = (g_charFrom + i) & 15;
        // Only entries still queued and still waiting (a second character is not this press's).
        if (((at - g_keyRead) & 15) >= ((g_keyWrite - g_keyRead) & 15)) continue;
        if (g_keyChars[at] == KEY_CHAR_NONE) g_keyChars[at] = (int16_t)ch;
    }
    g_charCount = 0;
}

// The system sends no key-down for print-screen: its key-up is recorded as a press.
int32_t kbdKeyUp(int32_t vk, int32_t repeat) {
    if (vk != VK_SNAPSHOT) return 0;
    return recordPress(vk, repeat, false);
}

bool kbdHasKey() {
    return g_keyWrite != g_keyRead;
}

int32_t kbdQueueRoom() {
    return 15 - ((g_keyWrite - g_keyRead) & 15);
}

uint16_t kbdGetKey(int32_t* ch) {
    if (ch) *ch = 0;
    if (!kbdHasKey()) return 0;
    uint16_t e = g_keyQueue[g_keyRead];
    if (ch) *ch = g_keyChars[g_keyRead];
    g_keyRead = (g_keyRead + 1) & 15;
    return e;
}

void kbdClearPressed() {
    for (auto& k : g_keys) k.fetch_and((uint8_t)~KEY_PRESSED);
    g_activity.store(false);
    g_keyWrite = g_keyRead = 0;
    g_charCount = 0;
}

bool kbdIsDown(int32_t vk) {
    return (g_keys[vk & 0xFF].load() & KEY_DOWN) != 0;
}

bool kbdWasPressed(int32_t vk) {
    return takePressed(vk);
}

bool kbdWasPressedWithMods(int32_t vk, int32_t mask) {
    const uint8_t mods = KEY_SHIFT | KEY_CTRL | KEY_ALT;
    std::atomic<uint8_t>& k = g_keys[vk & 0xFF];
    uint8_t old = k.load();
    for (;;) {
        if (!(old & KEY_PRESSED)) return false;
        uint8_t want = (uint8_t)(mask & mods);
        if ((old & want) != want) return false;
        uint8_t outside = (uint8_t)(mods & ~want);
        // Not every modifier outside the mask may be down (so a mask of all three never
        // matches).
        if ((old & outside) == outside) return false;
        if (k.compare_exchange_weak(old, (uint8_t)(old & ~KEY_PRESSED))) return true;
    }
}

int32_t kbdTakeFunctionKey() {
    for (int32_t i = 0; i < 10; ++i)
        if (takePressed(OS_VK_F1 + i)) return i + 1;
    return 0;
}

bool kbdTakeActivity() {
    return g_activity.exchange(false);
}

int32_t kbdTakeFirstPressed() {
    for (int32_t vk = 0; vk < 256; ++vk)
        if (takePressed(vk)) return vk;
    return -1;
}

void kbdResync() {
    uint8_t sys[256];
    if (!osGetKeyboardState(sys)) return;
    // Alt+F4 reaches the program as Escape.
    if ((sys[OS_VK_MENU] & 0x80) && (sys[VK_F4] & 0x80)) {
        sys[OS_VK_MENU] &= (uint8_t)~0x80;
        sys[VK_F4] &= (uint8_t)~0x80;
        sys[VK_ESCAPE] |= 0x80;
    }
    if ((sys[VK_PAUSE] & 1) != (g_keys[VK_PAUSE].load() & KEY_TOGGLE)) sys[VK_PAUSE] |= 0x80;
    uint8_t mods = 0;
    if (sys[OS_VK_CONTROL] & 0x80) mods |= KEY_CTRL;
    if (sys[OS_VK_SHIFT] & 0x80) mods |= KEY_SHIFT;
    if (sys[OS_VK_MENU] & 0x80) mods |= KEY_ALT;
    if (sys[OS_VK_NUMLOCK] & 1) mods |= KEY_NUMLOCK;
    if (sys[OS_VK_CAPITAL] & 1) mods |= KEY_CAPSLOCK;
    for (int32_t vk = 0; vk < 256; ++vk) {
        std::atomic<uint8_t>& k = g_keys[vk];
        bool down = (sys[vk] & 0x80) != 0;
        uint8_t old = k.load();
        for (;;) {
            uint8_t b =
                (uint8_t)(mods | (sys[vk] & 1) | (down ? KEY_DOWN : 0) | (old & KEY_PRESSED));
            bool fresh = down && !(old & KEY_DOWN);
            if (fresh) b |= KEY_PRESSED;
            if (k.compare_exchange_weak(old, b)) {
                if (fresh) g_activity.store(true);
                break;
            }
        }
    }
}

bool kbdHasModifiers(int32_t flags, int32_t mask) {
    return (flags & mask & 0xFF) == (mask & 0xFF);
}

int32_t kbdToChar(int32_t vk, int32_t flags) {
    const int32_t layout = (flags >> 8) & 0x1FF;
    if (layout == KEY_CHAR_NONE) return 0;
    if (layout) return layout;
    vk &= 0xFF;
    if (!(flags & KEY_NUMLOCK) && ((vk >= 0x60 && vk <= 0x69) || vk == 0x6E)) return 0;
    bool shifted = (flags & KEY_SHIFT) != 0;
    if ((flags & KEY_CAPSLOCK) && vk >= 0x41 && vk <= 0x5A) shifted = !shifted;
    return (int32_t)(signed char)(shifted ? kChars.c[vk].shifted : kChars.c[vk].plain);
}

uint8_t kbdKeyByte(int32_t vk) {
    return g_keys[vk & 0xFF].load();
}
