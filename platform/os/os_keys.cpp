// Virtual keys, the key state kept from the events delivered, and key characters.
#include "platform/os/os_local.h"

#include <array>
#include <cstring>

namespace {

enum : uint8_t { DOWN = 0x80, TOGGLED = 0x01 };

struct KeyTable {
    std::array<std::atomic<uint8_t>, 256> bits{};
    bool down(int vk) const { return bits[vk & 0xFF].load() & DOWN; }
    bool toggled(int vk) const { return bits[vk & 0xFF].load() & TOGGLED; }
    void set(int vk, uint8_t bit, bool on) {
        uint8_t v = bits[vk].load();
        bits[vk] = on ? (uint8_t)(v | bit) : (uint8_t)(v & ~bit);
    }
    void clear() {
        for (auto& b : bits) b = 0;
    }
};

std::mutex keyLock; // orders updates; readers use the atomics
// As the desktop's events arrived, and as the game has taken their messages.
KeyTable actual, given;

// The scancode table, with the side of each modifier (the messages carry the plain one).
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> makeTable() {
    std::array<uint8_t, SDL_NUM_SCANCODES> t{};
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = (uint8_t)('A' + i);
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = (uint8_t)('1' + i);
    t[SDL_SCANCODE_0] = '0';
    t[SDL_SCANCODE_RETURN] = OS_VK_RETURN;
    t[SDL_SCANCODE_ESCAPE] = OS_VK_ESCAPE;
    t[SDL_SCANCODE_BACKSPACE] = OS_VK_BACK;
    t[SDL_SCANCODE_TAB] = OS_VK_TAB;
    t[SDL_SCANCODE_SPACE] = OS_VK_SPACE;
    t[SDL_SCANCODE_MINUS] = OS_VK_OEM_MINUS;
    t[SDL_SCANCODE_EQUALS] = OS_VK_OEM_PLUS;
    t[SDL_SCANCODE_LEFTBRACKET] = OS_VK_OEM_4;
    t[SDL_SCANCODE_RIGHTBRACKET] = OS_VK_OEM_6;
    t[SDL_SCANCODE_BACKSLASH] = OS_VK_OEM_5;
    t[SDL_SCANCODE_NONUSHASH] = OS_VK_OEM_5;
    t[SDL_SCANCODE_SEMICOLON] = OS_VK_OEM_1;
    t[SDL_SCANCODE_APOSTROPHE] = OS_VK_OEM_7;
    t[SDL_SCANCODE_GRAVE] = OS_VK_OEM_3;
    t[SDL_SCANCODE_COMMA] = OS_VK_OEM_COMMA;
    t[SDL_SCANCODE_PERIOD] = OS_VK_OEM_PERIOD;
    t[SDL_SCANCODE_SLASH] = OS_VK_OEM_2;
    t[SDL_SCANCODE_NONUSBACKSLASH] = OS_VK_OEM_102;
    t[SDL_SCANCODE_CAPSLOCK] = OS_VK_CAPITAL;
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = (uint8_t)(OS_VK_F1 + i);
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = (uint8_t)(OS_VK_F1 + 12 + i);
    t[SDL_SCANCODE_PRINTSCREEN] = OS_VK_SNAPSHOT;
    t[SDL_SCANCODE_SCROLLLOCK] = OS_VK_SCROLL;
    t[SDL_SCANCODE_PAUSE] = OS_VK_PAUSE;
    t[SDL_SCANCODE_INSERT] = OS_VK_INSERT;
    t[SDL_SCANCODE_HOME] = OS_VK_HOME;
    t[SDL_SCANCODE_PAGEUP] = OS_VK_PRIOR;
    t[SDL_SCANCODE_DELETE] = OS_VK_DELETE;
    t[SDL_SCANCODE_END] = OS_VK_END;
    t[SDL_SCANCODE_PAGEDOWN] = OS_VK_NEXT;
    t[SDL_SCANCODE_RIGHT] = OS_VK_RIGHT;
    t[SDL_SCANCODE_LEFT] = OS_VK_LEFT;
    t[SDL_SCANCODE_DOWN] = OS_VK_DOWN;
    t[SDL_SCANCODE_UP] = OS_VK_UP;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = OS_VK_NUMLOCK;
    t[SDL_SCANCODE_KP_DIVIDE] = OS_VK_DIVIDE;
    t[SDL_SCANCODE_KP_MULTIPLY] = OS_VK_MULTIPLY;
    t[SDL_SCANCODE_KP_MINUS] = OS_VK_SUBTRACT;
    t[SDL_SCANCODE_KP_PLUS] = OS_VK_ADD;
    t[SDL_SCANCODE_KP_ENTER] = OS_VK_RETURN;
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = (uint8_t)(OS_VK_NUMPAD0 + 1 + i);
    t[SDL_SCANCODE_KP_0] = OS_VK_NUMPAD0;
    t[SDL_SCANCODE_KP_PERIOD] = OS_VK_DECIMAL;
    t[SDL_SCANCODE_APPLICATION] = OS_VK_APPS;
    t[SDL_SCANCODE_LCTRL] = OS_VK_LCONTROL;
    t[SDL_SCANCODE_LSHIFT] = OS_VK_LSHIFT;
    t[SDL_SCANCODE_LALT] = OS_VK_LMENU;
    t[SDL_SCANCODE_LGUI] = OS_VK_LWIN;
    t[SDL_SCANCODE_RCTRL] = OS_VK_RCONTROL;
    t[SDL_SCANCODE_RSHIFT] = OS_VK_RSHIFT;
    t[SDL_SCANCODE_RALT] = OS_VK_RMENU;
    t[SDL_SCANCODE_RGUI] = OS_VK_RWIN;
    return t;
}
constexpr auto scancodeTable = makeTable();

int plainKey(int vk) {
    switch (vk) {
    case OS_VK_LSHIFT:
    case OS_VK_RSHIFT: return OS_VK_SHIFT;
    case OS_VK_LCONTROL:
    case OS_VK_RCONTROL: return OS_VK_CONTROL;
    case OS_VK_LMENU:
    case OS_VK_RMENU: return OS_VK_MENU;
    default: return vk;
    }
}

int sideKey(int vk) {
    switch (vk) {
    case OS_VK_SHIFT: return OS_VK_LSHIFT;
    case OS_VK_CONTROL: return OS_VK_LCONTROL;
    case OS_VK_MENU: return OS_VK_LMENU;
    default: return vk;
    }
}

bool isLockKey(int vk) {
    return vk == OS_VK_CAPITAL || vk == OS_VK_NUMLOCK || vk == OS_VK_SCROLL || vk == OS_VK_PAUSE;
}

// The left key of a sided pair; the right one follows it.
int leftOf(int plain) {
    return plain == OS_VK_SHIFT     ? OS_VK_LSHIFT
           : plain == OS_VK_CONTROL ? OS_VK_LCONTROL
                                    : OS_VK_LMENU;
}

// Changes one table for one key event.
void change(KeyTable& t, int side, bool down, bool toggled) {
    int plain = plainKey(side);
    t.set(side, DOWN, down);
    if (side != plain) t.set(plain, DOWN, t.down(leftOf(plain)) || t.down(leftOf(plain) + 1));
    t.set(plain, TOGGLED, toggled);
}

// US layout, unshifted and shifted, for the keys that give a character.
struct CharPair {
    uint8_t key;
    char plain, shifted;
};
constexpr CharPair charTable[] = {
    {'0', '0', ')'},
    {'1', '1', '!'},
    {'2', '2', '@'},
    {'3', '3', '#'},
    {'4', '4', '$'},
    {'5', '5', '%'},
    {'6', '6', '^'},
    {'7', '7', '&'},
    {'8', '8', '*'},
    {'9', '9', '('},
    {OS_VK_SPACE, ' ', ' '},
    {OS_VK_OEM_1, ';', ':'},
    {OS_VK_OEM_PLUS, '=', '+'},
    {OS_VK_OEM_COMMA, ',', '<'},
    {OS_VK_OEM_MINUS, '-', '_'},
    {OS_VK_OEM_PERIOD, '.', '>'},
    {OS_VK_OEM_2, '/', '?'},
    {OS_VK_OEM_3, '`', '~'},
    {OS_VK_OEM_4, '[', '{'},
    {OS_VK_OEM_5, '\\', '|'},
    {OS_VK_OEM_6, ']', '}'},
    {OS_VK_OEM_7, '\'', '"'},
    {OS_VK_OEM_102, '\\', '|'},
    {OS_VK_MULTIPLY, '*', '*'},
    {OS_VK_ADD, '+', '+'},
    {OS_VK_SUBTRACT, '-', '-'},
    {OS_VK_DECIMAL, '.', '.'},
    {OS_VK_DIVIDE, '/', '/'},
    {OS_VK_BACK, 8, 8},
    {OS_VK_TAB, 9, 9},
    {OS_VK_RETURN, 13, 13},
    {OS_VK_ESCAPE, 27, 27},
};

} // namespace

namespace os {

int sideKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return scancodeTable[scancode];
}

// With NumLock off the numeric pad moves the caret, as on the PC keyboard.
int numpadWithoutNumLock(int vk) {
    static constexpr uint8_t nav[10] = {OS_VK_INSERT, OS_VK_END,   OS_VK_DOWN,  OS_VK_NEXT,
                                        OS_VK_LEFT,   OS_VK_CLEAR, OS_VK_RIGHT, OS_VK_HOME,
                                        OS_VK_UP,     OS_VK_PRIOR};
    if (vk >= OS_VK_NUMPAD0 && vk <= OS_VK_NUMPAD0 + 9) return nav[vk - OS_VK_NUMPAD0];
    if (vk == OS_VK_DECIMAL) return OS_VK_DELETE;
    return vk;
}

bool keyDown(int vk) {
    return actual.down(vk);
}
bool keyToggled(int vk) {
    return actual.toggled(vk);
}

void applyKey(const KeyEffect& key) {
    if (!key.key) return;
    std::lock_guard<std::mutex> hold(keyLock);
    change(given, key.key, key.down, key.toggled);
}

void keyEvent(OsWindow* target, int vk, bool down, bool layoutChar) {
    if (vk <= 0 || vk > 0xFF) return;
    int side = sideKey(vk), plain = plainKey(side);
    bool wasDown, alt, ctrl, leftAlt;
    KeyEffect effect{(uint8_t)side, down, false};
    {
        std::lock_guard<std::mutex> hold(keyLock);
        wasDown = actual.down(side);
        bool altBefore = actual.down(OS_VK_MENU);
        effect.toggled = actual.toggled(plain) != (down && !wasDown && isLockKey(plain));
        change(actual, side, down, effect.toggled);
        alt = down ? actual.down(OS_VK_MENU) : altBefore;
        ctrl = actual.down(OS_VK_CONTROL);
        leftAlt = actual.down(OS_VK_LMENU);
    }
    // The system keeps print-screen's press to itself; only its release arrives. Without a
    // window to take them, keys count at once.
    if (!target || (down && plain == OS_VK_SNAPSHOT)) {
        applyKey(effect);
        return;
    }
    bool sys = plain == OS_VK_F10 || (alt && !ctrl);
    uint32_t message =
        down ? (sys ? OS_WM_SYSKEYDOWN : OS_WM_KEYDOWN) : (sys ? OS_WM_SYSKEYUP : OS_WM_KEYUP);
    uint32_t l = 1u;
    // With the left Alt held a key is a system key whatever the layout makes of it; the right
    // one may be the layout's AltGr (textInput).
    if (down && layoutChar && !(sys && leftAlt)) l |= OS_KEY_LAYOUT_CHAR;
    if (alt) l |= 1u << 29;
    if (wasDown || !down) l |= 1u << 30;
    if (!down) l |= 1u << 31;
    if (!post(target, message, (OsWParam)plain, (OsLParam)l,
              down && wasDown ? Merge::KeyRepeat : Merge::None, effect))
        applyKey(effect);
}

int characterOf(int vk) {
    // As the game sees it with this key's message just taken.
    bool shift = given.down(OS_VK_SHIFT), ctrl = given.down(OS_VK_CONTROL);
    bool alt = given.down(OS_VK_MENU);
    if (alt && !ctrl) return 0; // system keys give no character
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return vk - 'A' + 1;
        bool upper = shift != given.toggled(OS_VK_CAPITAL);
        return upper ? vk : vk - 'A' + 'a';
    }
    if (ctrl) return 0;
    if (vk >= OS_VK_NUMPAD0 && vk <= OS_VK_NUMPAD0 + 9) return '0' + vk - OS_VK_NUMPAD0;
    for (const CharPair& c : charTable)
        if (c.key == vk) return shift ? c.shifted : c.plain;
    return 0;
}

int windows1252Of(uint32_t c) {
    // 128 to 159 as Windows-1252 has them, but for 155 to 158: the fonts draw arrows there.
    static constexpr uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0,      0,      0,      0,      0x0178};
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (high[i] && high[i] == c) return 0x80 + i;
    return 0;
}

void textInput(const char* utf8) {
    char text[4];
    uint8_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p && n < 4;) {
        uint32_t c = *p++;
        if (c >= 0x80 && c < 0xC0) continue; // a stray continuation byte
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) c &= 0x3F >> more;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
        if (more) continue; // cut short
        if (int ch = windows1252Of(c)) text[n++] = char(ch);
    }
    if (!n) return;
    OsWindow* target = inputTarget();
    State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.queue.empty()) {
            Queued& q = s.queue.back();
            const uint32_t m = q.msg.message;
            if (q.msg.window == target && ((uint32_t)q.msg.l & OS_KEY_LAYOUT_CHAR) &&
                (m == OS_WM_KEYDOWN || m == OS_WM_SYSKEYDOWN)) {
                // A held key's repeats ride on the one message's count, as its character does.
                if (q.textLength) return;
                std::memcpy(q.text, text, n);
                q.textLength = n;
                // A character typed with the right Alt held came through it as AltGr: the
                // game gets a plain key-down, as a Windows desktop (which holds Ctrl with it)
                // gives it.
                q.msg.message = OS_WM_KEYDOWN;
                q.msg.l &= ~(OsLParam)(1u << 29);
                return;
            }
        }
    }
    // Text with no key-down of its own waiting (an input method's): characters by themselves.
    for (uint8_t i = 0; i < n; ++i) post(target, OS_WM_CHAR, (OsWParam)(unsigned char)text[i], 1);
}

void keysReset() {
    std::lock_guard<std::mutex> hold(keyLock);
    actual.clear();
    given.clear();
}

void keysFromDesktop() {
    if (!state().realDisplay) return;
    SDL_Keymod mod = SDL_GetModState();
    std::lock_guard<std::mutex> hold(keyLock);
    for (KeyTable* t : {&actual, &given}) {
        t->set(OS_VK_NUMLOCK, TOGGLED, mod & KMOD_NUM);
        t->set(OS_VK_CAPITAL, TOGGLED, mod & KMOD_CAPS);
    }
}

} // namespace os

extern "C" {

int16_t osGetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    uint8_t v = given.bits[virtualKey].load();
    return (int16_t)(((v & DOWN) ? 0x8000 : 0) | (v & TOGGLED));
}

bool osGetKeyboardState(uint8_t out[256]) {
    if (!out) return false;
    for (int i = 0; i < 256; ++i) out[i] = given.bits[i].load();
    return true;
}

int osVirtualKeyFromScancode(int scancode) {
    return plainKey(os::sideKeyFromScancode(scancode));
}

void osSimulateKey(int virtualKey, bool down) {
    os::keyEvent(os::inputTarget(), virtualKey, down);
}

} // extern "C"
