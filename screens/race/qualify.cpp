// The qualify screen: the cars without a time wait in a random order and are served one
// after another at a fixed pace; the player's turn stops the queue until Qualify is pressed.
#include "screens/race/race_local.h"

#include <stdio.h>

namespace {

// The last number in each row matches a case in CQualifyWindow::Button(): 0 toggles the quick
// pace, 1 starts the player's run, 2 leaves the screen. Renumbering one side means renumbering the
// other.
const ActionEntry kQualifyActions[] = {
    {"chkQuickQualify", ACT_ACTIVATE, qualifyButton, 0},
    {"btnQualify", ACT_ACTIVATE, qualifyButton, 1},
    {"btnExit", ACT_ACTIVATE, qualifyButton, 2},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_qualifyDescriptor = {
    "qualify.win", nullptr, kQualifyActions, "qualify.lyt", nullptr, screenOnOpen, screenOnClose,
};

CQualifyWindow s_qualify;

// Finds a car's slot by comparing driver pointers, because the waiting list stores drivers while
// the time table is keyed by slot. Gives -1 when the roster doesn't hold that driver.
int32_t slotOf(const CDriver* d) {
    for (int32_t slot = 0; slot < ROSTER_SLOTS; ++slot)
        if (rosterDriver(slot) == d) return slot;
    return -1;
}

void setCount(Widget* w, int32_t n) {
    // Sixteen bytes hold any int32_t: the longest, -2147483648, takes 11 characters plus the
    // terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", n);
    w->SetText(text);
}

void putCell(Table* t, int32_t column, int32_t row, const char* text) {
    // A cell without a buffer is skipped, and longer text is cut to the cell's size.
    if (char* cell = t->GetCellBuffer(column, row))
        snprintf(cell, (size_t)t->GetCellSize(column, row), "%s", text);
}

} // namespace

CQualifyWindow* qualifyWindow(void) {
    return &s_qualify;
}

CSimWindow* qualifyWindowGet(void) {
    return &s_qualify;
}

ScreenDescriptor* CQualifyWindow::Descriptor() {
    return &s_qualifyDescriptor;
}

bool CQualifyWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    struct Find {
        bool (Workspace::*get)(Widget**, const char*);
        Widget** out;
        const char* name;
        const char* member;
    } const finds[] = {
        {&Workspace::GetTable, &m_pQualifyTable, "tblQualify", "m_pQualifyTable"},
        {&Workspace::GetLabel, &m_pQualifyCount, "valQualifyList", "m_pQualifyCount"},
        {&Workspace::GetTable, &m_pEntryTable, "tblEntryList", "m_pEntryTable"},
        {&Workspace::GetLabel, &m_pEntryCount, "valDriversList", "m_pEntryCount"},
        {&Workspace::GetButton, &m_pQualifyButton, "btnQualify", "m_pQualifyButton"},
        {&Workspace::GetLabel, &m_pNumberLapsWidget, "lblNumberLaps", "m_pNumberLapsWidget"},
        {&Workspace::GetButton, &m_pChkQuick, "chkQuickQualify", "m_pChkQuick"},
    };
    for (const Find& f : finds) {
        // The null test on ws must come first, since the lookup is called through it. The first
        // failure ends the loop, so the members further down the list keep their previous values.
        if (!ws || !(ws->*f.get)(f.out, f.name)) {
            *f.out = nullptr;
            _Error("Find(%s) failed in CQualifyWindow::EncacheWidgets()\n", f.member);
            return false;
        }
    }
    // The hint label is optional: a layout without it still loads, and Refresh() tests the pointer
    // before using it.
    if (!ws->GetLabel(&m_pQualifyHint, "lblQualifyHint")) m_pQualifyHint = nullptr;
    return true;
}

void qualifyHintText(char* out, size_t size, int32_t timedLaps) {
    if (timedLaps == 1)
        snprintf(out, size, "Your turn: QUALIFY for 1 timed lap from the green flag.");
    else
        snprintf(out, size,
                 "Your turn: QUALIFY for %d timed laps from the green flag; the best one counts.",
                 timedLaps);
}

// Collects the cars from slot 1 up that have no entry in the time table. The list is used as a
// stack: the car at m_waitingCount - 1 is served next, and lowering the count removes it.
void CQualifyWindow::BuildWaitingList() {
    const int32_t missing = qualTableMissing();
    m_waitingCount = 0;
    const int32_t cars = rosterCarCount();
    for (int32_t slot = 1; slot < cars && m_waitingCount < missing; ++slot) {
        if (m_waitingCount >= RACE_CAR_SLOTS) break;
        if (qualTableIndexOf(slot) == -1) m_waiting[m_waitingCount++] = rosterDriver(slot);
    }
    // The cars actually listed are shuffled: the table may count more missing cars than the
    // roster holds without a time.
    qualifyShuffle(m_waiting, m_waitingCount);
}

void qualifyShuffle(CDriver** list, int32_t count) {
    const uint32_t n = count > 0 ? (uint32_t)count : 0;
    // With one car n - 1 would be 0 and the modulo below would divide by zero.
    if (n <= 1) return;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t k = randomNext() % (n - 1);
        CDriver* t = list[j];
        list[j] = list[k];
        list[k] = t;
    }
}

bool CQualifyWindow::Load(Workspace* ws) {
    if (!EncacheWidgets(ws)) {
        _Error("EncacheWidgets() failed in CQualifyWindow::Load()\n");
        return false;
    }
    // Only a fresh push resets the view and draws a new order. On any other transition, such as
    // coming back from the drive screen, the remaining queue and the quick setting carry on.
    if (screenTransition() == SCREEN_PUSH) {
        m_firstPlace = 0;
        m_entryOffset = 0;
        m_quick = 0;
        BuildWaitingList();
    }
    // The button stays hidden until Tick() reaches the player's car.
    m_pQualifyButton->Hide();
    m_countdown = Countdown();
    static_cast<MixedButton*>(m_pChkQuick)->SetValue(m_quick);
    Refresh();
    m_fActive = 1;
    g_pSimWindow = this;
    return true;
}

void CQualifyWindow::Refresh() {
    if (!m_pQualifyTable) return;
    Table* times = static_cast<Table*>(m_pQualifyTable);
    const int32_t count = qualTableCount();
    char text[64];
    int32_t row = 0;
    for (int32_t place = m_firstPlace; place < count; ++place, ++row) {
        const int32_t slot = qualTableSlotAt(place);
        CDriver* d = rosterDriver(slot);
        // The row still advances here, so row stays equal to place - m_firstPlace, which the
        // selection below relies on.
        if (!d) continue;
        putCell(times, 0, row, d->FormatCarNumber(text));
        putCell(times, 1, row, d->GetName());
        const int32_t t = qualTableTimeAt(place);
        if (t == RACE_NO_TIME)
            putCell(times, 2, row, msgText(612));
        else {
            lapTimeOrSpeedText(text, "", t, false);
            putCell(times, 2, row, text);
        }
    }
    times->SetUsedRows(row);
    const int32_t mine = qualTableIndexOf(playerCarSlot());
    // Selects the player's own line if it was filled above: with m_firstPlace 0 and the player at
    // index 4, row 4 is selected when at least five rows were written.
    if (mine >= 0 && mine - m_firstPlace < row) times->SetSelection(mine - m_firstPlace);
    setCount(m_pQualifyCount, count);

    Table* waiting = static_cast<Table*>(m_pEntryTable);
    waiting->SetUsedRows(m_waitingCount);
    for (int32_t i = 0; i < m_waitingCount; ++i) {
        // Reads the stack from its top, so row 0 shows the next car: with three waiting, rows 0, 1
        // and 2 show entries 2, 1 and 0.
        const CDriver* d = m_waiting[m_waitingCount - 1 - i];
        putCell(waiting, 0, i, d->FormatCarNumber(text));
        putCell(waiting, 1, i, d->GetName());
    }
    if (m_waitingCount > 0) waiting->SetSelection(0);
    // This is the table's own count of missing cars, which can be larger than the number of rows
    // listed.
    setCount(m_pEntryCount, qualTableMissing());
    setCount(m_pNumberLapsWidget, qualLaps());
    if (m_pQualifyHint) {
        // The player's turn: the queue has stopped at the player's car.
        const bool turn = !m_fActive && m_waitingCount > 0 &&
                          slotOf(m_waiting[m_waitingCount - 1]) == playerCarSlot();
        char hint[128];
        qualifyHintText(hint, sizeof hint, qualLaps());
        static_cast<Label*>(m_pQualifyHint)->SetText(turn ? hint : "");
    }
}

void CQualifyWindow::Tick() {
    if (!m_fActive || qualTimesGenerated()) return;
    // The step that finds zero does the serving, so a countdown of 3 uses up three calls and the
    // fourth serves a car.
    if (m_countdown > 0) {
        --m_countdown;
        return;
    }
    if (m_waitingCount > 0) {
        const int32_t slot = slotOf(m_waiting[m_waitingCount - 1]);
        if (slot == playerCarSlot()) {
            m_pQualifyButton->Show();
            // The player's car stays on top of the stack while the queue is stopped. Further calls
            // return at once until Load() sets m_fActive again.
            m_fActive = 0;
        } else {
            // The car leaves the list as its time is made, so it can't be served twice.
            --m_waitingCount;
            qualTimeGenerate(slot);
        }
    }
    m_countdown = Countdown();
    screenPostTimerTick(0);
}

int32_t CQualifyWindow::HandleEvent(UiEvent* e) {
    // Tick() changes only the queue and the times; the tables are redrawn here, when the timer key
    // arrives.
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == VK_TIMER_TICK) {
        Refresh();
        return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

void CQualifyWindow::Button(int32_t which) {
    switch (which) {
    case 0:
        m_quick = !m_quick;
        // Starts a full new countdown, dropping whatever was left of the old one.
        m_countdown = Countdown();
        break;
    case 1:
        qualTimeGenerate(playerCarSlot());
        // Pops the player's car before the drive screen opens, so that the queue continues with
        // the next car on return. The slot test keeps another car from being dropped in its place.
        if (m_waitingCount > 0 && slotOf(m_waiting[m_waitingCount - 1]) == playerCarSlot())
            --m_waitingCount;
        if (CSimWindow* drive = driveWindowGet()) {
            screenSetupLargestBitmap();
            screenPush(drive);
        }
        break;
    // Leaving early serves everyone still waiting, the player included, from the top of the stack
    // down. The list is empty before the session is marked complete and the next screen is chosen.
    case 2:
        while (m_waitingCount > 0) qualTimeGenerate(slotOf(m_waiting[--m_waitingCount]));
        qualSetComplete(true);
        if (CSimWindow* next = standingsForSession())
            screenReplace(next);
        else
            GoBack();
        break;
    default: break;
    }
}

void qualifyButton(Workspace*, Widget*, intptr_t which, int32_t) {
    // While another window is current, only Exit gets through; the other two buttons are ignored.
    if (g_pSimWindow != &s_qualify && which != 2) return;
    s_qualify.Button((int32_t)which);
}
