// The OS layer: one window system, message queue, input state, threads, locks, timers,
// dynamic loading and message boxes, shared by the program and every rasteriser library
// (libvexos.so). Built over SDL2 and POSIX. Callable from C.
#ifndef PLATFORM_OS_OS_H
#define PLATFORM_OS_OS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define OS_API __attribute__((visibility("default")))
#else
#define OS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------
// Windows and messages
// ---------------------------------------------------------------------------------------

typedef struct OsWindow OsWindow;
typedef uintptr_t OsWParam;
typedef intptr_t OsLParam;
typedef intptr_t OsLResult;
typedef OsLResult (*OsWndProc)(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);

typedef struct OsPoint {
    int32_t x, y;
} OsPoint;

typedef struct OsRect {
    int32_t left, top, right, bottom;
} OsRect;

// Message numbers, as the game's window procedures switch on them.
enum {
    OS_WM_NULL = 0x0000,
    OS_WM_CREATE = 0x0001,
    OS_WM_DESTROY = 0x0002,
    OS_WM_MOVE = 0x0003, // l: client origin on the screen, x low 16 bits, y high 16 bits
    OS_WM_SIZE = 0x0005, // w: OS_SIZE_*; l: client width low 16 bits, height high 16 bits
    OS_WM_ACTIVATE = 0x0006,
    OS_WM_SETFOCUS = 0x0007,
    OS_WM_KILLFOCUS = 0x0008,
    OS_WM_PAINT = 0x000F,
    OS_WM_CLOSE = 0x0010, // the desktop's close button
    OS_WM_QUIT = 0x0012,
    OS_WM_ERASEBKGND = 0x0014,
    OS_WM_ACTIVATEAPP = 0x001C,   // w: 1 becoming active, 0 becoming inactive
    OS_WM_GETMINMAXINFO = 0x0024, // l: OsMinMaxInfo*
    OS_WM_DISPLAYCHANGE = 0x007E,
    OS_WM_NCDESTROY = 0x0082,
    // w: virtual key (the plain Shift, Ctrl and Alt codes, not the sided ones); l: repeat count
    // in the low 16 bits, bit 25 (OS_KEY_LAYOUT_CHAR) the desktop's keyboard layout gives the
    // key-down's character, bit 29 Alt held, bit 30 the key was down before, bit 31 released.
    // The keys are those of their places on a US keyboard, whatever the layout.
    OS_WM_KEYDOWN = 0x0100,
    OS_WM_KEYUP = 0x0101,
    // Made by osTranslateMessage; w: the character (Windows-1252). For a key-down with
    // OS_KEY_LAYOUT_CHAR the one the desktop's layout gave (none for a dead key), else the
    // one of the key's US place.
    OS_WM_CHAR = 0x0102,
    OS_WM_SYSKEYDOWN = 0x0104, // keys pressed with Alt held, and F10
    OS_WM_SYSKEYUP = 0x0105,
    OS_WM_MOUSEMOVE = 0x0200, // w: OS_MK_* held; l: client x low 16 bits, y high 16 bits
    OS_WM_LBUTTONDOWN = 0x0201,
    OS_WM_LBUTTONUP = 0x0202,
    OS_WM_RBUTTONDOWN = 0x0204,
    OS_WM_RBUTTONUP = 0x0205,
    OS_WM_QUERYNEWPALETTE = 0x030F,
    OS_WM_PALETTECHANGED = 0x0311,
    OS_WM_USER = 0x0400,
};
#define OS_KEY_LAYOUT_CHAR (1u << 25)

enum { OS_SIZE_RESTORED = 0, OS_SIZE_MINIMIZED = 1 };
enum { OS_MK_LBUTTON = 0x01, OS_MK_RBUTTON = 0x02, OS_MK_SHIFT = 0x04, OS_MK_CONTROL = 0x08 };

// Sizes include the frame and caption of an overlapped window (osGetSystemMetric), whatever
// the window's style: the client size is the size less that frame.
typedef struct OsMinMaxInfo {
    OsPoint reserved;
    OsPoint maxSize;
    OsPoint maxPosition;
    OsPoint minTrackSize;
    OsPoint maxTrackSize;
} OsMinMaxInfo;

typedef struct OsMsg {
    OsWindow* window;
    uint32_t message;
    OsWParam w;
    OsLParam l;
    uint32_t time;
} OsMsg;

// Window styles.
enum {
    OS_WS_OVERLAPPED = 0x0000, // a plain window with a frame and a title bar
    OS_WS_POPUP = 0x0001,      // borderless
    OS_WS_EX_TOPMOST = 0x0100,
};

// osShowWindow commands.
enum { OS_SW_HIDE = 0, OS_SW_NORMAL = 1, OS_SW_MINIMIZE = 6, OS_SW_RESTORE = 9 };

// Class registration; the class names the window procedure new windows start with.
OS_API bool osRegisterClass(const char* className, OsWndProc proc);
OS_API bool osUnregisterClass(const char* className);

// Creates the window, hidden (client area width x height; 0 for the default 800 x 600), and
// sends OS_WM_GETMINMAXINFO then OS_WM_CREATE before returning; a create answer of -1 ends
// it. Null on failure. Windows belong to the main thread: the one that first used the desktop.
OS_API OsWindow* osCreateWindow(const char* className, const char* title, uint32_t style, int x,
                                int y, int width, int height);
// Sends OS_WM_DESTROY then OS_WM_NCDESTROY and frees the window.
OS_API bool osDestroyWindow(OsWindow* window);
OS_API bool osIsWindow(OsWindow* window);
OS_API bool osShowWindow(OsWindow* window, int command);
OS_API bool osIsMinimised(OsWindow* window);
OS_API bool osSetTopmost(OsWindow* window, bool topmost);
OS_API bool osSetWindowTitle(OsWindow* window, const char* title);
// The client area's size, within the window's size limits; sends OS_WM_SIZE when it changed.
// Should the desktop window get another size, the client area keeps its aspect inside it and
// screen coordinates are scaled to match.
OS_API bool osSetClientSize(OsWindow* window, int width, int height);
OS_API bool osGetClientRect(OsWindow* window, OsRect* out);
// The window's rectangle in screen coordinates (its client area).
OS_API bool osGetWindowRect(OsWindow* window, OsRect* out);

// Replacing the window procedure returns the previous one, to be chained with osCallWindowProc.
OS_API OsWndProc osSetWindowProc(OsWindow* window, OsWndProc proc);
OS_API OsWndProc osGetWindowProc(OsWindow* window);
OS_API OsLResult osCallWindowProc(OsWndProc proc, OsWindow* window, uint32_t message, OsWParam w,
                                  OsLParam l);
// OS_WM_CLOSE only marks the window (osCloseRequested); OS_WM_ERASEBKGND answers 1; the rest 0.
OS_API OsLResult osDefWindowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
OS_API intptr_t osGetWindowUserData(OsWindow* window);
OS_API void osSetWindowUserData(OsWindow* window, intptr_t value);
OS_API bool osCloseRequested(OsWindow* window);

OS_API bool osSetFocus(OsWindow* window);
OS_API OsWindow* osGetFocus(void);

// Takes the next message of window (null: any window); pumps the desktop's events first (on
// the main thread). Activation, focus, move, erase and close reach the window procedure
// during the pump; input and posted messages are queued; OS_WM_PAINT comes when nothing else
// waits for that window (taking it counts as painting). Messages posted to no window come
// only to a null filter.
OS_API bool osPeekMessage(OsMsg* out, OsWindow* window, bool remove);
// Waits up to timeoutMs for a message to arrive (0: just pump).
OS_API bool osWaitMessage(uint32_t timeoutMs);
// Adds OS_WM_CHAR for a key-down that has a character.
OS_API bool osTranslateMessage(const OsMsg* msg);
OS_API OsLResult osDispatchMessage(const OsMsg* msg);
// Any thread.
OS_API bool osPostMessage(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
// Calls the window procedure at once, on the calling thread.
OS_API OsLResult osSendMessage(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);

// ---------------------------------------------------------------------------------------
// Presentation: the device stand-ins draw into memory and show the frame here.
// ---------------------------------------------------------------------------------------

enum {
    OS_PIXELS_RGB565 = 1,
    OS_PIXELS_RGB555 = 2, // 1-5-5-5, the top bit ignored
    OS_PIXELS_XRGB8888 = 3,
};

// Shows a frame in the window's client area (scaled to it). Main thread.
OS_API bool osPresent(OsWindow* window, const void* pixels, int width, int height, int pitch,
                      int format);
// The last frame presented to window, as 32-bit XRGB (top byte 0), scaled to width x height
// (nearest pixel; an exact copy at the frame's own size); false when none.
// (For tests: what the desktop would show.)
OS_API bool osLastPresented(OsWindow* window, uint32_t* out, int width, int height);

// ---------------------------------------------------------------------------------------
// Keyboard, mouse and cursor
// ---------------------------------------------------------------------------------------

// Virtual-key codes, the numbering the game's key tables use.
enum {
    OS_VK_BACK = 0x08,
    OS_VK_TAB = 0x09,
    OS_VK_CLEAR = 0x0C,
    OS_VK_RETURN = 0x0D,
    OS_VK_SHIFT = 0x10,
    OS_VK_CONTROL = 0x11,
    OS_VK_MENU = 0x12,
    OS_VK_PAUSE = 0x13,
    OS_VK_CAPITAL = 0x14,
    OS_VK_ESCAPE = 0x1B,
    OS_VK_SPACE = 0x20,
    OS_VK_PRIOR = 0x21,
    OS_VK_NEXT = 0x22,
    OS_VK_END = 0x23,
    OS_VK_HOME = 0x24,
    OS_VK_LEFT = 0x25,
    OS_VK_UP = 0x26,
    OS_VK_RIGHT = 0x27,
    OS_VK_DOWN = 0x28,
    OS_VK_SNAPSHOT = 0x2C,
    OS_VK_INSERT = 0x2D,
    OS_VK_DELETE = 0x2E,
    OS_VK_LWIN = 0x5B,
    OS_VK_RWIN = 0x5C,
    OS_VK_APPS = 0x5D,
    OS_VK_NUMPAD0 = 0x60,
    OS_VK_MULTIPLY = 0x6A,
    OS_VK_ADD = 0x6B,
    OS_VK_SEPARATOR = 0x6C,
    OS_VK_SUBTRACT = 0x6D,
    OS_VK_DECIMAL = 0x6E,
    OS_VK_DIVIDE = 0x6F,
    OS_VK_F1 = 0x70,
    OS_VK_F10 = 0x79,
    OS_VK_F11 = 0x7A,
    OS_VK_F12 = 0x7B,
    OS_VK_NUMLOCK = 0x90,
    OS_VK_SCROLL = 0x91,
    OS_VK_LSHIFT = 0xA0,
    OS_VK_RSHIFT = 0xA1,
    OS_VK_LCONTROL = 0xA2,
    OS_VK_RCONTROL = 0xA3,
    OS_VK_LMENU = 0xA4,
    OS_VK_RMENU = 0xA5,
    OS_VK_OEM_1 = 0xBA,
    OS_VK_OEM_PLUS = 0xBB,
    OS_VK_OEM_COMMA = 0xBC,
    OS_VK_OEM_MINUS = 0xBD,
    OS_VK_OEM_PERIOD = 0xBE,
    OS_VK_OEM_2 = 0xBF,
    OS_VK_OEM_3 = 0xC0,
    OS_VK_OEM_4 = 0xDB,
    OS_VK_OEM_5 = 0xDC,
    OS_VK_OEM_6 = 0xDD,
    OS_VK_OEM_7 = 0xDE,
    OS_VK_OEM_102 = 0xE2,
    // '0'..'9' and 'A'..'Z' are their own codes; F13..F24 follow F12. With NumLock off the
    // numeric pad gives the caret keys (Insert, End, Down, ..., Clear for 5, Delete).
};

// Bit 15 (0x8000 as a 16-bit value, negative) while down, bit 0 the toggle state (NumLock,
// CapsLock, Scroll and Pause flip on each press). The state as of the last key message taken
// from the queue, so a procedure sees the keys as they were when its message was made (keys
// that reach no window count at once); the plain Shift, Ctrl and Alt are down while either
// side is.
OS_API int16_t osGetKeyState(int virtualKey);
// 256 bytes: 0x80 while down, 0x01 the toggle state.
OS_API bool osGetKeyboardState(uint8_t out[256]);
// The virtual key of an SDL scancode (0 when none); modifiers give their plain codes.
OS_API int osVirtualKeyFromScancode(int scancode);

// Cursor display count, as ShowCursor keeps it: shown while 0 or more. Returns the new count.
OS_API int osShowCursor(bool show);
// Screen coordinates.
OS_API bool osGetCursorPos(OsPoint* out);
OS_API bool osSetCursorPos(int x, int y);
OS_API bool osScreenToClient(OsWindow* window, OsPoint* point);
OS_API bool osClientToScreen(OsWindow* window, OsPoint* point);
// Confines the cursor to a screen rectangle; null frees it.
OS_API bool osClipCursor(const OsRect* rect);
OS_API bool osGetClipCursor(OsRect* out);

// Input as the desktop would deliver it, for tests and scripted runs: updates the key and
// mouse state and queues the messages for the focused window, else the first window
// (client coordinates of that window).
OS_API void osSimulateKey(int virtualKey, bool down);
OS_API void osSimulateMouseMove(int x, int y);
OS_API void osSimulateMouseButton(int button /* 1 left, 2 right */, bool down, int x, int y);

// ---------------------------------------------------------------------------------------
// Desktop
// ---------------------------------------------------------------------------------------

OS_API bool osGetDesktopMode(int* width, int* height, int* bitsPerPixel);
// Switches the display mode; width 0 restores the mode found at start. Frames are scaled to
// the window, so the real display is left as it is: the mode (no larger than the display)
// becomes the one osGetDesktopMode reports, and windows get OS_WM_DISPLAYCHANGE.
OS_API bool osChangeDisplayMode(int width, int height, int bitsPerPixel);
OS_API bool osGetScreenSaverActive(void);
OS_API bool osSetScreenSaverActive(bool active);
// The "a screen saver is running" switch that blocks the task-switching keys: here the
// windows grab the keyboard while it is on.
OS_API bool osSetScreenSaverRunning(bool running);

enum { OS_SM_CXDLGFRAME = 7, OS_SM_CYDLGFRAME = 8, OS_SM_CYCAPTION = 4 };
OS_API int osGetSystemMetric(int which);

// Platform as the game asks for it: 1 Windows 95, 2 later 9x, 3 NT; we answer 3.
OS_API bool osGetVersion(int* platform, int* major, int* minor);

// ---------------------------------------------------------------------------------------
// Message boxes: SDL's when a display exists; always logged; with no display, or with
// $SORVIK_NO_DIALOGS set, the default answer at once.
// ---------------------------------------------------------------------------------------

enum {
    OS_MB_OK = 0x0,
    OS_MB_OKCANCEL = 0x1,
    OS_MB_YESNOCANCEL = 0x3,
    OS_MB_YESNO = 0x4,
    OS_MB_ICONERROR = 0x10,
    OS_MB_ICONWARNING = 0x30,
    OS_MB_TOPMOST = 0x40000
};
enum { OS_IDOK = 1, OS_IDCANCEL = 2, OS_IDYES = 6, OS_IDNO = 7 };
// The default answer is the first button (OK or Yes). Closing a shown box without a button
// answers the last (Cancel, No, or OK).
OS_API int osMessageBox(OsWindow* owner, const char* text, const char* caption, uint32_t flags);
// Opens a web page in the desktop's browser. Only http and https addresses without blanks or
// control characters are opened: the address must not reach a local program or file.
OS_API bool osOpenWebPage(const char* url);

// ---------------------------------------------------------------------------------------
// Threads, locks, events, time
// ---------------------------------------------------------------------------------------

typedef struct OsThread OsThread;
typedef uint32_t (*OsThreadProc)(void* argument);

enum {
    OS_PRIORITY_IDLE = -15,
    OS_PRIORITY_LOWEST = -2,
    OS_PRIORITY_BELOW_NORMAL = -1,
    OS_PRIORITY_NORMAL = 0,
    OS_PRIORITY_ABOVE_NORMAL = 1,
    OS_PRIORITY_HIGHEST = 2,
    OS_PRIORITY_TIME_CRITICAL = 15
};

// stackSize 0 for the default (small sizes are raised to a safe minimum). *outId is the
// thread's osCurrentThreadId.
OS_API OsThread* osThreadCreate(OsThreadProc proc, void* argument, uint32_t stackSize,
                                uint32_t* outId);
// Best effort: refused priorities are ignored.
OS_API bool osThreadSetPriority(OsThread* thread, int priority);
OS_API bool osSetCurrentThreadPriority(int priority);
// Waits for the thread to end; false on time-out (timeoutMs UINT32_MAX waits for ever).
OS_API bool osThreadJoin(OsThread* thread, uint32_t timeoutMs, uint32_t* outExitCode);
// Frees the handle; joins first when the thread was not joined yet.
OS_API void osThreadClose(OsThread* thread);
OS_API uint32_t osCurrentThreadId(void);

// A recursive lock. Leaving a lock the caller does not hold does nothing; its owner may
// delete it while holding it.
typedef struct OsCriticalSection OsCriticalSection;
OS_API OsCriticalSection* osCsCreate(void);
OS_API void osCsDelete(OsCriticalSection* cs);
OS_API void osCsEnter(OsCriticalSection* cs);
OS_API bool osCsTryEnter(OsCriticalSection* cs);
OS_API void osCsLeave(OsCriticalSection* cs);

enum { OS_WAIT_OBJECT_0 = 0, OS_WAIT_TIMEOUT = 0x102, OS_WAIT_FAILED = 0xFFFFFFFF };
#define OS_INFINITE 0xFFFFFFFFu

typedef struct OsSemaphore OsSemaphore;
OS_API OsSemaphore* osSemCreate(int32_t initial, int32_t maximum);
OS_API void osSemDelete(OsSemaphore* sem);
// False (count unchanged) when the release would pass the maximum.
OS_API bool osSemRelease(OsSemaphore* sem, int32_t count, int32_t* outPrevious);
OS_API uint32_t osSemWait(OsSemaphore* sem, uint32_t timeoutMs);

typedef struct OsEvent OsEvent;
OS_API OsEvent* osEventCreate(bool manualReset, bool initiallySet);
OS_API void osEventDelete(OsEvent* event);
OS_API bool osEventSet(OsEvent* event);
OS_API bool osEventReset(OsEvent* event);
OS_API uint32_t osEventWait(OsEvent* event, uint32_t timeoutMs);

// A lock that one process at a time holds: an advisory lock on the file at path (made
// when missing, never emptied), released by the system when the holder ends, however it
// ends. OS_INSTANCE_HELD: another process holds it; OS_INSTANCE_UNAVAILABLE: the file
// can't be opened or locked (no such folder, a read-only one). Taken by a second caller
// in the same process it counts as held too.
typedef struct OsInstance OsInstance;
enum { OS_INSTANCE_TAKEN = 0, OS_INSTANCE_HELD = 1, OS_INSTANCE_UNAVAILABLE = 2 };
OS_API OsInstance* osInstanceTake(const char* path, int* outResult);
// The same lock on a folder itself: nothing is written, so a read-only folder is locked too;
// a missing one is OS_INSTANCE_UNAVAILABLE.
OS_API OsInstance* osInstanceTakeFolder(const char* path, int* outResult);
// Lets go of it before the process ends (the game never needs to).
OS_API void osInstanceRelease(OsInstance* instance);
// False for a folder that is missing or that this process may not write into (read-only
// permissions or a read-only file system).
OS_API bool osFolderWritable(const char* path);

// Milliseconds since some fixed moment, wrapping at 2^32.
OS_API uint32_t osTickCount(void);
OS_API uint64_t osPerfCounter(void);
OS_API uint64_t osPerfFrequency(void);
OS_API void osSleep(uint32_t ms);

// ---------------------------------------------------------------------------------------
// Dynamic loading, the program's folder, the version resource
// ---------------------------------------------------------------------------------------

typedef struct OsLibrary OsLibrary;
// Absolute paths only: a relative one is refused, so the library search path is never used.
OS_API OsLibrary* osLoadLibrary(const char* absolutePath);
OS_API void* osGetProcAddress(OsLibrary* library, const char* name);
OS_API void osFreeLibrary(OsLibrary* library);
// The last loading error, for the log.
OS_API const char* osLibraryError(void);
// The running program's own file and folder.
OS_API bool osProgramPath(char* out, size_t size);
OS_API bool osProgramDir(char* out, size_t size);

// The version resource's strings by key ("ProductName", "ProductVersion" as "1, 0, 0, 0");
// a full query path ending in the key is taken too; null when absent.
OS_API const char* osVersionResource(const char* key);

// Ends the desktop connection (windows destroyed first). Tests call it to start clean.
OS_API void osShutdown(void);

#ifdef __cplusplus
}
#endif

#endif
