// The replay screen: a loaded replay played through the replay widget set, with the tape
// buttons, camera and driver lists, information panels and replay files.
#include "screens/replay/replay_local.h"

#include "core/core_text.h"

namespace {

// The handlers and the idle hook get no screen pointer and work through this object;
// replayWindowGet hands the same one to the load screen.
CReplaySimWindow s_screen;

// The action table's number is the tape command itself, as ReplayWidgets::TapeCommand numbers it.
void command(Workspace*, Widget*, intptr_t c, int32_t) {
    s_screen.m_widgets.Command(int32_t(c));
}
void camera(Workspace*, Widget*, intptr_t, int32_t value) {
    s_screen.m_widgets.CameraChosen(value);
}
void driver(Workspace*, Widget*, intptr_t, int32_t value) {
    s_screen.m_widgets.DriverChosen(value);
}
// The table gives a row, not a car, so the cars are sorted again to find the slot. The key must be
// the one FillPanel uses for the same panel: mode 3 sorts by key 1, mode 4 by key 2, the
// leaderboard by key 0.
void tableRow(Workspace*, Widget* w, intptr_t, int32_t) {
    int32_t row = -1;
    if (w) w->GetValue(&row);
    ReplaySortRow rows[44];
    const int32_t mode = s_screen.m_widgets.PanelMode();
    const int32_t n = replaySortCars(rows, mode == 3 ? 1 : mode == 4 ? 2 : 0);
    // The count may have changed since the table was filled, so the row is checked against the
    // fresh one.
    if (row >= 0 && row < n) s_screen.m_widgets.FollowCar(rows[row].slot);
}
void panel(Workspace*, Widget*, intptr_t by, int32_t) {
    s_screen.m_widgets.StepPanel(int32_t(by));
}
void fullScreen(Workspace*, Widget*, intptr_t, int32_t) {
    s_screen.m_widgets.SetFullScreen(true);
}
void save(Workspace*, Widget*, intptr_t, int32_t) {
    s_screen.m_widgets.Save();
}
void cut(Workspace*, Widget*, intptr_t, int32_t) {
    s_screen.m_widgets.Cut();
}
void loadFile(Workspace*, Widget*, intptr_t, int32_t) {
    s_screen.m_widgets.LoadFile();
}
void deleteFile(Workspace*, Widget*, intptr_t, int32_t) {
    s_screen.m_widgets.DeleteFile();
}
// In full screen the first press just brings the normal view back; a second press leaves the
// screen.
void exitButton(Workspace* ws, Widget* w, intptr_t d, int32_t v) {
    if (s_screen.m_widgets.FullScreen()) {
        _Error("Full-screen Escape key pressed");
        _Error("Exit button pressed when full screen");
        s_screen.m_widgets.SetFullScreen(false);
        return;
    }
    _Error("Exit button pressed when not full screen");
    onBtnExit(ws, w, d, v);
}
void idle(Workspace*) {
    s_screen.Idle();
}

// Rewind and forward have two entries, since they work while held: pressing rewind sends 21 and
// releasing it 22, for forward 19 and 20. The other buttons act once. Both standings tables share
// one handler, which learns the panel from PanelMode.
const ActionEntry kActions[] = {
    {"tblPStand", ACT_LIST_SELECTED, tableRow, 0},
    {"tblRStand", ACT_LIST_SELECTED, tableRow, 0},
    {"btnmodeleft", ACT_ACTIVATE, panel, -1},
    {"btnmoderite", ACT_ACTIVATE, panel, 1},
    {"lstCamera", ACT_LIST_SELECTED, camera, 0},
    {"lstDriver", ACT_LIST_SELECTED, driver, 0},
    {"btnCarPrev", ACT_ACTIVATE, command, 5},
    {"btnCarNext", ACT_ACTIVATE, command, 6},
    {"btnCrashPrev", ACT_ACTIVATE, command, 7},
    {"btnCrashNext", ACT_ACTIVATE, command, 8},
    {"btnStart", ACT_ACTIVATE, command, 11},
    {"btnEnd", ACT_ACTIVATE, command, 13},
    {"btnPlay", ACT_ACTIVATE, command, 17},
    {"btnCamUp", ACT_ACTIVATE, command, 4},
    {"btnCamDwn", ACT_ACTIVATE, command, 3},
    {"btnRewind", ACT_BUTTON_PRESSED, command, 21},
    {"btnRewind", ACT_BUTTON_RELEASED, command, 22},
    {"btnForward", ACT_BUTTON_PRESSED, command, 19},
    {"btnForward", ACT_BUTTON_RELEASED, command, 20},
    {"btnFullScreen", ACT_ACTIVATE, fullScreen, 0},
    {"btnsave", ACT_ACTIVATE, save, 0},
    {"btncut", ACT_ACTIVATE, cut, 0},
    {"btnload", ACT_ACTIVATE, loadFile, 0},
    {"btnDelete", ACT_ACTIVATE, deleteFile, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, exitButton, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_descriptor = {
    "replay.win", nullptr, kActions, "replay.lyt", nullptr, screenOnOpen, screenOnClose,
};

} // namespace

CReplaySimWindow* replayWindowGet(void) {
    return &s_screen;
}

ScreenDescriptor* CReplaySimWindow::Descriptor() {
    return &s_descriptor;
}

bool CReplaySimWindow::Load(Workspace* ws) {
    if (!CSimWindow::Load(ws)) return false;
    if (!m_widgets.Load(ws, "CReplaySimWindow::Load()")) return false;
    // Without a weekend's race the replay plays from its oldest frame.
    if (!weekendIsActive()) {
        // The lock keeps a tick from running while the replay is being entered.
        gameLockEnter();
        replayEnter(-1);
        gameLockLeave();
    }
    sprMgrNextPage(0);
    trackChDir();
    m_widgets.ShowPanel(0);
    m_widgets.Refresh();
    g_pSimWindow = this;
    // The hook leads to PassWork, which shows the flags and publishes the frame outside the tick.
    ws->SetIdleHook(idle);
    m_fActive = 1;
    // A failure is logged and the screen still opens.
    if (!replayDialogsCreate())
        _Error("%s\n", "WinReplayUtilsBegin fails, ugly dialogs will be used.");
    return true;
}

int32_t CReplaySimWindow::Unload() {
    replayDialogsDestroy();
    // Cleared before the widgets are taken down, so Tick and Idle stop using them.
    m_fActive = 0;
    g_pSimWindow = nullptr;
    // Done while the widgets are still there, as it hides one view and shows the other.
    m_widgets.SetFullScreen(false);
    m_widgets.Unload();
    wmShowCursor();
    return 1;
}

// The widget set advances the tape first; the posted timer tick then leads to a refresh of the
// labels and the view.
void CReplaySimWindow::Tick() {
    if (!m_fActive) return;
    m_widgets.Tick();
    screenPostTimerTick(0);
}

void CReplaySimWindow::Idle() {
    if (m_fActive) m_widgets.PassWork();
}

void CReplaySimWindow::Refresh() {
    m_widgets.Refresh();
}

int32_t CReplaySimWindow::HandleEvent(UiEvent* e) {
    if (!e || e->Type() != UI_EVENT_KEY) return CSimWindow::HandleEvent(e);
    // Code 9 carries the timer tick, as the log text below shows. One that arrives after Unload
    // has cleared m_fActive is dropped.
    if (e->KeyCode() == 9) {
        if (!m_fActive) {
            _Error("REPLAY Discard timer tick with no m_fActive\n");
            return UI_HANDLED;
        }
        Refresh();
        return UI_HANDLED;
    }
    if (e->KeyCode() == 27) {
        if (m_widgets.FullScreen()) {
            m_widgets.SetFullScreen(false);
            return UI_HANDLED;
        }
        onBtnExit(m_pWorkspace, nullptr, 0, 0);
        return UI_HANDLED;
    }
    // With the chat line open, letters such as C or L are text and must not change the camera or
    // the lap, so they go on to the base class.
    if (!m_fChatOpen && m_widgets.Key(e) == UI_HANDLED) return UI_HANDLED;
    return CSimWindow::HandleEvent(e);
}
