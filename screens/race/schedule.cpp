// The season schedule: the races of the current season with those run marked, the chosen
// event's date, name, track and distance, and for a race already run its results. From it
// the player starts the season's next race into the weekend hub, or opens the results of a
// race run or the season standings.
#include "screens/race/season_local.h"

#include <stdio.h>
#include <string.h>

namespace {

// SS_EXIT has its own handler, scheduleExit, in the action table; the other cases go through
// scheduleAction.
enum : int32_t { SS_EVENT = 0, SS_RACE = 1, SS_EXIT = 2, SS_RESULTS = 3, SS_STANDINGS = 4 };
// Upper limit on the rows filled: with a calendar of more events, those from index 60 on are not
// listed.
enum { SEASON_TABLE_ROWS = 60 };

// Load makes this the active window as its last step and Unload clears it first, so an action that
// arrives while another window, or none, is active is dropped here.
void scheduleAction(Workspace*, Widget*, intptr_t which, int32_t) {
    CSeasonScheduleWindow* s = seasonScheduleWindow();
    if (g_pSimWindow != s) return;
    switch (which) {
    case SS_EVENT: s->doUpdateEventInfo(); break;
    case SS_RACE: s->StartRace(); break;
    case SS_RESULTS: screenPush(standingsForSeasonRace()); break;
    case SS_STANDINGS: screenPush(seasonStandingsWindowGet()); break;
    case SS_EXIT: break;
    default: _Error("Unknown child screen.\n"); break;
    }
}

// The remembered selection keeps the chosen event across a visit of another screen.
int32_t s_remembered = -1;

// Leaving by the exit button forgets the chosen event, so the next visit opens on the season's
// next race. Opening the results, the standings or the hub does not pass through here and keeps
// the choice.
void scheduleExit(Workspace* ws, Widget* w, intptr_t, int32_t) {
    if (g_pSimWindow != seasonScheduleWindow()) return;
    s_remembered = -1;
    onBtnExit(ws, w, 0, 0);
}

const ActionEntry kScheduleActions[] = {
    {"tblSeason", ACT_LIST_SELECTED, scheduleAction, SS_EVENT},
    {"btnRace", ACT_ACTIVATE, scheduleAction, SS_RACE},
    {"btnExit", ACT_ACTIVATE, scheduleExit, SS_EXIT},
    {"btnResults", ACT_ACTIVATE, scheduleAction, SS_RESULTS},
    {"btnViewStandings", ACT_ACTIVATE, scheduleAction, SS_STANDINGS},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_scheduleDescriptor = {
    "ssched.win", nullptr, kScheduleActions, "ssched.lyt", nullptr, screenOnOpen, screenOnClose,
};

CSeasonScheduleWindow s_schedule;

} // namespace

CSeasonScheduleWindow* seasonScheduleWindow(void) {
    return &s_schedule;
}

CSimWindow* seasonScheduleWindowGet(void) {
    return &s_schedule;
}

ScreenDescriptor* CSeasonScheduleWindow::Descriptor() {
    return &s_scheduleDescriptor;
}

// Looks up the screen's widgets by their layout names. Load gives up when this returns false,
// before any season option has been applied.
bool CSeasonScheduleWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    using W = Workspace;
    const WidgetFind finds[] = {
        {&W::GetTable, &m_pSeasonTable, "tblSeason", "m_pSeasonTable"},
        {&W::GetLabel, &m_pEventNumber, "lblRace#", "m_pEventNumber"},
        {&W::GetLabel, &m_pEventDate, "lblDate", "m_pEventDate"},
        {&W::GetLabel, &m_pEventName, "lblEvent", "m_pEventName"},
        {&W::GetLabel, &m_pEventLocation, "lblTrack", "m_pEventLocation"},
        {&W::GetLabel, &m_pEventLaps, "lblLaps", "m_pEventLaps"},
        {&W::GetStampArt, &m_pEventLogo, "eventlogo", "m_pEventLogo"},
        {&W::GetLabel, &m_pWinner, "valWinner", "m_pWinner"},
        {&W::GetLabel, &m_pPole, "valPole", "m_pPole"},
        {&W::GetLabel, &m_pTotalLaps, "valTotalLaps", "m_pTotalLaps"},
        {&W::GetLabel, &m_pRaceTime, "valRaceTime", "m_pRaceTime"},
        {&W::GetLabel, &m_pAvgSpeed, "valAvgSpeed", "m_pAvgSpeed"},
        {&W::GetLabel, &m_pAvgSpeedLabel, "lblAvgSpeed", "m_pAvgSpeedLabel"},
        {&W::GetLabel, &m_pVictoryMargin, "valVictoryMargin", "m_pVictoryMargin"},
        {&W::GetLabel, &m_pCautions, "valCautions", "m_pCautions"},
        {&W::GetLabel, &m_pCautionLaps, "valCautionLaps", "m_pCautionLaps"},
        {&W::GetLabel, &m_pLeadChanges, "valLeadChanges", "m_pLeadChanges"},
        {&W::GetButton, &m_pViewStandings, "btnViewStandings", "m_pViewStandings"},
        {&W::GetButton, &m_pRace, "btnRace", "m_pRace"},
        {&W::GetButton, &m_pResults, "btnResults", "m_pResults"},
    };
    return screenFindAll(ws, finds, sizeof finds / sizeof finds[0],
                         "CSeasonScheduleWindow::EncacheWidgets()");
}

// Runs both on first entry and on the way back from a child screen; m_fTrackLoaded and the
// transition tell it what is still in place from before.
bool CSeasonScheduleWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    if (!EncacheWidgets(ws)) return false;
    static_cast<Table*>(m_pSeasonTable)->SetRowCount(SEASON_TABLE_ROWS);
    loadseason();
    // Unload leaves the season's options and cars in place when a child screen opens, so a return
    // from one must not apply them a second time.
    if (screenTransition() != SCREEN_BACK) {
        // The season's own race options in place of the player's (kept for the way back).
        seasonApplyRaceOptions();
        // The cars in memory belong to the player's own vehicle kind; when the season uses
        // another, they are loaded again now that its options are set.
        if (seasonVehicleKindDiffersFromSaved()) {
            carsUnload();
            carsLoad();
            trackTextRestoreRaceValues();
        }
        if (!raceCarsBegin()) {
            _Error("Unable to load CARS.\n");
            seasonRestoreRaceOptions();
            return false;
        }
        seasonClampCarSlots();
    }
    // StartRace leaves the track loaded for the weekend hub; it is released here once the player
    // is back.
    if (m_fTrackLoaded) {
        trackUnload();
        m_fTrackLoaded = 0;
    }
    seasonSetActive(true);
    seasonSetSaveActive(true);
    Refresh();
    layoutPlaceRelative(ws->records, ws);
    m_fActive = 0;
    g_pSimWindow = this;
    return true;
}

// Going on to a child screen clears only the active state and the widgets. Going back or quitting
// also undoes what Load set up: the save state, the track, the cars and the race options.
int32_t CSeasonScheduleWindow::Unload() {
    g_pSimWindow = nullptr;
    seasonSetActive(false);
    if (screenTransition() == SCREEN_BACK || shellQuitRequested()) {
        seasonSetSaveActive(false);
        if (m_fTrackLoaded) {
            trackUnload();
            m_fTrackLoaded = 0;
        }
        raceCarsEnd();
        // The comparison is made before the options are restored, since the restore may change its
        // answer. The reload comes after it, so that the cars are loaded under the player's own
        // options.
        const bool reload = seasonVehicleKindDiffersFromSaved();
        seasonRestoreRaceOptions();
        if (reload) {
            carsUnload();
            carsLoad();
        }
    }
    if (m_pEventLogo) static_cast<StampArt*>(m_pEventLogo)->SetPicture(nullptr);
    // A null table marks the widgets as gone: Refresh then returns at once until EncacheWidgets
    // has found them again.
    m_pSeasonTable = nullptr;
    return 1;
}

void CSeasonScheduleWindow::Refresh() {
    if (!m_pSeasonTable) return;
    Table* t = static_cast<Table*>(m_pSeasonTable);
    const int32_t count =
        calendarEventCount() < SEASON_TABLE_ROWS ? calendarEventCount() : SEASON_TABLE_ROWS;
    // Races are run in calendar order, so this count is also the index of the next race: with 4
    // run, rows 0 to 3 are marked and row 4 is next.
    const int32_t run = seasonRacesDone();
    for (int32_t i = 0; i < count; ++i) {
        const CalendarEvent* e = calendarEvent(i);
        if (char* cell = t->GetCellBuffer(0, i))
            snprintf(cell, (size_t)t->GetCellSize(0, i), "%d", e->number);
        if (char* cell = t->GetCellBuffer(1, i))
            snprintf(cell, (size_t)t->GetCellSize(1, i), "%s", e->name);
        t->SetRowState(i, i < run ? 3 : 0);
    }
    t->SetUsedRows(count);
    // The remembered row is used up here, and doUpdateEventInfo sets it again from the selection.
    int32_t row = s_remembered;
    s_remembered = -1;
    // Without a usable remembered row the next race is chosen, or the last one when the season is
    // over: of 36 events, 10 run gives row 10 and 36 run gives row 35. An empty calendar gives -1.
    if (row < 0 || row >= count) row = run < count ? run : count - 1;
    t->SetSelection(row);
    doUpdateEventInfo();
}

// Shows the selected event and also makes it current: the race number and track set here are what
// StartRace reads. When no event matches the selection, both stay as they were.
void CSeasonScheduleWindow::doUpdateEventInfo() {
    int32_t a = -1;
    m_pSeasonTable->GetValue(&a);
    CalendarEvent* e = a >= 0 && a < calendarEventCount() ? calendarEvent(a) : nullptr;
    if (!e) {
        _Error("Couldn't find selected race in CSeasonScheduleWindow::doUpdateEventInfo()\n");
        return;
    }
    g_gameOptions.raceNumber = a;
    s_remembered = a;
    trackSetCurrent(e->track);
    trackTextNamesClear();
    // When the track's text cannot be read, the track name and distance are left blank, but the
    // rest of the event is still shown.
    const bool read = trackTextRead(trackDirName(e->track));
    if (!read) {
        _Error("trackTextRead() failed, but no error handling available :(\n");
    } else {
        Bitmap* b = nullptr;
        file_tag* f = nullptr;
        // The picture name comes from the calendar record, so it must be a plain file name before
        // it is opened in the track's directory.
        if (e->picture[0] && vxIsPlainName(e->picture) && trackChDir() &&
            libfileOpenRead(&f, e->picture)) {
            if (!rasterBitmapLoadEx(&b, f, 1)) b = nullptr;
            libfileClose(f);
        }
        if (b) static_cast<StampArt*>(m_pEventLogo)->SetPicture(b);
    }
    widgetPrintf(m_pEventNumber, "%d", e->number);
    widgetPrintf(m_pEventDate, "%d/%d", e->month, e->day);
    m_pEventName->SetText(e->name);
    m_pEventLocation->SetText(read ? trackFullName() : "");
    m_pEventLaps->SetText(read ? trackLapsText() : "");

    Widget* results[] = {m_pWinner,        m_pPole,     m_pTotalLaps,   m_pRaceTime,   m_pAvgSpeed,
                         m_pVictoryMargin, m_pCautions, m_pCautionLaps, m_pLeadChanges};
    const int32_t run = seasonRacesDone();
    if (a < run) {
        // Fills g_raceStats for the figures below; the winner and pole come from the calendar
        // event instead.
        loadSeasonRace(a);
        const RaceStatsHeader& h = g_raceStats.header;
        m_pWinner->SetText(rosterDriverName(e->winner));
        m_pPole->SetText(rosterDriverName(e->pole));
        widgetPrintf(m_pTotalLaps, "%d", (int32_t)h.laps);
        char text[64] = "";
        lapTimeText(text, "", h.raceTime, true);
        m_pRaceTime->SetText(text);
        text[0] = 0;
        lapSpeedText(text, "", h.avgLapTime, true);
        m_pAvgSpeed->SetText(text);
        // One byte longer than the header's field and zeroed, so the text ends properly even when
        // the field is filled to its last byte.
        char margin[sizeof h.margin + 1] = {};
        memcpy(margin, h.margin, sizeof h.margin);
        widgetPrintf(m_pVictoryMargin, "%s", margin);
        widgetPrintf(m_pCautions, "%d", (int32_t)h.cautions);
        widgetPrintf(m_pCautionLaps, "%d", (int32_t)h.cautionLaps);
        widgetPrintf(m_pLeadChanges, "%d", h.leadChanges);
        m_pRace->Disable();
        m_pResults->Enable();
    } else {
        for (Widget* w : results) w->SetText("");
        // Only the next race can be started: with 10 run, row 10 enables the button and row 11
        // does not.
        widgetSetEnabled(m_pRace, a == run);
        m_pResults->Disable();
    }
}

// Loads the track and replay memory, settles any saved race, then opens the hub. A failure on the
// way releases what was loaded and leaves the player on this screen.
bool CSeasonScheduleWindow::StartRace() {
    const int32_t event = g_gameOptions.raceNumber;
    // Checked again here, whatever the button's state: the selection must be the season's next
    // race and exist in the calendar.
    if (event != seasonRacesDone() || !calendarEvent(event)) return false;
    m_fTrackLoaded = 1;
    sessionModeSet(3);
    if (!TrackLoadIn(trackDirName(trackCurrent()))) {
        _Error("TrackLoadIn failed,  :( \n");
        m_fTrackLoaded = 0;
        g_screenBoxes.error("Could not load complete track description.");
        return false;
    }
    // The track's palette became the screen's: this screen's own comes back on its next draw.
    if (ScreenDescriptor* d = Descriptor(); d->description && d->description->styleObject) {
        d->description->styleObject->PaletteChanged();
        sprMgrDirtyAllPages();
    }
    if (!replayAllocate(0)) {
        trackUnload();
        m_fTrackLoaded = 0;
        g_screenBoxes.error(
            "Could not initialize REPLAY.  Try reducing graphics options replay buffer size");
        return false;
    }
    // These two marks are kept outside this screen, so they are cleared for each start and set
    // again only after a successful restore.
    qraceWindow()->m_fRestored = 0;
    qraceSetRaceEntered(false);
    stateSaveCountsClear();
    stateFileNameSet();
    bool restored = false;
    if (stateFileExists()) {
        switch (g_screenBoxes.yesNoCancel(restoreQuestion().c_str())) {
        // The session is stepped on to kind 5, or to the end, before the saved state is read over
        // it. If the restore fails, setting the mode again undoes that stepping.
        case DLG_OK:
            while (sessionCurKind() != 5 && !sessionIsFinished()) sessionGoTo(sessionNextIndex());
            if (stateFileRestore() != STATE_ERROR) {
                restored = true;
                qraceWindow()->m_fRestored = 1;
                qraceSetRaceEntered(true);
            } else {
                _Error("The saved race was refused; the weekend starts afresh.\n");
                sessionModeSet(3);
            }
            break;
        case DLG_NO: stateFileDelete(); break;
        // Cancel does not call off the start: the weekend begins afresh, as after No, but the
        // saved file stays.
        default: break;
        }
    }
    // A restored race stays at the session it was restored to; any other start moves to the
    // weekend's first one.
    if (!restored) sessionGoTo(sessionNextIndex());
    screenPush(weekendWindowGet());
    return true;
}
