// The season standings: the championship table of the loaded season after its last run
// race, with that race's track, date and number above it.
#include "screens/standings/standings_local.h"

#include <stdio.h>

namespace {

// Shows the championship table of the loaded season in one window. Load finds the widgets through
// EncacheWidgets, calls loadseason when this screen replaces another, and then has Refresh put the
// texts in. Refresh takes the last run race from the calendar for the lines above the table, and
// copies the entries of g_standings, from entry 1 on, into the cells. The standings are neither
// sorted nor computed here, so the rows keep the order of that array. One static window serves
// every caller of seasonStandingsWindowGet.
enum { SEASON_COLUMNS = 12 };

const ActionEntry kSeasonActions[] = {
    {"btnSave", ACT_ACTIVATE, seasonStandingsSave, 0},
    {"btnPrint", ACT_ACTIVATE, seasonStandingsPrint, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_seasonDescriptor = {
    "csstand.win", nullptr, kSeasonActions, "csstand.lyt", nullptr, screenOnOpen, screenOnClose,
};

class CSeasonStandingsWindow : public CSimWindow {
public:
    ScreenDescriptor* Descriptor() override { return &s_seasonDescriptor; }
    virtual bool EncacheWidgets(Workspace* ws);
    bool Load(Workspace* ws) override;
    void Refresh() override;

    Widget* m_pTable = nullptr;
    Widget *m_pRace = nullptr, *m_pTrackName = nullptr, *m_pTrackDist = nullptr,
           *m_pRaceDist = nullptr, *m_pRaceDate = nullptr, *m_pEvent = nullptr,
           *m_pCurrent = nullptr;
};

CSeasonStandingsWindow s_season;

bool CSeasonStandingsWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    struct Find {
        bool (Workspace::*get)(Widget**, const char*);
        Widget** out;
        const char* name;
    } const finds[] = {
        {&Workspace::GetLabel, &m_pRace, "Race#"},
        {&Workspace::GetLabel, &m_pTrackName, "TrackName"},
        {&Workspace::GetLabel, &m_pTrackDist, "TrackDist"},
        {&Workspace::GetLabel, &m_pRaceDist, "RaceDist"},
        {&Workspace::GetLabel, &m_pRaceDate, "RaceDate"},
        {&Workspace::GetLabel, &m_pEvent, "Event"},
        {&Workspace::GetTable, &m_pTable, "TableSeason"},
        {&Workspace::GetLabel, &m_pCurrent, "lblSeasonCurrent"},
    };
    // The search stops at the first widget that is missing. That pointer is nulled, the later ones
    // are left untouched, and Load gives up before Refresh can use them.
    for (const Find& f : finds) {
        if (!ws || !(ws->*f.get)(f.out, f.name)) {
            *f.out = nullptr;
            _Error("Find(%s) failed in CSeasonStandingsWindow::EncacheWidgets()\n", f.name);
            return false;
        }
    }
    return true;
}

bool CSeasonStandingsWindow::Load(Workspace* ws) {
    if (!EncacheWidgets(ws)) return false;
    // Must come before Refresh, which reads the season's data straight away.
    if (screenTransition() == SCREEN_REPLACE) loadseason();
    Refresh();
    layoutPlaceRelative(ws->records, ws);
    m_fActive = 0;
    g_pSimWindow = this;
    return true;
}

void CSeasonStandingsWindow::Refresh() {
    if (!m_pTable) return;
    const int32_t done = seasonRacesDone();
    const CalendarEvent* event = nullptr;
    if (done > 0) {
        // The calendar index counts from 0 while done counts races: after 3 races the last one is
        // event 2.
        event = calendarEvent(done - 1);
        // Comes before the lap count is read from g_raceStats further down.
        loadSeasonRace(done - 1);
    }
    char text[96];
    // The season's name heads the box before its first race too (the box stood empty).
    snprintf(text, sizeof text, msgText(655), seasonBaseName());
    m_pCurrent->SetText(text);
    // Taken only with a race run and a calendar entry found for it; otherwise the five race labels
    // are blanked, so nothing of an earlier fill stays on them.
    if (event) {
        trackTextNamesClear();
        trackSetCurrent(event->track);
        // The name and length texts are used only after a successful read; a failed one blanks
        // both labels.
        if (trackTextRead(trackDirName(event->track))) {
            m_pTrackName->SetText(trackFullName());
            m_pTrackDist->SetText(trackLengthText());
        } else {
            m_pTrackName->SetText("");
            m_pTrackDist->SetText("");
        }
        snprintf(text, sizeof text, msgText(586), event->number);
        m_pRace->SetText(text);
        snprintf(text, sizeof text, msgText(384), g_raceStats.header.laps & 0xFFFF);
        m_pRaceDist->SetText(text);
        snprintf(text, sizeof text, "%d/%d", event->month, event->day);
        m_pRaceDate->SetText(text);
    } else {
        for (Widget* w : {m_pRace, m_pTrackName, m_pTrackDist, m_pRaceDist, m_pRaceDate})
            w->SetText("");
    }
    standingsAfterEventsText(text, sizeof text, done);
    m_pEvent->SetText(text);

    Table* t = static_cast<Table*>(m_pTable);
    // The switch below knows 12 columns, so a wider table is filled only that far, and a narrower
    // one only as far as it goes.
    const int32_t columns =
        t->GetColumnCount() < SEASON_COLUMNS ? t->GetColumnCount() : SEASON_COLUMNS;
    // Entry 0 of g_standings is never shown, hence one row fewer than slots. With 44 slots there
    // are 43 rows, taken from entries 1 to 43.
    const int32_t count = seasonCarSlots() - 1;
    for (int32_t i = 0; i < count && i + 1 < ROSTER_SLOTS; ++i) {
        const SeasonStanding& s = g_standings[i + 1];
        t->SetRowState(i, s.slot == playerCarSlot() ? 1 : 0);
        for (int32_t k = 0; k < columns; ++k) {
            char* cell = t->GetCellBuffer(k, i);
            if (!cell) {
                _Error("%s\n", "Unable to get table buffer!");
                continue;
            }
            const size_t size = (size_t)t->GetCellSize(k, i);
            switch (k) {
            case 0: snprintf(cell, size, "%d", i + 1); break;
            case 1: snprintf(cell, size, "%s", rosterDriverName(s.slot)); break;
            case 2: snprintf(cell, size, "%d", s.bonus); break;
            case 3: snprintf(cell, size, "%d", s.points); break;
            // Row i shows entry i + 1, so g_standings[i] is the row above. With 430 points there
            // and 400 here the gap is 30.
            case 4:
                if (i == 0)
                    snprintf(cell, size, "-");
                else
                    snprintf(cell, size, "%d", g_standings[i].points - s.points);
                break;
            // The gap to the first row, which is entry 1: 500 points there and 400 here give 100.
            case 5:
                if (i == 0)
                    snprintf(cell, size, "-");
                else
                    snprintf(cell, size, "%d", g_standings[1].points - s.points);
                break;
            case 6: snprintf(cell, size, "%d", s.starts); break;
            case 7: snprintf(cell, size, "%d", s.poles); break;
            case 8: snprintf(cell, size, "%d", s.wins); break;
            case 9: snprintf(cell, size, "%d", s.top5); break;
            case 10: snprintf(cell, size, "%d", s.top10); break;
            default: snprintf(cell, size, "%d", s.dnf); break;
            }
        }
    }
}

} // namespace

CSimWindow* seasonStandingsWindowGet(void) {
    return &s_season;
}
