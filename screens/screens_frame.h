// The screen framework: the screen base class every screen derives from, the screen stack
// and its transitions, keys handed to the current screen, the chat controls every screen
// with a chat box shares, and the main menu and credits screens. The shell's screen loop
// (app) shows the screens one after another.
#ifndef SCREENS_SCREENS_FRAME_H
#define SCREENS_SCREENS_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class Dialog;
class Widget;
class Workspace;
struct ScreenDescriptor;
struct UiEvent;

// Every screen is a static object of a class derived from this one. Its descriptor's open
// callback (screenOnOpen) runs Load on the new workspace, the close callback Unload.
class CSimWindow {
public:
    CSimWindow();
    virtual ~CSimWindow();
    CSimWindow(const CSimWindow&) = delete;
    CSimWindow& operator=(const CSimWindow&) = delete;

    // Binds the chat widgets and closes the chat; true. Derived Loads call it first.
    virtual bool Load(Workspace* workspace);
    // Clears m_fActive and g_pSimWindow; 1.
    virtual int32_t Unload();
    // The tick thread's call every 33 ms while the screen is the active one (under the game
    // lock; it must not draw).
    virtual void Tick();
    // PrintScreen saves a screenshot; nothing else is taken.
    virtual int32_t HandleEvent(UiEvent* event);
    virtual void Refresh();
    // Runs the screen until a transition (or a close) ends it; false when it could not start.
    virtual bool Show();
    virtual ScreenDescriptor* Descriptor();

    bool LoadLayout();
    void UnloadLayout();
    int32_t LoadPaletteImage(const char* fileName);
    // Back to m_pBack (transition 1).
    void GoBack();

    Workspace* m_pWorkspace;
    CSimWindow* m_pBack;
    Dialog* m_pDialog;
    uint8_t m_fPopup;
    uint8_t m_fLoaded;
    uint8_t m_fActive;
    Widget* m_pBtnChat;
    Widget* m_pChatGroup;
    Widget* m_pChatWidget;
    Widget* m_pChatInput;
    uint8_t m_fChatOpen;
    uint8_t m_fStay;
};

// The active screen; null when none is.
extern CSimWindow* g_pSimWindow;

// How the current screen was entered.
enum ScreenTransition : int32_t { SCREEN_PUSH = 0, SCREEN_BACK = 1, SCREEN_REPLACE = 2 };
// Make the screen current (push: the current one becomes its back link unless the screen is
// already current; replace: it takes the current one's back link unless that is itself) and
// end the running loop.
void screenPush(CSimWindow* screen);
void screenReplace(CSimWindow* screen);
// The shared btnExit action: the current screen goes back.
void onBtnExit(Workspace* workspace, Widget* widget, intptr_t userData, int32_t value);
// The screen the loop shows next, and how it was entered.
CSimWindow* screenCurrent(void);
ScreenTransition screenTransition(void);
// The descriptor callbacks of every screen: the current screen's Load, the active one's
// Unload.
uint8_t screenOnOpen(Workspace* workspace);
void screenOnClose(Workspace* workspace);
// Deliver the timer-tick pseudo key (9) or another key to the current screen on the main
// thread; dropped when another screen is current by then. Any thread.
void screenPostTimerTick(int32_t flags);
void screenPostKey(int32_t key, int32_t flags);
// The UI library's fall-back for key events no workspace took: the current screen's
// HandleEvent.
void screenUnhandledEvent(UiEvent* event);
CSimWindow* getMainMenuWindow(void);
CSimWindow* getCreditsWindow(void);
Workspace* getActiveWS(void);
// Set once the main menu has loaded.
bool mainMenuLoaded(void);
// The list widgets' report of a selection out of range.
void listSelectionErrorReport(int32_t limit, int32_t index, const void* object);
// The shared actions of "ChatInput" and "btnChat".
// The line as it may be shown or logged: an admin password becomes "xxxxx".
void chatMaskForEcho(char* out, size_t size, const char* line);
void onChatInput(Workspace* workspace, Widget* widget, intptr_t userData, int32_t value);
void onBtnChat(Workspace* workspace, Widget* widget, intptr_t userData, int32_t value);

// Under the game lock: when the screen is the active one, it stops being active, so the tick
// thread no longer runs it (a screen change, the loop's end, a screen object going away).
void screenReleaseActive(CSimWindow* screen);
// Sets the screen the loop shows next without ending a run loop (start-up and tests).
void screenSetCurrent(CSimWindow* screen, ScreenTransition transition);
// Puts a button back in its resting state (the chat button after it opened the chat).
void chatReleaseButton(Widget* button);
// The track list, the series, "all.cal" and the cars, as the main menu and a network start
// need them; false after the failure's message (567, 568 or 569) with nothing left loaded.
bool screenLoadTracksAndCars(void);
void screenMarkMainMenuLoaded(void);
// Clears the main menu's loaded byte (tests, through the shell's loop reset).
void screenMainMenuReset(void);
// For the box of a screen that could not start: the file of the screen it could not use, and
// the first error its loading logged.
std::string screenShowFailureText(void);

#endif
