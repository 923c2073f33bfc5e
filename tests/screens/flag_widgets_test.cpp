// The flag pictures in "EFFECTS" and the picture widgets that show them, driven by the flag
// display's state.
#include "tests/ui/widgets/w_harness.h"

#include "screens/screens.h"
#include "sim/race/race.h"
#include "sim/race/race_events.h"

#include <cstdio>
#include <filesystem>

namespace {

using wt::Rec;
using wt::Screen;

// Set 0 is HNOFLAG; sets 1..7 as the flag states number them.
struct SetFiles {
    const char* name;
    int32_t frames, first;
};
constexpr SetFiles kSets[8] = {{"HNOFLAG", 1, 0}, {"HG", 16, 0}, {"HY", 16, 0},   {"HW", 16, 0},
                               {"HB", 16, 0},     {"HWB", 8, 1}, {"HCHK", 16, 0}, {"HWY", 8, 0}};

class FlagWidgets : public wt::WidgetTest {
protected:
    void SetUp() override {
        wt::WidgetTest::SetUp();
        // The race asks for the pictures through its event, as the shell wires it.
        raceEventsSubscribe(screensRaceEvents());
        std::filesystem::create_directories(home / "EFFECTS");
        // Each picture tells its set by its width and its frame by its height.
        for (int32_t set = 0; set < 8; ++set) {
            for (int32_t i = 0; i < kSets[set].frames; ++i) {
                char name[32];
                if (set == 0)
                    std::snprintf(name, sizeof name, "HNOFLAG.PCX");
                else
                    std::snprintf(name, sizeof name, "%s%04d.pcx", kSets[set].name,
                                  kSets[set].first + i);
                const int32_t w = 10 + set, h = 1 + i;
                ASSERT_TRUE(
                    uifix::writePcx(home / "EFFECTS" / name, w, h, std::vector<uint8_t>(w * h, 7)));
            }
        }
        Picture("own.pcx", 5, 5);
    }
    void TearDown() override {
        flagsEnd();
        raceEventsUnsubscribe(screensRaceEvents());
        wt::WidgetTest::TearDown();
    }
    // The set and frame a widget shows; -1, -1 for no picture.
    static std::pair<int32_t, int32_t> shown(StampArt* w) {
        Bitmap* b = w->GetPicture();
        if (!b) return {-1, -1};
        return {bitmapWidth(b) - 10, bitmapHeight(b) - 1};
    }
};

TEST_F(FlagWidgets, PicturesBySetAndFrame) {
    ASSERT_TRUE(flagsBegin());
    Screen s({Rec("gfxFlag", WT_STAMP_ART, 10, 10).Text(LR_TEXT224, "own.pcx")});
    StampArt* w = s.As<StampArt>("gfxFlag");
    ASSERT_TRUE(w && w->GetPicture());
    Bitmap* own = w->GetPicture();
    ASSERT_TRUE(flagsSetWidget(w));
    EXPECT_EQ(shown(w), std::make_pair(0, 0)) << "a registered widget shows no flag";
    flagsShow(2, 17);
    EXPECT_EQ(shown(w), std::make_pair(2, 1)) << "16 frames round";
    flagsShow(5, 9);
    EXPECT_EQ(shown(w), std::make_pair(5, 1)) << "8 frames of the second black flag";
    flagsShow(8, 3);
    EXPECT_EQ(shown(w), std::make_pair(5, 1)) << "no set above 7";
    flagsShow(7, -1);
    EXPECT_EQ(shown(w), std::make_pair(7, 7));
    flagsUnsetWidget(w);
    EXPECT_EQ(w->GetPicture(), own) << "its own picture back";
    flagsShow(1, 0);
    EXPECT_EQ(w->GetPicture(), own) << "no longer a flag widget";
}

// "f0", "f1", ...: made with snprintf, as GCC 12's optimiser warns of an overlapping copy in
// the inlined string concatenation.
std::string flagName(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "f%d", i);
    return text;
}

TEST_F(FlagWidgets, SixWidgetsAtMost) {
    std::vector<Rec> recs;
    for (int i = 0; i < 7; ++i) recs.push_back(Rec(flagName(i), WT_STAMP_ART, 10 * i, 0));
    Screen s(recs);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(flagsSetWidget(s.W(flagName(i))));
    EXPECT_FALSE(flagsSetWidget(s.W("f6"))) << "Out of Widgets in flagsSetWidget()";
    Screen other({Rec("x", WT_LABEL, 0, 0).Font("F3")});
    EXPECT_FALSE(flagsSetWidget(other.W("x"))) << "only picture widgets show flags";
    for (int i = 0; i < 6; ++i) flagsUnsetWidget(s.W(flagName(i)));
    EXPECT_TRUE(flagsSetWidget(s.W("f6")));
    flagsUnsetWidget(s.W("f6"));
}

TEST_F(FlagWidgets, AMissingFrameLoadsNothing) {
    std::filesystem::remove(home / "EFFECTS" / "HW0011.pcx");
    EXPECT_FALSE(flagsBegin());
    Screen s({Rec("gfxFlag", WT_STAMP_ART, 10, 10)});
    StampArt* w = s.As<StampArt>("gfxFlag");
    ASSERT_TRUE(flagsSetWidget(w));
    flagsShow(3, 4);
    EXPECT_EQ(shown(w), std::make_pair(-1, -1)) << "without pictures nothing is shown";
    flagsUnsetWidget(w);
}

TEST_F(FlagWidgets, TheDisplayDrivesTheWidgets) {
    ASSERT_TRUE(flagsBegin());
    Screen s({Rec("gfxFlag", WT_STAMP_ART, 10, 10)});
    StampArt* w = s.As<StampArt>("gfxFlag");
    ASSERT_TRUE(flagsSetWidget(w));
    flagDisplayReset();
    flagShowGreen(); // pending: the time line runs in full
    flagShowYellow();
    flagWidgetsUpdate();
    EXPECT_EQ(shown(w), std::make_pair(2, 0));
    for (int i = 0; i < 6; ++i) flagTick();
    flagWidgetsUpdate();
    EXPECT_EQ(shown(w), std::make_pair(2, 3)) << "a frame every second step";
    flagShowCheckered();
    flagWidgetsUpdate();
    EXPECT_EQ(shown(w), std::make_pair(6, 0));
    for (int i = 0; i < 1350; ++i) flagTick();
    EXPECT_FALSE(flagDisplayActive());
    flagWidgetsUpdate();
    EXPECT_EQ(shown(w), std::make_pair(0, 0)) << "the display has ended";
    flagsUnsetWidget(w);
}

} // namespace
