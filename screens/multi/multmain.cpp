// The multiplayer screen: host or join, the ways to connect, the host's limits and password,
// the online user, the car files of a network race. Its connect button begins the session;
// coming back to it ends that session.
#include "screens/multi/multi_local.h"
#include "screens/screens_find.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>

#include "net/net.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/spotter/spotter.h"
#include "world3d/world3d.h"

namespace {

// Action parameters from kMultiActions. Values 0 to 8 are positions in g_bindMultiplayer, so the
// numbers in the action table must follow the order of that binding table.
enum {
    OPT_MAX_BOUND = 8,
    // One past the bound range, so OnOption falls through its first test to the vehicle branch.
    OPT_VEHICLE = 9,
    VIA_HOST = 1,
    VIA_IPX = 2,
    VIA_IP = 3,
    VIA_INET = 4,
    VIA_CREATE_USER = 6,
    // Size of a chosen name with its terminator: snprintf keeps at most 12 characters.
    CAR_FIELD = 13,
};

class CMultiSimWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;

    void OnOption(int32_t p, Widget* w, int32_t value, bool enter = false);
    void OnConnectVia(int32_t p, int32_t value);
    void OnCarChoice(Widget* list, int32_t line, char* field);
    void OnConnect();
    void FillCarList(Widget* list, Widget* input);

    Widget* m_pDialer = nullptr;
    Widget* m_pAnswerer = nullptr;
    Widget* m_pHost = nullptr;
    Widget* m_pPassword = nullptr;
    Widget* m_pIpx = nullptr;
    Widget* m_pIp = nullptr;
    Widget* m_pInet = nullptr;
    Widget* m_pCarChoice = nullptr;
    Widget* m_pTrkChoice = nullptr;
    Widget* m_pArena = nullptr;
    Widget* m_pLatency = nullptr;
    Widget* m_pTxtCar = nullptr;
    Widget* m_pTxtTrk = nullptr;
    Widget* m_pCarList = nullptr;
    Widget* m_pInetGroup = nullptr;
    Widget* m_pOnlinePassword = nullptr;
    // Set once multiBegin has succeeded. Load reads it on the way back to decide whether there is
    // a session to end, then clears it.
    uint8_t m_fSession = 0;
    // Season name as it stood when the screen was pushed. It is copied in with this array's size
    // and copied out with the size of g_raceOptions.seasonName, so the two arrays must stay
    // equally long.
    char m_savedSeason[9] = {};
};

CMultiSimWindow s_multi;

// Widget events reach the window only while it is the current one. Load sets g_pSimWindow after
// the required widgets are found and Unload clears it, so the handlers can rely on those pointers.
void onOption(Workspace*, Widget* w, intptr_t p, int32_t value) {
    if (g_pSimWindow == &s_multi) s_multi.OnOption((int32_t)p, w, value);
}
// Enter in the user ID moves on to the online password; leaving the field otherwise does not.
void onUserIdEnter(Workspace*, Widget* w, intptr_t p, int32_t value) {
    if (g_pSimWindow == &s_multi) s_multi.OnOption((int32_t)p, w, value, true);
}
void onConnectVia(Workspace*, Widget*, intptr_t p, int32_t value) {
    if (g_pSimWindow == &s_multi) s_multi.OnConnectVia((int32_t)p, value);
}
void onCarChoice(Workspace*, Widget* w, intptr_t, int32_t line) {
    if (g_pSimWindow == &s_multi) s_multi.OnCarChoice(w, line, g_gameOptions.carChoice);
}
// The list behind this callback is filled under vehicle kind 1, so trackChoice receives a truck's
// file name.
void onSecondCarChoice(Workspace*, Widget* w, intptr_t, int32_t line) {
    if (g_pSimWindow == &s_multi) s_multi.OnCarChoice(w, line, g_gameOptions.trackChoice);
}
// Works without the s_multi test because it touches no window state. A line without a string
// leaves the current arena as it was.
void onArena(Workspace*, Widget* w, intptr_t, int32_t line) {
    const char* name = w ? static_cast<Listbox*>(w)->GetString(line) : nullptr;
    DebugPrintf("request arena for item #%d\n", line);
    if (!name) return;
    DebugPrintf("Arena string: %s\n", name);
    arenaSetCurrent(name);
}
void onConnect(Workspace*, Widget*, intptr_t, int32_t) {
    if (g_pSimWindow == &s_multi) s_multi.OnConnect();
}

// Text fields appear twice so that a value is stored both on Enter and on leaving the field; the
// two car name fields store on each edit instead. "txtPassword" is the online password and
// "Password" the host's, with separate bindings 6 and 2. The null row ends the table.
const ActionEntry kMultiActions[] = {
    {"lstArena", ACT_LIST_SELECTED, onArena, 0},
    {"radDOA", ACT_RADIO_CHANGED, onConnectVia, VIA_HOST},
    {"chkIPX", ACT_ACTIVATE, onConnectVia, VIA_IPX},
    {"chkIP", ACT_ACTIVATE, onConnectVia, VIA_IP},
    {"chkInet", ACT_ACTIVATE, onConnectVia, VIA_INET},
    {"spnMaxPlayers", ACT_SCROLL_CHANGED, onOption, 1},
    {"spnLatency", ACT_SCROLL_CHANGED, onOption, 0},
    {"chkShowUsers", ACT_ACTIVATE, onOption, 8},
    {"chkSvPassword", ACT_ACTIVATE, onOption, 7},
    {"txtPassword", ACT_ACTIVATE, onOption, 6},
    {"txtPassword", ACT_FOCUS_LOST, onOption, 6},
    {"Password", ACT_ACTIVATE, onOption, 2},
    {"Password", ACT_FOCUS_LOST, onOption, 2},
    {"txtUserID", ACT_ACTIVATE, onUserIdEnter, 3},
    {"txtUserID", ACT_FOCUS_LOST, onOption, 3},
    {"txtCarChoice", ACT_FOCUS_LOST, onOption, 4},
    {"txtCarChoice", ACT_EDITOR_CHANGED, onOption, 4},
    {"lstCarChoice", ACT_LIST_SELECTED, onCarChoice, 0},
    {"txtTrkChoice", ACT_FOCUS_LOST, onOption, 5},
    {"txtTrkChoice", ACT_EDITOR_CHANGED, onOption, 5},
    {"lstTrkChoice", ACT_LIST_SELECTED, onSecondCarChoice, 0},
    {"lstCarList", ACT_LIST_SELECTED, onOption, OPT_VEHICLE},
    {"btnCreateUser", ACT_ACTIVATE, onConnectVia, VIA_CREATE_USER},
    {"btnConnect", ACT_ACTIVATE, onConnect, 0},
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_multiDescriptor = {
    "multmain.win", nullptr, kMultiActions, "multmain.lyt", nullptr, screenOnOpen, screenOnClose,
};

// The driver file names of the network entry list, cut at the first "." and to 8 characters.
// Lists are known by their names without the extension.
void fillFromMultiList(Listbox* list) {
    list->Clear();
    seasonListsScan();
    const int i = seasonListFind("MULTI");
    if (i < 0 || !entryListRead(i)) return;
    const int n = entryListCount() < ENTRY_LIST_CAPACITY ? entryListCount() : ENTRY_LIST_CAPACITY;
    for (int e = 0; e < n; ++e) {
        const EntryListEntry* entry = entryListEntry(e);
        if (!entry || !entry->fileName[0]) continue;
        char name[9];
        // Eight characters and the terminator fill the buffer. "JONES.CAR" is first cut to
        // "JONES.CA" and then to "JONES"; a name that starts with a dot ends up empty and is
        // skipped.
        snprintf(name, sizeof name, "%.8s", entry->fileName);
        if (char* dot = strchr(name, '.')) *dot = 0;
        if (name[0]) list->AddString(name);
    }
}

} // namespace

CSimWindow* multiWindowGet(void) {
    return &s_multi;
}

// Meaningful only after Load has run from a push; before that the saved copy is all zeros and
// would wipe the name.
void multiRestoreSeasonName(void) {
    memcpy(g_raceOptions.seasonName, s_multi.m_savedSeason, sizeof g_raceOptions.seasonName);
}

namespace {

ScreenDescriptor* CMultiSimWindow::Descriptor() {
    return &s_multiDescriptor;
}

// Runs both on entry from the front and on return from a later screen. Only entry takes the season
// copy and reads the arena settings; only return can end a session. Fails if the base load or a
// required widget fails.
bool CMultiSimWindow::Load(Workspace* ws) {
    if (!CSimWindow::Load(ws) || !ws) return false;
    const bool fromFront = screenTransition() == SCREEN_PUSH;
    // Taken on a push only, so that a season name changed during a session cannot replace the copy
    // on the way back.
    if (fromFront) memcpy(m_savedSeason, g_raceOptions.seasonName, sizeof m_savedSeason);
    const WidgetFind finds[] = {
        {&Workspace::GetButton, &m_pDialer, "lblDialer", nullptr},
        {&Workspace::GetButton, &m_pAnswerer, "lblAnswerer", nullptr},
        {&Workspace::GetSimpleBoss, &m_pHost, "grpHost", nullptr},
        {&Workspace::GetInputField, &m_pPassword, "Password", nullptr},
        {&Workspace::GetMixedButton, &m_pIpx, "chkIPX", nullptr},
        {&Workspace::GetMixedButton, &m_pIp, "chkIP", nullptr},
        {&Workspace::GetMixedButton, &m_pInet, "chkInet", nullptr},
        {&Workspace::GetListbox, &m_pCarChoice, "lstCarChoice", nullptr},
        {&Workspace::GetListbox, &m_pTrkChoice, "lstTrkChoice", nullptr},
        {&Workspace::GetListbox, &m_pArena, "lstArena", nullptr},
        {&Workspace::GetInputField, &m_pLatency, "valLatency", nullptr},
        {&Workspace::GetInputField, &m_pTxtCar, "txtCarChoice", nullptr},
        {&Workspace::GetInputField, &m_pTxtTrk, "txtTrkChoice", nullptr},
        {&Workspace::GetListbox, &m_pCarList, "lstCarList", nullptr},
    };
    // The result is tested further down, so the steps in between check each pointer for null.
    // After that test the required widgets are used unchecked.
    const bool found =
        screenFindAll(ws, finds, sizeof finds / sizeof finds[0], "CMultiSimWindow::Load()");
    // These two widgets are optional. They are reset to null because s_multi is static and would
    // otherwise keep pointers from an earlier visit.
    if (!ws->GetSimpleBoss(&m_pInetGroup, "grpInet")) m_pInetGroup = nullptr;
    if (!ws->GetInputField(&m_pOnlinePassword, "txtPassword")) m_pOnlinePassword = nullptr;
    if (m_pCarList) {
        Listbox* kinds = static_cast<Listbox*>(m_pCarList);
        kinds->Clear();
        // Row order matters: OnOption takes the selected line as the vehicle kind, 0 for cars and
        // 1 for trucks.
        kinds->AddString("Cars");
        kinds->AddString("Trucks");
        kinds->SetSelection(0);
    }
    if (m_pOnlinePassword) static_cast<InputField*>(m_pOnlinePassword)->SetPasswordMode();
    // Skipped on return, since arena changes are written only when the player backs out and a
    // fresh read could lose them.
    if (fromFront) arenaCfgRead();
    if (m_pArena) {
        screenFillArenaList(static_cast<Listbox*>(m_pArena));
        widgetSetShown(m_pArena, g_gameOptions.connectInternet != 0);
    }
    if (!found) return false;

    // Coming back with a session open: the host listing is taken down first, then the session
    // itself.
    if (!fromFront && m_fSession) {
        DebugPrintf(" UMULTI calling modemClearMultiplayer\n");
        netHostListingRemove();
        multiEnd();
    }
    m_fSession = 0;
    m_fActive = 1;
    m_fStay = 1;
    g_pSimWindow = this;

    static_cast<Button*>(g_gameOptions.multiHost ? m_pAnswerer : m_pDialer)->SetPressed();
    widgetSetShown(m_pHost, g_gameOptions.multiHost != 0);
    // The host's password field starts empty: the stored one is never shown.
    m_pPassword->SetText("");
    static_cast<InputField*>(m_pPassword)->SetPasswordMode();
    m_pIpx->SetValue(g_gameOptions.connectIpx != 0);
    m_pIp->SetValue(g_gameOptions.connectIp != 0);
    m_pInet->SetValue(g_gameOptions.connectInternet != 0);
    // Each fill reads the "MULTI" list of the kind in force, so the kind has to be switched before
    // each call.
    setVehicleKind(0);
    FillCarList(m_pCarChoice, m_pTxtCar);
    setVehicleKind(1);
    FillCarList(m_pTrkChoice, m_pTxtTrk);
    // The kind list shows cars: race cars until the player picks trucks.
    setVehicleKind(0);
    Refresh();
    return true;
}

void CMultiSimWindow::FillCarList(Widget* list, Widget* input) {
    fillFromMultiList(static_cast<Listbox*>(list));
    static_cast<InputField*>(input)->filter = INPUT_FILTER_FILE_NAME;
}

// Options are stored only when the player backs out. Moving forward to a session screen keeps them
// in memory as they are.
int32_t CMultiSimWindow::Unload() {
    if (screenTransition() == SCREEN_BACK) {
        // A client's session gave the player the host's slot; single play drives slot 1.
        playerCarSlotSet(1);
        // Must come before gameoptsSave, so that a password the player did not ask to keep is gone
        // when the options are written.
        if (!g_gameOptions.savePassword)
            memset(g_gameOptions.onlinePassword, 0, sizeof g_gameOptions.onlinePassword);
        raceoptsLoad();
        gameoptsSave();
        arenaCfgWrite();
    }
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

// Brings the widgets in line with g_gameOptions; the handlers call it after changing an option.
// Loading the bindings overwrites the bound fields, so the password text is put back and "Any" is
// set only afterwards.
void CMultiSimWindow::Refresh() {
    if (!m_pWorkspace) return;
    // The stored host password is bound for saving only: its field keeps what was typed.
    char typed[sizeof g_gameOptions.hostPassword] = {};
    if (m_pPassword) snprintf(typed, sizeof typed, "%s", m_pPassword->GetText());
    widgetBindLoad(&g_gameOptions, m_pWorkspace, g_bindMultiplayer);
    if (m_pPassword) m_pPassword->SetText(typed);
    // A limit of 0 is shown as a word, in place of the number the binding has just written.
    if (m_pLatency && g_gameOptions.latencyLimit == 0) m_pLatency->SetText("Any");
    widgetSetShown(m_pInetGroup, g_gameOptions.connectInternet != 0);
    widgetSetShown(m_pArena, g_gameOptions.connectInternet != 0);
}

// For bound options the new value is read from the widget itself; the value argument serves only
// the vehicle list.
void CMultiSimWindow::OnOption(int32_t p, Widget* w, int32_t value, bool enter) {
    if (p >= 0 && p <= OPT_MAX_BOUND) {
        if (w) widgetBindStoreValue(w, &g_gameOptions, &g_bindMultiplayer[p]);
        // Option 3 is the user ID. If moving the focus raises the field's focus-lost event, that
        // arrives through onOption with enter false, so the focus is not moved a second time.
        if (p == 3 && enter && m_pOnlinePassword && w && g_pSimWindow == this)
            static_cast<Dialog*>(m_pWorkspace)->SetFocus(m_pOnlinePassword);
        Refresh();
        return;
    }
    if (p == OPT_VEHICLE) {
        // The car models, pit models and base spotter clips follow the vehicle kind; the
        // tick thread keeps off them meanwhile.
        gameLockEnter();
        // Everything loaded for the old kind is released before setVehicleKind, and loaded again
        // only after the entry list has been reread for the new one. No path returns in between,
        // so the lock is always released.
        carsUnload();
        spccFreeBaseClips();
        pitEnd();
        DebugPrintf("Selecting CARS or TRUCKS : %d\n", value != 0 ? 1 : 0);
        setVehicleKind(value != 0 ? 1 : 0);
        entryListRead(seasonListCurrentIndex());
        if (netRole() != NET_SINGLE) raceFieldReload();
        pitBegin();
        spccReloadBaseClips();
        carsLoad();
        trackTextRestoreRaceValues();
        gameLockLeave();
    }
}

// The host radio passes its state in value, while the check boxes are read from their widgets,
// where only a positive value counts as on. The closing Refresh shows or hides the Internet group
// and arena list to match.
void CMultiSimWindow::OnConnectVia(int32_t p, int32_t value) {
    switch (p) {
    case VIA_HOST:
        g_gameOptions.multiHost = value != 0 ? 1 : 0;
        widgetSetShown(m_pHost, g_gameOptions.multiHost != 0);
        break;
    case VIA_IPX: g_gameOptions.connectIpx = widgetValue(m_pIpx) > 0; break;
    case VIA_IP: g_gameOptions.connectIp = widgetValue(m_pIp) > 0; break;
    case VIA_INET: g_gameOptions.connectInternet = widgetValue(m_pInet) > 0; break;
    case VIA_CREATE_USER:
        if (g_screenBoxes.okCancel("Create user will exit out of the game to the Oxlo web site.  "
                                   "Press OK to continue") == DLG_OK)
            screenOpenWebPage(g_prefs.registerPage, "REGISTER_PAGE");
        break;
    default: _Error("Unknown Multi command."); break;
    }
    Refresh();
}

// The field must hold at least CAR_FIELD bytes. A line without a string keeps the earlier choice.
void CMultiSimWindow::OnCarChoice(Widget* list, int32_t line, char* field) {
    const char* name = list ? static_cast<Listbox*>(list)->GetString(line) : nullptr;
    if (!name) return;
    snprintf(field, CAR_FIELD, "%s", name);
    Refresh();
}

// Checks the options before a session is begun. With Internet on, a user ID, a password and a
// successful login are needed and the IPX and IP boxes are not looked at; otherwise one of those
// two must be ticked.
void CMultiSimWindow::OnConnect() {
    if (g_gameOptions.connectInternet) {
        if (!g_gameOptions.userId[0]) {
            g_screenBoxes.error("You must create an Internet User ID for Internet racing. Then "
                                "enter your user ID in the 'Player Info' selection area");
            return;
        }
        if (!g_gameOptions.onlinePassword[0]) {
            g_screenBoxes.error("You must create an Internet User ID for Internet racing. Then "
                                "enter your password in the 'Player Info' selection area");
            return;
        }
        if (!netOxloLogin(0)) return;
    } else {
        if (!g_gameOptions.connectIpx && !g_gameOptions.connectIp) {
            g_screenBoxes.error(
                "Please select at least one option in the 'Connect Via' checkboxes!");
            return;
        }
        DebugPrintf("Skip LOGIN step - account just created\n");
    }
    DebugPrintf("Multi Connect");
    // Inactive while the session starts; a failed start sets it back so the player stays on a
    // working screen.
    m_fActive = 0;
    if (!multiBegin(g_gameOptions.multiHost)) {
        _Error("%s\n", " FAILED MULTIPLAYER INIT. WE REALLY SHOULD PUNT HERE.");
        m_fActive = 1;
        return;
    }
    m_fSession = 1;
    playerCarFromOptions();
    // The online ID becomes both the full and the short name of roster entry 1. Without an ID the
    // roster names are left alone.
    if (g_gameOptions.userId[0]) {
        rosterSetDriverName(1, g_gameOptions.userId);
        rosterSetShortName(1, g_gameOptions.userId);
    }
    // The role is asked for only after multiBegin: a slave goes to the connect window, any other
    // role to the qrace window.
    CSimWindow* next = netRole() == NET_SLAVE ? netConnectWindowGet() : qraceWindowGet();
    if (next) screenPush(next);
}

} // namespace
