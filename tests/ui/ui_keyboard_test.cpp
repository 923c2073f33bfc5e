// The keyboard and mouse modules: translation to characters, the key queue, the
// resynchronisation from the system state, modifier tests and the mouse rectangle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/core_shell.h"
#include "platform/os/os.h"
#include "ui/ui.h"

namespace {

void releaseAll() {
    uint8_t state[256];
    osGetKeyboardState(state);
    for (int vk = 1; vk < 256; ++vk)
        if (state[vk] & 0x80) osSimulateKey(vk, false);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        releaseAll();
        kbdReset();
        UiEvent e;
        while (uiEventDequeue(&e)) {
        }
    }
    void TearDown() override { releaseAll(); }
};

TEST(KbdToChar, TranslationTable) {
    struct Case {
        int32_t vk, flags, want;
    } cases[] = {
        {0x65, 0, 0},                         // numeric-pad 5 without NumLock
        {0x65, KEY_NUMLOCK, '5'},             // and with it
        {0x6E, 0, 0},                         // numeric-pad point without NumLock
        {0x6A, 0, '*'},                       // numeric-pad star needs no NumLock
        {'A', KEY_SHIFT | KEY_CAPSLOCK, 'a'}, // CapsLock inverts Shift for letters
        {'A', KEY_CAPSLOCK, 'A'},
        {'A', 0, 'a'},
        {'1', KEY_SHIFT | KEY_CAPSLOCK, '!'}, // but not for digits
        {'0', KEY_SHIFT, ')'},
        {0x0D, 0, 10}, // Enter gives a line feed
        {0x08, KEY_SHIFT, 8},
        {0x20, 0, ' '},
        {0xDE, KEY_SHIFT, '"'},
        {0xDC, 0, '\\'},
        {0xBD, KEY_SHIFT, '_'},
        {0x70, 0, 0}, // F1 has no character
        {0xC0, 0, 0}, // not in the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(kbdToChar(c.vk, c.flags), c.want) << std::hex << c.vk << " " << c.flags;
}

TEST_F(Keyboard, AFullKeyQueueTakesWhatFits) {
    EXPECT_EQ(kbdKeyDown('K', 20), 15);
    EXPECT_EQ(kbdKeyDown('K', 1), 0);
    kbdClearPressed();
    // A message whose repeats do not all fit is not taken.
    EXPECT_TRUE(WinProcUI(OS_WM_KEYDOWN, 'K', 3));
    EXPECT_FALSE(WinProcUI(OS_WM_KEYDOWN, 'K', 20));
    EXPECT_TRUE(kbdIsDown('K'));
}

OsLResult keyWindowProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    if (WinProcUI(message, wp, lp)) return 0;
    return osDefWindowProc(w, message, wp, lp);
}

// A slow frame finds a whole typed line waiting: what does not fit the key queue waits for
// the next pass instead of being dropped, and the keys come in the order typed.
TEST_F(Keyboard, PressesBeyondTheQueueWaitForTheNextPass) {
    ASSERT_TRUE(osRegisterClass("KeyQueueTest", keyWindowProc));
    OsWindow* window = osCreateWindow("KeyQueueTest", "keys", OS_WS_POPUP, 0, 0, 64, 64);
    ASSERT_NE(window, nullptr);
    OsWindow* saved = shellMainWindow();
    shellMainWindowSet(window);
    const int typed = 24;
    for (int i = 0; i < typed; ++i) {
        ASSERT_TRUE(osPostMessage(window, OS_WM_KEYDOWN, 'A' + i, 1));
        ASSERT_TRUE(osPostMessage(window, OS_WM_KEYUP, 'A' + i, 1u | 3u << 30));
    }
    std::string got;
    for (int pass = 0; pass < 4 && (int)got.size() < typed; ++pass) {
        wmPumpMessages();
        while (kbdHasKey()) got += (char)(kbdGetKey() >> 8);
    }
    EXPECT_EQ(got, "ABCDEFGHIJKLMNOPQRSTUVWX");
    shellMainWindowSet(saved);
    osDestroyWindow(window);
    osUnregisterClass("KeyQueueTest");
}

TEST_F(Keyboard, PrintScreenIsRecordedOnItsRelease) {
    EXPECT_EQ(kbdKeyDown(0x2C, 1), 0);
    EXPECT_EQ(kbdKeyUp('A', 1), 0);
    EXPECT_EQ(kbdKeyUp(0x2C, 1), 1);
    EXPECT_TRUE(kbdWasPressed(0x2C));
    EXPECT_EQ(kbdGetKey() >> 8, 0x2C);
}

TEST_F(Keyboard, ResyncRecordsPressesAndReleases) {
    osSimulateKey('A', true);
    kbdResync();
    EXPECT_TRUE(kbdIsDown('A'));
    EXPECT_TRUE(kbdTakeActivity());
    EXPECT_TRUE(kbdWasPressed('A'));
    EXPECT_FALSE(kbdWasPressed('A'));
    // Still held: no fresh press.
    kbdResync();
    EXPECT_FALSE(kbdWasPressed('A'));
    osSimulateKey('A', false);
    kbdResync();
    EXPECT_FALSE(kbdIsDown('A'));
}

TEST_F(Keyboard, AltF4ArrivesAsEscape) {
    osSimulateKey(OS_VK_MENU, true);
    osSimulateKey(0x73, true);
    kbdResync();
    EXPECT_TRUE(kbdIsDown(0x1B));
    EXPECT_FALSE(kbdIsDown(0x73));
    EXPECT_FALSE(kbdIsDown(OS_VK_MENU));
    EXPECT_FALSE(kbdKeyByte('Z') & KEY_ALT);
}

TEST_F(Keyboard, KeyBytesCarryTheModifiers) {
    osSimulateKey(OS_VK_SHIFT, true);
    kbdKeyDown('S', 1);
    EXPECT_EQ(kbdKeyByte('S') & (KEY_SHIFT | KEY_DOWN | KEY_PRESSED),
              KEY_SHIFT | KEY_DOWN | KEY_PRESSED);
    uint16_t entry = kbdGetKey();
    EXPECT_EQ(entry >> 8, 'S');
    EXPECT_TRUE(kbdHasModifiers(entry & 0xFF, KEY_SHIFT));
    EXPECT_FALSE(kbdHasModifiers(entry & 0xFF, KEY_SHIFT | KEY_CTRL));
}

TEST_F(Keyboard, PressedWithModifiers) {
    struct Case {
        uint8_t mods; // modifiers down when the key was pressed
        int32_t mask;
        bool want;
    } cases[] = {
        {KEY_ALT, KEY_ALT, true},
        {0, KEY_ALT, false},
        {KEY_ALT | KEY_SHIFT, KEY_ALT, true},
        {KEY_ALT | KEY_SHIFT | KEY_CTRL, KEY_ALT, false}, // every other modifier down
        {KEY_ALT | KEY_SHIFT | KEY_CTRL, KEY_ALT | KEY_SHIFT | KEY_CTRL, false},
        {0, 0, true},
    };
    const int vks[] = {OS_VK_SHIFT, OS_VK_CONTROL, OS_VK_MENU};
    const uint8_t bits[] = {KEY_SHIFT, KEY_CTRL, KEY_ALT};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) osSimulateKey(vks[i], (c.mods & bits[i]) != 0);
        kbdKeyDown('F', 1);
        EXPECT_EQ(kbdWasPressedWithMods('F', c.mask), c.want) << (int)c.mods << " " << c.mask;
        // The press is taken only by a match.
        EXPECT_EQ(kbdWasPressed('F'), !c.want);
        kbdClearPressed();
    }
}

TEST_F(Keyboard, FunctionKeysAndFirstPressed) {
    kbdKeyDown(0x72, 1); // F3
    kbdKeyDown(0x71, 1); // F2
    EXPECT_EQ(kbdTakeFunctionKey(), 2);
    EXPECT_EQ(kbdTakeFunctionKey(), 3);
    EXPECT_EQ(kbdTakeFunctionKey(), 0);
    kbdKeyDown('Z', 1);
    kbdKeyDown('B', 1);
    EXPECT_EQ(kbdTakeFirstPressed(), 'B');
    EXPECT_EQ(kbdTakeFirstPressed(), 'Z');
    EXPECT_EQ(kbdTakeFirstPressed(), -1);
}

// The tick thread takes presses while the main thread rewrites the table every pass: each
// press is seen exactly once.
TEST_F(Keyboard, NoPressIsLostOrRepeatedAcrossThreads) {
    const int rounds = 400;
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load())
            if (kbdWasPressed('P')) seen.fetch_add(1);
    });
    for (int i = 0; i < rounds; ++i) {
        osSimulateKey('P', true);
        kbdResync();
        while (seen.load() < i + 1) kbdResync();
        osSimulateKey('P', false);
        for (int j = 0; j < 20; ++j) kbdResync();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(seen.load(), rounds);
}

TEST(Mouse, ButtonsAndTheirMessages) {
    UiEvent e;
    while (uiEventDequeue(&e)) {
    }
    mouseBegin(640, 480);
    EXPECT_EQ(mouseX(), 320);
    EXPECT_EQ(mouseY(), 240);
    EXPECT_TRUE(WinProcUI(OS_WM_LBUTTONDOWN, 0, (30 << 16) | 20));
    EXPECT_EQ(mouseGetButtons(), 1);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_MOUSE);
    EXPECT_EQ(e.X(), 20);
    EXPECT_EQ(e.Y(), 30);
    EXPECT_EQ(e.Button(), 1);
    EXPECT_EQ(e.Flags(), UI_MOUSE_LEFT_DOWN);
    EXPECT_TRUE(WinProcUI(OS_WM_RBUTTONDOWN, 0, 0));
    EXPECT_EQ(mouseGetButtons(), 3);
    mouseRestoreButtons();
    EXPECT_EQ(mouseGetButtons(), 1);
    EXPECT_EQ(mouseTakeButtonEvents(), UI_MOUSE_RIGHT_DOWN);
    EXPECT_EQ(mouseTakeButtonEvents(), 0);
    // Without tracking the message is taken but makes no event.
    mouseTrackOff();
    while (uiEventDequeue(&e)) {
    }
    EXPECT_TRUE(WinProcUI(OS_WM_LBUTTONUP, 0, 0));
    EXPECT_FALSE(uiEventDequeue(&e));
    EXPECT_FALSE(WinProcUI(OS_WM_MOUSEMOVE, 0, 0));
    mouseEnd();
}

} // namespace

// What a desktop's keyboard layout types: the key events SDL gives for each press (the key by
// its place, the modifiers held, the text the layout made of it), through the OS layer's pump
// and translation into the key queue, and the characters a text field takes from it.
struct Press {
    SDL_Scancode key;
    std::vector<SDL_Scancode> held;
    const char* text; // null: the layout gave none (a dead key)
};

struct LayoutCase {
    const char* layout;
    std::vector<Press> presses;
    const char* typed;
};

void pushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
}

TEST_F(Keyboard, TextFieldsTakeTheCharactersOfTheDesktopsLayout) {
    using P = Press;
    const SDL_Scancode SH = SDL_SCANCODE_LSHIFT, ALTGR = SDL_SCANCODE_RALT;
    const LayoutCase cases[] = {
        {"us",
         {P{SDL_SCANCODE_Z, {SH}, "Z"}, P{SDL_SCANCODE_O, {}, "o"}, P{SDL_SCANCODE_E, {}, "e"},
          P{SDL_SCANCODE_SEMICOLON, {SH}, ":"}, P{SDL_SCANCODE_1, {}, "1"},
          P{SDL_SCANCODE_2, {SH}, "@"}, P{SDL_SCANCODE_Y, {}, "y"}, P{SDL_SCANCODE_Z, {}, "z"},
          P{SDL_SCANCODE_MINUS, {}, "-"}, P{SDL_SCANCODE_APOSTROPHE, {SH}, "\""}},
         "Zoe:1@yz-\""},
        {"de",
         {P{SDL_SCANCODE_Y, {SH}, "Z"}, P{SDL_SCANCODE_O, {}, "o"}, P{SDL_SCANCODE_E, {}, "e"},
          P{SDL_SCANCODE_PERIOD, {SH}, ":"}, P{SDL_SCANCODE_1, {}, "1"},
          P{SDL_SCANCODE_Q, {ALTGR}, "@"}, P{SDL_SCANCODE_Z, {}, "y"}, P{SDL_SCANCODE_Y, {}, "z"},
          P{SDL_SCANCODE_SLASH, {}, "-"}, P{SDL_SCANCODE_2, {SH}, "\""},
          // The dead circumflex, then the space that makes it one.
          P{SDL_SCANCODE_GRAVE, {}, nullptr}, P{SDL_SCANCODE_SPACE, {}, "^"},
          P{SDL_SCANCODE_3, {SH}, "\xc2\xa7"}},
         "Zoe:1@yz-\"^\xa7"},
        {"fr",
         {P{SDL_SCANCODE_W, {SH}, "Z"}, P{SDL_SCANCODE_O, {}, "o"}, P{SDL_SCANCODE_E, {}, "e"},
          P{SDL_SCANCODE_PERIOD, {}, ":"}, P{SDL_SCANCODE_1, {SH}, "1"},
          P{SDL_SCANCODE_0, {ALTGR}, "@"}, P{SDL_SCANCODE_Y, {}, "y"}, P{SDL_SCANCODE_W, {}, "z"},
          P{SDL_SCANCODE_6, {}, "-"}, P{SDL_SCANCODE_3, {}, "\""},
          // A character the game's fonts lack gives nothing.
          P{SDL_SCANCODE_LEFTBRACKET, {}, nullptr}, P{SDL_SCANCODE_E, {}, "\xc4\x9b"}},
         "Zoe:1@yz-\""},
    };
    ASSERT_TRUE(osRegisterClass("LayoutTest", keyWindowProc));
    OsWindow* window = osCreateWindow("LayoutTest", "layout", OS_WS_POPUP, 0, 0, 64, 64);
    ASSERT_NE(window, nullptr);
    OsWindow* saved = shellMainWindow();
    shellMainWindowSet(window);
    osSetFocus(window);
    SDL_StartTextInput(); // as on a desktop
    for (const LayoutCase& c : cases) {
        kbdReset();
        std::string typed;
        std::vector<int32_t> keys;
        for (const Press& p : c.presses) {
            for (SDL_Scancode h : p.held) pushKey(h, true);
            pushKey(p.key, true);
            if (p.text) pushText(p.text);
            pushKey(p.key, false);
            for (SDL_Scancode h : p.held) pushKey(h, false);
            wmPumpMessages();
            int32_t ch = 0;
            while (kbdHasKey()) {
                const uint16_t entry = kbdGetKey(&ch);
                const int32_t vk = entry >> 8;
                if (vk == OS_VK_SHIFT || vk == OS_VK_MENU) continue;
                keys.push_back(vk);
                const int32_t got = kbdToChar(vk, (entry & 0xFF) | ch << 8);
                if (got >= 32 && got <= 175) typed += char(got); // what a field takes
            }
        }
        EXPECT_EQ(typed, c.typed) << c.layout;
        // The game's keys stay at their places: the first press is the key left of U on a
        // US keyboard for German, of E for French.
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys[0], osVirtualKeyFromScancode(c.presses[0].key)) << c.layout;
    }
    // Keys the game presses itself (no text from a layout) keep their US characters.
    kbdReset();
    osSimulateKey(OS_VK_SHIFT, true);
    osSimulateKey(OS_VK_OEM_1, true);
    wmPumpMessages();
    int32_t ch = -1;
    EXPECT_EQ(kbdGetKey() >> 8, OS_VK_SHIFT);
    const uint16_t entry = kbdGetKey(&ch);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(kbdToChar(entry >> 8, (entry & 0xFF) | ch << 8), ':');
    osSimulateKey(OS_VK_OEM_1, false);
    osSimulateKey(OS_VK_SHIFT, false);
    SDL_StopTextInput();
    shellMainWindowSet(saved);
    osDestroyWindow(window);
    osUnregisterClass("LayoutTest");
}
