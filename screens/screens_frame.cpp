// The screen base class, the screen stack's transitions, keys handed to the current screen,
// and the chat controls every screen with a chat box shares.
#include "screens/screens_frame.h"

#include <atomic>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "core/core_lock.h"
#include "core/core_shell.h"
#include "net/net.h"
#include "platform/vexcore/vexcore.h"
#include "ui/ui.h"

CSimWindow* g_pSimWindow = nullptr;

namespace {

std::atomic<bool> s_mainMenuLoaded{false};

// Written on the main thread (mostly under the game lock), read by the tick thread's posts.
std::atomic<CSimWindow*> s_current{nullptr};
std::atomic<int32_t> s_transition{SCREEN_PUSH};

enum { VK_TAB = 9, VK_SNAPSHOT = 0x2C };

// What the last screen that could not start could not use, and the first error it logged.
struct ShowFailure {
    char file[64];
    char cause[256];
};
ShowFailure s_failure;

void noteShowFailure(const char* file) {
    snprintf(s_failure.file, sizeof s_failure.file, "%s", file ? file : "");
}

void screenDeliverKey(intptr_t screen, intptr_t key) {
    CSimWindow* s = reinterpret_cast<CSimWindow*>(screen);
    if (!s || s != s_current.load()) return;
    UiEvent e = uiMakeKeyEvent((int32_t)(key & 0xFF), (int32_t)((key >> 8) & 0xFF));
    s->HandleEvent(&e);
}

} // namespace

// ---- the base class ----

CSimWindow::CSimWindow()
    : m_pWorkspace(nullptr), m_pBack(nullptr), m_pDialog(nullptr), m_fPopup(0), m_fLoaded(0),
      m_fActive(0), m_pBtnChat(nullptr), m_pChatGroup(nullptr), m_pChatWidget(nullptr),
      m_pChatInput(nullptr), m_fChatOpen(0), m_fStay(0) {}

CSimWindow::~CSimWindow() {
    // The tick thread must never reach a screen that is gone.
    screenReleaseActive(this);
    if (m_fLoaded) UnloadLayout();
}

bool CSimWindow::Load(Workspace* workspace) {
    m_pWorkspace = workspace;
    m_pChatWidget = m_pChatInput = m_pChatGroup = m_pBtnChat = nullptr;
    if (workspace) {
        workspace->GetChatWidget(&m_pChatWidget, "chatWidget");
        workspace->GetInputField(&m_pChatInput, "ChatInput");
        workspace->GetSimpleBoss(&m_pChatGroup, "ChatGroup");
        workspace->GetButton(&m_pBtnChat, "btnChat");
    }
    if (m_pChatGroup) m_pChatGroup->Hide();
    if (m_pBtnChat && netRole() == NET_SINGLE) m_pBtnChat->Hide();
    if (m_pChatInput) m_pChatInput->SetText("");
    m_fChatOpen = 0;
    return true;
}

int32_t CSimWindow::Unload() {
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

void CSimWindow::Tick() {}

int32_t CSimWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == VK_SNAPSHOT) {
        saveScreenshot();
        return UI_HANDLED;
    }
    return UI_NOT_HANDLED;
}

void CSimWindow::Refresh() {}

ScreenDescriptor* CSimWindow::Descriptor() {
    return nullptr;
}

bool CSimWindow::LoadLayout() {
    if (m_fLoaded) return true;
    ScreenDescriptor* d = Descriptor();
    if (d && WinLoadLayout(d))
        m_fLoaded = 1;
    else
        _Error("Could not load Window layout\n");
    return m_fLoaded != 0;
}

void CSimWindow::UnloadLayout() {
    if (!m_fLoaded) return;
    if (ScreenDescriptor* d = Descriptor()) winFreeDescription(d);
    m_fLoaded = 0;
}

int32_t CSimWindow::LoadPaletteImage(const char* fileName) {
    if (!m_fLoaded) return 0;
    return winLoadPaletteImage(Descriptor(), fileName) ? 1 : 0;
}

bool CSimWindow::Show() {
    ScreenDescriptor* d = Descriptor();
    // The cause of a failure below is the first error its loading logs.
    errCaptureBegin(s_failure.cause, sizeof s_failure.cause);
    if (!m_fLoaded && !LoadLayout()) {
        errCaptureEnd();
        noteShowFailure(d ? d->winName : nullptr);
        _Error("%s\n", "Could not load Window layout");
        return false;
    }
    if (m_fPopup) {
        errCaptureEnd();
        dialogPopup(d);
    } else {
        if (!m_pDialog) {
            m_pDialog = dialogCreate(d);
            if (!m_pDialog) {
                errCaptureEnd();
                noteShowFailure(d->lytName);
                _Error("Could not create Dialog\n");
                return false;
            }
            // Deleting the style (a palette change rebuilds it) forgets the dialog with it.
            if (d->description && d->description->styleObject)
                d->description->styleObject->SetDialogRef(&m_pDialog);
        }
        errCaptureEnd();
        for (;;) {
            kbdClearPressed();
            // A close from the desktop during the screen's load must not be lost: the run
            // loop forgets a quit made before it starts.
            if (!shellQuitRequested()) wmRun();
            CSimWindow* next = s_current;
            if (shellQuitRequested() || s_transition != SCREEN_PUSH || !next || !next->m_fPopup)
                break;
            // A popup screen was pushed over this one: run it, then take this screen up again.
            if (next->Show()) {
                gameLockEnter();
                CSimWindow* back = s_current;
                const bool loaded = !back || back->Load(m_pWorkspace);
                gameLockLeave();
                if (!loaded) _Error("Init() failed\n");
            } else {
                _Error("Activate() of popup failed\n");
            }
        }
        if (m_pDialog) {
            gameLockEnter();
            wmCloseWindow(m_pDialog);
            gameLockLeave();
        }
        // The close has run Unload; the dialog itself is the window manager's.
        m_pDialog = nullptr;
    }
    // A dialog closed without its close callback (its style was rebuilt) leaves no active
    // screen behind for the tick thread.
    screenReleaseActive(this);
    if (m_fLoaded) UnloadLayout();
    return true;
}

std::string screenShowFailureText(void) {
    char folder[VX_MAX_PATH] = "LAYOUT";
    if (libfileChDir(homedir) && libfileChDir("LAYOUT")) libfileGetDir(folder);
    std::string text = "The screen's file \"";
    text += s_failure.file;
    text += "\" in \"";
    text += folder;
    text += "\" could not be used";
    if (s_failure.cause[0]) {
        text += ": ";
        text += s_failure.cause;
    }
    text += ".";
    return text;
}

void CSimWindow::GoBack() {
    s_current = m_pBack;
    s_transition = SCREEN_BACK;
    wmQuit();
}

// ---- the screen stack ----

void screenPush(CSimWindow* screen) {
    if (!screen) return;
    CSimWindow* current = s_current;
    if (screen != current) screen->m_pBack = current;
    s_current = screen;
    s_transition = SCREEN_PUSH;
    wmQuit();
}

void screenReplace(CSimWindow* screen) {
    if (!screen) return;
    CSimWindow* current = s_current;
    if (current && current->m_pBack != screen) screen->m_pBack = current->m_pBack;
    s_current = screen;
    s_transition = SCREEN_REPLACE;
    wmQuit();
}

void onBtnExit(Workspace*, Widget*, intptr_t, int32_t) {
    if (CSimWindow* current = s_current) current->GoBack();
}

CSimWindow* screenCurrent(void) {
    return s_current;
}

ScreenTransition screenTransition(void) {
    return (ScreenTransition)s_transition.load();
}

void screenSetCurrent(CSimWindow* screen, ScreenTransition transition) {
    s_current = screen;
    s_transition = transition;
}

// The tick thread reads what Load and Unload change, so they run under the game lock.
uint8_t screenOnOpen(Workspace* workspace) {
    CSimWindow* current = s_current;
    if (!current) return 0;
    gameLockEnter();
    const bool loaded = current->Load(workspace);
    gameLockLeave();
    return loaded ? 1 : 0;
}

void screenOnClose(Workspace*) {
    gameLockEnter();
    if (g_pSimWindow) g_pSimWindow->Unload();
    gameLockLeave();
}

void screenPostKey(int32_t key, int32_t flags) {
    gameLockEnter();
    UiEvent e{{UI_EVENT_UI, UI_CALL, reinterpret_cast<intptr_t>(&screenDeliverKey),
               reinterpret_cast<intptr_t>(s_current.load()),
               (intptr_t)((key & 0xFF) | (flags & 0xFF) << 8)}};
    uiEventEnqueue(&e);
    gameLockLeave();
}

void screenPostTimerTick(int32_t flags) {
    screenPostKey(VK_TAB, flags);
}

void screenReleaseActive(CSimWindow* screen) {
    gameLockEnter();
    if (screen && g_pSimWindow == screen) {
        screen->m_fActive = 0;
        g_pSimWindow = nullptr;
    }
    gameLockLeave();
}

void screenUnhandledEvent(UiEvent* event) {
    if (CSimWindow* current = s_current) current->HandleEvent(event);
}

Workspace* getActiveWS(void) {
    if (!g_pSimWindow) {
        DebugPrintf(" getActiveWS: no g_pSimWindow)!\n");
        return nullptr;
    }
    return g_pSimWindow->m_pWorkspace;
}

void screenMarkMainMenuLoaded(void) {
    s_mainMenuLoaded = true;
}

bool mainMenuLoaded(void) {
    return s_mainMenuLoaded;
}

void screenMainMenuReset(void) {
    s_mainMenuLoaded = false;
}

void listSelectionErrorReport(int32_t limit, int32_t index, const void* object) {
    _Error("ListBoxSprite::SetSelection out of bounds (%d, limit %d, object: %x)\n", index, limit,
           (unsigned)(uintptr_t)object);
    if (CSimWindow* active = g_pSimWindow) {
        ScreenDescriptor* d = active->Descriptor();
        _Error("Workspace: %s active: %d\n", d && d->winName ? d->winName : "", active->m_fActive);
    } else {
        _Error("NULL simwin for listbox sprite report\n");
    }
}

namespace {

// The UI library asks for the current screen's workspace and reports a list's bad selection
// with the screen's name: installed while the program starts, before any UI call.
[[maybe_unused]] const bool s_uiScreenHooks = [] {
    g_uiShellHooks.activeWorkspace = getActiveWS;
    g_uiShellHooks.listSelectionError = listSelectionErrorReport;
    // Once the main menu is up the UI library treats a dirty event for another workspace as
    // an error.
    g_uiShellHooks.mainMenuLoaded = mainMenuLoaded;
    return true;
}();

} // namespace

// ---- chat ----

// "ADMIN <password>" (a command line, so usually behind "/") is sent as typed but never
// logged or shown in the clear.
void chatMaskForEcho(char* out, size_t size, const char* line) {
    snprintf(out, size, "%s", line ? line : "");
    const size_t from = out[0] == '/' ? 1 : 0;
    if (strncasecmp(out + from, "ADMIN", 5) == 0 &&
        (out[from + 5] == ' ' || out[from + 5] == '\t')) {
        size_t at = from + 5;
        while (out[at] == ' ' || out[at] == '\t') ++at;
        if (out[at]) snprintf(out + at, size - at, "xxxxx");
    }
}

void onChatInput(Workspace*, Widget* widget, intptr_t, int32_t) {
    if (!widget) return;
    char line[256], shown[256];
    snprintf(line, sizeof line, "%s", widget->GetText());
    chatMaskForEcho(shown, sizeof shown, line);
    DebugPrintf("USER SENDING CHAT: %s\n", shown);
    ChatPut(shown, 3);
    chatInput(-1, line);
    widget->SetText("");
    kbdClearPressed();
}

void onBtnChat(Workspace*, Widget* widget, intptr_t, int32_t) {
    CSimWindow* active = g_pSimWindow;
    if (!active || !active->m_pChatGroup) {
        DebugPrintf("toggleChatActivation with no active window\n");
        return;
    }
    if (active->m_fChatOpen) {
        active->m_pChatGroup->Hide();
    } else {
        chatReleaseButton(widget);
        active->m_pChatGroup->Show();
        if (active->m_pChatInput) {
            active->m_pChatInput->SetText("");
            if (active->m_pWorkspace)
                static_cast<Dialog*>(active->m_pWorkspace)->SetFocus(active->m_pChatInput);
        }
    }
    active->m_fChatOpen = !active->m_fChatOpen;
    DebugPrintf("Chat active: %d\n", active->m_fChatOpen);
}

void chatReleaseButton(Widget* button) {
    switch (button ? button->Type() : (uint8_t)WT_NONE) {
    case WT_BITMAP_BUTTON:
    case WT_TEXT_BUTTON:
    case WT_MIXED_BUTTON:
    case WT_EXPANDABLE_BUTTON: static_cast<Button*>(button)->Release(); break;
    default: break;
    }
}
