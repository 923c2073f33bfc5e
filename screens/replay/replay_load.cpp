// The replay load screen: the replay files of "REPLAYS" in a table filtered by event and by
// player and sorted by four keys; loading one loads its track and field and opens the replay
// screen. Files come from other players: only their checked headers are shown.
#include "screens/replay/replay_local.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "core/core_text.h"

namespace {

// The handlers below are plain functions that get no screen pointer, so they reach the list and
// the selection through this one object. It is static and outlives each visit to the screen, which
// is why Load and Unload reset its state.
CReplayLoadWindow s_load;

// The viewed car's index comes from the file's header, so it is checked before it indexes the 44
// drivers. An index such as -1 or 44 gives an empty string, which leaves the table cell blank and
// sorts ahead of real names.
const char* viewedDriver(const ReplayListRecord& r) {
    const int32_t v = r.info.viewedCar;
    return v >= 0 && v < 44 ? r.info.drivers[v] : "";
}

// Compares without regard to case, so "Bob" and "BOB" make one line and the spelling met first is
// kept. It searches the whole list and so needs no order; Build sorts once at the end.
void addUnique(std::vector<std::string>& list, const char* text) {
    for (const std::string& s : list)
        if (strcasecmp(s.c_str(), text) == 0) return;
    list.emplace_back(text);
}

void sortNames(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

void setEnabled(Widget* w, bool on) {
    if (!w) return;
    if (on)
        w->Enable();
    else
        w->Disable();
}

void tableSelected(Workspace*, Widget* w, intptr_t, int32_t) {
    // Without a widget the row stays -1, which Selected takes as no selection.
    int32_t row = -1;
    if (w) w->GetValue(&row);
    s_load.Selected(row);
}
void carList(Workspace*, Widget*, intptr_t, int32_t value) {
    s_load.VehicleKind(value);
}
void sortBy(Workspace*, Widget*, intptr_t key, int32_t) {
    DebugPrintf("Setting Sort Type %d\n", int32_t(key));
    // The selection is an index into the rows shown, so it is dropped before the order changes.
    // Kept, it would point Load and Delete at whichever replay moved into that row.
    s_load.Selected(-1);
    s_load.m_list.Sort(int32_t(key));
    s_load.FillTable();
}
void loadButton(Workspace*, Widget*, intptr_t, int32_t) {
    s_load.LoadSelected();
}
void deleteButton(Workspace*, Widget*, intptr_t, int32_t) {
    s_load.DeleteSelected();
}
void filter(Workspace*, Widget* w, intptr_t which, int32_t value) {
    std::string text;
    Listbox* list = static_cast<Listbox*>(w);
    if (value > 0 && list && list->GetString(value)) text = list->GetString(value);
    if (which == 0) {
        DebugPrintf("Setting Event Sort %d (%s)\n", value, text.c_str());
        s_load.m_list.event = text;
    } else {
        DebugPrintf("Setting Player Sort %d (%s)\n", value, text.c_str());
        s_load.m_list.player = text;
    }
    // A new filter renumbers the rows, so the old selection no longer means the same file.
    s_load.Selected(-1);
    s_load.FillTable();
}
void exitButton(Workspace* ws, Widget* w, intptr_t d, int32_t v) {
    _Error("Exit button pressed");
    onBtnExit(ws, w, d, v);
}

// The last column is the number handed to the handler: for sortBy one of the keys of
// ReplayList::Sort, for filter the box. A changed number here needs the same change in the
// handler.
const ActionEntry kActions[] = {
    {"tblShowReplays", ACT_LIST_SELECTED, tableSelected, 0},
    {"lstCarList", ACT_LIST_SELECTED, carList, 0},
    {"btnSortTrack", ACT_ACTIVATE, sortBy, 0},
    {"btnSortPlayer", ACT_ACTIVATE, sortBy, 1},
    {"btnSortFname", ACT_ACTIVATE, sortBy, 2},
    {"btnSortLength", ACT_ACTIVATE, sortBy, 3},
    {"btnLoad", ACT_ACTIVATE, loadButton, 0},
    {"btnDelete", ACT_ACTIVATE, deleteButton, 0},
    {"lstTrack", ACT_LIST_SELECTED, filter, 0},
    {"lstPlayer", ACT_LIST_SELECTED, filter, 1},
    {"btnExit", ACT_ACTIVATE, exitButton, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_descriptor = {
    "rpload2.win", nullptr, kActions, "rpload2.lyt", nullptr, screenOnOpen, screenOnClose,
};

} // namespace

// ---- the list ----

bool ReplayList::Build() {
    // Build also runs again when the vehicle kind changes, so the old contents go first. Pointers
    // from an earlier Rows end here. The filters and the sort key are left to the caller, and the
    // records come out in file name order.
    records.clear();
    events.clear();
    players.clear();
    more = false;
    if (!replayChDir()) {
        _Error("Could not go to REPLAY directory");
        return false;
    }
    // Names first: reading a header changes folders, which would end the file search.
    std::vector<std::string> names;
    char found[260];
    for (bool ok = libfileFindFirst(found, "*.RPL"); ok; ok = libfileFindNext(found)) {
        // Cut at the last dot, so "RACE.1.RPL" is kept as "RACE.1"; the extension is put back
        // whenever the file is opened or deleted.
        char* dot = strrchr(found, '.');
        if (dot) *dot = 0;
        names.emplace_back(found);
    }
    // Sorted before the limit is applied, so a folder with too many files lists the first ones by
    // name and not whichever the search met first.
    sortNames(names);
    for (const std::string& name : names) {
        DebugPrintf("Got another replay file name: %s\n", name.c_str());
        // Tested against records read so far, so files with unreadable headers take no place. With
        // exactly 400 good files and no further name the loop just ends and more stays false.
        if (records.size() >= REPLAY_LIST_MAX) {
            more = true;
            break;
        }
        ReplayListRecord r{};
        char file[300];
        snprintf(file, sizeof file, "%s.%s", name.c_str(), "RPL");
        if (!replayReadInfo(file, &r.info)) {
            DebugPrintf("Failed in lookup of replay header!\n");
            continue;
        }
        snprintf(r.file, sizeof r.file, "%s", name.c_str());
        // The tape holds 15 frames a second: 900 frames give 900 * 1000 / 15 = 60000 ms. The
        // product is made in 64 bits because above 2147483 frames it would overflow 32.
        r.lengthMs = int32_t(int64_t(r.info.framesLessOne) * 1000 / 15);
        addUnique(events, r.info.description);
        // Slots without a name are passed over, so the player box gets no blank line.
        for (const auto& d : r.info.drivers)
            if (d[0]) {
                // addUnique returns nothing; the list having grown is how a new name is told from
                // a known one.
                const size_t before = players.size();
                addUnique(players, d);
                if (players.size() != before)
                    DebugPrintf("New player: %s added to string list\n", d);
            }
        records.push_back(r);
    }
    if (more)
        _Error("More than %d replay files in REPLAYS: only the first %d are listed",
               int32_t(REPLAY_LIST_MAX), int32_t(REPLAY_LIST_MAX));
    sortNames(events);
    sortNames(players);
    return true;
}

// The key is kept so that VehicleKind can restore the same order after a rebuild. Because the sort
// is stable, sorting by track and then by player leaves one player's replays in track order.
// Records move, so pointers from an earlier Rows then refer to other replays.
void ReplayList::Sort(int32_t key) {
    sortKey = key;
    std::stable_sort(records.begin(), records.end(),
                     [key](const ReplayListRecord& a, const ReplayListRecord& b) {
                         switch (key) {
                         case 0: return strcasecmp(a.info.description, b.info.description) < 0;
                         case 1: return strcasecmp(viewedDriver(a), viewedDriver(b)) < 0;
                         case 2: return strcasecmp(a.file, b.file) < 0;
                         // Key 3 lands here, as would a number outside the table's four.
                         default: return a.lengthMs < b.lengthMs;
                         }
                     });
}

// A record must pass both filters. The player filter looks through all the drivers of the replay,
// not just the viewed one, so a row can be shown whose player column has another name.
bool ReplayList::Shown(const ReplayListRecord& r) const {
    if (!event.empty() && strcmp(r.info.description, event.c_str()) != 0) return false;
    if (player.empty()) return true;
    for (const auto& d : r.info.drivers)
        if (strcasecmp(d, player.c_str()) == 0) return true;
    return false;
}

// The pointers go into records and hold until the next Build, Sort or Remove. Element n is table
// row n: LoadSelected and DeleteSelected call this again and index it with the selection, which
// works as long as each change of filter or order clears the selection and refills the table.
std::vector<const ReplayListRecord*> ReplayList::Rows() const {
    std::vector<const ReplayListRecord*> out;
    for (const ReplayListRecord& r : records)
        if (Shown(r)) out.push_back(&r);
    return out;
}

const ReplayListRecord* ReplayList::FindFile(const char* file) const {
    for (const ReplayListRecord& r : records)
        if (strcasecmp(r.file, file) == 0) return &r;
    return nullptr;
}

// Takes the name without its extension and stops at the first match, since erasing shifts the
// indexes after it. The event and player names stay as they were until the next Build.
void ReplayList::Remove(const char* file) {
    for (size_t i = 0; i < records.size(); ++i)
        if (strcasecmp(records[i].file, file) == 0) {
            records.erase(records.begin() + long(i));
            return;
        }
}

// ---- the screen ----

CSimWindow* replayLoadWindowGet(void) {
    return &s_load;
}

ScreenDescriptor* CReplayLoadWindow::Descriptor() {
    return &s_descriptor;
}

bool CReplayLoadWindow::Load(Workspace* ws) {
    fontLoad("GIB14NUM");
    if (!CSimWindow::Load(ws)) return false;
    // Pairs a lookup method with the member it fills, so that one loop can fetch widgets of
    // several kinds and log the name of the first one missing.
    struct Need {
        bool (Workspace::*get)(Widget**, const char*);
        Widget** out;
        const char* name;
    };
    const Need needs[] = {
        {&Workspace::GetTable, &m_pTable, "tblShowReplays"},
        {&Workspace::GetListbox, &m_pTrack, "lstTrack"},
        {&Workspace::GetListbox, &m_pPlayer, "lstPlayer"},
        {&Workspace::GetButton, &m_pLoad, "btnLoad"},
        {&Workspace::GetButton, &m_pDelete, "btnDelete"},
        {&Workspace::GetListbox, &m_pCarList, "lstCarList"},
    };
    for (const Need& n : needs)
        if (!(ws->*n.get)(n.out, n.name)) {
            _Error("Could not find %s widget", n.name);
            return false;
        }
    if (!m_list.Build()) {
        g_screenBoxes.error("Failed to locate replays!");
        return false;
    }
    // This is a notice and not a failure: the screen opens with the shortened list.
    if (m_list.more) {
        char text[128];
        snprintf(text, sizeof text, "More than %d replays: only the first %d are listed.",
                 int32_t(REPLAY_LIST_MAX), int32_t(REPLAY_LIST_MAX));
        g_screenBoxes.error(text);
    }
    // A race an earlier screen left loaded is let go.
    trackUnload();
    raceCarsEnd();
    Listbox* cars = static_cast<Listbox*>(m_pCarList);
    if (cars->GetCount() == 0) {
        cars->AddString("Cars");
        cars->AddString("Trucks");
    }
    cars->SetSelection(g_raceOptions.vehicleKind ? 1 : 0);
    FillFilters();
    // FillFilters has just put both boxes on "All"; the filter texts must agree with them before
    // the table is filled.
    m_list.event.clear();
    m_list.player.clear();
    m_list.Sort(0);
    Selected(-1);
    FillTable();
    // Set last, once the list and table are ready. The earlier failure returns leave the screen
    // inactive, and Tick then posts nothing.
    g_pSimWindow = this;
    m_fActive = 1;
    return true;
}

int32_t CReplayLoadWindow::Unload() {
    wmShowCursor();
    // The window object is static, so its records, up to 400 headers, would otherwise stay in
    // memory after the screen closes. This also resets the filters and the sort key.
    m_list = ReplayList{};
    fontRemove("GIB14NUM");
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

void CReplayLoadWindow::Tick() {
    if (m_fActive) screenPostTimerTick(0);
}

int32_t CReplayLoadWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY) {
        if (e->KeyCode() == 9) {
            Refresh();
            return UI_HANDLED;
        }
        // Key code 27 is Escape. It is swallowed here, so the base class does not see it.
        if (e->KeyCode() == 27) return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

void CReplayLoadWindow::Refresh() {
    if (m_pTable) m_pTable->Redraw();
}

void CReplayLoadWindow::FillFilters() {
    Listbox* track = static_cast<Listbox*>(m_pTrack);
    track->Clear();
    track->AddString("All");
    for (const std::string& s : m_list.events) {
        DebugPrintf("Adding event name %s to widget\n", s.c_str());
        track->AddString(s.c_str());
    }
    track->SetSelection(0);
    Listbox* player = static_cast<Listbox*>(m_pPlayer);
    player->Clear();
    player->AddString("All");
    for (const std::string& s : m_list.players) {
        DebugPrintf("Adding player name %s to widget\n", s.c_str());
        player->AddString(s.c_str());
    }
    player->SetSelection(0);
}

void CReplayLoadWindow::FillTable() {
    Table* table = static_cast<Table*>(m_pTable);
    if (!table) return;
    const std::vector<const ReplayListRecord*> rows = m_list.Rows();
    int32_t n = 0;
    for (const ReplayListRecord* r : rows) {
        // A null buffer means there is no such cell to write, so it is skipped. Texts are cut to
        // the cell's size, which keeps long names from a header within the table's memory.
        char* cell = nullptr;
        if ((cell = table->GetCellBuffer(0, n)))
            snprintf(cell, size_t(table->GetCellSize(0, n)), "%s", r->info.description);
        if ((cell = table->GetCellBuffer(1, n)))
            snprintf(cell, size_t(table->GetCellSize(1, n)), "%s", viewedDriver(*r));
        if ((cell = table->GetCellBuffer(2, n)))
            snprintf(cell, size_t(table->GetCellSize(2, n)), "%s", r->file);
        if ((cell = table->GetCellBuffer(3, n))) {
            char time[32];
            lapTimeText(time, "", r->lengthMs, false);
            snprintf(cell, size_t(table->GetCellSize(3, n)), "%s", time);
        }
        ++n;
    }
    // Cells below the last row still hold the text of an earlier, longer list; the used row count
    // keeps them out of the table.
    table->SetUsedRows(n);
    table->Redraw();
}

// The row is an index into Rows, and a negative one means none. The table's own highlight is
// touched just when clearing, because a row of 0 or more comes from the table itself, which
// already shows it.
void CReplayLoadWindow::Selected(int32_t row) {
    DebugPrintf("Setting file selection %d\n", row);
    m_selection = row;
    if (row < 0 && m_pTable) static_cast<Table*>(m_pTable)->SetSelection(-1);
    setEnabled(m_pLoad, row >= 0);
    setEnabled(m_pDelete, row >= 0);
}

void CReplayLoadWindow::VehicleKind(int32_t line) {
    DebugPrintf("Selecting CARS or TRUCKS : %d\n", line);
    // The old kind's cars go before the option changes, and the pace car is loaded after it, under
    // the new kind.
    carsUnload();
    g_raceOptions.vehicleKind = line == 1 ? 1 : 0;
    LoadPacecar();
    m_list.Build();
    FillFilters();
    m_list.event.clear();
    m_list.player.clear();
    // Build leaves the records in file name order, so the key the player last chose is applied
    // again.
    m_list.Sort(m_list.sortKey);
    Selected(-1);
    FillTable();
}

// Prepares in order the track index, the drivers, the track, the replay buffer and the tape. A
// step that fails after the drivers are in undoes what the earlier ones set up, in reverse, so a
// new step needs its undo in the failure branches after it.
void CReplayLoadWindow::LoadSelected() {
    DebugPrintf("Load selected %d - \n", m_selection);
    const std::vector<const ReplayListRecord*> rows = m_list.Rows();
    if (m_selection < 0 || m_selection >= int32_t(rows.size())) return;
    const ReplayListRecord* r = rows[size_t(m_selection)];
    char file[300];
    snprintf(file, sizeof file, "%s.%s", r->file, "RPL");
    DebugPrintf("Loading %s...\n", file);
    DebugPrintf("Found match for load - track %s file %s\n", r->info.track, r->file);
    const int track = trackFindByName(r->info.track);
    if (track < 0) {
        g_screenBoxes.error("Track not installed?");
        raceCarsEnd();
        return;
    }
    trackSetCurrent(track);
    if (!raceCarsBegin()) {
        g_screenBoxes.error("Could not load drivers");
        return;
    }
    // The track itself is loaded after its text has been read; if either fails, one message covers
    // both.
    if (!trackTextRead(r->info.track) || !TrackLoadIn(r->info.track)) {
        char text[400];
        snprintf(text, sizeof text, "Could not load replay %s in directory %s", r->file,
                 r->info.track);
        g_screenBoxes.error(text);
        raceCarsEnd();
        return;
    }
    if (!replayAllocate(0)) {
        trackUnload();
        raceCarsEnd();
        g_screenBoxes.error("Could not initialize REPLAY.  Try reducing graphics options replay "
                            "buffer size");
        return;
    }
    // Replay ticks work on the tape under this lock, so the load holds it too.
    gameLockEnter();
    const bool ok = replayLoad(file);
    gameLockLeave();
    if (!ok) {
        // The entry list is blamed when it has fewer than 44 cars and the replay needs more: 30
        // cars against a replay of 43 gives the first message, a full list of 44 the second. The
        // header is read here because replayFree follows.
        g_screenBoxes.error(rosterCarCount() < 44 && g_replay.header.carCount > rosterCarCount()
                                ? "Cannot load replay - not enough cars in entry list?"
                                : "Failed to load replay!");
        replayFree();
        trackUnload();
        raceCarsEnd();
        return;
    }
    screenPush(replayWindowGet());
}

void CReplayLoadWindow::DeleteSelected() {
    DebugPrintf("Delete selected %d - \n", m_selection);
    const std::vector<const ReplayListRecord*> rows = m_list.Rows();
    if (m_selection < 0 || m_selection >= int32_t(rows.size())) return;
    // A copy, because the name is needed after Remove has erased the record it came from.
    const std::string name = rows[size_t(m_selection)]->file;
    char text[400];
    snprintf(text, sizeof text, "Delete replay file %s?", name.c_str());
    if (g_screenBoxes.okCancel(text) != DLG_OK) return;
    char file[300];
    snprintf(file, sizeof file, "%s.%s", name.c_str(), "RPL");
    DebugPrintf("Confirmed delete of %s\n", file);
    // The conditions run left to right: the deletion is tried once the folder is reached and the
    // name has passed its check.
    if (!replayChDir() || !vxIsPlainName(file) || !libfileDelete(file)) {
        _Error("Could not delete REPLAY");
        g_screenBoxes.error("Could not delete replay!");
        return;
    }
    // Done after the file is gone, so a failed deletion leaves the row in place. Editing the list
    // spares rereading the headers and keeps the filter and order.
    m_list.Remove(name.c_str());
    Selected(-1);
    FillTable();
}
