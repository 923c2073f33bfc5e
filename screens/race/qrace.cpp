// The quick race set-up screen, which in a network session is the network race set-up
// screen: the series, event and entry list, the race options, and the start.
#include "screens/race/race_local.h"
#include "screens/screens_find.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "net/net.h"

namespace {

// The player's options and, when `race`, the race options; a save that failed is told, with
// the system's reason.
void optionsSave(bool race) {
    if (!optionRecordsSave(race)) screenSaveFailed("Your options could not be saved");
}

// The quick race screen's bindings. The network race set-up has them too, and those of its
// own widgets (the car rules, the chat, a vehicle class list): bound on the quick race screen
// they only filled the log with widgets it does not have.
#define QRACE_COMMON_ACTIONS                                                                       \
    {"ddnEvent", ACT_LIST_SELECTED, qraceAction, QR_EVENT},                                        \
        {"lstEntryList", ACT_LIST_SELECTED, qraceAction, QR_ENTRY_LIST},                           \
        {"btnEventLeft", ACT_ACTIVATE, qraceAction, QR_EVENT_LEFT},                                \
        {"btnEventRight", ACT_ACTIVATE, qraceAction, QR_EVENT_RIGHT},                              \
        {"ddnSchedule", ACT_LIST_SELECTED, qraceAction, QR_SERIES},                                \
        {"spnRacelength", ACT_SCROLL_CHANGED, qraceAction, QR_RACE_LENGTH},                        \
        {"spnNumOpps", ACT_SCROLL_CHANGED, qraceAction, QR_NUM_OPPS},                              \
        {"spnOppStrength", ACT_SCROLL_CHANGED, qraceAction, QR_OPP_STRENGTH},                      \
        {"chkPaceLap", ACT_ACTIVATE, qraceAction, QR_PACE_LAP},                                    \
        {"chkYellows", ACT_ACTIVATE, qraceAction, QR_YELLOWS},                                     \
        {"chkDoubleFile", ACT_ACTIVATE, qraceAction, QR_DOUBLE_FILE},                              \
        {"chkBreakdown", ACT_ACTIVATE, qraceAction, QR_BREAKDOWN},                                 \
        {"chkHalfTime", ACT_ACTIVATE, qraceAction, QR_HALF_TIME},                                  \
        {"ddnDrivMode", ACT_LIST_SELECTED, qraceAction, QR_DRIVE_MODE},                            \
        {"ddnDamage", ACT_LIST_SELECTED, qraceAction, QR_DAMAGE},                                  \
        {"ddnRaceWeekend", ACT_LIST_SELECTED, qraceAction, QR_WEEKEND},                            \
        {"ddnWeather", ACT_LIST_SELECTED, qraceAction, QR_WEATHER},                                \
        {"ddnWindDir", ACT_LIST_SELECTED, qraceAction, QR_WIND_DIR},                               \
        {"spnTemper", ACT_SCROLL_CHANGED, qraceAction, QR_TEMPERATURE},                            \
        {"spnWindSpeed", ACT_SCROLL_CHANGED, qraceAction, QR_WIND_SPEED},                          \
        {"btnRace", ACT_ACTIVATE, qraceAction, QR_RACE},                                           \
        {"btnTesting", ACT_ACTIVATE, qraceAction, QR_TESTING},                                     \
        {"btnExit", ACT_ACTIVATE, qraceAction, QR_EXIT},

const ActionEntry kQraceActions[] = {
    QRACE_COMMON_ACTIONS{nullptr, 0, nullptr, 0},
};
// The common rows come first and end in a comma, so the network rows continue the same list. Both
// tables end with the row of nulls.
const ActionEntry kNetworkActions[] = {
    QRACE_COMMON_ACTIONS{"lstCarList", ACT_LIST_SELECTED, qraceAction, QR_CLASS},
    {"chkAllowAI", ACT_ACTIVATE, qraceAction, QR_ALLOW_AI},
    {"chkFixedSetup", ACT_ACTIVATE, qraceAction, QR_FIXED_SETUP},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {nullptr, 0, nullptr, 0},
};
#undef QRACE_COMMON_ACTIONS

ScreenDescriptor s_qraceDescriptor = {
    "qrace.win", nullptr, kQraceActions, "qrace.lyt", nullptr, screenOnOpen, screenOnClose,
};
ScreenDescriptor s_networkDescriptor = {
    "network.win", nullptr, kNetworkActions, "network.lyt", nullptr, screenOnOpen, screenOnClose,
};

// One instance serves the quick race and the network screen, one after the other. Load must
// therefore reset the flags and pointers that the other use may have left.
CQRaceSimWindow s_qrace;

// The once-a-second refresh of a network session.
std::atomic<int32_t> s_refreshCountdown{0};
// The race was entered: set at its start or restore, by the hub's Drive button.
std::atomic<bool> s_raceEntered{false};

// The column width matches the "%.13s" with which qraceFillPlayers cuts the names.
enum { PLAYER_ROWS = 32, PLAYER_NAME_CHARS = 13 };

const char* const kDriveModes[] = {"Realistic", "Arcade"};
const char* const kDamage[] = {"None", "Arcade", "Realistic"};
// Row 0 stands for session mode 1 and row 1 for mode 5; Action and Refresh translate between them.
const char* const kWeekends[] = {"Basic", "Testing"};
const char* const kWeather[] = {"Random", "Clear", "Cloudy"};
const char* const kWindDirs[] = {"East", "NorthEast", "North", "NorthWest",
                                 "West", "SouthWest", "South", "SouthEast"};

// False in single play, so nothing is marked for sending there.
bool isHostOrAuthorised(void) {
    const NetRole role = netRole();
    return role == NET_MASTER || (role == NET_SLAVE && channelIsAuthorized(0));
}

// Not the opposite of isHostOrAuthorised: in single play both are false.
bool unauthorisedClient(void) {
    return netRole() == NET_SLAVE && !channelIsAuthorized(0);
}

void fillListbox(Widget* w, const char* const* lines, int32_t count) {
    if (!w) return;
    Listbox* list = static_cast<Listbox*>(w);
    list->Clear();
    for (int32_t i = 0; i < count; ++i) list->AddString(lines[i]);
}

void fillScrollList(Widget* w, const char* const* lines, int32_t count) {
    if (!w) return;
    ScrollList* list = static_cast<ScrollList*>(w);
    list->Clear();
    for (int32_t i = 0; i < count; ++i) list->AddString(lines[i]);
}

// Rows out of range and the row already chosen are ignored. Refresh runs at each timer tick, so
// this keeps it from setting the same selection again and again.
void selectListbox(Widget* w, int32_t row) {
    Listbox* list = static_cast<Listbox*>(w);
    if (list && row >= 0 && row < list->GetCount() && list->GetSelection() != row)
        list->SetSelection(row);
}

// The same rule as selectListbox, but the upper end is found by asking for the row's text, which
// is null past the last row.
void selectScrollList(Widget* w, int32_t row) {
    ScrollList* list = static_cast<ScrollList*>(w);
    if (list && row >= 0 && list->GetString(row) && list->GetSelection() != row)
        list->SetSelection(row);
}

// A spin control takes the value only when it lies in its range and differs.
void spinSet(Widget* w, int32_t value) {
    ScrollBoss* spin = static_cast<ScrollBoss*>(w);
    if (spin && spin->InRange(value) && spin->value != value) spin->SetValue(value);
}

// A picture of the current track's folder into a picture widget; hidden when it is not there.
void showTrackPicture(Widget* w, const char* name) {
    // The name can come from calendar data, so it must be a plain file name. The lookup makes the
    // track's folder the current one. The file is closed whether or not the picture loads, and any
    // failure leaves b null, which hides the widget.
    if (!w) return;
    Bitmap* b = nullptr;
    file_tag* f = nullptr;
    if (name && *name && vxIsPlainName(name) && trackChDir() && libfileOpenRead(&f, name)) {
        if (!rasterBitmapLoadEx(&b, f, 1)) b = nullptr;
        libfileClose(f);
    }
    StampArt* art = static_cast<StampArt*>(w);
    if (b) {
        art->SetPicture(b);
        art->Show();
    } else {
        art->Hide();
    }
}

// The binding rows of the check boxes keep 0 or 1 in the records, whatever value the box
// reports for its checked state.
void bindStore(Widget* w, void* record, const WidgetBinding* table) {
    // The widget's name picks the row, without regard to case, and the first match ends the
    // search. A widget without a row stores nothing.
    if (!w) return;
    for (const WidgetBinding* row = table; row->type != BIND_END; ++row) {
        if (strcasecmp(row->widget, w->Name()) != 0) continue;
        widgetBindStore(w, record, row);
        // The field is reached by byte offset, so it is read and written with memcpy. Any value
        // other than 0 becomes 1.
        if (w->Type() == WT_MIXED_BUTTON) {
            int32_t* field =
                reinterpret_cast<int32_t*>(static_cast<uint8_t*>(record) + row->offset);
            int32_t v;
            memcpy(&v, field, sizeof v);
            v = v != 0;
            memcpy(field, &v, sizeof v);
        }
        return;
    }
}

bool findWidget(Workspace* ws, WidgetGetter get, Widget** out, const char* name,
                const char* shown = nullptr) {
    return screenFind(ws, WidgetFind{get, out, name, shown}, "CQRaceSimWindow::EncacheWidgets()");
}

} // namespace

// ---- interfaces ----

CQRaceSimWindow* qraceWindow(void) {
    return &s_qrace;
}

CSimWindow* qraceWindowGet(void) {
    return &s_qrace;
}

uint8_t* qraceEventGet(void) {
    return g_quickRaceEvent;
}

bool qraceRaceEntered(void) {
    return s_raceEntered;
}

void qraceSetRaceEntered(bool entered) {
    s_raceEntered = entered;
}

// The inverse of shifting a row left by 29: gives the list row nearest to an angle. The bounds lie
// half a step, 0x10000000, either side of each direction. Angle 0 passes the first four bounds and
// stops at 0x10000000, row 0, East; 0x40000000 stops at 0x50000000, row 2, North.
int32_t qraceWindRow(int32_t angle) {
    // Each bound belongs to the row below it; beyond NorthWest the nearest is West again.
    static const int32_t bounds[] = {-0x70000000, -0x50000000, -0x30000000, -0x10000000,
                                     0x10000000,  0x30000000,  0x50000000,  0x70000000};
    static const int32_t rows[] = {4, 5, 6, 7, 0, 1, 2, 3};
    for (int32_t i = 0; i < 8; ++i)
        if (angle <= bounds[i]) return rows[i];
    // Angles above 0x70000000 are closer to the half turn than to NorthWest, which makes them
    // West, the row the lowest angles get from the other side.
    return 4;
}

// ---- the screen ----

CQRaceSimWindow::CQRaceSimWindow() = default;

// The choice follows the role at the moment of the call, so the role must be settled before the
// screen is opened and stay the same while it is up.
ScreenDescriptor* CQRaceSimWindow::Descriptor() {
    return netRole() == NET_SINGLE ? &s_qraceDescriptor : &s_networkDescriptor;
}

int32_t CQRaceSimWindow::CurrentEvent() {
    return g_gameOptions.raceNumber;
}

// Only sets a flag; Tick does the sending. Action can therefore call this before it stores the new
// value, and several edits between two ticks go out as one message.
void CQRaceSimWindow::MarkChanged() {
    if (m_suppress == 0 && isHostOrAuthorised()) m_fChanged = 1;
}

// Makes an event current: copies its record, notes its number and reads its track's texts. An
// index out of range falls back to event 0; with an empty calendar nothing but the change mark is
// touched.
void CQRaceSimWindow::SelectEvent(int32_t index) {
    if (index < 0 || index >= calendarEventCount()) index = 0;
    if (CalendarEvent* e = calendarEvent(index)) {
        // A private copy, which qraceTakeSettingsMessage may overwrite with the host's event
        // without altering the calendar. The EVENT_ offsets index these bytes, so they must match
        // the layout of CalendarEvent.
        memcpy(m_event, e, sizeof m_event);
        g_gameOptions.raceNumber = index;
        trackTextNamesClear();
        trackSetCurrent(e->track);
        if (!trackTextRead(trackDirName(e->track)))
            _Error("trackTextRead() failed, but no error handling available :(\n");
    }
    MarkChanged();
}

// The chain stops at the first widget not found, and Load then fails. The widgets looked up after
// it are optional, and the last group exists for the network layout alone.
bool CQRaceSimWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    using W = Workspace;
    bool ok =
        findWidget(ws, &W::GetLabel, &m_pTrackName, "lblTrackName") &&
        findWidget(ws, &W::GetLabel, &m_pTrackTown, "lblTrackTown") &&
        findWidget(ws, &W::GetLabel, &m_pTrackLength, "lblTrackLength") &&
        findWidget(ws, &W::GetLabel, &m_pNumberLaps, "lblNumberLaps") &&
        findWidget(ws, &W::GetLabel, &m_pEventNum, "lblEventNum") &&
        findWidget(ws, &W::GetLabel, &m_pEventDate, "lblEventDate") &&
        findWidget(ws, &W::GetLabel, &m_pEventCount, "lblEventCount") &&
        findWidget(ws, &W::GetButton, &m_pHalfTime, "chkHalfTime") &&
        findWidget(ws, &W::GetStampArt, &m_pEventLogo, "eventlogo") &&
        findWidget(ws, &W::GetStampArt, &m_pTrackLogo, "tracklogo") &&
        findWidget(ws, &W::GetStampArt, &m_pTrackShot, "trackshot") &&
        findWidget(ws, &W::GetListbox, &m_pDrivMode, "lstDrivMode") &&
        findWidget(ws, &W::GetListbox, &m_pDamage, "lstDamage") &&
        findWidget(ws, &W::GetListbox, &m_pRaceWeekend, "lstRaceWeekend") &&
        findWidget(ws, &W::GetListbox, &m_pEvent, "lstEvent") &&
        findWidget(ws, &W::GetListbox, &m_pEntryList, "lstEntryList") &&
        findWidget(ws, &W::GetInputField, &m_pEventText, "txtEvent") &&
        findWidget(ws, &W::GetScrollList, &m_pWeather, "sclWeather") &&
        findWidget(ws, &W::GetScrollList, &m_pWindDir, "sclWindDir") &&
        findWidget(ws, &W::GetSpinControl, &m_pTemper, "spnTemper") &&
        findWidget(ws, &W::GetSpinControl, &m_pWindSpeed, "spnWindSpeed") &&
        findWidget(ws, &W::GetSpinControl, &m_pOppStrength, "spnOppStrength") &&
        findWidget(ws, &W::GetDropDown, &m_pWindDirDrop, "ddnWindDir") &&
        findWidget(ws, &W::GetButton, &m_pRace, "btnRace") &&
        findWidget(ws, &W::GetSimpleBoss, &m_pScheduleGroup, "grpSchedule", "m_pCalendarBoss") &&
        findWidget(ws, &W::GetListbox, &m_pSchedule, "lstSchedule", "m_pCalendarWidget") &&
        findWidget(ws, &W::GetInputField, &m_pScheduleText, "txtSchedule",
                   "m_pCalendarNameWidget") &&
        findWidget(ws, &W::GetMixedButton, &m_pDoubleFile, "chkDoubleFile", "DoubleFile");
    if (!ok) return false;
    // Cleared before the lookups, whose results are not checked: the instance is reused, and a
    // widget this layout lacks must not leave a pointer into an older workspace.
    m_pCarList = m_pCarListDrop = m_pTrackInfo = m_pOppStrengthLabel = nullptr;
    ws->GetLabel(&m_pOppStrengthLabel, "lblOppStrength");
    ws->GetListbox(&m_pCarList, "lstCarList");
    ws->GetDropDown(&m_pCarListDrop, "ddnCarList");
    ws->GetStampArt(&m_pTrackInfo, "trackinfo");
    // These stay null in single play. Refresh and Idle test m_pPlayers and m_pConIcon, and the two
    // groups are used in network roles.
    m_pUnusedOptions = m_pRaceOptionsGroup = m_pPlayers = m_pConIcon = nullptr;
    if (netRole() == NET_SINGLE) return true;
    if (!findWidget(ws, &W::GetSimpleBoss, &m_pUnusedOptions, "UnusedOptions") ||
        !findWidget(ws, &W::GetSimpleBoss, &m_pRaceOptionsGroup, "RaceOptions") ||
        !findWidget(ws, &W::GetTable, &m_pPlayers, "tblPlayers"))
        return false;
    Table* players = static_cast<Table*>(m_pPlayers);
    // The column is added only to a table that has none, so a table already set up doesn't gain a
    // second one.
    if (players->GetColumnCount() == 0 && !players->AddColumn(PLAYER_NAME_CHARS, 4, JUSTIFY_LEFT)) {
        _Error("AddColumn(PlayerTable) failed in CQRaceSimWindow::EncacheWidgets()\n");
        return false;
    }
    if (!ws->GetStampArt(&m_pConIcon, "gfxConIcon")) {
        _Error("Find(gfxConIcon) failed in CFullChatWindow::Load()\n");
        return false;
    }
    // The chat panel covers the lower race options: it opens with the Chat button.
    if (m_pChatGroup) m_pChatGroup->Hide();
    if (m_pChatInput) m_pChatInput->SetText("");
    m_fChatOpen = 0;
    return true;
}

// Keeps the field large enough for the clients already connected. With a highest car slot of 12
// and 8 cars set, the count is raised to 12 and 12 players are allowed; with 42 cars the player
// limit is 32. Runs again after each option edit, since the host may have lowered the count.
void CQRaceSimWindow::HostCoverChannels() {
    if (netRole() != NET_MASTER) return;
    const int32_t needed = channelHighestCarSlot();
    if (g_raceOptions.numCars < needed) {
        g_raceOptions.numCars = needed;
        // The rows are reloaded under suppression so that this correction isn't marked as another
        // change.
        ++m_suppress;
        if (m_pWorkspace) widgetBindLoad(&g_raceOptions, m_pWorkspace, g_bindRaceSetup);
        --m_suppress;
    }
    netSetMaxPlayers(g_raceOptions.numCars < 32 ? g_raceOptions.numCars : 32);
}

// Sets up the widgets, brings back the last series and event, ends a race that was run from here,
// and then turns the screen live. The order matters: the calendar must be loaded before events are
// listed or selected.
bool CQRaceSimWindow::Load(Workspace* ws) {
    m_fRestored = 0;
    s_raceEntered = false;
    if (!CSimWindow::Load(ws) || !EncacheWidgets(ws)) return false;
    m_pHalfTime->Disable();
    const NetRole role = netRole();
    if (role != NET_SINGLE) {
        // Flags from an earlier session must not survive: a leftover m_fStartSent would make Tick
        // discard every change, and a leftover m_fSettingsReceived would be acted on at the first
        // refresh.
        m_suppress = 0;
        m_fSettingsReceived = m_fChanged = m_fStartSent = 0;
        g_raceOptions.halfTime = 0;
        if (m_pCarListDrop) m_pCarListDrop->Disable();
        m_pUnusedOptions->Hide();
        // A client starts with the options locked and the start and schedule hidden. Refresh opens
        // them once the host has authorised it.
        if (role == NET_SLAVE) {
            m_pRaceOptionsGroup->Disable();
            m_pRace->Hide();
            m_pScheduleGroup->Hide();
        }
        HostCoverChannels();
    }
    ++m_suppress;
    fillListbox(m_pDrivMode, kDriveModes, 2);
    fillListbox(m_pDamage, kDamage, 3);
    fillListbox(m_pRaceWeekend, kWeekends, 2);
    fillScrollList(m_pWeather, kWeather, 3);
    fillScrollList(m_pWindDir, kWindDirs, 8);
    // Starting values within reach of the spin controls; RefreshQuiet at the end replaces them
    // with the stored ones where those are in range.
    spinSet(m_pTemper, 60);
    spinSet(m_pWindSpeed, 1);
    --m_suppress;

    // The series of the last quick race comes back with its event number (the number is
    // that series' own): "all.cal" makes itself the current series.
    const int32_t lastSeries = g_raceOptions.seriesIndex;
    if (!calendarLoad("all.cal")) {
        _Error("Could not load all.cal\n");
        return false;
    }
    // A client stays on "all.cal", because the host decides the event. For the others the saved
    // index is used only if it names an existing series other than the current one.
    if (role != NET_SLAVE && lastSeries != seriesCurrent() && lastSeries >= 0 &&
        lastSeries < seriesCount())
        calendarLoad(seriesFileName(lastSeries));
    ++m_suppress;
    Listbox* events = static_cast<Listbox*>(m_pEvent);
    events->Clear();
    // A missing event still gets an empty row, since the row number is later used as the calendar
    // index.
    for (int32_t i = 0; i < calendarEventCount(); ++i) {
        const CalendarEvent* e = calendarEvent(i);
        events->AddString(e ? trackTitle(e->track) : "");
    }
    Listbox* series = static_cast<Listbox*>(m_pSchedule);
    series->Clear();
    for (int32_t i = 0; i < seriesCount(); ++i) series->AddString(seriesDisplayName(i));
    selectListbox(m_pSchedule, seriesCurrent());
    --m_suppress;

    // Back from the weekend (or replaced into): the race run from here is over.
    const ScreenTransition how = screenTransition();
    // The track goes first, then the cars: raceCarsEnd answers raceCarsBegin in StartRace, while a
    // network race gives up its player cars instead.
    if (how == SCREEN_BACK || how == SCREEN_REPLACE) {
        trackUnload();
        if (role == NET_SINGLE)
            raceCarsEnd();
        else
            multiPlayerCarsRelease();
    } else if (role == NET_SINGLE) {
        m_sessionMode = g_raceOptions.startKind ? g_raceOptions.startKind : 1;
    } else {
        m_sessionMode = 1;
    }

    ++m_suppress;
    seasonListsScan();
    Listbox* lists = static_cast<Listbox*>(m_pEntryList);
    lists->Clear();
    if (role == NET_SINGLE) {
        for (int32_t i = 0; i < seasonListCount(); ++i) lists->AddString(seasonListName(i));
    } else {
        // In a session the entry list is not a choice, so the list holds one fixed row and is
        // locked.
        lists->AddString("MULTI");
        m_pEntryList->Disable();
    }
    const int32_t chosen = CurrentEvent();
    // The list and SelectEvent use the same fallback to event 0, so the row shown and the event
    // loaded agree.
    selectListbox(m_pEvent, chosen < calendarEventCount() ? chosen : 0);
    SelectEvent(chosen);
    if (role == NET_SINGLE) selectListbox(m_pEntryList, seasonListCurrentIndex());
    --m_suppress;

    m_fStartRequested = 0;
    m_fExitRequested = 0;
    m_fClassChanged = 0;
    m_missingTrack = 0;
    // From here the screen goes live: the idle hook, then g_pSimWindow, which lets qraceAction
    // through, then m_fActive, which lets timer ticks refresh. It comes after the filling so that
    // neither works on a half-built screen.
    ws->SetIdleHook(qraceIdle);
    g_pSimWindow = this;
    m_fActive = 1;
    RefreshQuiet();
    return true;
}

int32_t CQRaceSimWindow::Unload() {
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

// Refreshes without marking a change. The counter nests, so it may be called while suppression is
// already on. It holds back MarkChanged only: unlike the season screen, Action itself does not
// test m_suppress.
void CQRaceSimWindow::RefreshQuiet() {
    ++m_suppress;
    Refresh();
    --m_suppress;
}

// Brings the widgets in line with the options, and also carries out what Tick left behind:
// received settings and a requested start. It can run before Load has found the widgets, hence the
// first test.
void CQRaceSimWindow::Refresh() {
    if (!m_pWorkspace || !m_pTrackName) return;
    const NetRole role = netRole();
    selectListbox(m_pSchedule, seriesCurrent());
    // Authorisation can come at any time during the session, so it is looked at on each refresh.
    if (role == NET_SLAVE && channelIsAuthorized(0)) {
        m_pRaceOptionsGroup->Enable();
        m_pRace->Show();
        m_pScheduleGroup->Show();
    }
    if (role != NET_SINGLE && m_fSettingsReceived) {
        // Cleared before anything is acted on: Action(QR_CLASS) calls RefreshQuiet, and that inner
        // Refresh would otherwise take the same settings again.
        m_fSettingsReceived = 0;
        if (!trackTextRead(trackDirName(trackCurrent())))
            _Error("trackTextRead() failed, but no error handling available :(\n");
        if (m_fClassChanged) Action(QR_CLASS, nullptr, 0);
        m_pEventText->SetText(trackTitle(m_event[EVENT_TRACK]));
        // An authorised client has asked for the start. The host carries it out as if its own Race
        // button had been pressed, and the flag is cleared first so that it happens once.
        if (role == NET_MASTER && m_fStartRequested) {
            m_fStartRequested = 0;
            Action(QR_RACE, nullptr, 0);
        }
    }
    // The laps sit in a byte array at an offset with no promise of alignment, so they are copied
    // out instead of read through a pointer.
    int32_t eventLaps;
    memcpy(&eventLaps, m_event + EVENT_LAPS, sizeof eventLaps);
    if (calendarEventCount() > 0) trackSetRaceLaps(eventLaps);

    if (role != NET_SINGLE && m_pPlayers) {
        qraceFillPlayers(static_cast<Table*>(m_pPlayers), PLAYER_ROWS, carIsHuman);
        widgetBindLoad(&g_gameOptions, m_pWorkspace, g_bindWeekendMulti);
    }
    widgetBindLoad(&g_raceOptions, m_pWorkspace, g_bindRaceSetup);

    // With an empty calendar the event's texts are hidden, so they don't show details of an event
    // that isn't there.
    const bool haveEvent = calendarEventCount() > 0;
    widgetSetShown(m_pEventDate, haveEvent);
    widgetSetShown(m_pEventNum, haveEvent);
    widgetSetShown(m_pEventCount, haveEvent);
    widgetSetShown(m_pNumberLaps, haveEvent);
    if (haveEvent) {
        if (role == NET_SINGLE) {
            widgetPrintf(m_pEventDate, "%d/%d", m_event[EVENT_MONTH], m_event[EVENT_DAY]);
            static_cast<MixedButton*>(m_pHalfTime)->SetValue(0);
            widgetPrintf(m_pEventNum, "%d", m_event[EVENT_NUMBER]);
            widgetPrintf(m_pEventCount, "%2d", calendarEventCount());
        }
        widgetPrintf(m_pNumberLaps, msgText(641), trackRaceLaps());
        m_pTrackName->SetText(trackFullName());
        m_pTrackTown->SetText(trackDesc().city);
        m_pTrackLength->SetText(trackLengthText());
        if (role == NET_SINGLE) {
            char logo[256];
            snprintf(logo, sizeof logo, "%s", reinterpret_cast<const char*>(m_event + EVENT_LOGO));
            showTrackPicture(m_pEventLogo, logo);
            showTrackPicture(m_pTrackShot, "trkshot.tga");
        }
    }

    selectListbox(m_pDrivMode, g_raceOptions.driveMode != 0 ? 1 : 0);
    // Double file depends on yellow flags. For an unauthorised client it is left alone, since
    // enabling this one box would open it inside the locked group.
    if (!unauthorisedClient()) widgetSetEnabled(m_pDoubleFile, g_raceOptions.yellows != 0);
    bool strengthShown = true;
    // Opponent strength matters only with computer drivers. Single play shows it, a host shows it
    // when they are allowed, and a client must be authorised as well.
    if (role == NET_SLAVE)
        strengthShown = channelIsAuthorized(0) && g_gameOptions.allowAI != 0;
    else if (role == NET_MASTER)
        strengthShown = g_gameOptions.allowAI != 0;
    widgetSetShown(m_pOppStrength, strengthShown);
    // A caption with no value beside it says nothing: it goes with the value.
    widgetSetShown(m_pOppStrengthLabel, strengthShown);

    const int32_t damage = g_raceOptions.damage;
    // A damage value outside 0 to 2 is shown as "Realistic", row 2; the option itself isn't
    // changed.
    selectListbox(m_pDamage, damage >= 0 && damage <= 2 ? damage : 2);
    selectListbox(m_pRaceWeekend, m_sessionMode == 5 ? 1 : 0);
    selectScrollList(m_pWeather, g_raceOptions.weather);
    spinSet(m_pTemper, g_raceOptions.temperature / 10);
    spinSet(m_pWindSpeed, g_raceOptions.windSpeed / 10);
    selectScrollList(m_pWindDir, qraceWindRow(g_raceOptions.windDir));
    // "Random" weather, 0, leaves nothing to set by hand, and a client can't set these even when
    // authorised.
    const bool weatherSet = g_raceOptions.weather != 0 && role != NET_SLAVE;
    widgetSetEnabled(m_pTemper, weatherSet);
    widgetSetEnabled(m_pWindSpeed, weatherSet);
    widgetSetEnabled(m_pWindDirDrop, weatherSet);
    if (role == NET_SLAVE) {
        m_pWeather->Disable();
        // The client's start comes at the very end, after the widgets show the host's settings.
        // The flag is cleared first so that a refresh during StartRace can't start a second time.
        if (m_fStartRequested) {
            m_fStartRequested = 0;
            StartRace();
        }
    }
}

// Each widget action of both layouts ends here, and Refresh calls it too with a null widget. Most
// branches store a value and refresh, so that dependent widgets follow.
void CQRaceSimWindow::Action(int32_t which, Widget* widget, int32_t value) {
    MarkChanged();
    switch (which) {
    case QR_RACE_LENGTH:
    case QR_NUM_OPPS:
    case QR_OPP_STRENGTH:
    case QR_PACE_LAP:
    case QR_YELLOWS:
    case QR_DOUBLE_FILE:
    case QR_BREAKDOWN:
        // The row is found by the widget's name, so the ids need not follow the table's order.
        // HostCoverChannels comes after the store, because the new car count may be too low for
        // the clients connected.
        bindStore(widget, &g_raceOptions, g_bindRaceSetup);
        RefreshQuiet();
        HostCoverChannels();
        break;
    case QR_HALF_TIME: break;
    case QR_ALLOW_AI:
    case QR_FIXED_SETUP:
        bindStore(widget, &g_gameOptions, g_bindWeekendMulti);
        RefreshQuiet();
        HostCoverChannels();
        DebugPrintf("Multi AI : %d\n", g_gameOptions.allowAI);
        DebugPrintf("Multi FIXED : %d\n", g_gameOptions.fixedSetup);
        break;
    case QR_DAMAGE:
        g_raceOptions.damage = value;
        RefreshQuiet();
        break;
    case QR_DRIVE_MODE:
        g_raceOptions.driveMode = value == 1 ? 1 : 0;
        g_raceOptions.driveModeExtra = 0;
        RefreshQuiet();
        break;
    case QR_WEEKEND:
        // startKind travels with the saved options, and Load reads it back to restore this choice.
        m_sessionMode = value == 1 ? 5 : 1;
        g_raceOptions.startKind = (uint8_t)m_sessionMode;
        RefreshQuiet();
        break;
    case QR_EVENT:
        SelectEvent(value);
        RefreshQuiet();
        break;
    case QR_ENTRY_LIST:
        entryListRead(value);
        RefreshQuiet();
        break;
    case QR_EVENT_LEFT:
    case QR_EVENT_RIGHT: {
        const int32_t count = calendarEventCount();
        if (count <= 0) break;
        // The arrows wrap round: with 10 events, left from 0 gives 9 and right from 9 gives 0.
        int32_t next = CurrentEvent() + (which == QR_EVENT_LEFT ? -1 : 1);
        if (next < 0) next = count - 1;
        if (next >= count) next = 0;
        // The list is moved quietly and the event is then selected by the direct call, so the
        // change doesn't hang on the list reporting it.
        ++m_suppress;
        selectListbox(m_pEvent, next);
        --m_suppress;
        SelectEvent(next);
        RefreshQuiet();
        break;
    }
    case QR_CLASS: {
        // One vehicle class in this program: the entry lists are read again.
        ++m_suppress;
        seasonListsScan();
        Listbox* lists = static_cast<Listbox*>(m_pEntryList);
        lists->Clear();
        if (netRole() == NET_SINGLE)
            for (int32_t i = 0; i < seasonListCount(); ++i) lists->AddString(seasonListName(i));
        else
            lists->AddString("MULTI");
        entryListRead(seasonListCurrentIndex());
        --m_suppress;
        // Cleared before the refresh, which would otherwise be able to ask for this action again.
        m_fClassChanged = 0;
        RefreshQuiet();
        break;
    }
    case QR_WEATHER:
        g_raceOptions.weather = value;
        RefreshQuiet();
        break;
    case QR_WIND_DIR:
        // Row 6, South, gives 0xC0000000, which is -0x40000000 as int32_t, and qraceWindRow turns
        // that back into 6. The shift is done unsigned because rows from 4 up reach the sign bit.
        g_raceOptions.windDir = (int32_t)((uint32_t)value << 29);
        RefreshQuiet();
        break;
    case QR_TEMPERATURE:
        // Kept as ten times the shown value, as Refresh expects when it divides: 60 is stored as
        // 600.
        g_raceOptions.temperature = value * 10;
        RefreshQuiet();
        break;
    case QR_WIND_SPEED:
        g_raceOptions.windSpeed = value * 10;
        RefreshQuiet();
        break;
    case QR_SERIES: {
        // A series that can't be loaded leaves the event list and selection as they were.
        // Otherwise the rows are rebuilt and event 0 is chosen, since the old number belonged to
        // the other series.
        if (!calendarLoad(seriesFileName(value))) break;
        ++m_suppress;
        Listbox* events = static_cast<Listbox*>(m_pEvent);
        events->Clear();
        for (int32_t i = 0; i < calendarEventCount(); ++i) {
            const CalendarEvent* e = calendarEvent(i);
            events->AddString(e ? trackTitle(e->track) : "");
        }
        selectListbox(m_pEvent, 0);
        SelectEvent(0);
        --m_suppress;
        m_pEventText->SetText(trackTitle(m_event[EVENT_TRACK]));
        RefreshQuiet();
        break;
    }
    case QR_RACE:
    case QR_TESTING:
        // An empty file name means no entry list has been read, and without one there is no field
        // to start.
        if (!entryListCurrentFile()[0]) {
            g_screenBoxes.cancel("Please Select an Entry List!\n");
            break;
        }
        m_sessionMode = which == QR_RACE ? 1 : 5;
        g_raceOptions.startKind = (uint8_t)m_sessionMode;
        // An authorised client asks instead of starting. The message has its start flag, the last
        // argument, set; the host takes it in Tick, starts from its Refresh and sends a start to
        // each client, and this machine then starts from its own Refresh. m_fStartSent stops Tick
        // from sending plain settings meanwhile.
        if (which == QR_RACE && netRole() == NET_SLAVE && channelIsAuthorized(0)) {
            m_fStartSent = 1;
            multiSendRaceSettings(0, 0, 1);
            netGameListingRefresh();
            break;
        }
        StartRace();
        break;
    case QR_EXIT: {
        const NetRole role = netRole();
        // The host is asked only when clients would be cut off. Any answer but OK stays on the
        // screen, and nothing has been sent by then.
        if (role == NET_MASTER && channelCountActive() > 0 &&
            g_screenBoxes.okCancel("Shut down server and disconnect all clients?") != DLG_OK)
            break;
        if (role == NET_SLAVE && g_screenBoxes.okCancel("Disconnect from server?") != DLG_OK) break;
        if (role != NET_SINGLE) multiSendExit(0);
        Leave();
        break;
    }
    default: break;
    }
}

// Saves the options and goes back. What is saved depends on the role, since a session changes race
// options that are not the player's own.
void CQRaceSimWindow::Leave() {
    bool race = true;
    switch (netRole()) {
    case NET_SLAVE:
        // The client's race options in memory are the host's. The player's own are read back from
        // file, and race stays false so that they aren't written.
        raceoptsLoad();
        race = false;
        break;
    case NET_MASTER:
        // The entry list the player had before the session, not the session's "MULTI".
        multiRestoreSeasonName();
        break;
    default: break;
    }
    optionsSave(race);
    GoBack();
}

void CQRaceSimWindow::Idle() {
    // Tick only raises this flag when the session ends; the leaving is done here. It is cleared
    // first so that Leave runs once.
    if (m_fExitRequested) {
        m_fExitRequested = 0;
        DebugPrintf("Idle func EXIT - quick race screen\n");
        Leave();
        return;
    }
    if (netRole() != NET_SINGLE && m_pConIcon) chatConnectionIconUpdate(m_pConIcon);
}

// Sends local changes, takes in incoming settings and drives the network frame. It changes no
// widgets itself: it sets flags and posts a timer tick, and the Refresh that follows does the
// rest.
void CQRaceSimWindow::Tick() {
    const NetRole role = netRole();
    if (role != NET_SINGLE) {
        sprMgrDirtyAllPages();
        // The countdown starts again at 30, so one refresh is posted for every 30 calls.
        if (--s_refreshCountdown <= 0) {
            screenPostTimerTick(0);
            s_refreshCountdown = 30;
        }
    }
    if (m_fChanged) {
        // Once a start has gone out, a late settings message with its start flag clear would
        // contradict it, so the change is dropped.
        if (m_fStartSent) {
            DebugPrintf("DISCARD TRACKSEL REQUEST - ADVANCING!!!\n");
        } else if (role == NET_MASTER) {
            for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1))
                multiSendRaceSettings(c, 0, 0);
            netGameListingRefresh();
        } else if (role == NET_SLAVE && channelIsAuthorized(0)) {
            multiSendRaceSettings(0, 0, 0);
            netGameListingRefresh();
        }
        m_fChanged = 0;
    }
    for (int32_t c = 0; c < 32; ++c) {
        // The host listens to each channel that is both active and authorised; otherwise channel 0
        // is the one looked at.
        if (role == NET_MASTER ? !(channelIsActive(c) && channelIsAuthorized(c)) : c != 0) continue;
        // Taken before the message is fetched, because multiTakeSetupMessage may write the new
        // options; the comparison below then shows whether the vehicle class changed.
        const int32_t before = g_raceOptions.vehicleKind;
        RaceSettingsMsg settings;
        const int32_t taken = multiTakeSetupMessage(c, &settings);
        // The refusal is passed on as a posted Escape key. HandleEvent sees m_missingTrack, tells
        // the player and goes back.
        if (taken == NET_SETUP_REFUSED) {
            DebugPrintf("MultiProcTrackSel failed\n");
            m_missingTrack = 1;
            screenPostKey(VK_KEY_ESCAPE, 0);
            return;
        }
        if (taken != NET_SETUP_SETTINGS) continue;
        m_fSettingsReceived = 1;
        // Settings for a track this machine lacks are turned down only when they carry a start;
        // until then the host may still pick another.
        if (settings.start && !trackDirExists(settings.track)) {
            ChatPut("Aborting - host selected unavailable track!\n", 1);
            multiKickNotice(0, 1);
        } else {
            // A later message replaces an earlier request, so a plain settings message also
            // withdraws a start not yet acted on.
            m_fStartRequested = settings.start;
            if (g_raceOptions.vehicleKind != before) m_fClassChanged = 1;
            qraceTakeSettingsMessage(this, settings);
            screenPostTimerTick(0);
        }
    }
    // A false result means the session is over. Leaving is put off to Idle rather than done in the
    // middle of this tick.
    if (role != NET_SINGLE && !multiFrame(2)) m_fExitRequested = 1;
}

void qraceFillPlayers(Table* table, int32_t rows, bool (*isHuman)(int32_t)) {
    // Slots 1 to 33 may all be human (the host and 32 channels): the table keeps its rows.
    int32_t row = 0;
    for (int32_t slot = 1; slot <= 33 && row < rows; ++slot) {
        if (!isHuman(slot)) continue;
        // A missing cell is skipped but still uses up its row. With all 33 slots human and 32
        // rows, slot 33 is not shown.
        if (char* cell = table->GetCellBuffer(0, row))
            snprintf(cell, (size_t)table->GetCellSize(0, row), "%.13s", rosterDriverName(slot));
        ++row;
    }
    // The remaining rows are blanked, so players who have left don't stay on view.
    for (; row < rows; ++row)
        if (char* cell = table->GetCellBuffer(0, row)) cell[0] = 0;
}

// Builds m_event from the host's message and this machine's calendar. It must run after the
// message has made the host's track current, because trackCurrent decides the track byte and which
// calendar events are considered.
void qraceTakeSettingsMessage(CQRaceSimWindow* screen, const RaceSettingsMsg& settings) {
    memcpy(screen->m_event + 2, settings.event, 4);
    screen->m_event[EVENT_TRACK] = (uint8_t)trackCurrent();
    // The sent text may fill all 32 bytes without a terminator, so one is put behind it. The field
    // in m_event therefore needs 33 bytes; the name below is handled alike.
    memcpy(screen->m_event + EVENT_TEXT, settings.eventText, 32);
    screen->m_event[EVENT_TEXT + 32] = 0;
    memcpy(screen->m_event + EVENT_NAME, settings.eventName, 32);
    screen->m_event[EVENT_NAME + 32] = 0;
    // Neither the laps nor the event's number travel: this machine's calendar has them for
    // the host's track, the event of the host's name first. A number of another event would
    // be a race the host is not running: with no event of that name there is none (0).
    screen->m_event[EVENT_NUMBER] = 0;
    bool lapsTaken = false;
    for (int32_t i = 0; i < calendarEventCount(); ++i) {
        const CalendarEvent* e = calendarEvent(i);
        if (!e || e->track != trackCurrent()) continue;
        const bool named = strncmp(e->name, reinterpret_cast<const char*>(settings.eventName),
                                   sizeof settings.eventName) == 0;
        // The first event on the track supplies the laps, and one with the host's name replaces
        // them. If the track has "A" with 200 laps and "B" with 150, a message naming "B" ends
        // with 150 and B's number, while an unknown name keeps 200 and number 0. With no event on
        // the track the laps stay as they were.
        if (!lapsTaken || named) memcpy(screen->m_event + EVENT_LAPS, &e->laps, sizeof e->laps);
        lapsTaken = true;
        if (named) {
            screen->m_event[EVENT_NUMBER] = e->number;
            break;
        }
    }
    DebugPrintf("Got TSP %s , yellows %d pace %d damage %d activation %d\n",
                reinterpret_cast<const char*>(screen->m_event + EVENT_NAME), settings.yellows,
                settings.paceLap, settings.damage, settings.start);
    DebugPrintf(" TIMER raceopts yellows %d pace %d damage %d\n", g_raceOptions.yellows,
                g_raceOptions.paceLap, g_raceOptions.damage);
}

int32_t CQRaceSimWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY) {
        // The tick is consumed either way. In a session the roster's cars are read again too,
        // since other players may have changed theirs.
        if (e->KeyCode() == VK_TIMER_TICK) {
            if (m_fActive) {
                RefreshQuiet();
                if (netRole() != NET_SINGLE) rosterReloadCars();
            } else {
                DebugPrintf("QRACE Discard timer tick with no m_fActive\n");
            }
            return UI_HANDLED;
        }
        // Goes straight back without passing through Leave, so no options are saved on this path.
        if (e->KeyCode() == VK_KEY_ESCAPE) {
            if (m_missingTrack) g_screenBoxes.error("Could not find server-requested track ");
            GoBack();
            return UI_HANDLED;
        }
    }
    return CSimWindow::HandleEvent(e);
}

// ---- the start ----

bool CQRaceSimWindow::StartRace() {
    // Starts the weekend from the chosen options. Each failure undoes what was begun before it,
    // cars and track, and returns false with this screen still up.
    if (calendarEventCount() <= 0) return false;
    const NetRole role = netRole();
    // Single play loads the cars before the track; each later failure must therefore end them
    // again. In a session this step is skipped.
    if (role == NET_SINGLE && !raceCarsBegin()) {
        _Error("Unable to load CARS.\n");
        return false;
    }
    const int32_t track = trackCurrent();
    if (!trackTextRead(trackDirName(track)))
        _Error("trackTextRead() failed, but no error handling available :(\n");
    // Set before the track loads and the session is stepped, since the steps that follow depend on
    // the mode.
    sessionModeSet(m_sessionMode);
    // In a session the race options belong to the session, so only the player's options are saved.
    optionsSave(role == NET_SINGLE);
    if (role == NET_MASTER) {
        // The clients are told before the host loads its own track, so that they can load at the
        // same time. The flag keeps Tick from sending plain settings after the start.
        m_fStartSent = 1;
        for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1))
            multiSendRaceSettings(c, 1, 1);
        netGameListingRefresh();
    }
    const bool loaded = TrackLoadIn(trackDirName(track));
    // The track's palette became the screen's: this screen's own comes back on its next draw.
    ScreenDescriptor* d = Descriptor();
    if (d && d->description && d->description->styleObject) {
        d->description->styleObject->PaletteChanged();
        sprMgrDirtyAllPages();
    }
    // Looked at only after the palette has been put right, so the error path returns to a screen
    // with its own colours.
    if (!loaded) {
        g_screenBoxes.error("Could not load complete track description.");
        if (role == NET_SINGLE) raceCarsEnd();
        return false;
    }
    if (role != NET_SINGLE) multiPlayerCarsRelease();
    // A client takes the size of the field from the session, not from its own options.
    if (role == NET_SLAVE) rosterSetFieldSize(multiSessionCarCount());
    // The replay buffer comes after the track, so a failure here has both the track and, in single
    // play, the cars to undo.
    if (!replayAllocate(0)) {
        trackUnload();
        if (role == NET_SINGLE) raceCarsEnd();
        g_screenBoxes.error(
            "Could not initialize REPLAY.  Try reducing graphics options replay buffer size");
        return false;
    }
    stateSaveCountsClear();
    s_raceEntered = false;
    stateFileNameSet();
    bool restored = false;
    // A saved race is offered in single play only, and not for a testing weekend, mode 5.
    if (role == NET_SINGLE && m_sessionMode != 5 && stateFileExists()) {
        switch (g_screenBoxes.yesNoCancel(restoreQuestion().c_str())) {
        // No throws the save away. Any answer other than No or OK, such as Cancel, keeps the file
        // and starts afresh.
        case DLG_NO: stateFileDelete(); break;
        // The session is first stepped forward to kind 5, or to the end if there is none, so that
        // the saved state is laid over the matching session.
        case DLG_OK:
            while (sessionCurKind() != 5 && !sessionIsFinished()) sessionGoTo(sessionNextIndex());
            if (stateFileRestore() != STATE_ERROR) {
                restored = true;
                m_fRestored = 1;
                s_raceEntered = true;
            } else {
                // Refused (the restore has said so and put the game back): the weekend starts
                // as if there were no save, and the player's file is kept.
                _Error("The saved race was refused; the weekend starts afresh.\n");
                // The steps taken above have moved the session on; setting the mode again puts it
                // back at the beginning.
                sessionModeSet(m_sessionMode);
            }
            break;
        default: break;
        }
    }
    // A restored race keeps its place in the session, while a fresh weekend moves on to its first
    // one.
    if (!restored) sessionGoTo(sessionNextIndex());
    // An ordinary player comes back to this screen after the weekend, so it stays below. On a
    // dedicated host it is replaced and nothing waits underneath.
    if (isOxloServerContext())
        screenReplace(weekendWindowGet());
    else
        screenPush(weekendWindowGet());
    return true;
}

// ---- the dedicated host ----

void qraceServerSetup(void) {
    // Works on the instance without Load, so there is no workspace and no widget here. The calls
    // below must manage without them, as HostCoverChannels does by testing m_pWorkspace.
    CQRaceSimWindow* s = &s_qrace;
    s->HostCoverChannels();
    s->m_sessionMode = 1;
    seasonListsScan();
    s->SelectEvent(s->CurrentEvent());
}

// The host's counterpart of StartRace, without saved races or player questions. It opens no screen
// itself: after true, that is left to the caller.
bool qraceStartServerWeekend(void) {
    CQRaceSimWindow* s = &s_qrace;
    const int32_t track = trackCurrent();
    if (!trackTextRead(trackDirName(track)))
        _Error("trackTextRead() failed, but no error handling available :(\n");
    sessionModeSet(1);
    optionRecordsSave(false); // a host has no one to show a box to: the log says it
    if (netRole() == NET_MASTER) {
        // The lock is held while the start goes out to all clients, so the set of connected peers
        // and the flag stay in step during the loop.
        gameLockEnter();
        s->m_fStartSent = 1;
        for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1))
            multiSendRaceSettings(c, 1, 1);
        netGameListingRefresh();
        gameLockLeave();
    }
    if (!TrackLoadIn(trackDirName(track))) {
        g_screenBoxes.error("Could not load complete track description.");
        return false;
    }
    if (!replayAllocate(0)) {
        g_screenBoxes.error("Could not initialize replay");
        return false;
    }
    stateSaveCountsClear();
    s_raceEntered = false;
    stateFileNameSet();
    // Milliseconds for session steps 1 to 4: 10 minutes, 5 minutes, 2 minutes and 9 hours. The
    // loop adds 1 because the steps count from 1.
    static const int32_t kDurations[4] = {600000, 300000, 120000, 32400000};
    for (int32_t i = 0; i < 4; ++i) sessionSetStepDuration(i + 1, kDurations[i]);
    if (isOxloServerContext()) {
        // Here the server's settings replace the defaults. They are given in minutes, so 15
        // becomes 900000.
        for (int32_t i = 0; i < 4; ++i)
            sessionSetStepDuration(i + 1, serverArgsSessionMinutes(i + 1) * 60000);
        // This follows the loop because it overrides the setting for step 2: 3 minutes on track
        // types 0 and 1, 4 minutes on the others, while type 4 keeps what was set. It needs the
        // track loaded above.
        const int32_t type = trackDesc().trackType;
        if (type == 0 || type == 1)
            sessionSetStepDuration(2, 180000);
        else if (type != 4)
            sessionSetStepDuration(2, 240000);
    }
    sessionGoTo(sessionNextIndex());
    multiPlayerCarsRelease();
    return true;
}

// ---- the action and idle entry points ----

void qraceAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    // Late actions from the widgets are dropped once another window is current or Unload has
    // cleared the pointer.
    if (g_pSimWindow != &s_qrace) return;
    s_qrace.Action((int32_t)which, widget, value);
}

void qraceIdle(Workspace*) {
    s_qrace.Idle();
}
