// The race-weekend hub: between the sessions of a weekend, with the way to driving, the
// qualify screen, the setup, the options and the standings, the advance to the next session,
// accelerated time and the way out.
#include "screens/race/race_local.h"
#include "screens/screens_find.h"

#include <stdio.h>
#include <string.h>

#include "net/net.h"

namespace {

void replayCommand(Workspace*, Widget*, intptr_t command, int32_t);
void replayCamera(Workspace*, Widget*, intptr_t, int32_t value);
void replayDriver(Workspace*, Widget*, intptr_t, int32_t value);
void replaySaveAction(Workspace*, Widget*, intptr_t, int32_t);
void replayCutAction(Workspace*, Widget*, intptr_t, int32_t);
void replayFullScreen(Workspace*, Widget*, intptr_t, int32_t);
void modeStep(Workspace*, Widget*, intptr_t direction, int32_t);

// The last field of a row reaches the handler as its third parameter, while a list's selected
// value arrives as the fourth. The rewind and forward buttons need two rows each, one for the
// press and one for the release, so that a held button runs until it is let go. The null row ends
// the table.
const ActionEntry kHubActions[] = {
    {"tblPCOnn", ACT_LIST_SELECTED, weekendButton, HUB_PLAYER_ROW},
    {"tblPStand", ACT_LIST_SELECTED, weekendButton, HUB_STANDINGS_ROW},
    {"tblRStand", ACT_LIST_SELECTED, weekendButton, HUB_STANDINGS_ROW},
    {"lstCamera", ACT_LIST_SELECTED, replayCamera, 0},
    {"lstDriver", ACT_LIST_SELECTED, replayDriver, 0},
    {"btnCarPrev", ACT_ACTIVATE, replayCommand, 5},
    {"btnCarNext", ACT_ACTIVATE, replayCommand, 6},
    {"btnCrashPrev", ACT_ACTIVATE, replayCommand, 7},
    {"btnCrashNext", ACT_ACTIVATE, replayCommand, 8},
    {"btnStart", ACT_ACTIVATE, replayCommand, 11},
    {"btnRewind", ACT_BUTTON_PRESSED, replayCommand, 21},
    {"btnRewind", ACT_BUTTON_RELEASED, replayCommand, 22},
    {"btnPlay", ACT_ACTIVATE, replayCommand, 17},
    {"btnCamUp", ACT_ACTIVATE, replayCommand, 4},
    {"btnCamDwn", ACT_ACTIVATE, replayCommand, 3},
    {"btnForward", ACT_BUTTON_PRESSED, replayCommand, 19},
    {"btnForward", ACT_BUTTON_RELEASED, replayCommand, 20},
    {"btnEnd", ACT_ACTIVATE, replayCommand, 13},
    {"btnsave", ACT_ACTIVATE, replaySaveAction, 0},
    {"btncut", ACT_ACTIVATE, replayCutAction, 0},
    {"btnNextSession", ACT_ACTIVATE, weekendButton, HUB_NEXT_SESSION},
    {"btnCarSetup", ACT_ACTIVATE, weekendButton, HUB_CAR_SETUP},
    {"btnDrive", ACT_ACTIVATE, weekendButton, HUB_DRIVE},
    {"btnOptions", ACT_ACTIVATE, weekendButton, HUB_OPTIONS},
    {"btnExport", ACT_ACTIVATE, weekendButton, HUB_STANDINGS},
    {"btnmodeleft", ACT_ACTIVATE, modeStep, -1},
    {"btnmoderite", ACT_ACTIVATE, modeStep, 1},
    {"btnAcceltime", ACT_ACTIVATE, weekendButton, HUB_ACCEL},
    {"btnFullScreen", ACT_ACTIVATE, replayFullScreen, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, weekendButton, HUB_EXIT},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_hubDescriptor = {
    "weekend.win", nullptr, kHubActions, "weekend.lyt", nullptr, screenOnOpen, screenOnClose,
};

CWeekendSimWindow s_hub;
ReplayWidgets s_replay;

// Both flags outlive the screen: they stay as they are while the setup or a standings screen is
// pushed over the hub, and are reset only by a fresh Load() or by an Unload() that ends the
// weekend.
std::atomic<bool> s_weekendActive{false};
std::atomic<bool> s_accelTime{false};

// Indexed by m_infoMode, so the order must agree with the HUB_MODE_ values and with the groups
// array in ShowMode().
const char* const kModeNames[5] = {"Event Rules", "Player List", "Leaderboard", "Last Lap",
                                   "Best Lap"};

enum { PLAYER_TABLE_ROWS = 32 };

bool inNetworkRace(void) {
    return netRole() != NET_SINGLE;
}

// Dialogs of the hub keep the posted F8 and F9 out while they are open.
int32_t busyBox(int32_t (*ScreenBoxes::*box)(const char*), const char* text) {
    // HandleEvent() tests this flag before it acts on F8 or F9. It is a plain flag and not a
    // count, so these calls must not be nested.
    s_hub.m_fBusy = 1;
    const int32_t answer = (g_screenBoxes.*box)(text);
    s_hub.m_fBusy = 0;
    return answer;
}

bool findWidget(Workspace* ws, WidgetGetter get, Widget** out, const char* name,
                const char* shown = nullptr) {
    return screenFind(ws, WidgetFind{get, out, name, shown}, "CWeekendSimWindow::EncacheWidgets()");
}

void replayCommand(Workspace*, Widget*, intptr_t command, int32_t) {
    s_replay.Command((int32_t)command);
}
void replayCamera(Workspace*, Widget*, intptr_t, int32_t value) {
    s_replay.CameraChosen(value);
}
void replayDriver(Workspace*, Widget*, intptr_t, int32_t value) {
    DebugPrintf("Player change\n");
    s_replay.DriverChosen(value);
}
void replaySaveAction(Workspace*, Widget*, intptr_t, int32_t) {
    s_replay.Save();
}
void replayCutAction(Workspace*, Widget*, intptr_t, int32_t) {
    s_replay.Cut();
}
void replayFullScreen(Workspace*, Widget*, intptr_t, int32_t) {
    s_replay.SetFullScreen(true);
    // ShowMode() hides the information panels when the replay fills the screen, so it has to run
    // after the switch.
    s_hub.ShowMode();
}
void modeStep(Workspace*, Widget*, intptr_t direction, int32_t) {
    s_hub.StepMode((int32_t)direction);
}

// The n-th car slot (from 0) that a human drives; -1 when there is none.
int32_t humanSlotAt(int32_t row) {
    const int32_t count = rosterCarCount();
    // The row counts down on human cars only, since && stops at the others. With humans in slots
    // 1, 4 and 7, row 1 passes slot 1, drops to 0 and returns slot 4. The order must stay that of
    // the table filled in UpdateInfoPane(), or a click picks the wrong player. A negative row
    // never meets 0 and gives -1.
    for (int32_t slot = 1; slot < count; ++slot)
        if (carIsHuman(slot) && row-- == 0) return slot;
    return -1;
}

} // namespace

// ---- shared flags ----

CWeekendSimWindow* weekendWindow(void) {
    return &s_hub;
}
CSimWindow* weekendWindowGet(void) {
    return &s_hub;
}
bool weekendIsActive(void) {
    return s_weekendActive;
}
bool accelTimeActive(void) {
    return s_accelTime;
}
void accelTimeSet(bool on) {
    s_accelTime = on;
}
// Keeps Idle() from pushing the standings of the accelerated race when they have already been
// shown.
void weekendNoteAccelShown(void) {
    s_hub.m_fAccelShown = 1;
}

// ---- what the network layer hands the hub ----

void weekendAbortWithMessage(const char* text) {
    // The text is copied, so the caller's buffer may go away; null becomes an empty text. Nothing
    // is shown here: Tick() sees m_fLost and posts F8 once, and ExitProcedure() then shows the
    // message.
    snprintf(s_hub.m_abortText, sizeof s_hub.m_abortText, "%s", text ? text : "");
    s_hub.m_fLostHandled = 0;
    s_hub.m_fLost = 1;
}

void weekendNoteRaceOptions(void) {
    s_hub.m_fRaceOptions = 1;
}

// Only stores the block. The next timer tick in HandleEvent() applies it, and a second block that
// arrives before then replaces the first.
void weekendReceiveStartInfo(const SessionStateMsg& state) {
    s_hub.m_startInfo = state;
    s_hub.m_fStartInfo = 1;
}

// True only while a block waits to be applied, because the timer tick clears the flag before it
// calls ApplyStartInfo().
bool weekendStartInfoReceived(void) {
    return s_hub.m_fStartInfo != 0;
}

bool weekendStartInfoValid(const SessionStateMsg& state, int32_t entries, int32_t stepCount,
                           int32_t carCount) {
    // order[0] to order[entries - 1] hold car slots and order[entries] holds the field size, so
    // the array needs one element more than there are entries. With 40 entries and order[40] = 30,
    // an entry of 29 passes and one of 30 refuses the whole block.
    if (!state.full || entries < 0 || entries > RACE_CAR_SLOTS) return false;
    const int32_t field = state.order[entries];
    if (field < 1 || field > RACE_CAR_SLOTS || field > carCount) return false;
    if (state.step > stepCount) return false;
    for (int32_t i = 0; i < entries; ++i)
        if (state.order[i] >= field) return false;
    return true;
}

void weekendApplyStartingOrder(void) {
    // m_fApplyOrder stays set from ApplyStartInfo() until Unload(), so later calls in that time
    // use the host's order again. Without it the order comes from runningOrderIndex().
    if (s_hub.m_fApplyOrder) {
        const int32_t entries = prefsIsTenMode() ? 40 : RACE_CAR_SLOTS;
        int32_t slots[RACE_CAR_SLOTS] = {};
        for (int32_t i = 0; i < entries; ++i) slots[i] = s_hub.m_startInfo.order[i];
        runningOrderSetSlots(slots, entries);
        return;
    }
    runningOrderIndex();
}

void CWeekendSimWindow::ApplyStartInfo() {
    // This must be the same count as in weekendApplyStartingOrder(): a different one would read a
    // car slot as the field size or the field size as a car slot.
    const int32_t entries = prefsIsTenMode() ? 40 : RACE_CAR_SLOTS;
    // The block comes from the host: a step or car it names must exist here.
    if (!weekendStartInfoValid(m_startInfo, entries, sessionStepCount(), RACE_CAR_SLOTS)) {
        _Error("Session start from the host refused: step %d, field %d\n", m_startInfo.step,
               m_startInfo.order[entries]);
        return;
    }
    // Set only once the block has passed the check, and before weekendApplyStartingOrder(), which
    // would otherwise ignore the host's order.
    m_fApplyOrder = 1;
    rosterSetFieldSize(m_startInfo.order[entries]);
    collisionsHoldOff(30);
    sessionGoTo(m_startInfo.step);
    weekendApplyStartingOrder();
    playerPitBoxSetup();
    multiSendDataCheck();
    connectionQualityReport();
}

// ---- the screen ----

ScreenDescriptor* CWeekendSimWindow::Descriptor() {
    return &s_hubDescriptor;
}

bool CWeekendSimWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    s_replay.m_weekend = true;
    using W = Workspace;
    // The chain stops at the first widget that is not found and makes Load() fail, so later code
    // can use these pointers without testing them. The replay's own widgets are fetched last.
    return findWidget(ws, &W::GetButton, &m_pDrive, "btnDrive") &&
           findWidget(ws, &W::GetButton, &m_pNextSession, "btnNextSession") &&
           findWidget(ws, &W::GetButton, &m_pAccel, "btnAcceltime") &&
           findWidget(ws, &W::GetButton, &m_pCarSetup, "btnCarSetup") &&
           findWidget(ws, &W::GetLabel, &m_pRealDriver, "realDriver") &&
           findWidget(ws, &W::GetLabel, &m_pRealSpeed, "realSpeed") &&
           findWidget(ws, &W::GetLabel, &m_pPlayerName, "playerName") &&
           findWidget(ws, &W::GetLabel, &m_pPlayerSpeed, "playerSpeed") &&
           findWidget(ws, &W::GetLabel, &m_pMode, "lblMode", "ModeLabel") &&
           findWidget(ws, &W::GetLabel, &m_pMode2, "lblMode2", "Mode2Label") &&
           findWidget(ws, &W::GetSimpleBoss, &m_pEventRules, "EventRls") &&
           findWidget(ws, &W::GetSimpleBoss, &m_pPlayerList, "PlayrLst") &&
           findWidget(ws, &W::GetSimpleBoss, &m_pPStand, "PStand") &&
           findWidget(ws, &W::GetSimpleBoss, &m_pRStand, "RStand") &&
           findWidget(ws, &W::GetLabel, &m_pPlayersConn, "lblPlayersConn") &&
           findWidget(ws, &W::GetTable, &m_pPlayersTable, "tblPConn") &&
           s_replay.Load(ws, "CWeekendSimWindow::EncacheWidgets()");
}

bool CWeekendSimWindow::Load(Workspace* ws) {
    if (!CSimWindow::Load(ws)) return false;
    const ScreenTransition how = screenTransition();
    // Load() also runs when a screen pushed over the hub closes. Only a fresh push may clear the
    // host clock and the overrun statistics; on a return the weekend goes on where it was.
    const bool fresh = how == SCREEN_PUSH;
    const NetRole role = netRole();
    if (fresh) {
        oxloArenaChatLeave();
        clockResetOverrunStats();
        m_clock = HostClock{};
        netDataCrcInit();
        if (isOxloServerContext()) m_infoMode = HUB_MODE_PLAYERS;
        if (role == NET_SLAVE) {
            pktLatencyResetPeer(0);
            multiSendDataCheck();
        }
    }
    if (!EncacheWidgets(ws)) {
        _Error("EncacheWidgets() failed in CWeekendSimWindow::Load()\n");
        return false;
    }
    replayFillHeader();
    s_replay.ResetView();
    sprMgrNextPage(0);
    trackChDir();
    if (role != NET_SINGLE) rosterReloadCars();
    // A dedicated host also starts over when the hub replaces another screen. On any other return
    // the garage mark, the lost state and accelerated time are kept, and only the replay view is
    // reset.
    if (fresh || (how == SCREEN_REPLACE && isOxloServerContext())) {
        s_weekendActive = true;
        s_accelTime = false;
        driveWindowPhaseResync();
        driveAlignStepCounter();
        m_pAccel->Hide();
        m_accelAllowed = 1;
        m_garage = 0;
        m_fLost = 0;
        m_fLostHandled = 0;
        replayEnter(-1);
        if (role != NET_SINGLE) {
            shellKeysDisable();
            setupBlockBuild();
        }
    } else {
        replayResetView();
    }
    if (g_prefs.cpu == 0 || isOxloServerContext()) {
        camSetMode(11);
        replayPlayPause();
    }
    if (isOxloServerContext() && !serverArgsDisplayOn()) wmSetRenderEnabled(false);
    // This button is fetched outside EncacheWidgets(), so a layout without it does not fail the
    // load. The pointer is cleared first and tested before it is used here.
    m_pExport = nullptr;
    ws->GetButton(&m_pExport, "btnExport");
    if (m_pExport && sessionCurKind() == 1) m_pExport->Hide();
    if (role == NET_SLAVE) m_pNextSession->Disable();

    // -2 differs from -1, the value for no lap, so the first Refresh() sets the labels even when
    // there is no record yet. A start at -1 would match the cache and leave them as the layout has
    // them.
    m_cachedFast = m_cachedPlayer = -2;
    m_refreshCount = 0;
    m_paneCount = 0;
    Refresh();
    ShowMode();
    m_fExitPending = 0;
    m_fBusy = 0;
    // From here weekendButton() accepts clicks; it drops them while g_pSimWindow is not the hub.
    g_pSimWindow = this;
    ws->SetIdleHook(weekendIdle);
    // Tick() and Idle() do no screen work until this is set, so it follows the widget lookup and
    // the first Refresh().
    m_fActive = 1;
    // A network session goes on behind the hub (a dedicated host never drives it itself).
    if (role != NET_SINGLE && !sessionIsFinished()) multiSessionSetRunning();

    if (arcadeModeActive() && fresh) {
        // Arcade mode races at once; the steps are bounded by the mode's own count.
        for (int32_t guard = 0; guard < 16 && !sessionIsLast() && !sessionIsFinished(); ++guard)
            sessionGoTo(sessionNextIndex());
        replayEnter(450);
        driveWindowPhaseResync();
    }
    // A race that is already over when the hub opens is closed by moving on a step. Refresh() runs
    // again because the call above set the buttons for the session just left.
    if (sessionCurKind() == 5 && raceOverCheck()) {
        sessionGoTo(sessionNextIndex());
        driveWindowPhaseResync();
        Refresh();
    }
    if (!replayDialogsCreate())
        _Error("%s\n", "WinReplayUtilsBegin fails, ugly dialogs will be used.");
    // The hub's boxes stand over its session replay and leave the SESSION panel readable and
    // the tape's buttons (from y 372) whole, so that a cut's save box shows what it saves.
    static const Rect kBoxArea(16, 70, 496, 370);
    dialogsSetArea(&kBoxArea);
    return true;
}

int32_t CWeekendSimWindow::Unload() {
    // The lines up to the transition test run at each unload, also when another screen is merely
    // pushed on top. The block below them is for the real end of the weekend: going back, being
    // replaced or quitting.
    g_pSimWindow = nullptr;
    m_fActive = 0;
    m_fApplyOrder = 0;
    replayDialogsDestroy();
    dialogsSetArea(nullptr);
    const ScreenTransition how = screenTransition();
    if (how == SCREEN_BACK || how == SCREEN_REPLACE || shellQuitRequested()) {
        clockLogOverrunStats();
        rulesLeave();
        // recordsSave logs why; the player hears of it too (a host only has the log).
        if (!recordsSave() && !isOxloServerContext())
            g_screenBoxes.error("The track records could not be saved.");
        s_weekendActive = false;
        // The next weekend starts at normal speed.
        s_accelTime = false;
        replayFree();
        // The counterpart of shellKeysDisable() in Load(), which ran when the weekend was started.
        if (netRole() != NET_SINGLE) shellKeysEnable();
        if (qraceWindow()->m_fRestored && sessionModeNumber() != 3) {
            raceoptsLoad();
            gameoptsLoad();
        }
    }
    s_replay.Unload();
    return 1;
}

void CWeekendSimWindow::Tick() {
    // multiFrame() comes before the m_fActive test, so the network is served even while the hub is
    // not active. It also stands before !m_fLost, so that frames still run after a loss, but then
    // a failure no longer asks for a second exit.
    if (netRole() != NET_SINGLE && !multiFrame(3) && !m_fLost) m_fExitPending = 1;
    if (!m_fActive) return;
    if (isOxloServerContext()) hostClockTick(&m_clock, hostClockIo());
    s_replay.Tick();
    // The loss waits until an open dialog is closed. m_fLostHandled makes the F8 a single one, not
    // one per tick.
    if (m_fLost && !m_fLostHandled && !dialogIsOpen()) {
        screenPostKey(VK_KEY_F8, 0);
        m_fLostHandled = 1;
    }
    // Only posts the event: the start block, the pending exit and the refresh are dealt with in
    // HandleEvent() when it arrives.
    screenPostTimerTick(0);
    if (netRole() == NET_SINGLE) {
        if (sessionCurKind() == 2 && g_prefs.cpu != 0) {
            simTick(0);
        } else if (s_accelTime && !raceOverCheck()) {
            // Four steps are run in any case, then up to ten more while over 30 ms are left before
            // the next tick, so one call runs 4 to 14 steps depending on the machine's speed.
            for (int32_t i = 0; i < 4; ++i) simTick(0);
            for (int32_t i = 0; i < 10 && clockMsToNextTick() > 30; ++i) simTick(0);
        }
    }
    int32_t start = 0;
    if (netRole() == NET_SLAVE && multiDropRaceSettings(0, &start))
        DebugPrintf("TOSSED TRACK SELECT FROM WEEKEND - %d\n", start);
}

void CWeekendSimWindow::Idle() {
    if (!m_fActive) {
        DebugPrintf("WEEKEND IDLE CALLED - INACTIVE\n");
        return;
    }
    s_replay.PassWork();
    // ACCELERATE's flag pictures and flagman change where they are drawn, on this thread;
    // the lock keeps the tick's race off the flag display meanwhile.
    if (!s_accelTime) return;
    gameLockEnter();
    flagDisplayUpdate();
    const bool over = raceOverCheck();
    gameLockLeave();
    // The push is done after the lock is released, on the value read under it. m_fAccelShown
    // allows one push for each accelerated race; the HUB_ACCEL button clears it.
    if (over && !m_fAccelShown) {
        m_fAccelShown = 1;
        screenPush(standingsForAccelRace());
    }
}

int32_t CWeekendSimWindow::HandleEvent(UiEvent* e) {
    if (!e || e->Type() != UI_EVENT_KEY) return CSimWindow::HandleEvent(e);
    const int32_t key = e->KeyCode();
    if (key == VK_TIMER_TICK) {
        if (!m_fActive) {
            _Error("WEEKEND Discard timer tick with no m_fActive\n");
            return UI_HANDLED;
        }
        if (m_fStartInfo) {
            // Cleared before the block is applied, so a refused one is not tried again on each
            // tick.
            m_fStartInfo = 0;
            ApplyStartInfo();
        }
        if (m_fRaceOptions) {
            replayFillHeader();
            s_replay.ResetView();
            m_fRaceOptions = 0;
        }
        // Waits for an open dialog, so that timer ticks cannot stack a second exit question on the
        // first. It returns without Refresh(), since the exit may have left this screen.
        if (m_fExitPending && !dialogIsOpen()) {
            onBtnExit(m_pWorkspace, nullptr, 0, 0);
            m_fExitPending = 0;
            return UI_HANDLED;
        }
        Refresh();
        if (netRole() != NET_SINGLE) rosterReloadCars();
        return UI_HANDLED;
    }
    // The dedicated host's clock works the hub through these two keys, and Tick() posts F8 after a
    // lost connection. Changing what they do changes how an unattended host advances and closes.
    if ((key == VK_KEY_F8 || key == VK_KEY_F9) && !dialogIsOpen() && !m_fBusy) {
        Button(key == VK_KEY_F8 ? HUB_EXIT : HUB_NEXT_SESSION, nullptr);
        return UI_HANDLED;
    }
    if (key == VK_KEY_ESCAPE) {
        if (m_fChatOpen)
            ExitProcedure();
        else
            s_replay.Key(e);
        ShowMode();
        return UI_HANDLED;
    }
    // With the chat open the replay gets no keys here, so typed text does not move the tape.
    if (!m_fChatOpen && s_replay.Key(e) == UI_HANDLED) return UI_HANDLED;
    return CSimWindow::HandleEvent(e);
}

void CWeekendSimWindow::Refresh() {
    // Nothing can be refreshed before EncacheWidgets() has found the buttons.
    if (!m_pDrive) return;
    // The lap records are looked at on calls 0, 10, 20 and so on, and the labels are written only
    // when a value differs from the cached one.
    if (m_refreshCount++ % 10 == 0) {
        char text[64];
        const int32_t fast = recordsFastLapTime();
        if (fast != m_cachedFast) {
            m_cachedFast = fast;
            const bool none = fast == -1 || fast == RACE_NO_TIME;
            widgetSetShown(m_pRealDriver, !none);
            widgetSetShown(m_pRealSpeed, !none);
            if (!none) {
                m_pRealDriver->SetText(recordsFastLapName());
                lapTimeOrSpeedText(text, "", fast, true);
                m_pRealSpeed->SetText(text);
            }
        }
        const int32_t player = recordsPlayerRaceValue();
        if (player != m_cachedPlayer) {
            m_cachedPlayer = player;
            const bool none = player == -1 || player == RACE_NO_TIME;
            widgetSetShown(m_pPlayerName, !none);
            widgetSetShown(m_pPlayerSpeed, !none);
            if (!none) {
                m_pPlayerName->SetText(recordsPlayerRaceName());
                lapTimeOrSpeedText(text, "", player, true);
                m_pPlayerSpeed->SetText(text);
            }
        }
    }
    // In full screen the buttons keep the state they have; showing one here would put it over the
    // replay.
    if (!s_replay.FullScreen()) {
        const int32_t kind = sessionCurKind();
        widgetSetShown(m_pNextSession,
                       !(sessionIsLast() || sessionIsFinished() || netRole() == NET_SLAVE));
        widgetSetShown(m_pExport, kind != 1);
        widgetSetEnabled(m_pDrive, !(s_accelTime || (kind == 4 && qualComplete())));
        widgetSetShown(m_pAccel, netRole() == NET_SINGLE && kind == 5 && !arcadeModeActive());
        widgetSetShown(m_pCarSetup, !qraceRaceEntered());
        UpdateInfoPane();
    }
    s_replay.Refresh();
}

void CWeekendSimWindow::UpdateInfoPane() {
    // Works on one call in 30. ShowMode() sets the counter to 0, so a newly chosen panel is filled
    // at once.
    if (m_paneCount++ % 30 != 0) return;
    if (m_infoMode != HUB_MODE_PLAYERS) {
        s_replay.FillPanel(m_infoMode);
        return;
    }
    Table* table = static_cast<Table*>(m_pPlayersTable);
    const int32_t count = rosterCarCount();
    int32_t rows = 0;
    // Lists humans in slot order, which humanSlotAt() relies on to turn a clicked row back into a
    // slot. Rows past the table's 32 are left out, so the row count can be lower than the number
    // of humans.
    for (int32_t slot = 1; slot < count && rows < PLAYER_TABLE_ROWS; ++slot) {
        if (!carIsHuman(slot)) continue;
        if (char* cell = table->GetCellBuffer(0, rows)) {
            char number[8];
            snprintf(cell, (size_t)table->GetCellSize(0, rows), "%.3s",
                     carNumberText(number, rosterCarNumber(slot)));
        }
        if (char* cell = table->GetCellBuffer(1, rows))
            snprintf(cell, (size_t)table->GetCellSize(1, rows), "%.13s", rosterDriverName(slot));
        ++rows;
    }
    table->SetUsedRows(rows);
    // The master adds itself to its active channels: three channels show as 4 players. Elsewhere
    // the figure is the number of rows listed.
    const int32_t shown = netRole() == NET_MASTER ? channelCountActive() + 1 : rows;
    char text[48];
    snprintf(text, sizeof text, "Players Connected: %d", shown);
    m_pPlayersConn->SetText(text);
}

// ---- information modes ----

int32_t CWeekendSimWindow::NormaliseMode(int32_t mode, int32_t direction) {
    // A mode that does not suit the session is passed over in the direction of travel, and a
    // direction of 0 counts as forward.
    const int32_t step = direction < 0 ? -1 : 1;
    const int32_t kind = sessionCurKind();
    auto skipped = [&](int32_t m) {
        if (m == HUB_MODE_PLAYERS) return !inNetworkRace();
        if (m == HUB_MODE_LEADERS) return kind == 2 || kind == 3 || kind == 4;
        if (m == HUB_MODE_LAST_LAP || m == HUB_MODE_BEST_LAP)
            return netRole() == NET_SLAVE && kind != 5;
        return false;
    };
    // The event rules are never skipped, so four steps reach a valid mode from anywhere. For a
    // slave in a kind 2 session, the leaderboard (2) going forward passes 3 and 4 and ends at (4 +
    // 1 + 5) % 5 = 0. The + 5 keeps a step back from 0 from going negative.
    for (int32_t skips = 0; skips < 4 && skipped(mode); ++skips) mode = (mode + step + 5) % 5;
    return mode;
}

void CWeekendSimWindow::StepMode(int32_t direction) {
    m_infoMode = NormaliseMode((m_infoMode + direction + 5) % 5, direction);
    ShowMode();
}

void CWeekendSimWindow::ShowMode() {
    if (!m_pMode) return;
    // A change of session can make the current mode unsuitable, so it is checked again each time
    // it is shown. The double remainder brings any value into 0 to 4: -1 becomes 4.
    m_infoMode = NormaliseMode(((m_infoMode % 5) + 5) % 5, 1);
    m_pMode->SetText(kModeNames[m_infoMode]);
    m_pMode2->SetText(kModeNames[m_infoMode]);
    // Both lap modes share one standings panel, so five modes have four groups. All four are
    // hidden before one is shown, and in full screen none is shown.
    Widget* groups[5] = {m_pEventRules, m_pPlayerList, m_pRStand, m_pPStand, m_pPStand};
    for (Widget* g : {m_pEventRules, m_pPlayerList, m_pPStand, m_pRStand}) g->Hide();
    if (s_replay.FullScreen()) return;
    groups[m_infoMode]->Show();
    if (m_infoMode == HUB_MODE_RULES) s_replay.FillPanel(HUB_MODE_RULES);
    m_paneCount = 0;
    UpdateInfoPane();
}

// ---- the buttons ----

void CWeekendSimWindow::Button(int32_t which, Widget* widget) {
    const NetRole role = netRole();
    switch (which) {
    case HUB_NEXT_SESSION: {
        if (sessionCurKind() == 5 && isOxloServerContext()) {
            if (const char* name = serverArgsReplayName()) {
                multiLog("Saving auto-replay: %s", name);
                replayStopRecording();
                // The lock is released as many times as it is held, so that others can run during
                // the save, and is then taken again to the same depth. A different count would
                // unbalance the callers' own gameLockLeave() calls.
                const int32_t depth = gameLockDepth();
                for (int32_t i = 0; i < depth; ++i) gameLockLeave();
                const bool saved = replaySave(name);
                for (int32_t i = 0; i < depth; ++i) gameLockEnter();
                if (saved)
                    multiLog("Replay Saved");
                else
                    multiLog("The auto-replay could not be saved: %s", name);
            }
        }
        // The replay is saved above while this session is still the current one. The replay
        // restart, the header and ShowMode() come after the step, because they depend on the new
        // session.
        sessionGoTo(sessionNextIndex());
        driveWindowPhaseResync();
        if (role != NET_SINGLE) connectionQualityReport();
        if (role == NET_MASTER) netSetMaxPlayers(-1);
        replayEnter(450);
        replayFillHeader();
        s_replay.ResetView();
        ShowMode();
        Refresh();
        break;
    }
    case HUB_CAR_SETUP:
        // Remembers the visit to the setup, so that the next HUB_DRIVE outside a race puts the car
        // back in its stall. Fuel and damage are noted before the setup screen can change them.
        m_garage = 1;
        if (g_playerCar) {
            m_garageValues[0] = g_playerCar->fuelLapsLeft;
            m_garageValues[1] = (int32_t)g_playerCar->damage;
        }
        screenPush(setupWindowGet());
        break;
    case HUB_DRIVE: {
        const int32_t kind = sessionCurKind();
        // A single player's kind 4 session is driven from the qualify screen and leaves here, with
        // the garage mark still set.
        if (role == NET_SINGLE && kind == 4) {
            driveWindowPhaseResync();
            screenPush(qualifyWindowGet());
            break;
        }
        if (sessionIsFinished()) {
            ExitProcedure();
            break;
        }
        driveWindowPhaseResync();
        if (kind == 5)
            qraceSetRaceEntered(true);
        else if (m_garage)
            playerCarResetToStall(true);
        m_garage = 0;
        if (CSimWindow* drive = driveWindowGet()) {
            screenSetupLargestBitmap();
            screenPush(drive);
        }
        break;
    }
    case HUB_STANDINGS: screenPush(standingsForSession()); break;
    case HUB_OPTIONS: screenPush(optionsWindowGet()); break;
    case HUB_ACCEL: {
        // After one confirmed start the button no longer asks and shows the standings instead,
        // until a fresh weekend allows it again.
        if (!m_accelAllowed) {
            screenPush(standingsForAccelRace());
            break;
        }
        char question[256];
        weekendAccelQuestion(question, sizeof question, g_playerCar);
        const int32_t answer = busyBox(&ScreenBoxes::okCancel, question);
        if (answer == DLG_CANCEL) break;
        if (answer != DLG_OK) {
            _Error("%s\n", "Shouldn't be here.");
            break;
        }
        m_accelAllowed = 0;
        // Cleared before s_accelTime is set, because Idle() acts as soon as that flag is up; an
        // old 1 would keep the final standings from being shown.
        m_fAccelShown = 0;
        s_accelTime = true;
        if (RaceCar* leader = raceOrderHead()) s_replay.FollowCar(raceCarSlot(leader));
        flagsShow(0, 0);
        playerCarWithdraw();
        driveClearReplayMode();
        replayGoToEnd();
        m_pDrive->Disable();
        break;
    }
    case HUB_STANDINGS_ROW: {
        ReplaySortRow rows[RACE_CAR_SLOTS];
        // Sorts by the same key as the panel on show, so that the clicked row names the car the
        // player sees in it. Without a widget the row stays -1 and nothing is followed.
        const int32_t key = m_infoMode == HUB_MODE_LAST_LAP   ? 1
                            : m_infoMode == HUB_MODE_BEST_LAP ? 2
                                                              : 0;
        const int32_t count = replaySortCars(rows, key);
        int32_t row = -1;
        if (widget) widget->GetValue(&row);
        if (row >= 0 && row < count) {
            DebugPrintf("New focus selected: %d (%d) caridx %d \n", row, s_replay.ViewedCar(),
                        rows[row].slot);
            s_replay.FollowCar(rows[row].slot);
        }
        break;
    }
    case HUB_PLAYER_ROW: {
        int32_t row = -1;
        if (widget) widget->GetValue(&row);
        DebugPrintf("Selecting player[%d]\n", row);
        const int32_t slot = humanSlotAt(row);
        if (slot < 0) break;
        s_replay.FollowCar(slot);
        if (role != NET_MASTER || slot < 2) break;
        // Slot 2 is channel 0, slot 5 is channel 3. Slots below 2 have no channel and left above.
        const int32_t channel = slot - 2;
        if (kbdIsDown(17)) {
            int32_t latency = 0, sent = 0, received = 0;
            pktChannelStats(channel, &latency, &sent, &received);
            char text[128];
            // Quality is the share received in percent: 45 of 50 gives 90. With nothing sent the
            // divisor is 1, so there is no division by zero.
            weekendLatencyText(text, sizeof text, rosterDriverName(slot), latency,
                               received * 100 / (sent > 0 ? sent : 1), sent);
            ChatPut(text, 0);
        } else if (kbdIsDown(18)) {
            char text[96];
            snprintf(text, sizeof text, "Eject player %s?", rosterDriverName(slot));
            if (busyBox(&ScreenBoxes::okCancel, text) == DLG_OK)
                multiEject(channel, "You have been ejected from this race server.");
        }
        break;
    }
    case HUB_EXIT: ExitProcedure(); break;
    default: break;
    }
}

// Latency is counted in sixtieths of a second and printed both ways: 125 gives 125 / 60 = 2 and 5
// * 100 / 60 = 8, so "2.08(125)". A null name prints as nothing.
void weekendLatencyText(char* out, size_t size, const char* name, int32_t latency, int32_t quality,
                        int32_t sent) {
    // Hundredths are two digits: 1.05 s, not "1. 5".
    snprintf(out, size, "%s: %d.%02d(%d) qual: %d totSend: %d", name ? name : "", latency / 60,
             latency % 60 * 100 / 60, latency, quality, sent);
}

void weekendAccelQuestion(char* out, size_t size, const RaceCar* player) {
    // The player's car leaves the race at once (the rest is run without it): the question
    // says how the result will score it.
    if (!player || player->finished) {
        snprintf(out, size, "%s", msgText(645));
        return;
    }
    // A count below zero is shown as 0, and only exactly one lap drops the plural s.
    const int32_t laps = carRaceLaps(player) > 0 ? carRaceLaps(player) : 0;
    snprintf(out, size, "%s\nYour car retires now: it is scored out of the race after %d lap%s.",
             msgText(645), laps, laps == 1 ? "" : "s");
}

void CWeekendSimWindow::SaveGameState() {
    // The race setup is loaded only if the race has not been entered yet. The file name has to be
    // set before stateFileSave() runs.
    if (!qraceRaceEntered()) setupLoadRace();
    stateFileNameSet();
    // A failed save has told the player why in its own box.
    stateFileSave();
}

void CWeekendSimWindow::ExitProcedure() {
    // In full screen the first call only brings the hub back; leaving takes another one.
    if (s_replay.FullScreen()) {
        s_replay.SetFullScreen(false);
        ShowMode();
        return;
    }
    // The reason for a lost connection is shown first, and the network branch below then leaves
    // without asking.
    if (m_fLost) busyBox(&ScreenBoxes::cancel, m_abortText);
    const int32_t player = playerCarSlot();
    const bool unfinishedRun =
        qualTableRunCounts(player) || (sessionCurKind() == 5 && !raceNearFinish());
    if (sessionModeNumber() == 3) {
        if (!sessionIsFinished()) {
            if (unfinishedRun) {
                const int32_t answer = busyBox(&ScreenBoxes::yesNoCancel, msgText(750));
                // DLG_OK saves and leaves, DLG_NO leaves without saving, and any other answer
                // stays in the hub.
                if (answer != DLG_OK && answer != DLG_NO) return;
                if (answer == DLG_OK) SaveGameState();
            }
            GoBack();
            return;
        }
        // A result that cannot be written is offered again (the disk may be freed) or given up
        // knowingly.
        while (!seasonWriteRace()) {
            if (busyBox(&ScreenBoxes::okCancel,
                        "The race result could not be saved to the season. Try again?") != DLG_OK)
                break;
        }
        if (seasonRacesDone() == seasonRaceCount() && seasonPlayerIsLeader())
            screenReplace(winChampWindowGet());
        else
            screenReplace(seasonStandingsWindowGet());
        return;
    }
    // No question is asked here, so the F8 posted by the host's clock can close the weekend with
    // nobody at the screen.
    if (isOxloServerContext()) {
        multiSendExit(0);
        GoBack();
        return;
    }
    const NetRole role = netRole();
    if (role != NET_SINGLE) {
        if (!m_fLost) {
            const char* question = role == NET_MASTER ? msgText(646) : "Disconnect from Server?";
            if (busyBox(&ScreenBoxes::okCancel, question) != DLG_OK) return;
        }
        multiSendExit(0);
        GoBack();
        return;
    }
    // With the race over there is nothing to save for later, so a plain confirmation is enough.
    if (raceOverCheck() || sessionIsFinished()) {
        if (busyBox(&ScreenBoxes::okCancel, msgText(646)) == DLG_OK) GoBack();
        return;
    }
    if (unfinishedRun) {
        const int32_t answer = busyBox(&ScreenBoxes::yesNoCancel, msgText(751));
        if (answer != DLG_OK && answer != DLG_NO) return;
        if (answer == DLG_OK) SaveGameState();
    }
    GoBack();
}

// ---- entry points ----

void weekendButton(Workspace*, Widget* widget, intptr_t which, int32_t) {
    // Load() sets g_pSimWindow and Unload() clears it, so a click that comes while the hub is not
    // loaded is dropped.
    if (g_pSimWindow != &s_hub) return;
    s_hub.Button((int32_t)which, widget);
}

void weekendIdle(Workspace*) {
    s_hub.Idle();
}
