// The replay screens: the replay load screen with its list of replay files, and the replay
// screen that plays one through the replay widget set.
#ifndef SCREENS_REPLAY_REPLAY_LOCAL_H
#define SCREENS_REPLAY_REPLAY_LOCAL_H

#include "screens/screens_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"
#include "world3d/replay_local.h"

#include <string>
#include <vector>

// ---- the list of replay files ----

enum { REPLAY_LIST_MAX = 400 };

struct ReplayListRecord {
    char file[256]; // without the extension
    ReplayInfo info;
    int32_t lengthMs;
};

// The replay files of the current folder's "*.RPL", their events and players, filtered and
// sorted as the load screen shows them.
struct ReplayList {
    std::vector<ReplayListRecord> records; // at most REPLAY_LIST_MAX
    bool more = false;                     // more files than the list holds
    std::vector<std::string> events, players;
    std::string event, player; // empty: all
    int32_t sortKey = 0;

    // Reads the headers of the files in "REPLAYS"; false when the folder cannot be reached.
    bool Build();
    // Keys 0 description, 1 viewed driver, 2 file name, 3 length; equal keys keep their order.
    void Sort(int32_t key);
    bool Shown(const ReplayListRecord& r) const;
    // The records shown, in order.
    std::vector<const ReplayListRecord*> Rows() const;
    const ReplayListRecord* FindFile(const char* file) const;
    void Remove(const char* file);
};

class CReplayLoadWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;

    void FillTable();
    void FillFilters();
    void Selected(int32_t row);
    void LoadSelected();
    void DeleteSelected();
    void VehicleKind(int32_t line);

    ReplayList m_list;
    Widget *m_pTable = nullptr, *m_pTrack = nullptr, *m_pPlayer = nullptr;
    Widget *m_pLoad = nullptr, *m_pDelete = nullptr, *m_pCarList = nullptr;
    int32_t m_selection = -1;
};

class CReplaySimWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    void Idle();

    ReplayWidgets m_widgets;
};

CReplaySimWindow* replayWindowGet(void);

#endif
