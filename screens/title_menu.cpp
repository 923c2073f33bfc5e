// The main menu: the way into every part of the game, and out through the credits.
#include "screens/screens_frame.h"

#include "core/core_shell.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "net/net.h"
#include "platform/vexcore/vexcore.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "sound/sound.h"
#include "ui/ui.h"
#include "ui/ui_widgets.h"
#include "world3d/world3d.h"

#include <string>

namespace {

enum { VK_ESCAPE = 27 };

void menuChild(Workspace*, Widget*, intptr_t userData, int32_t);
void menuExit(Workspace*, Widget*, intptr_t, int32_t);

const ActionEntry kMenuActions[] = {
    {"QUICK RACE", ACT_ACTIVATE, menuChild, 0},  {"CHAMPIONSHIP", ACT_ACTIVATE, menuChild, 1},
    {"MULTIPLAYER", ACT_ACTIVATE, menuChild, 2}, {"DRIVER INFO", ACT_ACTIVATE, menuChild, 3},
    {"OPTIONS", ACT_ACTIVATE, menuChild, 4},     {"btnViewReplay", ACT_ACTIVATE, menuChild, 5},
    {"EXIT", ACT_ACTIVATE, menuExit, 0},         {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},     {nullptr, 0, nullptr, 0},
};

// What start-up found that only the log said (no sound device; an options file set aside or
// kept), told once: in the notes panel of the menu's first showing.
void showStartupNotice(Workspace* workspace) {
    static bool told = false;
    Widget* notice = nullptr;
    if (!workspace->GetTextEditor(&notice, "txtNotice")) return;
    std::string text;
    if (!told) {
        told = true;
        if (soundIsSilent()) text = "No sound device was found: the game plays without sound.";
        if (const char* files = optionRecordsStartupNotice(); files[0]) {
            if (!text.empty()) text += '\n';
            text += files;
        }
    }
    if (text.empty()) {
        notice->Hide();
        return;
    }
    static_cast<TextEditor*>(notice)->Editor()->copyDataIn(text.c_str(), int32_t(text.size()));
    notice->Show();
    notice->Redraw();
}

ScreenDescriptor s_menuDescriptor = {
    "mainmenu.win", nullptr, kMenuActions, "mainmenu.lyt", nullptr, screenOnOpen, screenOnClose,
};

class CMainMenuWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override {
        CSimWindow::Load(workspace);
        // Entered from the title screen: the race data the game's screens share.
        if (screenTransition() == SCREEN_PUSH) {
            if (!screenLoadTracksAndCars()) return false;
        } else {
            Refresh();
        }
        showStartupNotice(workspace);
        m_fActive = 0;
        g_pSimWindow = this;
        screenMarkMainMenuLoaded();
        return true;
    }

    int32_t Unload() override {
        g_pSimWindow = nullptr;
        // Left for good (back, replaced, or the desktop closing the program).
        if (screenTransition() != SCREEN_PUSH || shellQuitRequested()) {
            carsUnload();
            trackListFree();
        }
        return 1;
    }

    int32_t HandleEvent(UiEvent* e) override {
        if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == VK_ESCAPE) {
            menuExit(m_pWorkspace, nullptr, 0, 0);
            return UI_HANDLED;
        }
        return CSimWindow::HandleEvent(e);
    }

    ScreenDescriptor* Descriptor() override { return &s_menuDescriptor; }
};

CMainMenuWindow s_mainMenu;

void menuChild(Workspace*, Widget*, intptr_t userData, int32_t) {
    CSimWindow* next = nullptr;
    switch (userData) {
    case 0: next = qraceWindowGet(); break;
    case 1: next = champWindowGet(); break;
    case 2: next = multiWindowGet(); break;
    case 3: next = carFilesWindowGet(); break;
    case 4: next = optionsWindowGet(); break;
    case 5: next = replayLoadWindowGet(); break;
    default: _Error("Unknown child screen.\n"); return;
    }
    screenPush(next);
}

void menuExit(Workspace*, Widget*, intptr_t, int32_t) {
    screenReplace(getCreditsWindow());
}

} // namespace

CSimWindow* getMainMenuWindow(void) {
    return &s_mainMenu;
}

bool screenLoadTracksAndCars(void) {
    if (!trackListBuild()) {
        _Error("%s\n", msgText(567));
        CancelBox(msgText(567));
        return false;
    }
    seriesInit();
    // The series of the last quick race (race.cfg) stays remembered: loading "all.cal" makes
    // itself the current series, and the quick race screen would open on it after a restart.
    const int32_t lastSeries = g_raceOptions.seriesIndex;
    if (!calendarLoad("all.cal")) {
        _Error("%s\n", msgText(568));
        CancelBox(msgText(568));
        trackListFree();
        return false;
    }
    g_raceOptions.seriesIndex = lastSeries;
    if (!carsLoad()) {
        _Error("%s\n", msgText(569));
        CancelBox(msgText(569));
        trackListFree();
        return false;
    }
    return true;
}
