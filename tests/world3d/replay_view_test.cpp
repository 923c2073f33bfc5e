// The replay view on the sample oval through libvexsoft.so at 640 x 480: a recorded pack of
// cars played back and drawn from the replay cameras. The TV and blimp pictures of a fixed
// frame are golden frames (saved as PNG beside the test, hashes in tests/world3d/golden.txt);
// every camera mode draws its own picture; the viewed car is followed, waited for and replaced.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/world3d/w3d_cars.h"
#include "tests/world3d/w3d_golden.h"
#include "tests/world3d/w3d_scene.h"
#include "screens/screens_local.h"
#include "tests/fixtures/locked_ticker.h"
#include "world3d/replay_local.h"

#include <cstdlib>
#include <set>

namespace {

constexpr int32_t FOOT = 6000;
constexpr int32_t CARS = 7; // the pace car's slot unused, six cars
constexpr int32_t STEPS = 80;
constexpr int32_t SPEED = 100000;

int32_t wrap(int64_t d) {
    const int64_t L = g_track.length;
    return int32_t(((d % L) + L) % L);
}

// Cars 1..6 two by two on the racing line through the front straight.
ReplayStepInput stepAt(int32_t i, int32_t missing = -1) {
    ReplayStepInput in{};
    const int32_t start = wrap(-1400 * FOOT);
    for (int32_t c = 1; c < CARS; ++c) {
        if (c == missing) continue;
        ReplayStepCar& r = in.order[in.orderCount++];
        const int32_t row = (c - 1) / 2;
        r.slot = c;
        r.distance = wrap(int64_t(start) + int64_t(i) * SPEED - row * 30 * FOOT);
        r.lateral = lineLateralAt(LINE_RACE, r.distance) + ((c & 1) ? -5 : 5) * FOOT;
        r.heading = BinaryAngle(int32_t(c - 3) << 22);
        r.wheelAngle = BinaryAngle(uint32_t(i * 9) << 24);
    }
    in.slots = CARS;
    for (int32_t c = 0; c < CARS; ++c) {
        in.lapsToGo[c] = 10;
        in.position[c] = c;
    }
    return in;
}

class ReplayView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::string error;
        g_gameOptions.drawAhead = 3;
        s_ok = s_scene.Begin(home, 640, "CRESTON", &error) && w3dcars::begin(&error);
        ASSERT_TRUE(s_ok) << error;
        ASSERT_TRUE(trackChDir() && trackCamsRead("CRESTON.cam") && camScriptsLoad("CRESTON.scr"));
        replayViewSetBackdrop(s_scene.sky, s_scene.horizon);
    }
    static void TearDownTestSuite() {
        replayViewSetBackdrop(nullptr, nullptr);
        replayFree();
        camScriptsFree();
        trackCamsFree();
        w3dcars::end();
        s_scene.End();
    }
    void SetUp() override {
        ASSERT_TRUE(s_ok);
        g_gameOptions.detail[7] = 1;
        mirrorsSetActive(false);
        effectsReset();
    }

    // A replay of the pack, with car `missing` left out of steps from..to.
    static void Record(int32_t missing = -1, int32_t from = 0, int32_t to = 0) {
        ASSERT_TRUE(replayRingAllocate(2000000));
        g_replay.header.carCount = CARS;
        g_replay.header.viewedCar = 1;
        replayRingReset(stepAt(0));
        for (int32_t i = 0; i < STEPS; ++i)
            replayRingRecord(stepAt(i, i >= from && i < to ? missing : -1));
        g_replay.recording = false;
        g_replay.viewedCar = 1;
        camReset();
        replayEnter(-1);
    }
    static void To(int32_t frame) {
        while (replayFrameCounter() < frame && replayStepForward()) {
        }
    }
    static std::vector<uint32_t> Draw(int32_t mode) {
        camSetMode(mode);
        replayPrepareFrame();
        replayPublishFrame();
        s_scene.DrawWith(replayPublishedCamera()->fieldOfView,
                         [] { EXPECT_TRUE(replayDrawView()); });
        return s_scene.Pixels();
    }

    static w3dscene::Scene s_scene;
    static bool s_ok;
};

w3dscene::Scene ReplayView::s_scene;
bool ReplayView::s_ok = false;

TEST_F(ReplayView, GoldenFramesFromTheTvCameraAndTheBlimp) {
    Record();
    To(40);
    Draw(0);
    w3dgolden::check("replay_tv", s_scene);
    // The blimp drifts towards the car tick by tick: a few ticks in, as a viewer sees it.
    camSetMode(11);
    for (int32_t k = 0; k < 10; ++k) replayPrepareFrame();
    Draw(11);
    w3dgolden::check("replay_blimp", s_scene);
    // From the driver's seat: the track ahead through the car's own cockpit.
    Draw(4);
    w3dgolden::check("replay_incar", s_scene);
}

// The view widget draws the track in its own palette whatever palette the screen made current,
// and leaves the screen's palette current for the widgets drawn after it.
TEST_F(ReplayView, TheViewWidgetDrawsInTheTracksPaletteAndGivesTheScreensBack) {
    Record();
    To(40);
    const std::vector<uint32_t> wanted = Draw(0);
    // Current palettes are held by pointer: these two stay for the run.
    static Palette *track = nullptr, *screen = nullptr;
    if (!track) {
        ASSERT_TRUE(paletteAlloc(&track) && paletteAlloc(&screen));
    }
    uint32_t trackEntries[256] = {};
    paletteGetCurrent(trackEntries, 0, 256);
    for (int32_t i = 0; i < 256; ++i) {
        paletteSetEntry(track, i, trackEntries[i]);
        paletteSetEntry(screen, i, 0xFFC00000u); // every index red
    }
    paletteSetCurrent(screen, 0, 256);
    const BinaryAngle fov = replayPublishedCamera()->fieldOfView;
    // Sanity: drawn straight in the screen's palette, the picture is not the track's.
    s_scene.DrawWith(fov, [] { EXPECT_TRUE(replayDrawView()); });
    EXPECT_NE(s_scene.Pixels(), wanted);
    ReplayViewDraw view;
    ASSERT_TRUE(trackChDir());
    ASSERT_TRUE(view.LoadTrackPalette(false));
    s_scene.DrawWith(fov, [&] { view.Draw(0); });
    const std::vector<uint32_t> got = s_scene.Pixels();
    EXPECT_EQ(got, wanted);
    size_t green = 0;
    for (uint32_t p : got) {
        const uint32_t r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        green += g > r + 16 && g > b + 16;
    }
    EXPECT_GT(green, got.size() / 20) << "the grass is green";
    uint32_t after[256];
    paletteGetCurrent(after, 0, 256);
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(after[i], 0xFFC00000u) << "entry " << i;
    view.FreeTrackPalette();
    paletteSetCurrent(track, 0, 256);
}

TEST_F(ReplayView, EveryCameraModeDrawsItsOwnPicture) {
    Record();
    To(30);
    std::set<uint64_t> pictures;
    for (int32_t mode = 0; mode < CAM_MODES; ++mode) {
        const std::vector<uint32_t> px = Draw(mode);
        ASSERT_EQ(px.size(), size_t(640 * 480));
        size_t lit = 0;
        for (uint32_t p : px) lit += p != 0;
        EXPECT_GT(lit, px.size() / 4) << "mode " << mode;
        pictures.insert(w3dscene::frameHash(px));
    }
    // Mode 1 is the second script, the same as the first on a track with one.
    EXPECT_GE(pictures.size(), size_t(CAM_MODES - 1));
}

TEST_F(ReplayView, AMissingViewedCarIsWaitedForThenReplaced) {
    Record(1, 10, 200);
    To(9);
    replaySetViewedCar(1);
    g_replay.state = RP_PLAY;
    for (int32_t tick = 0; tick < 59; ++tick) {
        replayAdvance();
        EXPECT_EQ(replayViewedCar(), 1) << tick;
    }
    replayAdvance();
    EXPECT_NE(replayViewedCar(), 1);
    EXPECT_TRUE(g_replay.cur.present[replayViewedCar()]);
}

TEST_F(ReplayView, WheelsTurnWithTheCarsSpeed) {
    Record();
    To(20);
    g_replay.state = RP_PLAY;
    const BinaryAngle before = replayWheelSpin(2);
    replayAdvance();
    // At racing speed the wheels turn by a fixed 135 degrees a step.
    EXPECT_GT(replayWheelSpeed(2), 2513);
    EXPECT_EQ(replayWheelSpin(2) - before, 0x60000000u);
    // Pausing leaves them where they are.
    g_replay.state = RP_PAUSE;
    const BinaryAngle held = replayWheelSpin(2);
    replayAdvance();
    EXPECT_EQ(replayWheelSpin(2), held);
}

// A race behind the replay screen: the tick thread records each step and plays the tape on
// (under the game lock), while the window loop publishes under the lock and draws outside
// it. The draw reads only the published picture, wheels included.
TEST_F(ReplayView, TheDrawReadsOnlyThePublishedPictureWhileTheTickRecordsAndPlays) {
    Record();
    To(10);
    g_replay.state = RP_PLAY;
    g_replay.recording = true;
    camSetMode(0);
    int32_t step = STEPS, pass = 0;
    {
        LockedTicker ticker([&] {
            replayRingRecord(stepAt(step++ % STEPS));
            if (pass++ % 2 == 0) {
                replayKeepPrevious();
                replayAdvance();
                replayInterpolate();
            } else {
                replayPrepareFrame();
            }
        });
        ASSERT_TRUE(ticker.Started());
        for (int32_t frame = 0; frame < 40; ++frame) {
            ASSERT_TRUE(ticker.WaitPasses(2));
            gameLockEnter();
            replayPublishFrame();
            gameLockLeave();
            s_scene.DrawWith(replayPublishedCamera()->fieldOfView, [] { replayRender(); });
        }
    }
    g_replay.recording = false;
    EXPECT_GT(replayFrameCounter(), 10);
    const std::vector<uint32_t> px = s_scene.Pixels();
    EXPECT_GT(std::set<uint32_t>(px.begin(), px.end()).size(), 8u) << "the replay drew nothing";
}

} // namespace
