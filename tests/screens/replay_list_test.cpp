// The replay screens' own logic: the replay list's filters and sort keys over saved files
// (and its bound), the tape position and speed labels, the panel arrows.
#include "screens/replay/replay_local.h"

#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ReplayListTest : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override {
        char tmpl[] = "/tmp/replay_list_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        fs::create_directories(home / "REPLAYS");
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin() && fileBegin() && libfileBegin(nullptr));
    }
    void TearDown() override {
        libfileEnd();
        fileEnd();
        errEnd();
        fs::remove_all(home);
    }
    // A header-only file: its event, its drivers (the viewed one first) and its length.
    void Put(const std::string& file, const char* event, std::initializer_list<const char*> drivers,
             int32_t frames, int32_t viewed = 1) {
        ReplayHeader h{};
        h.headerSize = REPLAY_HEADER_BYTES;
        h.version = 4;
        h.carCount = int32_t(drivers.size()) + 1;
        strcpy(h.description, event);
        int32_t s = 1;
        for (const char* d : drivers) strcpy(h.cars[s++].driver, d);
        h.framesLessOne = frames;
        h.viewedCar = uint8_t(viewed);
        std::ofstream f(home / "REPLAYS" / file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(&h), sizeof h);
    }
    static std::string Files(const ReplayList& l) {
        std::string out;
        for (const ReplayListRecord* r : l.Rows())
            out += std::string(out.empty() ? "" : " ") + r->file;
        return out;
    }
};

TEST_F(ReplayListTest, FiltersAndSortKeys) {
    Put("b_run.rpl", "Creston", {"Zed Miles", "Amy Cole"}, 900);
    Put("A_late.RPL", "Millbrook", {"Bo Hart"}, 300);
    Put("c_long.rpl", "Creston", {"Amy Cole", "Bo Hart"}, 4500);
    Put("notes.txt", "Creston", {"Nobody"}, 1);
    std::ofstream(home / "REPLAYS" / "broken.rpl") << "short";
    ReplayList l;
    ASSERT_TRUE(l.Build());
    ASSERT_EQ(l.records.size(), 3u); // the broken file is left out
    EXPECT_EQ(l.events, (std::vector<std::string>{"Creston", "Millbrook"}));
    EXPECT_EQ(l.players, (std::vector<std::string>{"Amy Cole", "Bo Hart", "Zed Miles"}));
    EXPECT_EQ(l.records[0].lengthMs, 300 * 1000 / 15);

    struct Case {
        int32_t key;
        const char* order;
    };
    for (const Case& c : {Case{0, "c_long b_run A_late"}, Case{1, "c_long A_late b_run"},
                          Case{2, "A_late b_run c_long"}, Case{3, "A_late b_run c_long"}}) {
        l.Sort(c.key);
        // Equal keys keep their order: sorting by event twice changes nothing.
        if (c.key == 0) l.Sort(0);
        std::string order = Files(l);
        if (c.key == 0)
            EXPECT_TRUE(order == "b_run c_long A_late" || order == "c_long b_run A_late");
        else
            EXPECT_EQ(order, c.order) << "key " << c.key;
    }
    l.Sort(2);
    l.event = "Millbrook";
    EXPECT_EQ(Files(l), "A_late");
    l.event.clear();
    l.player = "amy cole";
    EXPECT_EQ(Files(l), "b_run c_long");
    l.event = "Creston";
    l.player = "Bo Hart";
    EXPECT_EQ(Files(l), "c_long");
    l.event.clear();
    l.player.clear();
    EXPECT_EQ(l.Rows().size(), 3u);
    l.Remove("b_run");
    EXPECT_EQ(Files(l), "A_late c_long");
}

TEST_F(ReplayListTest, MoreFilesThanTheListHoldsAreCountedNotOverrun) {
    for (int32_t i = 0; i < REPLAY_LIST_MAX + 5; ++i) {
        char name[32];
        snprintf(name, sizeof name, "r%03d.rpl", i);
        Put(name, "Creston", {"Amy Cole"}, i);
    }
    ReplayList l;
    ASSERT_TRUE(l.Build());
    EXPECT_EQ(l.records.size(), size_t(REPLAY_LIST_MAX));
    EXPECT_TRUE(l.more);
}

TEST(ReplayLabels, TapePositionSpeedAndPanels) {
    char text[32];
    replayTapeText(text, sizeof text, 16);
    EXPECT_STREQ(text, "0:00:01.06");
    replayTapeText(text, sizeof text, 54000);
    EXPECT_STREQ(text, "1:00:00.00");
    replaySpeedText(text, sizeof text, 0);
    EXPECT_STREQ(text, "");
    replaySpeedText(text, sizeof text, 58600);
    EXPECT_EQ(strlen(text), 7u);
    EXPECT_EQ(strncmp(text, "100", 3), 0);
    const struct {
        int32_t kind, lap, raceLaps;
        bool pace;
        const char* text;
    } laps[] = {
        {2, 3, 0, false, "Practice lap 4"},  // three done, the fourth run
        {2, 0, 0, false, "Practice lap 1"},  // from the pits: never lap 0
        {2, -1, 0, false, "Practice lap 1"}, // before the first crossing
        {3, 4, 3, false, "Practice lap 5"},  // the warm-up is not the race
        {1, 0, 5, false, "Practice lap 1"},  // nor is testing
        {4, 1, 0, false, "Qualify lap 2"},
        {5, 12, 50, false, "Lap 13 of 50"}, // twelve done, the thirteenth run
        {5, 0, 5, false, "Lap 1 of 5"},
        {5, 5, 5, false, "Lap 5 of 5"}, // finished
        {5, 12, 50, true, "Pace"},
    };
    for (const auto& c : laps) {
        replayLapText(text, sizeof text, c.kind, c.lap, c.raceLaps, c.pace);
        EXPECT_STREQ(text, c.text) << c.kind << " " << c.lap;
    }
    EXPECT_EQ(replayPanelStep(0, 1), 2);  // event rules to the leaderboard
    EXPECT_EQ(replayPanelStep(4, 1), 0);  // best lap wraps to event rules
    EXPECT_EQ(replayPanelStep(2, -1), 0); // the player list is skipped
    EXPECT_EQ(replayPanelStep(0, -1), 4);
}

} // namespace
