// The six standings screens of a session: practice, qualifying, the race running, the race at
// accelerated time, the final result and the race analysis.
#include "screens/standings/standings_local.h"

#include <stdio.h>

#include <initializer_list>
#include <string.h>

#include "net/net.h"

namespace {

// Runs the six standings windows of a session on one shared base. A chooser at the end sets
// standingsKind and standingsSeasonView and returns a static window. That window's Load finds its
// widgets, sets its row source, makes itself g_pSimWindow and ends in CommonLoad, which writes the
// heading and calls the first Refresh. Where an idle hook is installed, each pass refreshes the
// window again or leaves it once Tick has raised standingsLeaveRequested. The accelerated window
// also steps the race in Tick, so its later fills take the game lock. The previous and next
// buttons change standingsKind together with the window, because the export goes by that value.
enum { TABLE_LINES = 22 };

void resultsPrev(Workspace*, Widget*, intptr_t, int32_t);
void resultsNext(Workspace*, Widget*, intptr_t, int32_t);

class CStandingsWindow : public CSimWindow {
public:
    // The pointers are kept and not copied, so the names and the action list must outlive the
    // window; here they are literals and constants.
    CStandingsWindow(const char* className, const char* win, const char* lyt,
                     const ActionEntry* actions)
        : m_className(className), m_descriptor{win,     nullptr,      actions,      lyt,
                                               nullptr, screenOnOpen, screenOnClose} {}
    ScreenDescriptor* Descriptor() override { return &m_descriptor; }
    int32_t Unload() override { return CSimWindow::Unload(); }
    // Only raises the flag and leaves the closing to Idle. In a single-player session multiFrame
    // is not called.
    void Tick() override {
        if (netRole() != NET_SINGLE && !multiFrame(4)) standingsLeaveRequested = true;
    }

    // The common part of every Load, run last.
    bool CommonLoad(Workspace* ws);
    // The member pointer selects the kind of widget to look for. A failed search nulls the
    // pointer, so an old widget from an earlier Load is not used again.
    bool Find(Workspace* ws, bool (Workspace::*get)(Widget**, const char*), Widget** out,
              const char* name) {
        if (ws && (ws->*get)(out, name)) return true;
        *out = nullptr;
        _Error("Find(%s) failed in %s::Load()\n", name, m_className);
        return false;
    }
    // The per-pass refresh that follows the session live.
    void Idle() {
        // Reads and clears the flag in one step, so one request leaves once and a request raised
        // at that moment is not lost.
        if (standingsLeaveRequested.exchange(false)) {
            onBtnExit(m_pWorkspace, nullptr, 0, 0);
            return;
        }
        Refresh();
    }
    // The two tables of 22 lines each with the screen's columns.
    void RefreshTables(const int32_t* columns, int32_t count);

    const char* m_className;
    ScreenDescriptor m_descriptor;
    // Brings standingsRows up to date before they are drawn. The analysis window has none and
    // leaves it null.
    void (*m_fill)(void) = nullptr;
    // The first table holds rows 0 to 21 and the second rows 22 to 43; a null one is skipped when
    // drawing.
    Widget* m_pTables[2] = {};
    Widget* m_pSpeedTime[2] = {};
};

void standingsIdle(Workspace*);

// Runs last because it calls the virtual Refresh, which needs the widgets and m_fill of the
// derived window. The heading labels are local, so their texts are written once per Load and not
// on each pass.
bool CStandingsWindow::CommonLoad(Workspace* ws) {
    static const char* const kLabels[6] = {"valTrackName", "valRace#",    "valRaceDate",
                                           "valEvent",     "valRaceDist", "valTrackDist"};
    Widget* labels[6] = {};
    for (int32_t i = 0; i < 6; ++i) {
        if (!ws || !ws->GetLabel(&labels[i], kLabels[i])) {
            _Error("Find(%s) failed in CStandingsWindow::Load()\n", kLabels[i]);
            return false;
        }
    }
    // Raw bytes, as in the export: the number at 0, the date at 4 and 5, and a name from 42 on.
    const uint8_t* event =
        sessionModeNumber() == 3
            ? reinterpret_cast<const uint8_t*>(calendarEvent(calendarCurrentEvent()))
            : qraceEventGet();
    char text[96];
    labels[0]->SetText(trackFullName());
    labels[5]->SetText(trackLengthText());
    if (netRole() == NET_SLAVE) {
        snprintf(text, sizeof text, msgText(384), raceTotalLaps());
        labels[4]->SetText(text);
    } else {
        labels[4]->SetText(trackLapsText());
    }
    // Without an event the number, date and name labels are left as they are.
    if (event) {
        // A client whose calendar has no event of the host's name has no number for it (0).
        if (event[0] != 0) snprintf(text, sizeof text, msgText(586), event[0]);
        labels[1]->SetText(event[0] != 0 ? text : "");
        snprintf(text, sizeof text, "%d/%d", event[4], event[5]);
        labels[2]->SetText(text);
        // Reads at most 33 bytes, so a name that fills its field without a terminating zero is not
        // overrun.
        snprintf(text, sizeof text, "%.33s", reinterpret_cast<const char*>(event + 42));
        labels[3]->SetText(text);
    }
    if (!CSimWindow::Load(ws)) return false;
    Refresh();
    layoutPlaceRelative(ws->records, ws);
    return true;
}

// Refills the rows, then writes all 44 lines. Lines past the row count get empty texts, which
// wipes what a longer table left behind.
void CStandingsWindow::RefreshTables(const int32_t* columns, int32_t count) {
    if (m_fill) m_fill();
    const int32_t player = playerCarSlot();
    char text[64];
    for (int32_t i = 0; i < 2 * TABLE_LINES; ++i) {
        Table* t = static_cast<Table*>(m_pTables[i / TABLE_LINES]);
        if (!t) continue;
        const int32_t line = i % TABLE_LINES;
        for (int32_t j = 0; j < count; ++j) {
            char* cell = t->GetCellBuffer(j, line);
            if (!cell) continue;
            text[0] = 0;
            if (i < standingsRowCount) standingsCellText(i, columns[j], text);
            // A cell is rewritten only when its text has changed, as this runs on every idle pass.
            if (strcmp(cell, text) != 0)
                snprintf(cell, (size_t)t->GetCellSize(j, line), "%s", text);
        }
        t->SetRowState(line, standingsRows[i].slot == player ? 1 : 0);
    }
}

// Both Speed/Time labels say what the time column shows.
void speedTimeLabels(Widget* const labels[2]) {
    for (int32_t i = 0; i < 2; ++i)
        if (labels[i]) labels[i]->SetText(g_gameOptions.lapDisplay != 0 ? "Time" : "Speed");
}

// ---- practice ----

const int32_t kPracticeColumns[] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_LAPS, COL_TIME};
const int32_t kQualColumns[] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_TIME};
const int32_t kRaceColumns[] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_LAPS, COL_STATUS};

// The race window uses this list as well. The null name ends it.
const ActionEntry kPracticeActions[] = {
    {"btnSave", ACT_ACTIVATE, standingsOnSave, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};
const ActionEntry kQualActions[] = {
    {"btnResultsNext", ACT_ACTIVATE, resultsNext, 0}, {"btnSave", ACT_ACTIVATE, standingsOnSave, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},      {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},          {nullptr, 0, nullptr, 0},
};
// No save button here, unlike the other five windows.
const ActionEntry kAccelActions[] = {
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};
const ActionEntry kFinalActions[] = {
    {"btnResultsPrev", ACT_ACTIVATE, resultsPrev, 0},
    {"btnResultsNext", ACT_ACTIVATE, resultsNext, 0},
    {"btnSave", ACT_ACTIVATE, standingsOnSave, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};
const ActionEntry kAnalysisActions[] = {
    {"btnResultsPrev", ACT_ACTIVATE, resultsPrev, 0}, {"btnSave", ACT_ACTIVATE, standingsOnSave, 0},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},      {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},          {nullptr, 0, nullptr, 0},
};

class CPracticeStandingsWindow : public CStandingsWindow {
public:
    CPracticeStandingsWindow()
        : CStandingsWindow("CPracticeStandingsWindow", "pstand.win", "pstand.lyt",
                           kPracticeActions) {}
    bool Load(Workspace* ws) override {
        if (!Find(ws, &Workspace::GetLabel, &m_pSpeedTime[0], "Speed/Time1") ||
            !Find(ws, &Workspace::GetLabel, &m_pSpeedTime[1], "Speed/Time2") ||
            !Find(ws, &Workspace::GetTable, &m_pTables[0], "TablePos1_20") ||
            !Find(ws, &Workspace::GetTable, &m_pTables[1], "TablePos21_40"))
            return false;
        // Empties the rows before the first fill, so nothing of another session's table shows.
        standingsClear(rulesCarCount() - 1);
        m_fill = standingsFillPractice;
        m_fActive = 0;
        // standingsIdle looks for the window to refresh through this pointer, so the hook does
        // nothing until it is set.
        g_pSimWindow = this;
        ws->SetIdleHook(standingsIdle);
        speedTimeLabels(m_pSpeedTime);
        return CommonLoad(ws);
    }
    void Refresh() override { RefreshTables(kPracticeColumns, 5); }
};

class CQualStandingsWindow : public CStandingsWindow {
public:
    CQualStandingsWindow()
        : CStandingsWindow("CQualStandingsWindow", "qstand.win", "qstand.lyt", kQualActions) {}
    bool Load(Workspace* ws) override {
        if (!Find(ws, &Workspace::GetTable, &m_pTables[0], "TablePos1_20") ||
            !Find(ws, &Workspace::GetTable, &m_pTables[1], "TablePos21_40") ||
            !Find(ws, &Workspace::GetLabel, &m_pSpeedTime[0], "Speed/Time1") ||
            !Find(ws, &Workspace::GetLabel, &m_pSpeedTime[1], "Speed/Time2") ||
            !Find(ws, &Workspace::GetButton, &m_pNext, "btnResultsNext"))
            return false;
        // In the season view the season decides the number of rows, otherwise the qualifying table
        // does.
        standingsClear(standingsSeasonView ? seasonCarSlots() - 1 : qualTableCount());
        m_fill = standingsFillQualifying;
        m_fActive = 0;
        g_pSimWindow = this;
        ws->SetIdleHook(standingsIdle);
        speedTimeLabels(m_pSpeedTime);
        // The way on to the final result is offered only once the session is finished.
        if (sessionIsFinished())
            m_pNext->Show();
        else
            m_pNext->Hide();
        m_fill();
        return CommonLoad(ws);
    }
    void Refresh() override { RefreshTables(kQualColumns, 4); }
    Widget* m_pNext = nullptr;
};

class CRaceStandingsWindow : public CStandingsWindow {
public:
    CRaceStandingsWindow()
        : CStandingsWindow("CRaceStandingsWindow", "rstand.win", "rstand.lyt", kPracticeActions) {}
    // For the accelerated window, which has its own files and actions but shares the columns.
    CRaceStandingsWindow(const char* className, const char* win, const char* lyt,
                         const ActionEntry* actions)
        : CStandingsWindow(className, win, lyt, actions) {}
    bool Load(Workspace* ws) override {
        if (!Find(ws, &Workspace::GetTable, &m_pTables[0], "TablePos1_20") ||
            !Find(ws, &Workspace::GetTable, &m_pTables[1], "TablePos21_40"))
            return false;
        standingsClear(rulesCarCount() - 1);
        m_fill = standingsFillRace;
        m_fActive = 0;
        g_pSimWindow = this;
        ws->SetIdleHook(standingsIdle);
        return CommonLoad(ws);
    }
    void Refresh() override { RefreshTables(kRaceColumns, 5); }
};

// The race at accelerated time: the tick steps the race as fast as the tick allows.
class CAccelRaceStandingsWindow : public CRaceStandingsWindow {
public:
    CAccelRaceStandingsWindow()
        : CRaceStandingsWindow("CAccelRaceStandingsWindow", "astand.win", "astand.lyt",
                               kAccelActions) {}
    bool Load(Workspace* ws) override;
    int32_t Unload() override {
        // Null when the flag was never found. Otherwise the flag display has to let go of the
        // widget that Load gave it.
        if (m_pFlag) flagsUnsetWidget(m_pFlag);
        // The counterpart of driveSessionBegin in Load.
        driveSessionEnd();
        return CStandingsWindow::Unload();
    }
    void Tick() override;
    void Refresh() override;
    void AccelIdle();

    Widget* m_pTime = nullptr;
    Widget* m_pFlag = nullptr;
    Widget* m_pRaceDist = nullptr;
    // Counts the refreshes; its low three bits time the blinking of the time label.
    int32_t m_blink = 0;
};

// The final result: two lines per car (the result, then the owner).
class CRaceEndStandingsWindow : public CStandingsWindow {
public:
    CRaceEndStandingsWindow()
        : CStandingsWindow("CRaceEndStandingsWindow", "rfstand.win", "rfstand.lyt", kFinalActions) {
    }
    bool Load(Workspace* ws) override {
        if (!Find(ws, &Workspace::GetTable, &m_pTable, "lblRaceFinTable") ||
            !Find(ws, &Workspace::GetButton, &m_pPrev, "btnResultsPrev") ||
            !Find(ws, &Workspace::GetButton, &m_pNext, "btnResultsNext"))
            return false;
        // Counts cars, not lines: each car takes two lines of the table.
        standingsClear(standingsSeasonView ? seasonCarSlots() - 1 : rulesCarCount() - 1);
        m_fill = standingsFillRaceEnd;
        m_fActive = 0;
        g_pSimWindow = this;
        ws->SetIdleHook(standingsIdle);
        const bool finished = sessionIsFinished();
        for (Widget* b : {m_pPrev, m_pNext}) {
            if (finished)
                b->Show();
            else
                b->Hide();
        }
        return CommonLoad(ws);
    }
    void Refresh() override {
        if (m_fill) m_fill();
        Table* t = static_cast<Table*>(m_pTable);
        if (!t) return;
        static const int32_t kColumns[7] = {COL_POSITION, COL_START,  COL_NUMBER, COL_NAME,
                                            COL_LAPS,     COL_POINTS, COL_OUT};
        const int32_t player = playerCarSlot();
        char text[64];
        for (int32_t r = 0; r < STANDINGS_ROWS; ++r) {
            const bool used = r < standingsRowCount;
            for (int32_t j = 0; j < 7; ++j) {
                text[0] = 0;
                if (used) standingsCellText(r, kColumns[j], text);
                setCell(t, j, 2 * r, text);
                text[0] = 0;
                // The second line holds text in the name column only: the owner under the driver.
                if (used && j == 3) standingsCellText(r, COL_OWNER, text);
                setCell(t, j, 2 * r + 1, text);
            }
            const int32_t state = standingsRows[r].slot == player ? 1 : 0;
            // Both lines of a car get the same state, so the player's pair is marked as one.
            t->SetRowState(2 * r, state);
            t->SetRowState(2 * r + 1, state);
        }
        // With 40 cars the table is told that 80 lines are in use.
        t->SetUsedRows(2 * standingsRowCount);
    }
    static void setCell(Table* t, int32_t column, int32_t line, const char* text) {
        char* cell = t->GetCellBuffer(column, line);
        if (cell && strcmp(cell, text) != 0)
            snprintf(cell, (size_t)t->GetCellSize(column, line), "%s", text);
    }
    Widget* m_pTable = nullptr;
    Widget* m_pPrev = nullptr;
    Widget* m_pNext = nullptr;
};

class CAnalysisStandingsWindow : public CStandingsWindow {
public:
    CAnalysisStandingsWindow()
        : CStandingsWindow("CAnalysisStandingsWindow", "rastand.win", "rastand.lyt",
                           kAnalysisActions) {}
    bool Load(Workspace* ws) override {
        static const char* const kNames[6] = {"valTimeRace", "valAvgSpeed", "valMarVic",
                                              "valCautions", "valLeadChg",  "valWeather"};
        for (int32_t i = 0; i < 6; ++i)
            if (!Find(ws, &Workspace::GetLabel, &m_pValues[i], kNames[i])) return false;
        if (!Find(ws, &Workspace::GetButton, &m_pPrev, "btnResultsPrev")) return false;
        // There are no rows to fill: Refresh computes the six texts itself. This Load installs no
        // idle hook either, so the texts are written when the window loads.
        m_fill = nullptr;
        m_fActive = 0;
        g_pSimWindow = this;
        if (sessionIsFinished())
            m_pPrev->Show();
        else
            m_pPrev->Hide();
        return CommonLoad(ws);
    }
    void Refresh() override {
        if (!m_pValues[0]) return;
        RaceAnalysis a;
        standingsAnalysisCompute(&a);
        // The texts point into the local result, so they are valid only until Refresh returns.
        const char* texts[6] = {a.raceTime, a.avgSpeed,    a.margin,
                                a.cautions, a.leadChanges, a.weather};
        for (int32_t i = 0; i < 6; ++i) m_pValues[i]->SetText(texts[i]);
    }
    Widget* m_pValues[6] = {};
    Widget* m_pPrev = nullptr;
};

// One static object per screen, used again on every visit. Members keep their values in between
// until Load sets them anew.
CPracticeStandingsWindow s_practice;
CQualStandingsWindow s_qualifying;
CRaceStandingsWindow s_race;
CAccelRaceStandingsWindow s_accel;
CRaceEndStandingsWindow s_final;
CAnalysisStandingsWindow s_analysis;

// Null when some other window is the current one; the idle hook then does nothing.
CStandingsWindow* current(void) {
    for (CStandingsWindow* s : std::initializer_list<CStandingsWindow*>{
             &s_practice, &s_qualifying, &s_race, &s_accel, &s_final, &s_analysis})
        if (g_pSimWindow == s) return s;
    return nullptr;
}

void standingsIdle(Workspace*) {
    if (CStandingsWindow* s = current()) s->Idle();
}

void accelIdle(Workspace*) {
    if (g_pSimWindow == &s_accel) s_accel.AccelIdle();
}

// The race table's fill, taken under the game lock: the tick thread steps the race meanwhile.
void fillRaceLocked(void) {
    // Used only once the session has begun. Load fills its first table without the lock.
    gameLockEnter();
    standingsFillRace();
    gameLockLeave();
}

// Sets the screen up completely before the race starts: the first refresh runs with the plain
// fill, then the drive session begins, and only then come the locked fill and the idle hook that
// can end the race.
bool CAccelRaceStandingsWindow::Load(Workspace* ws) {
    if (!Find(ws, &Workspace::GetLabel, &m_pTime, "lblAtime") ||
        !Find(ws, &Workspace::GetStampArt, &m_pFlag, "gfxFlag"))
        return false;
    flagsSetWidget(m_pFlag);
    // An even count without bit 4, so the first refresh shows the time label.
    m_blink = 2;
    standingsClear(rulesCarCount() - 1);
    m_fill = standingsFillRace;
    if (!Find(ws, &Workspace::GetTable, &m_pTables[0], "TablePos1_20") ||
        !Find(ws, &Workspace::GetTable, &m_pTables[1], "TablePos21_40") ||
        !ws->GetLabel(&m_pRaceDist, "valRaceDist"))
        return false;
    m_fActive = 0;
    g_pSimWindow = this;
    ws->SetIdleHook(standingsIdle);
    if (!CommonLoad(ws)) return false;
    wmShowCursor();
    accelTimeSet(true);
    flagsShow(0, 0);
    replayStartRecording();
    driveSessionBegin();
    // The first refresh has already filled the rows, so they are emptied again now that the drive
    // session has begun.
    standingsClear(rulesCarCount() - 1);
    m_fill = fillRaceLocked;
    playerCarWithdraw();
    driveClearReplayMode();
    // Replaces the hook set above, so that from now on each pass also looks for the end of the
    // race.
    ws->SetIdleHook(accelIdle);
    return true;
}

void CAccelRaceStandingsWindow::Tick() {
    flagTick();
    // Stops stepping once the race is over. Changing the screen is left to AccelIdle.
    if (raceOverCheck()) return;
    // At least 6 steps per tick, then up to 30 more while over 4 ms remain before the next one, so
    // between 6 and 36. The fixed part keeps the race moving even when no time is left.
    for (int32_t i = 0; i < 6; ++i) simTick(0);
    for (int32_t i = 0; i < 30 && clockMsToNextTick() > 4; ++i) simTick(0);
}

void CAccelRaceStandingsWindow::Refresh() {
    RefreshTables(kRaceColumns, 5);
    if (m_pTime) {
        // Acts on even counts only: 2 shows the label, 4 and 6 hide it, 8 and 10 show it again, so
        // it changes every four refreshes.
        if ((m_blink & 4) && !(m_blink & 1))
            m_pTime->Hide();
        else if (!(m_blink & 4) && !(m_blink & 1))
            m_pTime->Show();
    }
    ++m_blink;
    // CommonLoad wrote the race distance into this same label; the leader's progress replaces it
    // on every refresh.
    if (m_pRaceDist) {
        char text[48];
        snprintf(text, sizeof text, "%d of %d Laps", standingsLeaderLap, raceTotalLaps());
        m_pRaceDist->SetText(text);
    }
    // The flag display is the race's, which the tick thread runs meanwhile.
    gameLockEnter();
    flagWidgetsUpdate();
    gameLockLeave();
}

void CAccelRaceStandingsWindow::AccelIdle() {
    if (standingsLeaveRequested.exchange(false)) {
        GoBack();
        return;
    }
    // The lock covers only the check and is released before Refresh, which takes it again by
    // itself.
    gameLockEnter();
    const bool over = raceOverCheck();
    gameLockLeave();
    if (!over) {
        Refresh();
        return;
    }
    // Moves on to the next session only if the current one is not finished yet, so that none is
    // skipped.
    if (!sessionIsFinished()) sessionGoTo(sessionNextIndex());
    weekendNoteAccelShown();
    standingsSeasonView = seasonIsActive();
    // The window follows from the session kind reached now. Kinds without a standings screen give
    // null, and the player goes back instead.
    if (CSimWindow* next = standingsForSession())
        screenReplace(next);
    else
        GoBack();
}

// ---- the previous and next buttons ----

void resultsPrev(Workspace*, Widget*, intptr_t, int32_t) {
    // The results form a chain of qualifying, final and analysis, and this goes one step back.
    // From any other window it does nothing.
    if (g_pSimWindow == &s_final) {
        // The kind must change with the window, or a save from there would write the table of the
        // window just left.
        standingsKind = STANDINGS_QUALIFYING;
        screenReplace(&s_qualifying);
    } else if (g_pSimWindow == &s_analysis) {
        standingsKind = STANDINGS_FINAL;
        screenReplace(&s_final);
    }
}

// The same chain forwards: qualifying to final, final to analysis. The analysis is the end of it.
void resultsNext(Workspace*, Widget*, intptr_t, int32_t) {
    if (g_pSimWindow == &s_qualifying) {
        standingsKind = STANDINGS_FINAL;
        screenReplace(&s_final);
    } else if (g_pSimWindow == &s_final) {
        standingsKind = STANDINGS_ANALYSIS;
        screenReplace(&s_analysis);
    }
}

} // namespace

// ---- choosing the screen ----

CSimWindow* standingsForSession(void) {
    standingsSeasonView = seasonIsActive();
    // Sets the kind even where there is no window: kind 1 becomes STANDINGS_SINGLE and an unknown
    // one STANDINGS_NONE, both with null, so callers must check the result.
    switch (sessionCurKind()) {
    case 2: standingsKind = STANDINGS_PRACTICE; return &s_practice;
    case 3:
    case 4: standingsKind = STANDINGS_QUALIFYING; return &s_qualifying;
    case 5: standingsKind = STANDINGS_RACE; return &s_race;
    case 6: standingsKind = STANDINGS_FINAL; return &s_final;
    case 1: standingsKind = STANDINGS_SINGLE; return nullptr;
    default: standingsKind = STANDINGS_NONE; return nullptr;
    }
}

// Chosen without asking for the session kind, so the caller must know that the accelerated race is
// wanted.
CSimWindow* standingsForAccelRace(void) {
    standingsSeasonView = seasonIsActive();
    standingsKind = STANDINGS_ACCEL;
    return &s_accel;
}

// Goes straight to the final result whatever the current session kind is.
CSimWindow* standingsForSeasonRace(void) {
    standingsSeasonView = seasonIsActive();
    standingsKind = STANDINGS_FINAL;
    return &s_final;
}
