// Virtual keys from scancodes, key state, key messages and their characters.
#include "os_fixture.h"

namespace {

using KeysTest = OsTest;

// Several scancodes share one virtual key: both Enter keys give RETURN, and the left and right
// modifiers give the plain code. Pad digits give their NUMPAD codes here; the effect of NumLock is
// not part of this table and is tested with the desktop events at the end.
TEST(KeyTable, ScancodesGiveTheGamesVirtualKeys) {
    struct Case {
        SDL_Scancode sc;
        int vk;
    } cases[] = {
        {SDL_SCANCODE_A, 'A'},
        {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_RETURN, OS_VK_RETURN},
        {SDL_SCANCODE_KP_ENTER, OS_VK_RETURN},
        {SDL_SCANCODE_ESCAPE, OS_VK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, OS_VK_BACK},
        {SDL_SCANCODE_TAB, OS_VK_TAB},
        {SDL_SCANCODE_SPACE, OS_VK_SPACE},
        {SDL_SCANCODE_F1, OS_VK_F1},
        {SDL_SCANCODE_F10, OS_VK_F10},
        {SDL_SCANCODE_F12, OS_VK_F12},
        {SDL_SCANCODE_LEFT, OS_VK_LEFT},
        {SDL_SCANCODE_UP, OS_VK_UP},
        {SDL_SCANCODE_RIGHT, OS_VK_RIGHT},
        {SDL_SCANCODE_DOWN, OS_VK_DOWN},
        {SDL_SCANCODE_PAGEUP, OS_VK_PRIOR},
        {SDL_SCANCODE_PAGEDOWN, OS_VK_NEXT},
        {SDL_SCANCODE_HOME, OS_VK_HOME},
        {SDL_SCANCODE_END, OS_VK_END},
        {SDL_SCANCODE_INSERT, OS_VK_INSERT},
        {SDL_SCANCODE_DELETE, OS_VK_DELETE},
        {SDL_SCANCODE_PRINTSCREEN, OS_VK_SNAPSHOT},
        {SDL_SCANCODE_PAUSE, OS_VK_PAUSE},
        {SDL_SCANCODE_CAPSLOCK, OS_VK_CAPITAL},
        {SDL_SCANCODE_NUMLOCKCLEAR, OS_VK_NUMLOCK},
        {SDL_SCANCODE_SCROLLLOCK, OS_VK_SCROLL},
        {SDL_SCANCODE_KP_0, OS_VK_NUMPAD0},
        {SDL_SCANCODE_KP_5, OS_VK_NUMPAD0 + 5},
        {SDL_SCANCODE_KP_9, OS_VK_NUMPAD0 + 9},
        {SDL_SCANCODE_KP_MULTIPLY, OS_VK_MULTIPLY},
        {SDL_SCANCODE_KP_PLUS, OS_VK_ADD},
        {SDL_SCANCODE_KP_MINUS, OS_VK_SUBTRACT},
        {SDL_SCANCODE_KP_PERIOD, OS_VK_DECIMAL},
        {SDL_SCANCODE_KP_DIVIDE, OS_VK_DIVIDE},
        {SDL_SCANCODE_LSHIFT, OS_VK_SHIFT},
        {SDL_SCANCODE_RSHIFT, OS_VK_SHIFT},
        {SDL_SCANCODE_LCTRL, OS_VK_CONTROL},
        {SDL_SCANCODE_RCTRL, OS_VK_CONTROL},
        {SDL_SCANCODE_LALT, OS_VK_MENU},
        {SDL_SCANCODE_RALT, OS_VK_MENU},
        {SDL_SCANCODE_LGUI, OS_VK_LWIN},
        {SDL_SCANCODE_APPLICATION, OS_VK_APPS},
        {SDL_SCANCODE_SEMICOLON, OS_VK_OEM_1},
        {SDL_SCANCODE_EQUALS, OS_VK_OEM_PLUS},
        {SDL_SCANCODE_COMMA, OS_VK_OEM_COMMA},
        {SDL_SCANCODE_MINUS, OS_VK_OEM_MINUS},
        {SDL_SCANCODE_PERIOD, OS_VK_OEM_PERIOD},
        {SDL_SCANCODE_SLASH, OS_VK_OEM_2},
        {SDL_SCANCODE_GRAVE, OS_VK_OEM_3},
        {SDL_SCANCODE_LEFTBRACKET, OS_VK_OEM_4},
        {SDL_SCANCODE_BACKSLASH, OS_VK_OEM_5},
        {SDL_SCANCODE_RIGHTBRACKET, OS_VK_OEM_6},
        {SDL_SCANCODE_APOSTROPHE, OS_VK_OEM_7},
        {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osVirtualKeyFromScancode(c.sc), c.vk) << SDL_GetScancodeName(c.sc);
    // Values outside the scancode range, on either side, give 0 just as SDL_SCANCODE_UNKNOWN does,
    // so the argument must be checked before it is used as an index.
    EXPECT_EQ(osVirtualKeyFromScancode(-1), 0);
    EXPECT_EQ(osVirtualKeyFromScancode(100000), 0);
}

TEST_F(KeysTest, StateHasDownAndToggleBits) {
    makeWindow();
    // Key state changes when a message is taken, not when it is queued, so each simulated event is
    // drained before the state is read.
    auto press = [this](int vk, bool down) {
        osSimulateKey(vk, down);
        drain();
    };
    EXPECT_EQ(osGetKeyState('A'), 0);
    press('A', true);
    EXPECT_LT(osGetKeyState('A'), 0); // bit 15: negative as a 16-bit value
    press('A', false);
    EXPECT_EQ(osGetKeyState('A'), 0); // ordinary keys do not toggle

    for (int vk : {OS_VK_NUMLOCK, OS_VK_CAPITAL, OS_VK_PAUSE, OS_VK_SCROLL}) {
        press(vk, true);
        // Bit 15 says the key is down and bit 0 holds the toggle. One round goes 0x8001 on the
        // press, 0x8001 still on the held repeat, 0x0001 after the release, then 0x8000 and 0 for
        // the second press and release.
        EXPECT_EQ(osGetKeyState(vk), (int16_t)0x8001) << vk;
        press(vk, true); // held: no second flip
        press(vk, false);
        EXPECT_EQ(osGetKeyState(vk), 1) << vk;
        press(vk, true);
        press(vk, false);
        EXPECT_EQ(osGetKeyState(vk), 0) << vk;
    }

    // Either side holds the plain modifier down.
    press(OS_VK_LSHIFT, true);
    press(OS_VK_RSHIFT, true);
    press(OS_VK_LSHIFT, false);
    // The left key is up again but the right one is still held, so the plain SHIFT state must come
    // from both sides and not from the last event.
    EXPECT_LT(osGetKeyState(OS_VK_SHIFT), 0);
    press(OS_VK_RSHIFT, false);
    EXPECT_EQ(osGetKeyState(OS_VK_SHIFT), 0);

    uint8_t table[256];
    press(OS_VK_CAPITAL, true);
    press(OS_VK_CONTROL, true);
    ASSERT_TRUE(osGetKeyboardState(table));
    // The table has one byte per key, with down in bit 7 and the toggle in bit 0, so CapsLock,
    // 0x8001 as a key state, reads 0x81 here.
    EXPECT_EQ(table[OS_VK_CAPITAL], 0x81);
    EXPECT_EQ(table[OS_VK_CONTROL], 0x80);
    // Simulating the plain modifier also marks its left key as down.
    EXPECT_EQ(table[OS_VK_LCONTROL], 0x80);
    EXPECT_EQ(table['A'], 0x00);
}

// A quick Shift+A: all four events are queued before the game takes the first.
std::vector<int> shiftSeenByKey;
// Samples Shift at the moment each key message is handled, then passes the message on to
// recordingProc so that seenOf still works.
OsLResult shiftProbe(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    if (message == OS_WM_KEYDOWN || message == OS_WM_KEYUP)
        shiftSeenByKey.push_back(osGetKeyState(OS_VK_SHIFT) < 0);
    return recordingProc(w, message, wp, lp);
}

TEST_F(KeysTest, StateFollowsTheMessagesTaken) {
    OsWindow* w = makeWindow();
    osSetWindowProc(w, shiftProbe);
    shiftSeenByKey.clear();
    osSimulateKey(OS_VK_SHIFT, true);
    osSimulateKey('A', true);
    osSimulateKey('A', false);
    osSimulateKey(OS_VK_SHIFT, false);
    EXPECT_EQ(osGetKeyState(OS_VK_SHIFT), 0); // nothing taken yet
    pumpAll();
    // Shift down, A down and A up find Shift held. The release of Shift finds it up already, so a
    // message's own change is applied before the window procedure sees it.
    EXPECT_EQ(shiftSeenByKey, (std::vector<int>{1, 1, 1, 0}));
    auto chars = seenOf(OS_WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    // The capital shows that the character is made from the state at the time of taking; the
    // release of Shift was already queued by then.
    EXPECT_EQ(chars[0].w, (OsWParam)'A');

    // Keys queued for a window that goes away still count.
    osSimulateKey('C', true);
    osDestroyWindow(w);
    EXPECT_LT(osGetKeyState('C'), 0);
}

TEST_F(KeysTest, MessagesCarryRepeatsAndSystemKeys) {
    OsWindow* w = makeWindow();
    osSimulateKey('B', true);
    osSimulateKey('B', true); // the key repeats while held...
    osSimulateKey('B', true); // ...into one message with a count
    osSimulateKey('B', false);
    // Four events come out as three messages. The low bits of l count the presses, bit 30 says the
    // key was down before, and bit 31 marks a release: 1, then 0x40000002 for the two merged
    // repeats, then 0xC0000001.
    auto got = drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, (uint32_t)OS_WM_KEYDOWN);
    EXPECT_EQ(got[0].window, w);
    EXPECT_EQ(got[0].w, (OsWParam)'B');
    EXPECT_EQ((uint32_t)got[0].l, 1u);
    EXPECT_EQ(got[1].message, (uint32_t)OS_WM_KEYDOWN);
    EXPECT_EQ((uint32_t)got[1].l, (1u << 30) | 2u);
    EXPECT_EQ(got[2].message, (uint32_t)OS_WM_KEYUP);
    EXPECT_EQ((uint32_t)got[2].l, (3u << 30) | 1u);

    // A key counts as a system key when Alt is held without Control, when it is F10, or when it is
    // Alt itself. Control together with Alt gives ordinary messages again.
    struct Case {
        std::vector<int> held;
        int key;
        uint32_t down, up;
    } cases[] = {
        {{}, OS_VK_F10, OS_WM_SYSKEYDOWN, OS_WM_SYSKEYUP},
        {{OS_VK_MENU}, 'X', OS_WM_SYSKEYDOWN, OS_WM_SYSKEYUP},
        {{OS_VK_RMENU}, OS_VK_F1 + 3, OS_WM_SYSKEYDOWN, OS_WM_SYSKEYUP},
        {{OS_VK_CONTROL, OS_VK_MENU}, 'X', OS_WM_KEYDOWN, OS_WM_KEYUP},
        {{OS_VK_SHIFT}, 'X', OS_WM_KEYDOWN, OS_WM_KEYUP},
        {{}, OS_VK_MENU, OS_WM_SYSKEYDOWN, OS_WM_SYSKEYUP},
    };
    for (const Case& c : cases) {
        for (int k : c.held) osSimulateKey(k, true);
        // The messages of the held keys are thrown away here, so that two holds just the press and
        // release of the key under test.
        drain();
        osSimulateKey(c.key, true);
        osSimulateKey(c.key, false);
        auto two = drain();
        // Released before the checks, as a failing ASSERT leaves the test at once and the next
        // case must start with nothing held.
        for (int k : c.held) osSimulateKey(k, false);
        drain();
        ASSERT_EQ(two.size(), 2u) << c.key;
        EXPECT_EQ(two[0].message, c.down) << c.key;
        EXPECT_EQ(two[1].message, c.up) << c.key;
        EXPECT_EQ(two[0].w, (OsWParam)(c.key == OS_VK_RMENU ? OS_VK_MENU : c.key));
    }

    // Print-screen arrives only as its release.
    osSimulateKey(OS_VK_SNAPSHOT, true);
    osSimulateKey(OS_VK_SNAPSHOT, false);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, (uint32_t)OS_WM_KEYUP);
    EXPECT_EQ(got[0].w, (OsWParam)OS_VK_SNAPSHOT);
}

TEST_F(KeysTest, TranslateGivesTheKeysCharacter) {
    makeWindow();
    // Returns the character a key press gives while the keys in held are down, or -1 if there is
    // none. It takes the press from the queue, translates it and takes the character message which
    // that adds; && stops the chain at the first step that fails, and the keys are released either
    // way.
    auto charOf = [this](std::vector<int> held, int key) -> int {
        for (int k : held) osSimulateKey(k, true);
        drain();
        osSimulateKey(key, true);
        OsMsg m;
        int ch = -1;
        if (osPeekMessage(&m, nullptr, true) && m.message == OS_WM_KEYDOWN &&
            osTranslateMessage(&m) && osPeekMessage(&m, nullptr, true) && m.message == OS_WM_CHAR)
            ch = (int)m.w;
        osSimulateKey(key, false);
        for (int k : held) osSimulateKey(k, false);
        drain();
        return ch;
    };
    EXPECT_EQ(charOf({}, 'A'), 'a');
    EXPECT_EQ(charOf({OS_VK_SHIFT}, 'A'), 'A');
    EXPECT_EQ(charOf({}, '2'), '2');
    EXPECT_EQ(charOf({OS_VK_SHIFT}, '2'), '@');
    EXPECT_EQ(charOf({OS_VK_SHIFT}, OS_VK_OEM_7), '"');
    EXPECT_EQ(charOf({}, OS_VK_RETURN), '\r');
    EXPECT_EQ(charOf({}, OS_VK_NUMPAD0 + 7), '7');
    // Control with a letter gives the control character, the letter's code less 64: 'C' is 67, so
    // 3.
    EXPECT_EQ(charOf({OS_VK_CONTROL}, 'C'), 3);
    EXPECT_EQ(charOf({}, OS_VK_F1), -1);
    EXPECT_EQ(charOf({}, OS_VK_LEFT), -1);
    // A full press and release leaves just the toggle on, so Shift now turns letters back to small
    // ones.
    osSimulateKey(OS_VK_CAPITAL, true);
    osSimulateKey(OS_VK_CAPITAL, false);
    drain();
    EXPECT_EQ(charOf({}, 'A'), 'A');
    EXPECT_EQ(charOf({OS_VK_SHIFT}, 'A'), 'a');
    EXPECT_EQ(charOf({}, '2'), '2'); // CapsLock leaves the digits alone
}

// Puts a raw event into SDL's own queue, the way a real keyboard would, past osSimulateKey. Only
// the scancode is filled in and the keycode stays zero, so the key has to be found from the
// scancode.
void pushKey(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

TEST_F(KeysTest, DesktopKeysBehaveAsSimulatedOnes) {
    OsWindow* w = makeWindow();
    // The pushed events carry window id 0, so the window is given the focus explicitly before they
    // arrive.
    osSetFocus(w);
    pushKey(SDL_SCANCODE_LCTRL, true);
    pushKey(SDL_SCANCODE_LCTRL, true, true);
    auto got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].w, (OsWParam)OS_VK_CONTROL);
    // SDL's repeat flag must come out as bit 30, the same mark a repeated simulated press gets.
    EXPECT_EQ((uint32_t)got[1].l & (1u << 30), 1u << 30);
    EXPECT_LT(osGetKeyState(OS_VK_CONTROL), 0);
    EXPECT_LT(osGetKeyState(OS_VK_LCONTROL), 0);
    pushKey(SDL_SCANCODE_LCTRL, false);
    drain();
    EXPECT_EQ(osGetKeyState(OS_VK_CONTROL), 0);

    // With NumLock off the pad moves the caret; its release matches its press even when
    // NumLock changes while it is held.
    pushKey(SDL_SCANCODE_KP_8, true);
    OsMsg peeked;
    // A peek that removes nothing, needed for the order: it brings the pad press in while NumLock
    // is still off. Without it the simulated NumLock events would be queued ahead of the press.
    osPeekMessage(&peeked, nullptr, false); // the desktop's events are pumped here
    osSimulateKey(OS_VK_NUMLOCK, true);
    osSimulateKey(OS_VK_NUMLOCK, false);
    pushKey(SDL_SCANCODE_KP_8, false);
    pushKey(SDL_SCANCODE_KP_8, true);
    got = drain();
    // The five are Up pressed, NumLock pressed and released, Up released, and NUMPAD8 pressed.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].w, (OsWParam)OS_VK_UP);
    EXPECT_EQ(got[3].message, (uint32_t)OS_WM_KEYUP);
    EXPECT_EQ(got[3].w, (OsWParam)OS_VK_UP);
    EXPECT_EQ(got[4].w, (OsWParam)(OS_VK_NUMPAD0 + 8));
    // Had the release been looked up afresh with NumLock on, it would have gone to NUMPAD8 and Up
    // would have stayed down.
    EXPECT_EQ(osGetKeyState(OS_VK_UP), 0);
}

} // namespace
