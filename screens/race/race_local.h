// The screens of a race weekend: the quick race and network race set-up, the weekend hub and
// the qualify screen. Shared by their files and their tests.
#ifndef SCREENS_RACE_RACE_LOCAL_H
#define SCREENS_RACE_RACE_LOCAL_H

#include "screens/screens_local.h"

#include <atomic>
#include <string>

#include "core/core_text.h"

#include "net/messages.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

// Virtual keys the screens act on.
enum : int32_t {
    VK_TIMER_TICK = 9,
    VK_KEY_ESCAPE = 27,
    VK_KEY_F8 = 0x77,
    VK_KEY_F9 = 0x78,
};

// Calendar event record bytes that the screens read by offset.
enum : int32_t {
    EVENT_RECORD_BYTES = 598,
    EVENT_NUMBER = 0,
    EVENT_TRACK = 1,
    EVENT_MONTH = 4,
    EVENT_DAY = 5,
    EVENT_TEXT = 8,
    EVENT_NAME = 42,
    EVENT_LAPS = 76,
    EVENT_LOGO = 84,
};
static_assert(EVENT_RECORD_BYTES == sizeof(CalendarEvent));

// =======================================================================================
// Quick race and network race set-up
// =======================================================================================

// The question asked when the track has a saved race: "No" deletes the save, which the
// player is told before answering.
inline std::string restoreQuestion(void) {
    return std::string(msgText(749)) +
           "\n\nYes goes on with the saved race. No deletes the saved race; Cancel keeps it "
           "for later.";
}

// Action cases of the set-up screen (the rows' user data).
enum QraceCase : int32_t {
    QR_RACE_LENGTH = 0,
    QR_NUM_OPPS = 1,
    QR_OPP_STRENGTH = 2,
    QR_PACE_LAP = 3,
    QR_YELLOWS = 4,
    QR_DOUBLE_FILE = 5,
    QR_BREAKDOWN = 6,
    QR_HALF_TIME = 7,
    QR_DAMAGE = 8,
    QR_DRIVE_MODE = 9,
    QR_WEEKEND = 10,
    QR_EVENT = 11,
    QR_ENTRY_LIST = 12,
    QR_CLASS = 13,
    QR_EVENT_LEFT = 14,
    QR_EVENT_RIGHT = 15,
    QR_RACE = 16,
    QR_WEATHER = 17,
    QR_WIND_DIR = 18,
    QR_TEMPERATURE = 19,
    QR_WIND_SPEED = 20,
    QR_EXIT = 21,
    QR_SERIES = 22,
    QR_ALLOW_AI = 23,
    QR_FIXED_SETUP = 24,
    QR_TESTING = 25,
};

class CQRaceSimWindow : public CSimWindow {
public:
    CQRaceSimWindow();
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* workspace);
    virtual void SelectEvent(int32_t index);
    virtual int32_t CurrentEvent();

    // Runs one action case (the action table's handler calls it for the active screen).
    void Action(int32_t which, Widget* widget, int32_t value);
    // The start of a weekend or test session; false when it did not start.
    bool StartRace();
    // The workspace's per-pass hook.
    void Idle();
    // What leaving does once any question was answered.
    void Leave();
    // A host raises the opponents to cover every active channel.
    void HostCoverChannels();
    // Refresh with the suppress counter raised, as every caller does.
    void RefreshQuiet();
    // The settings changed by the player (not by a refresh): a host or authorised client
    // sends them at the next tick.
    void MarkChanged();

    int32_t m_suppress = 0;
    uint8_t m_fSettingsReceived = 0;
    uint8_t m_fChanged = 0;
    uint8_t m_fStartSent = 0;
    uint8_t m_fClassChanged = 0;
    // The record lives in the race data, which reads it too.
    uint8_t (&m_event)[EVENT_RECORD_BYTES] = g_quickRaceEvent;
    int32_t m_sessionMode = 1;
    uint8_t m_fStartRequested = 0;
    std::atomic<uint8_t> m_fExitRequested{0};
    uint8_t m_fRestored = 0;
    int32_t m_missingTrack = 0;

    Widget *m_pTrackName = nullptr, *m_pTrackTown = nullptr, *m_pTrackLength = nullptr,
           *m_pNumberLaps = nullptr;
    Widget *m_pEventNum = nullptr, *m_pEventDate = nullptr, *m_pEventCount = nullptr;
    Widget *m_pHalfTime = nullptr, *m_pEventLogo = nullptr, *m_pTrackLogo = nullptr,
           *m_pTrackShot = nullptr;
    Widget *m_pDrivMode = nullptr, *m_pDamage = nullptr, *m_pRaceWeekend = nullptr,
           *m_pEvent = nullptr, *m_pEntryList = nullptr;
    Widget* m_pEventText = nullptr;
    Widget *m_pWeather = nullptr, *m_pWindDir = nullptr;
    Widget *m_pTemper = nullptr, *m_pWindSpeed = nullptr, *m_pOppStrength = nullptr;
    Widget* m_pOppStrengthLabel = nullptr; // goes with its value (a layout may have none)
    Widget* m_pWindDirDrop = nullptr;
    Widget* m_pRace = nullptr;
    Widget *m_pScheduleGroup = nullptr, *m_pSchedule = nullptr, *m_pScheduleText = nullptr;
    Widget* m_pDoubleFile = nullptr;
    Widget *m_pUnusedOptions = nullptr, *m_pRaceOptionsGroup = nullptr, *m_pPlayers = nullptr,
           *m_pConIcon = nullptr;
    Widget *m_pCarList = nullptr, *m_pCarListDrop = nullptr, *m_pTrackInfo = nullptr;

    // The pictures shown in eventlogo and trackshot (owned by the screen).
    Bitmap* m_pLogoBitmap = nullptr;
    Bitmap* m_pShotBitmap = nullptr;
};

CQRaceSimWindow* qraceWindow(void);
void qraceAction(Workspace* workspace, Widget* widget, intptr_t which, int32_t value);
void qraceIdle(Workspace* workspace);
// The wind direction row (0 East .. 7 SouthEast) of an angle, to the nearest eighth turn.
int32_t qraceWindRow(int32_t angle);
// The players' table of the network set-up: the names of the human-driven slots 1 to 33, at
// most as many as the table has rows; the other rows emptied.
void qraceFillPlayers(Table* table, int32_t rows, bool (*isHuman)(int32_t slot));
// The race settings the host sent (decoded by the network layer), copied into the event
// record.
struct RaceSettingsMsg;
void qraceTakeSettingsMessage(CQRaceSimWindow* screen, const RaceSettingsMsg& settings);

// =======================================================================================
// The weekend hub
// =======================================================================================

enum HubButton : int32_t {
    HUB_NEXT_SESSION = 1,
    HUB_CAR_SETUP = 2,
    HUB_DRIVE = 3,
    HUB_REPLAY = 4,
    HUB_STANDINGS = 5,
    HUB_OPTIONS = 6,
    HUB_ACCEL = 7,
    HUB_STANDINGS_ROW = 8,
    HUB_PLAYER_ROW = 9,
    HUB_EXIT = 10,
};

enum HubMode : int32_t {
    HUB_MODE_RULES = 0,
    HUB_MODE_PLAYERS = 1,
    HUB_MODE_LEADERS = 2,
    HUB_MODE_LAST_LAP = 3,
    HUB_MODE_BEST_LAP = 4,
};

// The online dedicated host's session clock: what it remembers between ticks.
struct HostClock {
    int32_t advanceMarker = 0;
    int32_t closingTicks = 0; // -1 once the host has left
    int32_t raceOverMarker = 0;
    int32_t previousLeft = 0;
    bool raceOverSeen = false;
};

// What the clock does, as the hub wires it (tests give their own).
struct HostClockIo {
    int32_t (*players)(void);
    int32_t (*timeLeft)(void);
    int32_t (*sessionKind)(void);
    int32_t (*stepIndex)(void);
    bool (*sessionFinished)(void);
    bool (*raceOver)(void);
    bool (*raceIsOver)(void);
    bool (*leaderFlagged)(void);
    int32_t (*trackOpenMinutes)(void);
    // A chat line to every active channel, and one to the hub's chat box.
    void (*broadcast)(const char* text);
    void (*chatBox)(const char* text);
    void (*kickAll)(const char* text);
    void (*postKey)(int32_t key);
    void (*saveResults)(void);
};
// One tick of the clock.
void hostClockTick(HostClock* clock, const HostClockIo& io);
// The clock wired to the session, the channels and the hub.
HostClockIo hostClockIo(void);

class CWeekendSimWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* workspace);

    void Button(int32_t which, Widget* widget);
    void ExitProcedure();
    // Steps the information mode (direction -1, +1 or 0 to normalise) and shows it.
    void StepMode(int32_t direction);
    void ShowMode();
    // The mode to show after normalising forwards (or backwards) from a start.
    int32_t NormaliseMode(int32_t mode, int32_t direction);
    void Idle();
    void UpdateInfoPane();
    void ApplyStartInfo();
    // The game-state save of "Save race on exit?" (yes).
    void SaveGameState();

    int32_t m_infoMode = 0;
    std::atomic<uint8_t> m_fStartInfo{0};
    SessionStateMsg m_startInfo{};
    uint8_t m_fApplyOrder = 0;
    std::atomic<uint8_t> m_fRaceOptions{0};
    std::atomic<uint8_t> m_fLost{0};
    std::atomic<uint8_t> m_fLostHandled{0};
    char m_abortText[80] = {};
    std::atomic<uint8_t> m_fExitPending{0};
    uint8_t m_fBusy = 0;
    int32_t m_accelAllowed = 1;
    uint8_t m_fAccelShown = 0;
    int32_t m_garage = 0;
    int32_t m_garageValues[2] = {};
    int32_t m_cachedFast = -2;
    int32_t m_cachedPlayer = -2;
    int32_t m_refreshCount = 0;
    int32_t m_paneCount = 0;

    Widget *m_pDrive = nullptr, *m_pNextSession = nullptr, *m_pAccel = nullptr,
           *m_pCarSetup = nullptr;
    Widget *m_pRealDriver = nullptr, *m_pRealSpeed = nullptr, *m_pPlayerName = nullptr,
           *m_pPlayerSpeed = nullptr;
    Widget *m_pMode = nullptr, *m_pMode2 = nullptr;
    Widget *m_pEventRules = nullptr, *m_pPlayerList = nullptr, *m_pPStand = nullptr,
           *m_pRStand = nullptr;
    Widget *m_pPlayersConn = nullptr, *m_pPlayersTable = nullptr;
    Widget* m_pExport = nullptr;

    HostClock m_clock;
};

CWeekendSimWindow* weekendWindow(void);
void weekendButton(Workspace* workspace, Widget* widget, intptr_t which, int32_t value);
void weekendIdle(Workspace* workspace);
// The latency report of a player row: seconds, hundredths, the byte.
void weekendLatencyText(char* out, size_t size, const char* name, int32_t latency, int32_t quality,
                        int32_t sent);
// The ACCELERATE question: that the race cannot be resumed, and how the player's car (not
// yet finished) is scored once it leaves it.
void weekendAccelQuestion(char* out, size_t size, const RaceCar* player);
// Checks a received session start against the field: a step index of the session mode
// and car ids of the roster; false when it cannot be applied.
bool weekendStartInfoValid(const SessionStateMsg& state, int32_t orderEntries, int32_t stepCount,
                           int32_t carCount);

// =======================================================================================
// The qualify screen
// =======================================================================================

enum { QUALIFY_SLOW_TICKS = 60, QUALIFY_QUICK_TICKS = 2 };

class CQualifyWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* workspace);

    void Button(int32_t which);
    // The waiting list of the cars without a qualifying time, shuffled.
    void BuildWaitingList();
    int32_t Countdown() const { return m_quick ? QUALIFY_QUICK_TICKS : QUALIFY_SLOW_TICKS; }

    Widget *m_pChkQuick = nullptr, *m_pNumberLapsWidget = nullptr, *m_pQualifyButton = nullptr,
           *m_pQualifyTable = nullptr, *m_pEntryTable = nullptr, *m_pQualifyCount = nullptr,
           *m_pEntryCount = nullptr;
    // The line beside QUALIFY that tells the player's run (a layout may leave it out).
    Widget* m_pQualifyHint = nullptr;
    int32_t m_firstPlace = 0;
    int32_t m_entryOffset = 0;
    int32_t m_countdown = 0;
    int32_t m_quick = 0;
    CDriver* m_waiting[RACE_CAR_SLOTS] = {};
    int32_t m_waitingCount = 0;
};

CQualifyWindow* qualifyWindow(void);
// Shuffles the first count entries (a list of one stays as it is).
void qualifyShuffle(CDriver** list, int32_t count);
void qualifyButton(Workspace* workspace, Widget* widget, intptr_t which, int32_t value);
// The hint shown with QUALIFY: the timed laps of the player's run and which one counts.
void qualifyHintText(char* out, size_t size, int32_t timedLaps);

#endif
