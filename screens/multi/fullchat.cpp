// The full chat screen: the human drivers of the network session, the connection icon, the
// chat box and its input line. Its tick serves the session, and it leaves when the session
// ends. Also the rule every network screen's connection icon follows.
#include "screens/screens_find.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <atomic>
#include <string.h>

#include "net/net.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

// Lists the session's human drivers beside the chat and keeps the list and the connection icon
// current. Tick serves the session through multiFrame and, when that returns false, does no more
// than raise m_fExitPending. Idle, set as the workspace's idle hook in Load, takes that flag and
// leaves the screen, or else updates the icon and the table. The flag is atomic, so the two may
// run on different threads.
enum { FULLCHAT_ROWS = 32, FULLCHAT_ROW_CHARS = 20, SILENCE_DARK = 6 };
enum : int32_t { KEY_TIMER_TICK = 9, KEY_ESCAPE = 27 };

class CFullChatWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    void Idle();

    Widget* m_pPlayers = nullptr;
    Widget* m_pConIcon = nullptr;
    Widget* m_pInput = nullptr;
    std::atomic<uint8_t> m_fExitPending{0};
};

CFullChatWindow s_fullChat;

const ActionEntry kFullChatActions[] = {
    {"lblChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnexit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_fullChatDescriptor = {
    "fullchat.win", nullptr, kFullChatActions, "fullchat.lyt", nullptr, screenOnOpen, screenOnClose,
};

void fullChatIdle(Workspace*) {
    s_fullChat.Idle();
}

} // namespace

// Silence of 5 still shows the icon and 6 hides it, as it is hidden for any role but NET_SLAVE.
void chatConnectionIconUpdate(Widget* icon) {
    if (!icon) return;
    // Lit while a client keeps hearing from its host.
    if (netRole() == NET_SLAVE && channelSilence(0) < SILENCE_DARK)
        icon->Show();
    else
        icon->Hide();
}

void fullChatFillPlayers(Table* table, int32_t rows, bool (*isHuman)(int32_t slot)) {
    if (!table) return;
    int32_t r = 0;
    // Slot 0 is not listed. The row moves on only for a human driver, so humans in slots 2 and 5
    // fill rows 0 and 1 without a gap.
    for (int32_t slot = 1; slot < raceCarCount() && r < rows; ++slot) {
        if (!isHuman(slot)) continue;
        char number[8], surname[64];
        carNumberText(number, carNumberOf(slot));
        rosterMakeShortName(slot, surname);
        char line[80];
        snprintf(line, sizeof line, "#%s %s", number, surname);
        // Cuts the text to 20 characters; the column made in Load has one more for the end mark.
        line[FULLCHAT_ROW_CHARS] = 0;
        if (char* cell = table->GetCellBuffer(0, r))
            snprintf(cell, static_cast<size_t>(table->GetCellSize(0, r)), "%s", line);
        ++r;
    }
    table->SetUsedRows(r);
}

CSimWindow* fullChatWindowGet(void) {
    return &s_fullChat;
}

namespace {

ScreenDescriptor* CFullChatWindow::Descriptor() {
    return &s_fullChatDescriptor;
}

bool CFullChatWindow::Load(Workspace* ws) {
    if (!CSimWindow::Load(ws)) return false;
    m_pPlayers = m_pConIcon = m_pInput = nullptr;
    const WidgetFind finds[] = {
        {&Workspace::GetTable, &m_pPlayers, "tblPlayers", nullptr},
        {&Workspace::GetStampArt, &m_pConIcon, "gfxConIcon", nullptr},
        {&Workspace::GetInputField, &m_pInput, "lblChatInput", nullptr},
    };
    if (!ws || !screenFindAll(ws, finds, sizeof finds / sizeof finds[0], "CFullChatWindow::Load()"))
        return false;
    Table* players = static_cast<Table*>(m_pPlayers);
    // A table that already has its column keeps it, so loading again does not add a second one.
    if (players->GetColumnCount() == 0) players->AddColumn(FULLCHAT_ROW_CHARS + 1, 4, JUSTIFY_LEFT);
    m_pInput->SetText("");
    static_cast<Dialog*>(ws)->SetFocus(m_pInput);
    if (auto* box = dynamic_cast<ChatWidget*>(m_pChatWidget)) box->TellGroup();
    chatConnectionIconUpdate(m_pConIcon);
    g_pSimWindow = this;
    // Cleared before the idle hook is set, or a request left from the last visit would close the
    // screen at once.
    m_fExitPending = 0;
    ws->SetIdleHook(fullChatIdle);
    // Set last, because Tick does no work until it is.
    m_fActive = 1;
    return true;
}

int32_t CFullChatWindow::Unload() {
    m_fActive = 0;
    return CSimWindow::Unload();
}

void CFullChatWindow::Tick() {
    if (!m_fActive) return;
    if (!multiFrame(4)) m_fExitPending = 1;
}

int32_t CFullChatWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY) {
        if (e->KeyCode() == KEY_TIMER_TICK) {
            if (m_fActive) Refresh();
            return UI_HANDLED;
        }
        if (e->KeyCode() == KEY_ESCAPE) {
            GoBack();
            return UI_HANDLED;
        }
    }
    return CSimWindow::HandleEvent(e);
}

void CFullChatWindow::Refresh() {
    fullChatFillPlayers(static_cast<Table*>(m_pPlayers), FULLCHAT_ROWS, carIsHuman);
}

void CFullChatWindow::Idle() {
    // Reading and clearing in one step takes each request once and loses none that Tick raises in
    // between. The return keeps the widgets untouched after the exit.
    if (m_fExitPending.exchange(0)) {
        onBtnExit(m_pWorkspace, nullptr, 0, 0);
        return;
    }
    chatConnectionIconUpdate(m_pConIcon);
    Refresh();
}

} // namespace
