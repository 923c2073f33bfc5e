// The online lobby on the multiplayer screen and the race browser: the arena list, the
// room's users with the muzzle, invite and buddy lists, and the arena chat entry.
#include "screens/multi/multi_local.h"
#include "screens/screens_find.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "net/net.h"

namespace {

// Keeps the lobby's user table, name lists and chat entry in step with the online room. The list
// visitors call collect once for each name, and it appends to the string vector passed as data.
// Refresh rebuilds m_rows from the room's users or the chosen list and then copies the rows into
// the table, and OnUserTable looks a clicked row up in that same vector. The picked user is
// remembered by name, so the mark survives a rebuild that moves the rows.
void collect(const char* name, void* data) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Both arrays are indexed by the list mode and must keep the order of the MODE_ values. Users has
// no name list, hence the 0 in its place.
const char* const kModeNames[JoinLobby::MODES] = {"Users", "Invite List", "Buddy List",
                                                  "Muzzle List"};
const int32_t kModeLists[JoinLobby::MODES] = {0, NAME_LIST_INVITE, NAME_LIST_BUDDY,
                                              NAME_LIST_MUZZLE};

} // namespace

void screenFillArenaList(Listbox* list) {
    if (!list) return;
    std::vector<std::string> names;
    arenaListVisit(collect, &names);
    list->Clear();
    int32_t current = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        list->AddString(names[i].c_str());
        if (names[i] == arenaCurrent()) current = static_cast<int32_t>(i);
    }
    if (!names.empty()) list->SetSelection(current);
}

void JoinLobby::Load(Workspace* ws) {
    auto find = [ws](Widget** out, bool (Workspace::*get)(Widget**, const char*), const char* n) {
        // A widget the layout lacks becomes null, which the later code tests before use.
        if (!(ws->*get)(out, n)) *out = nullptr;
    };
    find(&m_pUsers, &Workspace::GetTable, "tblMode");
    find(&m_pMode, &Workspace::GetLabel, "lblChatMode");
    find(&m_pShow, &Workspace::GetButton, "btnUsers");
    find(&m_pLeft, &Workspace::GetButton, "btnmodeleft");
    find(&m_pRight, &Workspace::GetButton, "btnmoderite");
    if (m_pUsers) {
        Table* t = static_cast<Table*>(m_pUsers);
        if (t->GetColumnCount() == 0) {
            t->SetRowCount(TABLE_ROWS);
            t->AddColumn(NAME_CHARS, 2, JUSTIFY_LEFT);
        }
    }
    // The list mode comes round within 0 to 3 whatever it was left at.
    if (m_listMode < 0) m_listMode = MODES - 1;
    if (m_listMode >= MODES) m_listMode = 0;
    if (m_pMode) m_pMode->SetText(kModeNames[m_listMode]);
    // Read here as well because Refresh reads the users only after a change is reported.
    m_roomUsers.clear();
    oxloDumpUsers(collect, &m_roomUsers);
}

void JoinLobby::ShowUsers(bool shown, bool offered) {
    for (Widget* w : {m_pUsers, m_pMode, m_pLeft, m_pRight}) widgetSetShown(w, shown);
    // The button that shows the users only when the lobby is there to show.
    widgetSetShown(m_pShow, !shown && offered && g_gameOptions.connectInternet != 0);
}

void JoinLobby::OnListMode(int32_t step) {
    // Adding MODES keeps the sum from going negative: from mode 0 a step of -1 gives (0 - 1 + 4) %
    // 4 = 3.
    m_listMode = (m_listMode + step + MODES) % MODES;
    if (m_pMode) m_pMode->SetText(kModeNames[m_listMode]);
    Refresh(nullptr);
}

std::vector<JoinLobby::Row> JoinLobby::Rows() const {
    return m_rows;
}

void JoinLobby::Refresh(Widget* arenaList) {
    // Calls that pass null do not ask whether the arena list changed.
    if (arenaList && oxloArenaListChanged()) screenFillArenaList(static_cast<Listbox*>(arenaList));
    if (oxloUsersChanged()) {
        m_roomUsers.clear();
        oxloDumpUsers(collect, &m_roomUsers);
    }
    auto inRoom = [this](const std::string& n) {
        return std::any_of(m_roomUsers.begin(), m_roomUsers.end(),
                           [&n](const std::string& u) { return sameNoCase(u, n); });
    };
    // With nobody picked m_picked is empty and matches no row.
    auto picked = [this](const std::string& n) { return m_picked[0] && sameNoCase(n, m_picked); };
    // A row's state is 1 for the picked user, 0 for one in the room and 3 for one known by name
    // but not in the room. Being picked comes first.
    m_rows.clear();
    if (m_listMode == MODE_USERS) {
        for (const auto& u : m_roomUsers) m_rows.push_back({u, picked(u) ? 1 : 0});
        // Then who the races name (their hosts and drivers) and the room does not hold.
        std::vector<std::string> others;
        netRaceNamesVisit(collect, &others);
        // std::unique drops only neighbours, so the sort must ignore case too: "ann", "Bob", "ANN"
        // puts the two spellings side by side and one remains.
        std::sort(others.begin(), others.end(), lessNoCase);
        others.erase(std::unique(others.begin(), others.end(), sameNoCase), others.end());
        for (const auto& o : others)
            if (!inRoom(o)) m_rows.push_back({o, picked(o) ? 1 : 3});
    } else {
        std::vector<std::string> names;
        nameListVisit(kModeLists[m_listMode], collect, &names);
        for (const auto& n : names) m_rows.push_back({n, picked(n) ? 1 : inRoom(n) ? 0 : 3});
    }
    // Cut before the count is printed, so the title agrees with the rows shown.
    if (m_rows.size() > TABLE_ROWS) m_rows.resize(TABLE_ROWS);
    if (m_listMode == MODE_USERS && m_pMode)
        widgetPrintf(m_pMode, "%d Users", static_cast<int32_t>(m_rows.size()));
    // m_rows is complete by now, so Rows() works without a table.
    Table* t = static_cast<Table*>(m_pUsers);
    if (!t) return;
    const int32_t n = static_cast<int32_t>(m_rows.size());
    for (int32_t r = 0; r < n; ++r) {
        if (char* cell = t->GetCellBuffer(0, r))
            snprintf(cell, static_cast<size_t>(t->GetCellSize(0, r)), "%s",
                     m_rows[static_cast<size_t>(r)].name.c_str());
        t->SetRowState(r, m_rows[static_cast<size_t>(r)].state);
    }
    t->SetUsedRows(n);
}

void JoinLobby::OnUserTable(int32_t row, bool alt, bool ctrl, bool shift) {
    if (row < 0 || row >= static_cast<int32_t>(m_rows.size())) return;
    // The name is copied out because the Refresh at the end rebuilds m_rows.
    snprintf(m_picked, sizeof m_picked, "%s", m_rows[static_cast<size_t>(row)].name.c_str());
    const struct {
        bool held;
        int32_t list;
        const char *added, *removed;
    } kToggles[] = {
        {alt, NAME_LIST_MUZZLE, "Muzzling %s\n", "Unmuzzling %s\n"},
        {ctrl, NAME_LIST_INVITE, "Inviting %s\n", "Uninviting %s\n"},
        {shift, NAME_LIST_BUDDY, "Buddying %s\n", "UnBuddying %s\n"},
    };
    // Each held key acts by itself, so Alt and Shift together toggle two lists. With none held the
    // click just picks the user.
    for (const auto& t : kToggles) {
        if (!t.held) continue;
        char line[96];
        snprintf(line, sizeof line, nameListToggle(t.list, m_picked) ? t.added : t.removed,
                 m_picked);
        ChatPut(line, 1);
    }
    Refresh(nullptr);
}

void JoinLobby::OnArenaChat(Widget* input) {
    if (!input) return;
    char line[256];
    // A copy is taken because SetText below changes the field the text came from.
    snprintf(line, sizeof line, "%s", input->GetText());
    // A lone "." starts a private line to the picked user.
    if (strcmp(line, ".") == 0 && m_picked[0]) {
        // With "Ann" picked the field becomes ".Ann " and nothing is sent yet.
        char start[64];
        snprintf(start, sizeof start, ".%s ", m_picked);
        input->SetText(start);
        return;
    }
    if (!line[0]) return;
    char shown[256];
    // The log and the chat box get the masked copy, while the room gets the line as typed.
    chatMaskForEcho(shown, sizeof shown, line);
    DebugPrintf("USER SENDING ARENA CHAT: %s\n", shown);
    // The room does not send a line back to its sender: the player sees it as typed.
    ChatPut(shown, 3);
    oxloSendChat(line);
    input->SetText("");
    memset(line, 0, sizeof line);
}
