// The online lobby's part of the multiplayer screen and the race browser.
#ifndef SCREENS_MULTI_MULTI_LOCAL_H
#define SCREENS_MULTI_MULTI_LOCAL_H

#include <stdint.h>

#include <string>
#include <vector>

class Listbox;
class Widget;
class Workspace;

// The arena names into a list box, the current arena selected (the first line when it is not
// among them).
void screenFillArenaList(Listbox* list);

// The race browser's lobby: the room's users and the name lists in the user table, the list
// mode, and the arena chat entry.
class JoinLobby {
public:
    enum { MODE_USERS = 0, MODE_INVITE = 1, MODE_BUDDY = 2, MODE_MUZZLE = 3, MODES = 4 };
    enum { TABLE_ROWS = 995, NAME_CHARS = 33 };

    // Finds the optional widgets of the user mode.
    void Load(Workspace* ws);
    // The user table by the list mode and, when the lobby said so, the arena list again.
    void Refresh(Widget* arenaList);
    void OnUserTable(int32_t row, bool alt, bool ctrl, bool shift);
    void OnListMode(int32_t step);
    // The user mode's widgets of the screen's panel; USERS shows while they do not and the
    // panel is offered (the races are in view).
    void ShowUsers(bool shown, bool offered);
    void OnArenaChat(Widget* input);
    // The names the user table shows and the state of each row (for tests).
    struct Row {
        std::string name;
        int32_t state;
    };
    std::vector<Row> Rows() const;

    Widget* m_pUsers = nullptr;
    Widget* m_pMode = nullptr;
    Widget* m_pShow = nullptr;
    Widget* m_pLeft = nullptr;
    Widget* m_pRight = nullptr;
    int32_t m_listMode = MODE_USERS;
    char m_picked[NAME_CHARS] = {};
    std::vector<std::string> m_roomUsers;
    std::vector<Row> m_rows;
};

#endif
