// The championship screen: the player chooses, creates or deletes a season, picks its
// schedule, its field and its race options, and goes on to the season's schedule. All it
// edits lives in the season file's header, written back whenever it leaves or changes
// seasons.
#include "screens/race/season_local.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

// HandleEvent consumes an event with this key code whether or not it leads to a refresh.
enum : int32_t { KEY_TIMER = 9 };

// Actions count only while this window is the current g_pSimWindow, which Load sets near its end
// and Unload clears. Whatever the widgets report outside that span is dropped here.
void champAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == champWindow()) champWindow()->ChangeScheudle((int32_t)which, widget, value);
}

// The plain numbers 0 to 7 are row indexes into g_bindRaceSetup, so their order must follow that
// table. The CH_ ids go to the switch in ChangeScheudle and must lie outside 0 to 7, because that
// range is handled first. The row of nulls ends the table.
const ActionEntry kChampActions[] = {
    {"lstEntryList", ACT_LIST_SELECTED, champAction, CH_ENTRY_LIST},
    {"ddnSchedule", ACT_LIST_SELECTED, champAction, CH_SERIES},
    {"lstCarList", ACT_LIST_SELECTED, champAction, CH_CAR_LIST},
    {"spnRacelength", ACT_SCROLL_CHANGED, champAction, 0},
    {"spnNumOpps", ACT_SCROLL_CHANGED, champAction, 1},
    {"spnOppStrength", ACT_SCROLL_CHANGED, champAction, 2},
    {"chkPaceLap", ACT_ACTIVATE, champAction, 3},
    {"chkYellows", ACT_ACTIVATE, champAction, 4},
    {"chkDoubleFile", ACT_ACTIVATE, champAction, 5},
    {"chkBreakdown", ACT_ACTIVATE, champAction, 6},
    {"chkHalfTime", ACT_ACTIVATE, champAction, 7},
    {"ddnDrivMode", ACT_LIST_SELECTED, champAction, CH_DRIVE_MODE},
    {"ddnDamage", ACT_LIST_SELECTED, champAction, CH_DAMAGE},
    {"ddnWeather", ACT_LIST_SELECTED, champAction, CH_WEATHER},
    {"ddnWindDir", ACT_LIST_SELECTED, champAction, CH_WIND_DIR},
    {"spnTemper", ACT_SCROLL_CHANGED, champAction, CH_TEMPERATURE},
    {"spnWindSpeed", ACT_SCROLL_CHANGED, champAction, CH_WIND_SPEED},
    {"sclCurrentSeason", ACT_LIST_SELECTED, champAction, CH_SWITCH},
    {"btnNew", ACT_ACTIVATE, champAction, CH_NEW},
    {"btnDel", ACT_ACTIVATE, champAction, CH_DELETE},
    {"btnRace", ACT_ACTIVATE, champAction, CH_RACE},
    {"btnExit", ACT_ACTIVATE, champAction, CH_EXIT},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_champDescriptor = {
    "champion.win", nullptr, kChampActions, "champion.lyt", nullptr, screenOnOpen, screenOnClose,
};

// The one instance serves each opening of the screen, so its fields keep their old values until
// Load or EncacheWidgets sets them again.
CChampMenuWindow s_champ;

// For the lists below, the row number is what the header stores: damage row 2 is saved as 2,
// weather row 0 as 0. Reordering the texts would change the meaning of existing season files.
const char* const kDriveModes[] = {"Realistic", "Arcade"};
const char* const kDamage[] = {"None", "Arcade", "Realistic"};
const char* const kWeather[] = {"Random", "Clear", "Cloudy"};
// Each row is an eighth of a turn further round from East. CH_WIND_DIR turns the row into an angle
// and qraceWindRow turns it back, so both depend on this order.
const char* const kWindDirs[] = {"East", "NorthEast", "North", "NorthWest",
                                 "West", "SouthWest", "South", "SouthEast"};
// ListSeasons makes a season of this name when the folder holds none, and the delete branch
// compares against it. Its eight characters just fit the length limit ListSeasons puts on names.
const char kFirstSeason[] = "Myseason";

// Whatever is not a WT_SCROLL_LIST is cast to Listbox unchecked, so callers may pass these two
// kinds of widget or null. The row count comes from the array type, so a pointer to the texts
// won't compile.
template <size_t N> void fill(Widget* w, const char* const (&rows)[N]) {
    if (!w) return;
    if (w->Type() == WT_SCROLL_LIST) {
        ScrollList* l = static_cast<ScrollList*>(w);
        l->Clear();
        for (const char* r : rows) l->AddString(r);
    } else {
        Listbox* l = static_cast<Listbox*>(w);
        l->Clear();
        for (const char* r : rows) l->AddString(r);
    }
}

void select(Widget* w, int32_t row) {
    if (!w) return;
    if (w->Type() == WT_SCROLL_LIST)
        static_cast<ScrollList*>(w)->SetSelection(row);
    else
        static_cast<Listbox*>(w)->SetSelection(row);
}

// Changes the current folder and leaves it changed. It goes to homedir first because "SEASONS" is
// a relative name, and creates the folder when it can't be entered. After a false result the
// current folder may be homedir, so callers must not go on with season files.
bool enterSeasonsFolder(void) {
    if (!libfileChDir(homedir)) {
        DebugPrintf("Couldn't ChDir to homedir\n");
        return false;
    }
    if (libfileChDir("SEASONS")) return true;
    if (libfileCreateDir("SEASONS") && libfileChDir("SEASONS")) return true;
    DebugPrintf("Couldn't ChDir to SEASONS or make it and ChDir\n");
    return false;
}

} // namespace

CChampMenuWindow* champWindow(void) {
    return &s_champ;
}

CSimWindow* champWindowGet(void) {
    return &s_champ;
}

ScreenDescriptor* CChampMenuWindow::Descriptor() {
    return &s_champDescriptor;
}

// A typed view of the raw option bytes inside g_seasonHeader, not a copy: an edit through it
// changes the header at once but reaches the file with the next WriteHeader. The assert stops the
// build if the two sizes drift apart.
RaceOptions& CChampMenuWindow::Options() {
    static_assert(sizeof g_seasonHeader.raceOptions == sizeof(RaceOptions));
    return *reinterpret_cast<RaceOptions*>(g_seasonHeader.raceOptions);
}

bool CChampMenuWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    using W = Workspace;
    // The car list may be absent from the layout. It is set to null then, so no pointer from an
    // earlier workspace stays behind.
    if (!ws->GetListbox(&m_pCarList, "lstCarList")) m_pCarList = nullptr;
    const WidgetFind finds[] = {
        {&W::GetListbox, &m_pDrivMode, "lstDrivMode", nullptr},
        {&W::GetListbox, &m_pDamage, "lstDamage", nullptr},
        {&W::GetInputField, &m_pSeasonName, "txtSeasonName", nullptr},
        {&W::GetMixedButton, &m_pDoubleFile, "chkDoubleFile", "DoubleFile"},
        {&W::GetMixedButton, &m_pBreakdown, "chkBreakdown", "PlayerBreakdowns"},
        {&W::GetScrollList, &m_pWeather, "sclWeather", nullptr},
        {&W::GetScrollList, &m_pWindDir, "sclWindDir", nullptr},
        {&W::GetSpinControl, &m_pTemper, "spnTemper", nullptr},
        {&W::GetSpinControl, &m_pWindSpeed, "spnWindSpeed", nullptr},
        {&W::GetDropDown, &m_pWindDirDrop, "ddnWindDir", nullptr},
        {&W::GetListbox, &m_pEntryList, "lstEntryList", nullptr},
        {&W::GetListbox, &m_pSchedule, "lstSchedule", "m_pCalendarWidget"},
        {&W::GetInputField, &m_pScheduleName, "txtSchedule", "m_pCalendarNameWidget"},
        {&W::GetSimpleBoss, &m_pV98Trophy, "grpVeldro98", "m_pV98Trophy"},
        {&W::GetSimpleBoss, &m_pOtherTrophy, "grpAlternate", "m_pOtherTrophy"},
        {&W::GetButton, &m_pHalfTime, "chkHalfTime", nullptr},
    };
    // One missing widget makes Load fail, which lets Load and Refresh use these pointers without
    // null tests. The event rules group comes last, and Refresh takes its pointer as the sign that
    // the screen is loaded.
    if (!screenFindAll(ws, finds, sizeof finds / sizeof finds[0],
                       "CChampMenuWindow::EncacheWidgets()") ||
        !screenFind(ws, {&W::GetSimpleBoss, &m_pEventRules, "EventRls", nullptr},
                    "CWeekendSimWindow::EncacheWidgets()"))
        return false;
    // Optional as well: ListSeasons tests this pointer before it fills the list.
    if (!ws->GetScrollList(&m_pSeasonList, "sclCurrentSeason")) m_pSeasonList = nullptr;
    if (!ws->GetDropDown(&m_pScheduleDrop, "ddnSchedule")) m_pScheduleDrop = nullptr;
    return true;
}

// Both early failures come before m_suppress is raised, so a failed Load leaves the counter
// balanced. The rest fills the widgets under suppression, loads the season and shows it.
bool CChampMenuWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    // The font is loaded when the screen is entered by a push, and Unload keeps it when leaving by
    // a push. Coming back from a pushed screen therefore finds it loaded and does not load it
    // twice.
    if (screenTransition() == SCREEN_PUSH && !fontLoad("LOGOFONT")) return false;
    if (!EncacheWidgets(ws)) return false;
    // While the counter is above zero ChangeScheudle returns at once, so filling and presetting
    // widgets can't be taken for edits by the player.
    ++m_suppress;
    m_pHalfTime->Disable();
    fill(m_pDrivMode, kDriveModes);
    fill(m_pDamage, kDamage);
    fill(m_pWeather, kWeather);
    fill(m_pWindDir, kWindDirs);
    m_pTemper->SetValue(60);
    m_pWindSpeed->SetValue(1);
    seasonListsScan();
    Listbox* lists = static_cast<Listbox*>(m_pEntryList);
    lists->Clear();
    for (int32_t i = 0; i < seasonListCount(); ++i) lists->AddString(seasonListName(i));
    // Run before loadseason because it settles which season is current, creating one if the folder
    // is empty.
    ListSeasons();
    // The season's own series, read afresh.
    if (const char* file = seriesFileName(Options().seriesIndex))
        snprintf(g_seasonHeader.calendarFile, sizeof g_seasonHeader.calendarFile, "%s", file);
    seriesForget();
    loadseason();
    --m_suppress;
    // Refresh raises and lowers the counter itself, so it works inside or outside a suppressed
    // stretch.
    Refresh();
    ++m_suppress;
    m_fActive = 0;
    g_pSimWindow = this;
    Listbox* schedule = static_cast<Listbox*>(m_pSchedule);
    schedule->Clear();
    for (int32_t i = 0; i < seriesCount(); ++i) schedule->AddString(seriesDisplayName(i));
    const char* name = seriesDisplayName(seriesCurrent());
    m_pScheduleName->SetText(name ? name : "");
    --m_suppress;
    return true;
}

// Clearing g_pSimWindow makes champAction drop late actions, and clearing m_pEventRules makes
// Refresh return before it touches widgets of a closed workspace.
int32_t CChampMenuWindow::Unload() {
    if (screenTransition() != SCREEN_PUSH) fontRemove("LOGOFONT");
    g_pSimWindow = nullptr;
    m_pEventRules = nullptr;
    return 1;
}

int32_t CChampMenuWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == KEY_TIMER) {
        if (m_fActive)
            Refresh();
        else
            DebugPrintf("CHAMP Discard timer tick with no m_fActive\n");
        return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

// Rebuilds m_seasons from the files on disk and makes sure a season is current. On success the
// current folder is left at "SEASONS". If the folder can't be entered, m_seasons stays empty and
// the list widget keeps its old rows.
void CChampMenuWindow::ListSeasons() {
    m_seasons.clear();
    if (!enterSeasonsFolder()) return;
    char pattern[16], found[VX_MAX_PATH];
    snprintf(pattern, sizeof pattern, "*.%s", seasonFileExtension());
    for (bool more = libfileFindFirst(found, pattern); more; more = libfileFindNext(found)) {
        // The name is cut at its first dot, so "FALL.2.ext" is listed as "FALL". Names that are
        // empty or longer than eight characters after the cut are left out.
        if (char* dot = strchr(found, '.')) *dot = 0;
        if (*found && strlen(found) <= 8) m_seasons.push_back(found);
    }
    // With no season on disk a first one is made. The calendar is loaded from homedir, so the
    // folder is left for that step and entered again before seasonCreate writes the file. The name
    // is pushed even if saving failed, so the list is not empty.
    if (m_seasons.empty()) {
        DebugPrintf("No Seasons in current directory.\n");
        char name[16];
        snprintf(name, sizeof name, "%s", kFirstSeason);
        m_pSeasonName->SetText(name);
        seasonSetFileName(name);
        libfileChDir(homedir);
        calendarLoad("veldro.cal");
        enterSeasonsFolder();
        seasonStoreRaceOptions();
        if (!seasonCreate()) g_screenBoxes.error("The season could not be saved.");
        // The current season is kept as long as its file exists; otherwise the first one found
        // takes its place by name.
        m_seasons.push_back(kFirstSeason);
    } else if (seasonBaseName()[0] && seasonFileExists(nullptr)) {
        m_pSeasonName->SetText(seasonBaseName());
    } else {
        char name[16];
        snprintf(name, sizeof name, "%s", m_seasons.front().c_str());
        seasonSetFileName(name);
        m_pSeasonName->SetText(name);
    }
    if (m_pSeasonList) {
        ScrollList* list = static_cast<ScrollList*>(m_pSeasonList);
        list->Clear();
        for (const std::string& s : m_seasons) list->AddString(s.c_str());
    }
}

// Copies the header's state into the widgets. It also rescans the season files through
// ListSeasons, so each timer tick or edit that ends here picks up files added or removed on disk.
void CChampMenuWindow::Refresh() {
    if (!m_pEventRules) return;
    ++m_suppress;
    RaceOptions& o = Options();
    widgetBindLoad(&o, m_pWorkspace, g_bindRaceSetup);
    ListSeasons();
    // Once a race has been run the whole rules group is locked, so the remaining races keep the
    // options the first was run with.
    const bool started = g_seasonHeader.racesRun > 0;
    if (started) {
        m_pEventRules->Disable();
    } else {
        m_pEventRules->Enable();
        // The half-time choice is not offered: the group's enabling leaves it off.
        m_pHalfTime->Disable();
        // Row 0 is "Random", where the player sets no temperature or wind. This follows the
        // group's Enable, which would otherwise undo it.
        if (o.weather == 0) {
            m_pTemper->Disable();
            m_pWindSpeed->Disable();
            m_pWindDirDrop->Disable();
        }
    }
    // The schedule of a season under way stays: its run races follow its calendar.
    widgetSetEnabled(m_pScheduleDrop, !started);
    const char* series = seriesDisplayName(seriesCurrent());
    m_pScheduleName->SetText(series ? series : "");
    // Copies at most eight characters, so the option field needs no terminator within them. A list
    // that no longer exists gives a negative index and leaves the selection alone.
    char list[16];
    snprintf(list, sizeof list, "%.8s", o.seasonName);
    const int32_t listed = seasonListFind(list);
    if (listed >= 0) static_cast<Listbox*>(m_pEntryList)->SetSelection(listed);
    // Double-file restarts follow a yellow flag, so the box is open only while yellows are on.
    widgetSetEnabled(m_pDoubleFile, !started && o.yellows);
    m_pHalfTime->SetValue(0);
    select(m_pDrivMode, o.driveMode != 0 ? 1 : 0);
    // A value outside 0 to 2, as from a damaged header, shows as row 0; the stored value is not
    // changed.
    select(m_pDamage, o.damage >= 0 && o.damage <= 2 ? o.damage : 0);
    select(m_pWeather, o.weather >= 0 && o.weather <= 2 ? o.weather : 0);
    // Both are stored as ten times what is shown: 600 appears as 60, and 725 as 72 because the
    // division drops the rest.
    m_pTemper->SetValue(o.temperature / 10);
    m_pWindSpeed->SetValue(o.windSpeed / 10);
    select(m_pWindDir, qraceWindRow(o.windDir));
    if (!libfileChDir(homedir)) {
        DebugPrintf("Could not chdir into homedir in usrace\n");
    } else if (!libfileChDir("LAYOUT")) {
        DebugPrintf("Could not chdir into LAYOUT in usrace\n");
    } else {
        // A null series name counts as not "Crownvale", so one of the two trophy groups is shown
        // and the other hidden. If LAYOUT can't be entered, both stay as they were.
        const bool own = series && strcmp(series, "Crownvale") == 0;
        widgetSetShown(m_pV98Trophy, own);
        widgetSetShown(m_pOtherTrophy, !own);
    }
    --m_suppress;
}

// The failure is told to the player here. CH_RACE stops on false, while switching, making a new
// season and leaving go on.
bool CChampMenuWindow::WriteHeader() {
    if (seasonWriteHeader()) return true;
    g_screenBoxes.error("The season could not be saved.");
    return false;
}

// Every widget action of the screen arrives here with its id from kChampActions. Edits go straight
// into the header in memory; the branches that change season, start or leave write it out first.
void CChampMenuWindow::ChangeScheudle(int32_t which, Widget* widget, int32_t value) {
    if (m_suppress) return;
    RaceOptions& o = Options();
    // The id is itself the binding row, which tells where in the options the widget's value goes.
    // Refresh follows because one option can open or close another, as yellows does for double
    // file.
    if (which >= 0 && which <= 7) {
        if (widget) widgetBindStoreValue(widget, &o, &g_bindRaceSetup[which]);
        Refresh();
        return;
    }
    switch (which) {
    case CH_ENTRY_LIST:
        if (const char* name = seasonListName(value)) {
            // The whole field is cleared first, so no letters of a longer earlier name remain
            // behind a shorter one in the saved header.
            memset(o.seasonName, 0, sizeof o.seasonName);
            snprintf(o.seasonName, sizeof o.seasonName, "%.8s", name);
        }
        Refresh();
        break;
    case CH_SERIES: {
        const char* file = seriesFileName(value);
        if (!libfileChDir(homedir))
            DebugPrintf("Could not chdir into homedir in ChangeScheudle():usrace\n");
        // The header changes only after the calendar has loaded. On failure the season keeps its
        // earlier series index, race count and file name, which belong together.
        if (file && calendarLoad(file)) {
            o.seriesIndex = seriesFind(file);
            g_seasonHeader.raceCount = (uint8_t)calendarEventCount();
            snprintf(g_seasonHeader.calendarFile, sizeof g_seasonHeader.calendarFile, "%s", file);
            Refresh();
        } else {
            char text[96];
            snprintf(text, sizeof text, "Unable to load schedule %s", file ? file : "");
            g_screenBoxes.error(text);
        }
        break;
    }
    case CH_CAR_LIST: break; // the vehicle class of the other product
    case CH_DRIVE_MODE: o.driveMode = value != 0 ? 1 : 0; break;
    case CH_DAMAGE:
        o.damage = value;
        Refresh();
        break;
    case CH_WEATHER:
        o.weather = value;
        Refresh();
        break;
    case CH_WIND_DIR:
        // A full turn is 2 to the power 32, so a row is worth 2 to the power 29. Row 2, North,
        // gives 0x40000000, a quarter turn; row 5 gives 0xA0000000, a negative int32_t. Shifting
        // as unsigned avoids signed overflow.
        o.windDir = (int32_t)((uint32_t)value << 29);
        Refresh();
        break;
    case CH_TEMPERATURE:
        o.temperature = value * 10;
        Refresh();
        break;
    case CH_WIND_SPEED:
        o.windSpeed = value * 10;
        Refresh();
        break;
    case CH_SWITCH: {
        if (value < 0 || value >= (int32_t)m_seasons.size()) break;
        // The header is saved while the old season's name is still current; after
        // seasonSetFileName the same call would aim at the new one.
        WriteHeader();
        char name[16];
        snprintf(name, sizeof name, "%s", m_seasons[(size_t)value].c_str());
        seasonSetFileName(name);
        if (seasonFileExists(nullptr) && loadseason())
            Refresh();
        else
            DebugPrintf("Couldn't find and load selected season\n");
        break;
    }
    case CH_NEW: {
        WriteHeader();
        if (!libfileChDir(homedir)) {
            DebugPrintf("Couldn't change to homedir\n");
            break;
        }
        char name[FILE_BOX_NAME_SIZE] = "";
        // A cancelled box ends the branch with the old season saved and still current, since no
        // name has been set yet.
        if (g_screenFileBoxes.create("SEASONS", seasonFileExtension(), name, true, sizeof name) !=
            DLG_OK)
            break;
        seasonSetFileName(name);
        m_pSeasonName->SetText(seasonBaseName());
        if (!seasonCreate()) g_screenBoxes.error("The season could not be saved.");
        Refresh();
        break;
    }
    case CH_DELETE: {
        // enterSeasonsFolder comes last in the test, so the current folder is "SEASONS" when the
        // file box opens with no folder name. The three reasons for stopping share one log line.
        if (m_seasons.empty() || !seasonAnyExists() || !enterSeasonsFolder()) {
            DebugPrintf("Couldn't change to homedir\n");
            Refresh();
            break;
        }
        char name[FILE_BOX_NAME_SIZE] = "";
        if (g_screenFileBoxes.erase(nullptr, seasonFileExtension(), name, sizeof name) != DLG_OK) {
            Refresh();
            break;
        }
        // Keeps eight characters and then cuts at the dot: "FALL.ext" becomes "FALL". The bare
        // name serves the question and the comparisons, the full one the file calls.
        char base[16];
        snprintf(base, sizeof base, "%.8s", name);
        if (char* dot = strchr(base, '.')) *dot = 0;
        if (!seasonFileExists(name)) {
            Refresh();
            break;
        }
        char text[96];
        // If this is the last season and bears the first season's name, ListSeasons makes it anew
        // right after the deletion. To the player that is a reset, so the question says so.
        const bool only = m_seasons.size() == 1 && strcasecmp(base, kFirstSeason) == 0;
        snprintf(text, sizeof text,
                 only ? "Reset all options for %s?" : "Are you sure you want to delete %s?", base);
        const int32_t answer = g_screenBoxes.okCancel(text);
        if (answer != DLG_OK) {
            if (answer != DLG_CANCEL) DebugPrintf("Shouldn't be here.\n");
            break;
        }
        // Must be worked out before the deletion: ListSeasons then finds the current file gone and
        // moves the current name to another season.
        const bool current = strcasecmp(base, seasonBaseName()) == 0;
        if (!seasonDelete(name)) g_screenBoxes.error("The season could not be deleted.");
        ListSeasons();
        // The header in memory still belongs to the deleted season, so the first remaining one is
        // loaded over it.
        if (current && !m_seasons.empty()) {
            char first[16];
            snprintf(first, sizeof first, "%s", m_seasons.front().c_str());
            seasonSetFileName(first);
            loadseason();
        }
        Refresh();
        break;
    }
    case CH_RACE: {
        // The count is limited to between 1 and ROSTER_SLOTS - 1, then one slot is added for the
        // player: 20 opponents give 21 slots, 0 gives 2. The option itself keeps its value.
        int32_t opponents = o.numCars;
        if (opponents < 1) opponents = 1;
        if (opponents > ROSTER_SLOTS - 1) opponents = ROSTER_SLOTS - 1;
        g_seasonHeader.carSlots = (uint8_t)(opponents + 1);
        if (!WriteHeader()) break;
        screenPush(seasonScheduleWindowGet());
        break;
    }
    case CH_EXIT:
        WriteHeader();
        onBtnExit(m_pWorkspace, widget, 0, 0);
        break;
    default: break;
    }
}
