// The race-weekend hub on the data kit's layout: the session advance through every step
// with the buttons it shows, the information modes it skips, the way out by session, the
// accelerated race, the host's auto-replay log and the track records told when unsaved,
// the dedicated host's session clock, and the host's start block checked
// against the field.
#include "tests/screens/screens_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/host_local.h"
#include "net/net_local.h"
#include "platform/vexcore/vexcore.h"
#include "screens/race/race_local.h"
#include "screens/replay/replay_local.h"
#include "screens/standings/standings_local.h"
#include "ui/ui_widgets.h"

namespace {

class Weekend : public ScreensTest {
protected:
    CWeekendSimWindow* hub = weekendWindow();
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_TRUE(StartWeekend());
        ASSERT_NE(Open(hub), nullptr);
    }
    void Press(int32_t which) {
        gameLockEnter();
        hub->Button(which, nullptr);
        hub->Refresh();
        gameLockLeave();
    }
};

TEST_F(Weekend, AdvancingWalksEverySessionWithItsButtons) {
    EXPECT_TRUE(weekendIsActive());
    struct Step {
        int32_t kind;
        bool next, accel, drive;
        const char* standings;
    } const steps[] = {
        {2, true, false, true, "pstand.win"},   // practice
        {4, true, false, true, "qstand.win"},   // qualifying
        {3, true, false, true, "qstand.win"},   // warm-up
        {5, false, true, true, "rstand.win"},   // race
        {6, false, false, true, "rfstand.win"}, // over
    };
    for (const Step& s : steps) {
        EXPECT_EQ(sessionCurKind(), s.kind);
        EXPECT_EQ(Shown(hub, "btnNextSession"), s.next) << s.kind;
        EXPECT_EQ(Shown(hub, "btnAcceltime"), s.accel) << s.kind;
        EXPECT_EQ(Enabled(hub, "btnDrive"), s.drive) << s.kind;
        EXPECT_TRUE(Shown(hub, "btnExport")) << s.kind;
        CSimWindow* standings = standingsForSession();
        ASSERT_NE(standings, nullptr) << s.kind;
        EXPECT_STREQ(standings->Descriptor()->winName, s.standings);
        Press(HUB_NEXT_SESSION);
    }
    EXPECT_TRUE(sessionIsFinished());
}

TEST_F(Weekend, F9AdvancesAndTheTimerTickRefreshes) {
    EXPECT_EQ(Key(hub, VK_KEY_F9), UI_HANDLED);
    EXPECT_EQ(sessionCurKind(), 4);
    EXPECT_EQ(Key(hub, VK_TIMER_TICK), UI_HANDLED);
    EXPECT_EQ(screenCurrent(), hub);
}

TEST_F(Weekend, TheModeArrowsSkipThePanesASessionHasNot) {
    struct Case {
        int32_t steps; // sessions advanced first
        int32_t from, direction, to;
    } const cases[] = {
        {0, HUB_MODE_RULES, 1, HUB_MODE_LAST_LAP},   // practice: no players, no leaderboard
        {1, HUB_MODE_PLAYERS, 1, HUB_MODE_LAST_LAP}, // qualifying
        {3, HUB_MODE_RULES, 1, HUB_MODE_LEADERS},    // the race
        {3, HUB_MODE_RULES, -1, HUB_MODE_BEST_LAP},  // backwards round the end
        {3, HUB_MODE_BEST_LAP, 1, HUB_MODE_RULES},
    };
    int32_t advanced = 0;
    for (const Case& c : cases) {
        while (advanced < c.steps) Press(HUB_NEXT_SESSION), ++advanced;
        hub->m_infoMode = c.from;
        gameLockEnter();
        hub->StepMode(c.direction);
        gameLockLeave();
        EXPECT_EQ(hub->m_infoMode, c.to) << "kind " << sessionCurKind() << " from " << c.from;
        EXPECT_EQ(Text(hub, "lblMode"), Text(hub, "lblMode2"));
    }
    EXPECT_EQ(Text(hub, "lblMode"), "Event Rules");
    EXPECT_TRUE(Shown(hub, "chkPaceLap")) << "the rules pane";
    EXPECT_FALSE(Shown(hub, "tblRStand"));
}

// The event rules are the race's the set-up chose, in every session of the weekend: the
// number of cars in the field (the player's among them, the pace car not), the race's laps;
// the driver list holds the field, not the whole entry list.
class WeekendOfTen : public ScreensTest {
protected:
    CWeekendSimWindow* hub = weekendWindow();
    void SetUp() override {
        ScreensTest::SetUp();
        g_raceOptions.numCars = 10;
        g_raceOptions.raceLength = 1;
        ASSERT_TRUE(StartWeekend());
        ASSERT_NE(Open(hub), nullptr);
    }
    void Press(int32_t which) {
        gameLockEnter();
        hub->Button(which, nullptr);
        hub->Refresh();
        gameLockLeave();
    }
};

TEST_F(WeekendOfTen, TheEventRulesAreTheRacesInEverySession) {
    ASSERT_GT(entryListCount(), 10) << "the entry list must hold more cars than the field";
    // "Opponents" counts the cars racing, the player's among them: 10 and the pace car.
    ASSERT_EQ(rosterFieldSize(), 11);
    const std::string distance = "Distance: " + std::to_string(trackRaceLaps()) + " Laps";
    ASSERT_NE(trackRaceLaps(), 0);
    // The track's qualifying laps in every session, also before qualifying has set them
    // (an older weekend's are left over then).
    const int32_t ql = trackDesc().qualLaps;
    const std::string qualifying =
        "Qualifying: " + std::to_string(ql) + (ql > 1 ? " Laps" : " Lap");
    qualSetLaps(ql + 5);
    struct Step {
        int32_t kind;
        int32_t drivers; // the replay's car slots, the pace car's first
    } const steps[] = {{2, 11}, {4, 2}, {3, 11}, {5, 11}};
    for (const Step& s : steps) {
        ASSERT_EQ(sessionCurKind(), s.kind);
        gameLockEnter();
        hub->m_infoMode = HUB_MODE_RULES;
        hub->ShowMode();
        hub->Refresh();
        gameLockLeave();
        EXPECT_EQ(Text(hub, "txtNumOpps"), "10") << s.kind;
        EXPECT_EQ(Text(hub, "txtDistance"), distance) << s.kind;
        EXPECT_EQ(Text(hub, "lblLaps"), qualifying) << s.kind;
        auto* drivers = static_cast<Listbox*>(Find(hub, "lstDriver"));
        ASSERT_NE(drivers, nullptr);
        EXPECT_EQ(drivers->GetCount(), s.drivers) << s.kind;
        gameLockEnter();
        hub->Button(HUB_NEXT_SESSION, nullptr);
        gameLockLeave();
    }
}

TEST_F(Weekend, LeavingPracticeAsksNothing) {
    Press(HUB_EXIT);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(screenCurrent(), qraceWindowGet());
    EXPECT_EQ(screenTransition(), SCREEN_BACK);
}

TEST_F(Weekend, LeavingTheRaceEarlyOffersASave) {
    for (int i = 0; i < 3; ++i) Press(HUB_NEXT_SESSION);
    ASSERT_EQ(sessionCurKind(), 5);
    ASSERT_FALSE(raceNearFinish());
    answers = {DLG_CANCEL};
    Press(HUB_EXIT);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], msgText(751));
    EXPECT_EQ(screenCurrent(), hub) << "Cancel resumes the race";
    answers = {DLG_NO};
    Press(HUB_EXIT);
    EXPECT_EQ(screenCurrent(), qraceWindowGet());
    trackChDir();
    EXPECT_FALSE(stateFileExists()) << "No leaves without saving";
}

TEST_F(Weekend, AFinishedRaceAsksBeforeLeaving) {
    for (int i = 0; i < 4; ++i) Press(HUB_NEXT_SESSION);
    ASSERT_TRUE(sessionIsFinished());
    answers = {DLG_OK};
    Press(HUB_DRIVE) /* a finished session's Drive is the way out */;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], msgText(646));
    EXPECT_EQ(screenCurrent(), qraceWindowGet());
}

TEST_F(Weekend, DrivingInQualifyingOpensTheQualifyScreen) {
    Press(HUB_NEXT_SESSION);
    ASSERT_EQ(sessionCurKind(), 4);
    Press(HUB_DRIVE);
    EXPECT_EQ(screenCurrent(), qualifyWindowGet());
    EXPECT_EQ(qualifyWindowGet()->m_pBack, hub);
}

TEST_F(Weekend, AcceleratingTakesThePlayerOutAndRunsTheRest) {
    for (int i = 0; i < 3; ++i) Press(HUB_NEXT_SESSION);
    answers = {DLG_OK};
    Press(HUB_ACCEL);
    ASSERT_EQ(asked.size(), 1u);
    // The question says what becomes of the player's car, which has run no lap.
    EXPECT_EQ(asked[0].find(msgText(645)), 0u);
    EXPECT_NE(asked[0].find("out of the race after 0 laps"), std::string::npos) << asked[0];
    EXPECT_TRUE(accelTimeActive());
    EXPECT_FALSE(Enabled(hub, "btnDrive"));
    // Asked again, the accelerated standings open at once.
    Press(HUB_ACCEL);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(screenCurrent(), standingsForAccelRace());
    // Left for good, the weekend is over and the next one starts at normal speed.
    Close(hub, SCREEN_BACK);
    EXPECT_FALSE(weekendIsActive());
    EXPECT_FALSE(accelTimeActive());
}

// Accelerated from the hub's race session, the race runs to the flag without the player. Its
// final result gives every car the place it started from, the player's too (the player set no
// time and lined up in its place of the qualifying order), and counts a lead change only when
// the lead passed from one car to another: with a pace lap and from a standing start, which
// has no start crossing.
TEST_F(WeekendOfTen, TheAcceleratedRacesResultKeepsTheGridAndTheLeadChanges) {
    for (const int32_t paceLap : {1, 0}) {
        SCOPED_TRACE(paceLap ? "pace lap" : "standing start");
        if (!weekendIsActive()) {
            ASSERT_TRUE(StartWeekend());
            ASSERT_NE(Open(hub), nullptr);
        }
        g_raceOptions.paceLap = paceLap;
        for (int i = 0; i < 3; ++i) Press(HUB_NEXT_SESSION);
        ASSERT_EQ(sessionCurKind(), 5);
        const int32_t player = playerCarSlot();
        ASSERT_EQ(carQualPosition(raceCarAt(player)), 0) << "the player has no time";
        const int32_t grid = qualTableIndexOf(player) + 1;
        ASSERT_GT(grid, 0) << "the player lines up in the order";
        answers = {DLG_OK};
        Press(HUB_ACCEL);
        ASSERT_TRUE(accelTimeActive());
        CSimWindow* accel = standingsForAccelRace();
        ASSERT_NE(Open(accel), nullptr);
        // The leaders of the race's laps, in turn: the car whose laps led grew.
        int32_t leaders = 0, lastLeader = -1;
        std::vector<int32_t> led(RACE_CAR_SLOTS, 0);
        bool over = false;
        for (int n = 0; n < 100000 && !over; ++n) {
            gameLockEnter();
            over = raceOverCheck();
            if (!over) accel->Tick();
            for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
                const RaceCar* car = raceCarAt(slot);
                if (!car || car->lapsLed == led[slot]) continue;
                led[slot] = car->lapsLed;
                if (slot != lastLeader) ++leaders, lastLeader = slot;
            }
            gameLockLeave();
        }
        ASSERT_TRUE(over);
        ASSERT_GT(leaders, 0);
        EXPECT_EQ(raceLeadChanges(), leaders - 1);
        standingsClear(rulesCarCount() - 1);
        standingsFillRaceEnd();
        std::vector<bool> started(standingsRowCount + 1, false);
        for (int32_t i = 0; i < standingsRowCount; ++i) {
            const StandingsRow& r = standingsRows[i];
            EXPECT_EQ(r.startPosition, qualTableIndexOf(r.slot) + 1) << "slot " << int(r.slot);
            ASSERT_TRUE(r.startPosition >= 1 && r.startPosition <= standingsRowCount);
            EXPECT_FALSE(started[r.startPosition]) << "two cars from one place";
            started[r.startPosition] = true;
            if (r.slot == player) {
                char text[64];
                standingsCellText(i, COL_START, text);
                EXPECT_EQ(text, std::to_string(grid));
            }
        }
        Close(accel, SCREEN_REPLACE);
        Close(hub, SCREEN_BACK);
        EXPECT_FALSE(weekendIsActive());
    }
}

// The dedicated host saves the race's replay when the race is left; its log says
// "Replay Saved" only when the file was written.
TEST_F(Weekend, TheHostsAutoReplayIsLoggedSavedOnlyWhenItWas) {
    for (int i = 0; i < 3; ++i) Press(HUB_NEXT_SESSION);
    ASSERT_EQ(sessionCurKind(), 5);
    const int32_t race = sessionCurIndex();
    const char* settings = "stn autorpl replay 1";
    serverArgsReset();
    ASSERT_TRUE(serverArgsParse(settings, 0));
    setOxloServerContext(settings);
    const int32_t logBefore = g_prefs.multiLog;
    g_prefs.multiLog = 1;
    multiLogOpen();
    ASSERT_TRUE(multiLogIsOpen());
    const struct {
        bool diskFull;
        const char* logged;
    } cases[] = {{true, "The auto-replay could not be saved: autorpl.rpl"},
                 {false, "Replay Saved"}};
    std::vector<std::string> logged;
    for (const auto& c : cases) {
        gameLockEnter();
        sessionGoTo(race);
        replayStartRecording();
        for (int i = 0; i < 5; ++i) replayRecordTick();
        gameLockLeave();
        ASSERT_EQ(sessionCurKind(), 5);
        if (c.diskFull) vxFaultSet(VX_FAULT_WRITE, "autorpl.rpl", ENOSPC, -1);
        Press(HUB_NEXT_SESSION);
        vxFaultClear();
    }
    multiLogClose();
    g_prefs.multiLog = logBefore;
    oxloContextReset();
    serverArgsReset();
    std::ifstream in(std::filesystem::path(s_home) / "EXPORTS" / "autorpl.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // Each outcome once, the failure's first: a failed save never reads as saved.
    const size_t failed = log.find(cases[0].logged), saved = log.find(cases[1].logged);
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(saved, std::string::npos) << log;
    EXPECT_LT(failed, saved) << log;
    EXPECT_EQ(log.find(cases[1].logged, saved + 1), std::string::npos) << log;
    const std::filesystem::path replay = std::filesystem::path(s_home) / "REPLAYS" / "autorpl.rpl";
    EXPECT_GT(std::filesystem::file_size(replay), 0u);
    std::filesystem::remove(replay);
}

// Leaving the weekend saves the track's records; a save the disk refuses is told.
TEST_F(Weekend, TrackRecordsThatCannotBeSavedAreTold) {
    const struct {
        bool diskFull;
        std::vector<std::string> asked;
    } cases[] = {{false, {}}, {true, {"The track records could not be saved."}}};
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            ASSERT_TRUE(StartWeekend());
            ASSERT_NE(Open(hub), nullptr);
        }
        first = false;
        asked.clear();
        if (c.diskFull) vxFaultSet(VX_FAULT_WRITE, "records.txt", ENOSPC, -1);
        Close(hub, SCREEN_BACK);
        vxFaultClear();
        EXPECT_EQ(asked, c.asked) << c.diskFull;
        EXPECT_FALSE(weekendIsActive());
    }
}

// On the replay screen the pointer reaches the tape buttons under the normal view, and the
// full-screen view only while it is on.
TEST_F(Weekend, TheReplayScreensButtonsTakeThePointer) {
    CReplaySimWindow* replay = replayWindowGet();
    Workspace* ws = Open(replay);
    ASSERT_NE(ws, nullptr);
    auto hit = [&](Widget* w) {
        const Rect& r = w->sprite->GetRect();
        const Rect at = ws->GetRect();
        return ws->sprite.WidgetAtPoint(at.x0 + (r.x0 + r.x1) / 2, at.y0 + (r.y0 + r.y1) / 2);
    };
    Widget* full = Find(replay, "gfxFullHires");
    ASSERT_NE(full, nullptr);
    for (bool on : {false, true, false}) {
        replay->m_widgets.SetFullScreen(on);
        for (const char* name : {"btnStart", "btnRewind", "btnPlay", "btnEnd", "btnCamUp"}) {
            Widget* w = Find(replay, name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(hit(w), on ? full : w) << name << (on ? " in full screen" : "");
        }
    }
    // The speed label's layout gives its right-hand anchor (no size): it sizes itself to
    // its text, ending at the anchor inside the view.
    Widget* speed = Find(replay, "lblspeed");
    Widget* view = Find(replay, "gfxReplay");
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(view, nullptr);
    char text[16];
    replaySpeedText(text, sizeof text, 45 * 586);
    speed->SetText(text);
    const Rect& r = speed->sprite->GetRect();
    EXPECT_GT(r.Width(), 20);
    EXPECT_GT(r.Height(), 8);
    EXPECT_EQ(r.x1, 480);
    EXPECT_TRUE(view->sprite->GetRect().Contains(r));
    Close(replay);
}

TEST(WeekendAccel, APlayerWhoHasTakenTheFlagIsAskedThePlainQuestion) {
    char text[256];
    RaceCar car{};
    car.finished = 1;
    weekendAccelQuestion(text, sizeof text, &car);
    EXPECT_STREQ(text, msgText(645));
    weekendAccelQuestion(text, sizeof text, nullptr);
    EXPECT_STREQ(text, msgText(645));
}

// A click on "<<" (or ">>") shorter than a tick still steps the tape: its release does not
// take its press's place before the tick has run it; at the tape's end too.
TEST_F(Weekend, AClickOnTheRewindButtonStepsTheTapeBack) {
    gameLockEnter();
    replayStartRecording();
    for (int i = 0; i < 40; ++i) replayRecordTick();
    gameLockLeave();
    CReplaySimWindow* replay = replayWindowGet();
    ASSERT_NE(Open(replay), nullptr);
    ReplayWidgets& tape = replay->m_widgets;
    auto ticks = [&](int n) {
        gameLockEnter();
        for (int i = 0; i < n; ++i) tape.Tick();
        gameLockLeave();
    };
    tape.Command(13); // the end
    ticks(4);
    const int32_t end = replayFrameCounter();
    ASSERT_GT(end, 10);
    tape.Command(21); // pressed and let go at once
    tape.Command(22);
    ticks(4);
    const int32_t back = replayFrameCounter();
    EXPECT_LT(back, end) << "the click rewound nothing";
    tape.Command(19);
    tape.Command(20);
    ticks(4);
    EXPECT_GT(replayFrameCounter(), back) << "the click went nowhere";
    Close(replay);
    gameLockEnter();
    replayStopRecording();
    gameLockLeave();
}

// An 8-bit PCX as the data kit writes it: its indices and its palette.
struct Pcx {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> pixels, palette;
};
bool readPcx(const std::filesystem::path& path, Pcx* out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 128 + 769) return false;
    out->w = (b[8] | b[9] << 8) - (b[4] | b[5] << 8) + 1;
    out->h = (b[10] | b[11] << 8) - (b[6] | b[7] << 8) + 1;
    const int32_t line = b[66] | b[67] << 8;
    std::vector<uint8_t> rows;
    for (size_t i = 128; i < b.size() - 769 && rows.size() < size_t(line) * out->h;) {
        int32_t run = 1;
        uint8_t v = b[i++];
        if ((v & 0xC0) == 0xC0) run = v & 0x3F, v = b[i++];
        rows.insert(rows.end(), size_t(run), v);
    }
    for (int32_t y = 0; y < out->h; ++y)
        for (int32_t x = 0; x < out->w; ++x) out->pixels.push_back(rows[size_t(y * line + x)]);
    out->palette.assign(b.end() - 768, b.end());
    return out->w > 0 && out->h > 0;
}

// The green flag is green wherever it flies: in the track's palette (the driving screen) and
// in the game's (the weekend hub's and the replay screen's flag beside the view), not dark
// red with pale edges.
TEST(FlagPictures, TheGreenFlagIsGreenInBothPalettes) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(home, nullptr);
    const std::filesystem::path h(home);
    Pcx flag, screen, track;
    ASSERT_TRUE(readPcx(h / "EFFECTS" / "HG0000.pcx", &flag));
    ASSERT_TRUE(readPcx(h / "LAYOUT" / "weekend.pcx", &screen));
    ASSERT_TRUE(readPcx(h / "TRACKS" / "CRESTON" / "sunny.pcx", &track));
    auto green = [](const std::vector<uint8_t>& p, uint8_t i) {
        const int32_t r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
        return g > r + 40 && g > b + 40;
    };
    int32_t cloth = 0, wrong = 0;
    for (uint8_t i : flag.pixels) {
        if (!green(track.palette, i)) continue;
        ++cloth;
        if (!green(screen.palette, i)) ++wrong;
    }
    EXPECT_GT(cloth, 100) << "no green cloth in the track's palette";
    EXPECT_EQ(wrong, 0) << "of " << cloth << " green pixels, in the hub's palette";
}

TEST(WeekendLatency, HundredthsHaveTwoDigits) {
    char text[96];
    weekendLatencyText(text, sizeof text, "Ada", 75, 98, 1000);
    EXPECT_STREQ(text, "Ada: 1.25(75) qual: 98 totSend: 1000");
    weekendLatencyText(text, sizeof text, "Ada", 61, 100, 5);
    EXPECT_STREQ(text, "Ada: 1.01(61) qual: 100 totSend: 5");
}

TEST(WeekendStartInfo, TheHostsBlockMustFitTheField) {
    auto block = [](int32_t step, int32_t field, int32_t badCar) {
        SessionStateMsg b{};
        b.answer = 1;
        b.full = true;
        b.step = (uint8_t)step;
        for (int i = 0; i < field - 1; ++i) b.order[i] = (uint8_t)(i + 1);
        if (badCar >= 0) b.order[5] = (uint8_t)badCar;
        b.order[44] = (uint8_t)field;
        return b;
    };
    const struct {
        int32_t step, field, badCar;
        bool valid;
    } cases[] = {{2, 11, -1, true},  {5, 11, -1, true}, {6, 11, -1, false}, {2, 11, 200, false},
                 {2, 11, 11, false}, {2, 0, -1, false}, {2, 45, -1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(weekendStartInfoValid(block(c.step, c.field, c.badCar), 44, 5, 44), c.valid)
            << c.step << " " << c.field << " " << c.badCar;
    // A question (no starting order with it) is no start.
    SessionStateMsg ask = block(2, 11, -1);
    ask.full = false;
    EXPECT_FALSE(weekendStartInfoValid(ask, 44, 5, 44));
}

// ---- the dedicated host's clock ----

struct ClockWorld {
    int32_t players = 2, left = 0, kind = 2, step = 1, openMinutes = 15;
    bool finished = false, over = false, isOver = false, flagged = false;
    std::vector<std::string> broadcast, chat, kicks;
    std::vector<int32_t> keys;
    int32_t saves = 0;
} g_clock;

HostClockIo fakeIo() {
    return HostClockIo{[] { return g_clock.players; },
                       [] { return g_clock.left; },
                       [] { return g_clock.kind; },
                       [] { return g_clock.step; },
                       [] { return g_clock.finished; },
                       [] { return g_clock.over; },
                       [] { return g_clock.isOver; },
                       [] { return g_clock.flagged; },
                       [] { return g_clock.openMinutes; },
                       [](const char* t) { g_clock.broadcast.push_back(t); },
                       [](const char* t) { g_clock.chat.push_back(t); },
                       [](const char* t) { g_clock.kicks.push_back(t); },
                       [](int32_t k) { g_clock.keys.push_back(k); },
                       [] { ++g_clock.saves; }};
}

TEST(HostClock, TimeWarningsAndTheAdvanceAtZero) {
    g_clock = ClockWorld{};
    HostClock clock;
    const HostClockIo io = fakeIo();
    const struct {
        int32_t left;
        const char* text;
    } ticks[] = {{61000, nullptr},  {59967, "1 MINUTE LEFT IN SESSION"},
                 {45010, nullptr},  {44977, "45 SECONDS LEFT IN SESSION"},
                 {180500, nullptr}, {179000, "3 MINUTES LEFT IN SESSION"}};
    for (const auto& t : ticks) {
        g_clock.broadcast.clear();
        g_clock.left = t.left;
        hostClockTick(&clock, io);
        if (t.text) {
            ASSERT_EQ(g_clock.broadcast.size(), 1u) << t.left;
            EXPECT_EQ(g_clock.broadcast[0], t.text);
            EXPECT_EQ(g_clock.chat.back(), t.text);
        } else {
            EXPECT_TRUE(g_clock.broadcast.empty()) << t.left;
        }
    }
    g_clock.left = 0;
    for (int i = 0; i < 3; ++i) hostClockTick(&clock, io);
    EXPECT_EQ(g_clock.keys, (std::vector<int32_t>{VK_KEY_F9, VK_TIMER_TICK})) << "once";
}

TEST(HostClock, TheTrackClosesAfterTheRace) {
    g_clock = ClockWorld{};
    g_clock.finished = true;
    g_clock.kind = 6;
    HostClock clock;
    const HostClockIo io = fakeIo();
    hostClockTick(&clock, io);
    ASSERT_EQ(g_clock.broadcast.size(), 1u);
    EXPECT_EQ(g_clock.broadcast[0], "Track closes in 15 minutes");
    for (int i = 1; i < 1800; ++i) hostClockTick(&clock, io);
    EXPECT_EQ(g_clock.broadcast.size(), 1u);
    hostClockTick(&clock, io);
    EXPECT_EQ(g_clock.broadcast.back(), "Track closes in 14 minutes");
    for (int i = 1801; i < 27000; ++i) hostClockTick(&clock, io);
    EXPECT_TRUE(g_clock.kicks.empty());
    hostClockTick(&clock, io);
    EXPECT_EQ(g_clock.kicks, (std::vector<std::string>{"Track closed!"}));
    for (int i = 0; i < 120; ++i) hostClockTick(&clock, io);
    EXPECT_NE(clock.closingTicks, -1);
    hostClockTick(&clock, io);
    EXPECT_EQ(clock.closingTicks, -1) << "left 121 ticks after the kick";
    EXPECT_EQ(g_clock.chat.back(), "Tiny Orvel has left the building");
    EXPECT_EQ(g_clock.keys, (std::vector<int32_t>{VK_KEY_F8, VK_TIMER_TICK}));
}

TEST(HostClock, TheRaceEndSavesTheResultsOnce) {
    g_clock = ClockWorld{};
    g_clock.kind = 5;
    g_clock.step = 4;
    g_clock.over = g_clock.isOver = g_clock.flagged = true;
    HostClock clock;
    const HostClockIo io = fakeIo();
    for (int i = 0; i < 5; ++i) hostClockTick(&clock, io);
    EXPECT_EQ(g_clock.saves, 1);
    EXPECT_EQ(g_clock.keys, (std::vector<int32_t>{VK_KEY_F9}));
}

} // namespace
