// The race browser: the races heard on the local networks or listed online, the address
// book and a typed address. Its tick (tick thread) pings and drives the login to the chosen
// host; errors met there wait for the main thread, which shows them.
#include "screens/multi/multi_local.h"
#include "screens/screens_find.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <atomic>

#include "net/net.h"
#include "platform/os/os.h"
#include "sim/data/data.h"

namespace {

// Lists races, pings them and takes the player from a chosen race or address to the race set-up
// screen. Join sets m_loginState to 1, Tick moves it to 2 when the login is through and to 3 when
// the handshake is accepted, and Idle then pushes the next screen; Fail returns it to 0. Tick runs
// on its own thread, so errors and the screen change are left in atomic flags for Idle to act on.
// Widget callbacks do their work only while this window is g_pSimWindow. Load raises m_fActive
// near its end, once the widgets and counters that Tick and Refresh rely on are set.
enum {
    // The waits and the ping interval are counted in calls of Tick, while the double-click limit
    // is in milliseconds.
    LOGIN_WAIT_TICKS = 120,
    HANDSHAKE_SILENT_TICKS = 300,
    PING_EVERY = 90,
    DOUBLE_CLICK_MS = 250
};
enum : int32_t { KEY_TIMER_TICK = 9, KEY_ESCAPE = 27 };
// The numbers matter beyond this screen: they go into the address book with each entry and match
// the lines of the radConnectTo group.
enum { KIND_IPX = 0, KIND_IP = 1 };
enum { PANEL_USERS = 0, PANEL_RACE = 1 };

// Column x positions of the race table (host, track, address, then the short flags).
const int32_t kColumnX[NET_RACE_COLUMNS] = {4,   188, 340, 468, 488, 528, 548, 564,
                                            580, 596, 612, 652, 668, 684, 724};

class CNetConnectSimWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    void Idle();

    void OnRaceSelect(int32_t row);
    void OnConnect();
    void OnPing();
    void OnConnectTo(int32_t kind);
    void OnAddressSelect(int32_t row);
    void OnAddressAdd();
    void OnAddressDelete();
    void OnAddressRename();
    void OnAddressInput(bool take);
    void OnShowView(bool races);
    void OnHostPassword();
    void OnInfo();
    void OnShowUsers(bool show);
    void ShowPanel(bool shown, int32_t mode);
    void RefreshPanel();
    void OnArena(int32_t line);
    void OnOtherGame();

    bool Join(const NetRaceFacts& race, int32_t row, bool byConnectButton);
    void Fail(const char* text);
    void ShowFailure(const char* text);
    void ClearSelection();

    Widget *m_pRaces = nullptr, *m_pNode = nullptr, *m_pNet = nullptr, *m_pConIcon = nullptr;
    Widget *m_pConnecting = nullptr, *m_pPing = nullptr, *m_pConnect = nullptr;
    Widget *m_pInfo = nullptr, *m_pKind = nullptr, *m_pArena = nullptr, *m_pMyIp = nullptr;
    Widget *m_pLblIp = nullptr, *m_pLblSubnet = nullptr, *m_pLblNode = nullptr;
    Widget *m_pSubnet = nullptr, *m_pIpxNode = nullptr, *m_pIp = nullptr;
    Widget *m_pAddy = nullptr, *m_pRaceGroup = nullptr, *m_pRenameLabel = nullptr;
    Widget *m_pRename = nullptr, *m_pBook = nullptr, *m_pHostPassword = nullptr;
    Widget *m_pLblHostPassword = nullptr, *m_pLblHostPassword2 = nullptr;
    Widget *m_pPanel = nullptr, *m_pPanelTitle = nullptr, *m_pPanelTable = nullptr;
    Widget* m_pHideUsers = nullptr;
    Widget* m_pOtherGame = nullptr;

    // Row in the race table, or -1 for none. The same number identifies the race in the netRace
    // calls.
    int32_t m_selected = -1;
    uint32_t m_lastClick = 0;
    // The details panel: shown or not, and its mode (users or the selected race).
    bool m_fPanelShown = false;
    int32_t m_panelMode = PANEL_USERS;
    // The races or the address book: the panel belongs to the races.
    bool m_fRacesView = true;
    int32_t m_kind = KIND_IPX;
    uint8_t m_fSettingKind = 0;
    // 0 is idle, 1 waits for the login, 2 waits for the handshake and 3 is accepted. Both the tick
    // thread and the main thread write it, hence the atomic.
    std::atomic<int32_t> m_loginState{0};
    // In state 0 this counts down to the next ping of all subnets; in state 3 it counts down to a
    // log line.
    int32_t m_pingCountdown = 0;
    int32_t m_waitCounter = 0;
    int32_t m_lastPinged = -1;
    uint32_t m_lastPingTick = 0;
    uint32_t m_lastDenialTick = 0;
    int32_t m_ticks = 0;
    // Row in the address book, or -1 for none; delete and rename do nothing to the book without
    // it.
    int32_t m_bookSelected = -1;
    // Guards m_pendingError. Fail writes the text before raising the flag, and Idle copies the
    // text before lowering it, so neither touches the buffer while the other uses it.
    std::atomic<uint8_t> m_fErrorPending{0};
    char m_pendingError[256] = {};
    std::atomic<uint8_t> m_fPushSetup{0};
    JoinLobby m_lobby;
};

CNetConnectSimWindow s_join;

// Makes a callback of the common signature that runs its body only while this screen is current.
// In the bodies, p is the number given in the action table, such as -1 and 1 for the mode arrows,
// and value is what the widget reports, such as a row.
#define ON(fn, body)                                                                               \
    void fn(Workspace*, Widget*, intptr_t p, int32_t value) {                                      \
        (void)p, (void)value;                                                                      \
        if (g_pSimWindow == &s_join) body;                                                         \
    }
ON(onRaceSelect, s_join.OnRaceSelect(value))
ON(onConnect, s_join.OnConnect())
ON(onPing, s_join.OnPing())
ON(onConnectTo, s_join.OnConnectTo(value != 0 ? KIND_IP : KIND_IPX))
ON(onAddressSelect, s_join.OnAddressSelect(value))
ON(onAddressAdd, s_join.OnAddressAdd())
ON(onAddressDelete, s_join.OnAddressDelete())
ON(onAddressRename, s_join.OnAddressRename())
ON(onAddressInput, s_join.OnAddressInput(true))
ON(onAddressInputCancel, s_join.OnAddressInput(false))
ON(onShowRaces, s_join.OnShowView(true))
ON(onShowAddresses, s_join.OnShowView(false))
ON(onHostPassword, s_join.OnHostPassword())
ON(onInfo, s_join.OnInfo())
ON(onShowUsers, s_join.OnShowUsers(p != 0))
ON(onExit, s_join.GoBack())
ON(onArena, s_join.OnArena(value))
ON(onOtherGame, s_join.OnOtherGame())
ON(onArenaChat, s_join.m_lobby.OnArenaChat(s_join.m_pChatInput))
ON(onListMode, s_join.m_lobby.OnListMode(static_cast<int32_t>(p)))
#undef ON

bool keyDown(int vk) {
    // The high bit says that the key is held; the other bits are ignored.
    return (osGetKeyState(vk) & 0x8000) != 0;
}
void onUserTable(Workspace*, Widget*, intptr_t, int32_t row) {
    if (g_pSimWindow == &s_join)
        s_join.m_lobby.OnUserTable(row, keyDown(OS_VK_MENU), keyDown(OS_VK_CONTROL),
                                   keyDown(OS_VK_SHIFT));
}

// Two names appear twice on purpose. In the rename field Enter takes the new name while losing the
// focus drops it, but in HostPassword both store the text.
const ActionEntry kJoinActions[] = {
    {"tblMode", ACT_LIST_SELECTED, onUserTable, 0},
    {"lstIpx", ACT_LIST_SELECTED, onRaceSelect, 0},
    {"lstArena", ACT_LIST_SELECTED, onArena, 0},
    {"btnAddyDelete", ACT_ACTIVATE, onAddressDelete, 0},
    {"btnAddyRename", ACT_ACTIVATE, onAddressRename, 0},
    {"btnAddyAdd", ACT_ACTIVATE, onAddressAdd, 0},
    {"inpAddybookInput", ACT_FOCUS_LOST, onAddressInputCancel, 0},
    {"inpAddybookInput", ACT_ACTIVATE, onAddressInput, 0},
    {"tblAddressBook", ACT_LIST_SELECTED, onAddressSelect, 0},
    {"radConnectTo", ACT_RADIO_CHANGED, onConnectTo, 0},
    {"btnShowRaces", ACT_ACTIVATE, onShowRaces, 0},
    {"btnShowAddy", ACT_ACTIVATE, onShowAddresses, 0},
    {"btnConnect", ACT_ACTIVATE, onConnect, 0},
    {"HostPassword", ACT_ACTIVATE, onHostPassword, 0},
    {"HostPassword", ACT_FOCUS_LOST, onHostPassword, 0},
    {"btnPing", ACT_ACTIVATE, onPing, 0},
    {"btnInfo", ACT_ACTIVATE, onInfo, 0},
    {"ChatInput", ACT_ACTIVATE, onArenaChat, 0},
    {"btnHideUsers", ACT_ACTIVATE, onShowUsers, 0},
    {"btnUsers", ACT_ACTIVATE, onShowUsers, 1},
    {"btnmodeleft", ACT_ACTIVATE, onListMode, -1},
    {"btnmoderite", ACT_ACTIVATE, onListMode, 1},
    {"btnExit", ACT_ACTIVATE, onExit, 0},
    {"btnOtherGame", ACT_ACTIVATE, onOtherGame, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_joinDescriptor = {
    "multjoin.win", nullptr, kJoinActions, "multjoin.lyt", nullptr, screenOnOpen, screenOnClose,
};

void joinIdle(Workspace*) {
    s_join.Idle();
}

bool onMainThread() {
    return isMainThread();
}

// An entry field and the box under it come and go together.
void showField(Workspace* ws, Widget* field, bool shown) {
    widgetSetShown(field, shown);
    // Without a workspace or a name there is no way to look up the box, so just the field changes.
    if (!ws || !field || !field->Name()) return;
    static const struct {
        const char *field, *box;
    } kBoxes[] = {{"inpAddybookInput", "boxAddyInput"},
                  {"inpIPAddy", "boxIPAddy"},
                  {"inpSubnet", "boxSubnet"},
                  {"inpIPXNode", "boxIPXNode"},
                  {"HostPassword", "boxHostPass"}};
    for (const auto& b : kBoxes)
        if (strcasecmp(field->Name(), b.field) == 0) widgetSetShown(ws->FindWidget(b.box), shown);
}

} // namespace

CSimWindow* netConnectWindowGet(void) {
    return &s_join;
}

namespace {

ScreenDescriptor* CNetConnectSimWindow::Descriptor() {
    return &s_joinDescriptor;
}

bool CNetConnectSimWindow::Load(Workspace* ws) {
    if (!CSimWindow::Load(ws) || !ws) return false;
    const char* where = "CNetConnectSimWindow::Load()";
    const WidgetFind first[] = {
        {&Workspace::GetTable, &m_pRaces, "lstIpx", nullptr},
        {&Workspace::GetLabel, &m_pNode, "txtNodeAddr", "nodeWidget"},
        {&Workspace::GetLabel, &m_pNet, "txtNetworkAddr", "netWidget"},
        {&Workspace::GetStampArt, &m_pConIcon, "gfxConIcon", nullptr},
        {&Workspace::GetLabel, &m_pConnecting, "txtConnectingTo", nullptr},
        {&Workspace::GetButton, &m_pPing, "btnPing", nullptr},
        {&Workspace::GetButton, &m_pConnect, "btnConnect", nullptr},
        {&Workspace::GetButton, &m_pInfo, "btnInfo", nullptr},
        {&Workspace::GetRadioBoss, &m_pKind, "radConnectTo", nullptr},
        {&Workspace::GetListbox, &m_pArena, "lstArena", nullptr},
    };
    // These widgets are required, and Load gives up at once when one is missing.
    if (!screenFindAll(ws, first, sizeof first / sizeof first[0], where)) return false;
    if (!ws->GetLabel(&m_pMyIp, "txtMyIPAddr")) m_pMyIp = nullptr;
    struct Second {
        WidgetGetter get;
        Widget** out;
        const char* name;
        const char* message;
    } const second[] = {
        {&Workspace::GetLabel, &m_pLblIp, "txtIPAddy", "Unable to find txtIPAddy!"},
        {&Workspace::GetLabel, &m_pLblSubnet, "txtSubnet", "Unable to find txtSubnet!"},
        {&Workspace::GetLabel, &m_pLblNode, "txtIPXNode", "Unable to find txtIPXNode!"},
        {&Workspace::GetInputField, &m_pSubnet, "inpSubnet", "Unable to find inpSubnet!"},
        {&Workspace::GetInputField, &m_pIpxNode, "inpIPXNode", "Unable to find inpIPXNode!"},
        {&Workspace::GetInputField, &m_pIp, "inpIPAddy", "Unable to find inpIPAddy!"},
        {&Workspace::GetSimpleBoss, &m_pAddy, "grpAddy", "Unable to find grpAddy !"},
        {&Workspace::GetSimpleBoss, &m_pRaceGroup, "grpRaces", "Unable to find grpRaces !"},
        {&Workspace::GetLabel, &m_pRenameLabel, "lblAddybookInput",
         "Unable to find addy rename input label!"},
        {&Workspace::GetInputField, &m_pRename, "inpAddybookInput",
         "Unable to find addy rename input field!"},
        {&Workspace::GetTable, &m_pBook, "tblAddressbook", "Unable to find the addressbook table!"},
        {&Workspace::GetInputField, &m_pHostPassword, "HostPassword",
         "Unable to find the password entry field!"},
    };
    // This group is searched to the end, so the log names each missing widget before Load fails
    // further down.
    bool ok = true;
    for (const Second& s : second)
        if (!(ws->*s.get)(s.out, s.name)) {
            *s.out = nullptr;
            _Error("%s\n", s.message);
            ok = false;
        }
    if (!ws->GetLabel(&m_pLblHostPassword, "lblHostPassword")) m_pLblHostPassword = nullptr;
    if (!ws->GetLabel(&m_pLblHostPassword2, "lblHostPassword2")) m_pLblHostPassword2 = nullptr;
    widgetSetShown(m_pLblHostPassword2, false);
    // The panel's parts are optional. Each may be null from here on, and ShowPanel refuses to open
    // without the panel itself.
    if (!ws->GetSimpleBoss(&m_pPanel, "grpUserNames")) m_pPanel = nullptr;
    if (!ws->GetLabel(&m_pPanelTitle, "lblUN_Title")) m_pPanelTitle = nullptr;
    if (!ws->GetTable(&m_pPanelTable, "tblUserNames")) m_pPanelTable = nullptr;
    if (!ws->GetButton(&m_pHideUsers, "btnHideUsers")) m_pHideUsers = nullptr;
    if (!ws->GetButton(&m_pOtherGame, "btnOtherGame")) m_pOtherGame = nullptr;
    widgetSetEnabled(m_pOtherGame, siblingTitleFound());
    if (!ok) return false;
    // The arena list is the online lobby's: shown when the Internet was chosen.
    if (g_gameOptions.connectInternet) screenFillArenaList(static_cast<Listbox*>(m_pArena));
    widgetSetShown(m_pArena, g_gameOptions.connectInternet != 0);
    Widget* arenaLabel = nullptr;
    if (ws->GetLabel(&arenaLabel, "lblArena"))
        widgetSetShown(arenaLabel, g_gameOptions.connectInternet != 0);
    // A fresh visit drops an old error. On the way back from another screen a waiting error is
    // kept for Idle to show, and the arena chat is connected again.
    if (screenTransition() == SCREEN_PUSH) {
        m_fErrorPending = 0;
        m_pendingError[0] = 0;
    } else if (oxloLoggedIn()) {
        oxloReconnectArenaChat();
    }
    m_lobby.Load(ws);

    Table* races = static_cast<Table*>(m_pRaces);
    // The tables get their columns on the first load only, since adding them again would double
    // them.
    if (races->GetColumnCount() == 0)
        for (int32_t c = 0; c < NET_RACE_COLUMNS; ++c)
            races->AddColumn(c < 3 ? 24 : 8, kColumnX[c], JUSTIFY_LEFT);
    Table* book = static_cast<Table*>(m_pBook);
    if (book->GetColumnCount() == 0) {
        book->AddColumn(40, 4, JUSTIFY_LEFT);
        book->AddColumn(40, 280, JUSTIFY_LEFT);
    }
    if (m_pPanelTable && static_cast<Table*>(m_pPanelTable)->GetColumnCount() == 0)
        static_cast<Table*>(m_pPanelTable)->AddColumn(NET_RACE_CELL, 4, JUSTIFY_LEFT);
    widgetSetShown(m_pRenameLabel, false);
    showField(m_pWorkspace, m_pRename, false);
    m_pSubnet->SetText("");
    m_pIpxNode->SetText("");
    m_pIp->SetText("");
    // The join password starts empty; it is never this machine's host password.
    m_pHostPassword->SetText("");
    static_cast<InputField*>(m_pHostPassword)->SetPasswordMode();
    // The stored join password is emptied along with the field, so one typed on an earlier visit
    // is not used again.
    netRaceJoinPassword("");
    // IPX is the starting choice when it is enabled, even if IP is too. This call also decides
    // which address fields are visible.
    OnConnectTo(g_gameOptions.connectIpx ? KIND_IPX : KIND_IP);
    ClearSelection();

    // Coming back from another screen ends the old session and begins a new one. If that fails,
    // Load stops before this window becomes current.
    if (screenTransition() != SCREEN_PUSH) {
        multiEnd();
        if (!multiBegin(0)) return false;
    }
    netRaceListClear();
    netAddressBookReload();
    char node[48], network[48];
    if (!netLocalIpxText(node, network)) {
        snprintf(node, sizeof node, "Unknown");
        snprintf(network, sizeof network, "Unknown");
    }
    m_pNode->SetText(node);
    m_pNet->SetText(network);
    widgetSetShown(m_pAddy, false);
    widgetSetShown(m_pRaceGroup, true);
    m_fRacesView = true;
    ShowPanel(false, PANEL_USERS);
    m_pConnecting->SetText("");

    g_pSimWindow = this;
    // With a countdown of 0 the first Tick pings at once, as the decrement takes it to -1.
    m_pingCountdown = 0;
    m_waitCounter = 0;
    m_loginState = 0;
    m_fPushSetup = 0;
    m_ticks = 0;
    ws->SetIdleHook(joinIdle);
    // Raised after the counters and the state are reset, because the tick thread may start using
    // them from this moment.
    m_fActive = 1;
    // In the online lobby the keys a player types go to the room's chat (Enter sends the
    // line; a second Enter is JOIN's).
    if (g_gameOptions.connectInternet && m_pChatInput)
        static_cast<Dialog*>(ws)->SetFocus(m_pChatInput);
    Refresh();
    return true;
}

int32_t CNetConnectSimWindow::Unload() {
    // Lowered first so that Tick stops working; clearing g_pSimWindow then silences the widget
    // callbacks.
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

void CNetConnectSimWindow::ClearSelection() {
    m_selected = -1;
    widgetSetEnabled(m_pPing, false);
    // In the address book view JOIN stays enabled without a selected race, because a typed address
    // can be joined too.
    widgetSetEnabled(m_pConnect, m_pRaceGroup && !widgetShown(m_pRaceGroup));
    widgetSetEnabled(m_pInfo, false);
    showField(m_pWorkspace, m_pHostPassword, false);
    widgetSetShown(m_pLblHostPassword, false);
}

// Called on the tick thread: the login and the pings.
void CNetConnectSimWindow::Tick() {
    if (!m_fActive) return;
    // Read once, so the whole pass acts on one state even if the main thread changes it meanwhile.
    const int32_t state = m_loginState;
    if (state == 0) {
        // All subnets are pinged every 90 ticks, and in between one race at a time, at least 500
        // ms apart. During a login there is no pinging.
        if (--m_pingCountdown <= 0) {
            DebugPrintf("Ping subnets\n");
            netRacePingAll();
            m_pingCountdown = PING_EVERY;
        } else if (osTickCount() - m_lastPingTick >= 500) {
            netRacePingNext(&m_lastPinged);
            m_lastPingTick = osTickCount();
        }
    }
    char denial[96];
    if (netJoinDenied(denial, sizeof denial)) {
        // A join sends its login twice, and the host refuses each: one box says why.
        if (state == 1 || osTickCount() - m_lastDenialTick > 2000) Fail(denial);
        m_lastDenialTick = osTickCount();
    } else if (state == 0 || state == 1) {
        if (netJoinLoggedIn()) {
            DebugPrintf(" Client is logged in, PKTBEGIN\n");
            netJoinSendHandshake();
            m_loginState = 2;
            m_waitCounter = 0;
        } else if (state == 1 && ++m_waitCounter > LOGIN_WAIT_TICKS) {
            Fail(msgText(566));
        }
    } else if (state == 2) {
        const int32_t h = netJoinHandshake();
        if (h == NET_HANDSHAKE_ACCEPTED) {
            // The state is set before the flag, so that Idle finds state 3 by the time it sees
            // m_fPushSetup.
            m_loginState = 3;
            m_pingCountdown = 150;
            m_fPushSetup = 1;
        } else if (h == NET_HANDSHAKE_REFUSED) {
            Fail("Bad handshake - connection reset");
        } else if (channelSilence(0) > HANDSHAKE_SILENT_TICKS ||
                   ++m_waitCounter > HANDSHAKE_SILENT_TICKS) {
            Fail(msgText(566));
        }
    } else if (state == 3 && m_pingCountdown > 0 && --m_pingCountdown == 0) {
        DebugPrintf("Join: waiting for the set-up screen\n");
    }
    // Posted in each state, since the resulting key event is what refreshes the screen.
    screenPostTimerTick(0);
}

// Opens a box, so it has to run on the main thread; Fail and Idle see to that.
void CNetConnectSimWindow::ShowFailure(const char* text) {
    m_pConnecting->SetText("");
    ChatPut(text, 1);
    g_screenBoxes.error(text);
}

// On the main thread the error shows at once, otherwise it waits for Idle. A second error is
// dropped while one is waiting, so the first cause is the one shown. Either way the state returns
// to 0 and the player can try again.
void CNetConnectSimWindow::Fail(const char* text) {
    if (onMainThread()) {
        ShowFailure(text);
    } else if (!m_fErrorPending) {
        snprintf(m_pendingError, sizeof m_pendingError, "%s", text);
        m_fErrorPending = 1;
    }
    m_pingCountdown = 0;
    m_waitCounter = 0;
    m_loginState = 0;
}

void CNetConnectSimWindow::Idle() {
    if (m_fErrorPending) {
        // The box runs the loop again, and with it this hook: the error is taken first.
        char text[sizeof m_pendingError];
        memcpy(text, m_pendingError, sizeof text);
        m_fErrorPending = 0;
        // The failed join is reset before the box opens, because this hook keeps running while the
        // box is up.
        netJoinReset();
        ShowFailure(text);
    }
    // The exchange makes sure that the set-up screen is pushed once for each accepted handshake.
    if (m_fPushSetup.exchange(0)) {
        screenPush(qraceWindowGet());
        return;
    }
    const int32_t state = m_loginState;
    widgetSetShown(m_pConIcon, state == 2 || state == 3);
}

int32_t CNetConnectSimWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY) {
        if (e->KeyCode() == KEY_TIMER_TICK) {
            // Refreshes at every fourth timer event, when the count reaches 4, 8, 12 and so on.
            if (m_fActive && (++m_ticks & 3) == 0) Refresh();
            return UI_HANDLED;
        }
        if (e->KeyCode() == KEY_ESCAPE) {
            // While a book entry is being renamed, Escape closes just the entry field and the
            // player stays on the screen.
            if (widgetShown(m_pRename))
                OnAddressInput(false);
            else
                GoBack();
            return UI_HANDLED;
        }
    }
    return CSimWindow::HandleEvent(e);
}

void CNetConnectSimWindow::Refresh() {
    // The list is aged before it is drawn, so the rows below show its new contents.
    netRaceListAge();
    if (m_pMyIp) {
        char mine[48];
        netLocalAddressText(mine, sizeof mine);
        widgetPrintf(m_pMyIp, "%s", mine);
    }
    Table* races = static_cast<Table*>(m_pRaces);
    if (!races) return;
    char cells[NET_RACE_COLUMNS][NET_RACE_CELL];
    for (int32_t r = 0; r < NET_RACE_ROWS; ++r) {
        bool accepting = false;
        netRaceRowCells(r, cells, &accepting);
        for (int32_t c = 0; c < NET_RACE_COLUMNS; ++c)
            if (char* cell = races->GetCellBuffer(c, r))
                snprintf(cell, static_cast<size_t>(races->GetCellSize(c, r)), "%s", cells[c]);
        // The selected row keeps its highlight and empty rows are left alone. Of the others, those
        // that no longer accept players get state 3.
        if (r != m_selected && cells[0][0]) races->SetRowState(r, accepting ? 0 : 3);
    }
    // Empty rows count as used too, which keeps table rows and race numbers the same.
    races->SetUsedRows(NET_RACE_ROWS);
    // Passing null without the Internet option keeps the arena list from being refilled.
    m_lobby.Refresh(g_gameOptions.connectInternet ? m_pArena : nullptr);
    Table* book = static_cast<Table*>(m_pBook);
    const int32_t n = netAddressBookCount();
    for (int32_t i = 0; i < n; ++i) {
        const char *name = "", *address = "";
        netAddressBookEntry(i, &name, nullptr, &address);
        if (char* cell = book->GetCellBuffer(0, i))
            snprintf(cell, static_cast<size_t>(book->GetCellSize(0, i)), "%s", name);
        if (char* cell = book->GetCellBuffer(1, i))
            snprintf(cell, static_cast<size_t>(book->GetCellSize(1, i)), "%s", address);
    }
    book->SetUsedRows(n);
    RefreshPanel();
}

void CNetConnectSimWindow::RefreshPanel() {
    if (!m_fPanelShown || m_panelMode != PANEL_RACE) return;
    char host[33];
    // Static to keep the large array off the stack, so two calls must not run at the same time.
    static char rows[NET_RACE_INFO_ROWS][NET_RACE_CELL];
    const int32_t n = m_selected >= 0 ? netRaceInfo(m_selected, host, rows, NET_RACE_INFO_ROWS) : 0;
    // The order of the tests matters: without a selection netRaceInfo is not called and host holds
    // no text to read.
    if (m_selected >= 0 && (n > 0 || host[0]))
        widgetPrintf(m_pPanelTitle, "Race: %s", host);
    else
        widgetPrintf(m_pPanelTitle, "%s", "No race selected");
    Table* table = static_cast<Table*>(m_pPanelTable);
    if (!table) return;
    for (int32_t i = 0; i < n; ++i)
        if (char* cell = table->GetCellBuffer(0, i))
            snprintf(cell, static_cast<size_t>(table->GetCellSize(0, i)), "%s", rows[i]);
    table->SetUsedRows(n);
}

// One panel in two modes, the room's users or the selected race; it takes the race table's
// place while it is shown.
void CNetConnectSimWindow::ShowPanel(bool shown, int32_t mode) {
    // A request to show is dropped when the layout has no panel or the address book is in view.
    m_fPanelShown = shown && m_pPanel != nullptr && m_fRacesView;
    m_panelMode = mode;
    widgetSetShown(m_pPanel, m_fPanelShown);
    const bool race = m_fPanelShown && mode == PANEL_RACE;
    widgetSetShown(m_pPanelTitle, race);
    widgetSetShown(m_pPanelTable, race);
    widgetSetShown(m_pHideUsers, m_fPanelShown);
    m_lobby.ShowUsers(m_fPanelShown && mode == PANEL_USERS, m_fRacesView);
    // In the address book view the race table stays hidden, as OnShowView left it.
    if (m_fRacesView) widgetSetShown(m_pRaceGroup, !m_fPanelShown);
    RefreshPanel();
}

// Over to the sibling title: this program ends and the other starts in its place (Alt held
// skips the question).
void CNetConnectSimWindow::OnOtherGame() {
    if (!siblingTitleFound()) {
        g_screenBoxes.error("Could not run Trellick!");
        return;
    }
    if (!keyDown(OS_VK_MENU) &&
        g_screenBoxes.okCancel("Shut down Veldro Elderon and start Trellick?") != DLG_OK)
        return;
    shellShutdown();
    siblingTitleStart();
    exit(0);
}

void CNetConnectSimWindow::OnInfo() {
    // Pressed again while the race details show, it closes them; pressed while the users show, it
    // switches the panel over.
    ShowPanel(!(m_fPanelShown && m_panelMode == PANEL_RACE), PANEL_RACE);
}

void CNetConnectSimWindow::OnShowUsers(bool show) {
    // A request to show users who are already shown closes the panel instead.
    if (show && !(m_fPanelShown && m_panelMode == PANEL_USERS))
        ShowPanel(true, PANEL_USERS);
    else
        ShowPanel(false, m_panelMode);
}

void CNetConnectSimWindow::OnRaceSelect(int32_t row) {
    const uint32_t now = osTickCount();
    // Unsigned subtraction stays right when the tick count wraps: a last click at 4294967290 and
    // one at 4 are 10 ms apart.
    const bool again = row == m_selected && now - m_lastClick < DOUBLE_CLICK_MS;
    m_lastClick = now;
    NetRaceFacts race;
    const bool used = netRaceFacts(row, &race);
    // The second click of a pair joins the race without redoing the selection.
    if (again && used) {
        Join(race, row, false);
        return;
    }
    Table* races = static_cast<Table*>(m_pRaces);
    // The old row loses its highlight while m_selected still names it. The next Refresh gives it
    // the state that fits.
    if (m_selected >= 0) races->SetRowState(m_selected, 0);
    // A click on an empty row drops the selection and disables the buttons that need one.
    if (!used) {
        ClearSelection();
        return;
    }
    m_selected = row;
    widgetSetEnabled(m_pPing, true);
    widgetSetEnabled(m_pConnect, true);
    widgetSetEnabled(m_pInfo, race.gameInfo);
    showField(m_pWorkspace, m_pHostPassword, race.password);
    widgetSetShown(m_pLblHostPassword, race.password);
    widgetSetEnabled(m_pHostPassword, race.password);
    races->SetRowState(row, 1);
}

// Each check shows its own message and returns false with the state still 0, so a refused race
// leaves the player free to pick another. Only a race that passes them all starts the login.
bool CNetConnectSimWindow::Join(const NetRaceFacts& race, int32_t row, bool byConnectButton) {
    if (m_loginState != 0) {
        DebugPrintf(" Login request ignored - pending login request outstanding!\n");
        ChatPut("Ignoring duplicate login request!", 1);
        return false;
    }
    if (byConnectButton && race.edition == 0) {
        g_screenBoxes.error("You cannot join this race.  It is for Trellick vehicles only.");
        return false;
    }
    if (!race.accepting) {
        g_screenBoxes.error("That race is no longer accepting connections!");
        return false;
    }
    if (race.edition == 2) {
        if (g_screenBoxes.yesNoCancel("Brenmark Trucks Expansion Pack not installed.  Would you "
                                      "like to order it directly from the Zelmora Store?") ==
            DLG_OK)
            screenOpenWebPage(g_prefs.storePage, "STORE_PAGE");
        return false;
    }
    // "< Available >" stands where a track title would be, so it is not looked up among the
    // installed tracks.
    if (strcmp(race.track, "< Available >") != 0 && !trackTitleExists(race.track)) {
        g_screenBoxes.error("The track for that race is not installed on your computer.");
        return false;
    }
    widgetPrintf(m_pConnecting, msgText(563), race.track);
    // Set before the request goes out, so the tick thread handles even a quick answer as part of
    // this login.
    m_loginState = 1;
    m_waitCounter = 0;
    DebugPrintf("SEND LOGIN REQUEST\n");
    // The result is just passed on. The state stays 1 until Tick sees an answer or its wait runs
    // out.
    return netRaceJoin(row);
}

void CNetConnectSimWindow::OnConnect() {
    if (m_loginState != 0) {
        ChatPut("Connection attempt in progress!\n", 1);
        return;
    }
    NetRaceFacts race;
    // A selected race goes before a typed address. If it has since left the list, the typed
    // address is tried instead.
    if (m_selected >= 0 && netRaceFacts(m_selected, &race)) {
        Join(race, m_selected, true);
        return;
    }
    // Neither a race picked nor an address typed: there is nowhere to join.
    const bool typed = m_kind == KIND_IP
                           ? m_pIp->GetText()[0] != 0
                           : m_pSubnet->GetText()[0] != 0 || m_pIpxNode->GetText()[0] != 0;
    if (!typed) {
        ChatPut("Pick a race in the list, or type the host's address, then JOIN.", 1);
        return;
    }
    int32_t result = NET_JOIN_SENT;
    if (m_kind == KIND_IP) {
        if (!g_gameOptions.connectIp) {
            g_screenBoxes.error("TCP/IP address requested but not enabled");
            return;
        }
        // The login state is left at 0 here; Tick looks for a completed login in that state too.
        result = netJoinTypedIp(m_pIp->GetText());
    } else {
        if (!g_gameOptions.connectIpx) {
            g_screenBoxes.error("IPX address requested but not enabled");
            return;
        }
        result = netJoinTypedIpx(m_pSubnet->GetText(), m_pIpxNode->GetText());
    }
    if (result != NET_JOIN_SENT) ChatPut("Failed to locate server", 1);
}

void CNetConnectSimWindow::OnPing() {
    NetRaceFacts race;
    if (m_selected < 0) return;
    // The facts are read again because the race may have gone or closed since it was selected.
    if (!netRaceFacts(m_selected, &race)) {
        g_screenBoxes.error("Can't ping that race, it is no longer available!");
        return;
    }
    if (!race.accepting) {
        g_screenBoxes.error("Can't ping that race, it is no longer accepting connections!");
        return;
    }
    if (!netRacePingAllowed(m_selected)) {
        g_screenBoxes.error("Please do not ping races excessively, because you may adversely "
                            "effect race quality!");
        return;
    }
    netRacePing(m_selected);
}

void CNetConnectSimWindow::OnConnectTo(int32_t kind) {
    // Remembered because OnConnect, OnAddressAdd and OnShowView use it later.
    m_kind = kind;
    const bool ip = kind == KIND_IP;
    widgetSetShown(m_pLblIp, ip);
    showField(m_pWorkspace, m_pIp, ip);
    widgetSetShown(m_pLblSubnet, !ip);
    showField(m_pWorkspace, m_pSubnet, !ip);
    widgetSetShown(m_pLblNode, !ip);
    showField(m_pWorkspace, m_pIpxNode, !ip);
    // The radio group reports its own selection back: set it once.
    if (m_pKind && !m_fSettingKind) {
        m_fSettingKind = 1;
        static_cast<RadioBoss*>(m_pKind)->SetSelection(ip ? 1 : 0);
        m_fSettingKind = 0;
    }
}

void CNetConnectSimWindow::OnAddressSelect(int32_t row) {
    const char* address = nullptr;
    int32_t kind = 0;
    // A row without an entry drops the book selection, so delete and rename have nothing to act
    // on.
    if (!netAddressBookEntry(row, nullptr, &kind, &address)) {
        m_bookSelected = -1;
        return;
    }
    m_bookSelected = row;
    if (kind == KIND_IPX) {
        // An IPX entry is split at the colon: "12AB:34CD" gives network "12AB" and node "34CD".
        // Without a colon up to 9 characters go to the network and the node is empty.
        const char* colon = strchr(address, ':');
        char network[10];
        snprintf(network, sizeof network, "%.*s", colon ? (int)(colon - address) : 9, address);
        m_pSubnet->SetText(network);
        m_pIpxNode->SetText(colon ? colon + 1 : "");
    } else {
        m_pIp->SetText(address);
    }
    // Shows the fields that were just filled and moves the radio group to match the entry.
    OnConnectTo(kind ? KIND_IP : KIND_IPX);
}

void CNetConnectSimWindow::OnAddressAdd() {
    DebugPrintf("Adding address book item %d - type %d\n", netAddressBookCount(), m_kind);
    char address[64];
    if (m_kind == KIND_IP)
        snprintf(address, sizeof address, "%s", m_pIp->GetText());
    else
        snprintf(address, sizeof address, "%s:%s", m_pSubnet->GetText(), m_pIpxNode->GetText());
    if (!netAddressBookAdd(m_kind, address)) {
        g_screenBoxes.error("Sorry, address book full.");
        return;
    }
    Refresh();
}

void CNetConnectSimWindow::OnAddressDelete() {
    if (m_bookSelected < 0) return;
    netAddressBookDelete(m_bookSelected);
    // The old row number may now name another entry, so both the field and the table drop the
    // selection.
    m_bookSelected = -1;
    static_cast<Table*>(m_pBook)->SetSelection(-1);
    Refresh();
}

void CNetConnectSimWindow::OnAddressRename() {
    if (m_bookSelected < 0) return;
    widgetSetShown(m_pRenameLabel, true);
    showField(m_pWorkspace, m_pRename, true);
    // The field starts empty rather than with the old name, and it takes the focus so that typing
    // goes there.
    m_pRename->SetText("");
    static_cast<Dialog*>(m_pWorkspace)->SetFocus(m_pRename);
}

void CNetConnectSimWindow::OnAddressInput(bool take) {
    if (take) {
        // Enter without a selected entry is logged and changes nothing; the field still closes
        // below.
        if (m_bookSelected < 0)
            DebugPrintf("Huh?  Lost selection what to do???\n");
        else
            netAddressBookRename(m_bookSelected, m_pRename->GetText());
    }
    widgetSetShown(m_pRenameLabel, false);
    showField(m_pWorkspace, m_pRename, false);
    Refresh();
}

void CNetConnectSimWindow::OnShowView(bool races) {
    m_fRacesView = races;
    widgetSetShown(m_pRaceGroup, races);
    widgetSetShown(m_pAddy, !races);
    // Called after m_fRacesView is set, because ShowPanel reads it to decide whether the race
    // table comes back.
    ShowPanel(false, m_panelMode);
    widgetSetShown(m_pRenameLabel, false);
    showField(m_pWorkspace, m_pRename, false);
    m_pingCountdown = 0;
    // Changing the view ends the wait for a login in progress, so a new one can be started.
    m_loginState = 0;
    // Must follow the change of views, since it enables JOIN by whether the race group is shown.
    ClearSelection();
    OnConnectTo(m_kind);
}

// Another arena: its listed races replace the old one's, and its room is joined.
void CNetConnectSimWindow::OnArena(int32_t line) {
    const char* name = m_pArena ? static_cast<Listbox*>(m_pArena)->GetString(line) : nullptr;
    if (!name || !*name) return;
    // The name is copied because it belongs to the list box, which may be refilled.
    const std::string arena = name;
    netRaceListClearListed();
    Table* races = static_cast<Table*>(m_pRaces);
    // The highlight goes first, as ClearSelection forgets which row it was on.
    if (m_selected >= 0 && races) races->SetRowState(m_selected, 0);
    ClearSelection();
    m_loginState = 0;
    m_waitCounter = 0;
    arenaSetCurrent(arena.c_str());
    // Makes the next tick ping at once instead of waiting out the old interval.
    m_pingCountdown = 0;
    netGameListingRefresh();
    oxloRequestArena(arena.c_str());
}

void CNetConnectSimWindow::OnHostPassword() {
    // Join passes no password itself, so the text has to be stored here before the login goes out.
    if (m_pHostPassword) netRaceJoinPassword(m_pHostPassword->GetText());
}

} // namespace
