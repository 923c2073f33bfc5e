// Internals shared by the OS layer's files.
#ifndef PLATFORM_OS_OS_LOCAL_H
#define PLATFORM_OS_OS_LOCAL_H

#include "platform/os/os.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct OsWindow {
    std::string className;
    uint32_t style = 0;
    std::atomic<OsWndProc> proc{nullptr};
    std::atomic<intptr_t> user{0};
    std::atomic<bool> closeRequested{false};
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    int clientW = 800, clientH = 600;
    int screenX = 0, screenY = 0; // the desktop window's origin on the screen
    bool shown = false, minimised = false, destroying = false;
    bool mapped = false;       // the desktop has been asked to show it at least once
    bool topmost = false;      // asked for; granted only while it covers the display
    bool fitPending = false;   // fitted to the desktop before its frame was known
    bool paintPending = false; // under the state lock
    // The last frame presented, its rows as they came (frameFormat, frameW pixels a row, no gap):
    // a copy, not a conversion, read again only to show the frame anew or by a test.
    std::vector<uint8_t> frame;
    int frameW = 0, frameH = 0, frameFormat = 0;
    // The frame converted to XRGB for a scaled blit, kept to spare an allocation a frame.
    std::vector<uint32_t> scaled;
    bool presentFailLogged = false;
    unsigned long xid = 0;     // the X window, when the desktop is X11
    bool goneReported = false; // the desktop destroyed it and the close was sent
};

namespace os {

// What a key message does to the key state the game reads, applied when it is taken.
struct KeyEffect {
    uint8_t key = 0; // the sided key; 0 for none
    bool down = false;
    bool toggled = false; // the plain key's toggle state after the event
};

struct Queued {
    OsMsg msg;
    KeyEffect key;
    // A key-down's characters as the desktop's keyboard layout gave them (Windows-1252).
    char text[4] = {};
    uint8_t textLength = 0;
};

struct State {
    std::mutex lock; // windows, classes, queue, focus
    std::condition_variable arrived;
    std::deque<Queued> queue;
    std::vector<OsWindow*> windows;
    std::vector<std::pair<std::string, OsWndProc>> classes;
    OsWindow* focus = nullptr;
    OsWindow* active = nullptr; // the window the desktop activated
    bool appActive = false;
    // Desktop connection: owned by the thread that started it.
    bool videoUp = false;
    bool realDisplay = false;
    std::thread::id mainThread;
    int boxesShown = 0; // message boxes up on the main thread
    Queued lastKeyDown; // the key-down taken last, for osTranslateMessage
};

State& state();

// Starts SDL video on first use (falling back to the dummy driver); records the main thread.
bool ensureVideo();
bool onMainThread();
bool isLive(OsWindow* window);
bool isLiveLocked(OsWindow* window);
OsWindow* windowFromSdl(uint32_t id);
// Where keyboard and simulated input goes: the focus, else the first window.
OsWindow* inputTarget();
// The live windows as they stand, copied without the heap: the pump asks for them with
// every event. More windows than it holds (the game has a few at most) are left out.
struct WindowList {
    OsWindow* at[32];
    size_t count = 0;
    OsWindow** begin() { return at; }
    OsWindow** end() { return at + count; }
};
WindowList liveWindows();

// Queues a message; a key repeat or a mouse move may merge into the message queued last.
enum class Merge { None, KeyRepeat, MouseMove };
bool post(OsWindow* window, uint32_t message, OsWParam w, OsLParam l, Merge merge = Merge::None,
          const KeyEffect& key = KeyEffect{});
OsLResult send(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
void sendToAll(uint32_t message, OsWParam w, OsLParam l);
void setPaintPending(OsWindow* window);

inline OsLParam packPoint(int x, int y) {
    return (OsLParam)(uint32_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
}

// Desktop events into messages (main thread).
void pumpEvents();
// Windows the X desktop destroys outright are reported as closed (os_x11.cpp).
void x11Begin();
void x11WindowCreated(OsWindow* window);
void x11BeforeDestroy(OsWindow* window);
void x11WindowDestroyed(OsWindow* window);
void x11Event(const struct SDL_SysWMmsg* msg);
bool x11AnyGone(); // cheap: any window at all
bool x11Gone(OsWindow* window);
void activate(OsWindow* window);
void deactivate(OsWindow* window);

// Keyboard: the desktop's state as events arrive, and the game's as their messages are taken.
// layoutChar: the desktop gives the key's character itself (text input), as textInput.
void keyEvent(OsWindow* target, int sideKey, bool down, bool layoutChar = false);
// The characters the desktop's layout gave (UTF-8): they belong to the key-down queued last.
void textInput(const char* utf8);
// The Windows-1252 character of a code point the game's fonts have; 0 for none.
int windows1252Of(uint32_t codepoint);
void applyKey(const KeyEffect& key);
int sideKeyFromScancode(int scancode);
int numpadWithoutNumLock(int virtualKey);
int characterOf(int virtualKey);
bool keyDown(int virtualKey);    // as the events arrived
bool keyToggled(int virtualKey); // as the events arrived
void keysReset();
void keysFromDesktop(); // the lock keys' state at start

// Mouse and cursor.
struct Viewport {
    int x, y, w, h; // the client area inside the desktop window
};
Viewport viewport(OsWindow* window);
void toClient(OsWindow* window, int screenX, int screenY, int* x, int* y);
void toScreen(OsWindow* window, int x, int y, int* screenX, int* screenY);
void mouseMoved(OsWindow* window, int screenX, int screenY);
void mouseButton(OsWindow* window, int button, bool down, int screenX, int screenY);
void mouseReset();
void cursorApply(); // the show count to the desktop once it exists

// Presentation.
bool canShow(OsWindow* window);
bool showFrame(OsWindow* window);
// The window surface, locked, when the frame fills it unscaled in its own format (XRGB);
// else null. showDirect unlocks it and shows it.
SDL_Surface* directSurface(OsWindow* window);
bool showDirect(OsWindow* window, SDL_Surface* surface);

// Top-most only while the window is full-screen and no message box of ours is up: a smaller
// window above every other one would hide the desktop's windows and the game's own boxes.
void applyTopmost(OsWindow* window);
// The desktop window's size for the client size: scaled down, keeping its aspect, when it would
// not fit the desktop with its frame; a borderless one while the display is switched to a mode
// of the game's covers the screen (full screen: the picture scaled, its shape kept, centred),
// and leaves it centred (main thread).
void fitToDesktop(OsWindow* window);
// The windows fitted before the desktop had framed them, fitted again once it has (main thread).
void fitFramed();
// A cursor clip that was a window's client rectangle follows the window when it moves or
// changes its size.
void clipFollow(OsWindow* window);
void clipForget(OsWindow* window);

void desktopReset();
// Whether the game has switched the display to a mode of its own (osChangeDisplayMode).
bool displaySwitched();
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace os

#endif
