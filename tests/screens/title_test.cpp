// The title screen with a fake movie player: a second's wait without a movie (or with
// "NOVIDEO"), five ticks after the movie's end or a skip, back at once when returned to; the
// movie chosen by the machine's class, its sound given the mixer, copied at the drawing area
// in the screen's format one frame a redraw, and closed whichever way the screen is left. With
// the real player, the movie's sound track is heard until the movie is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "platform/audio/audio.h"
#include "screens/screens_local.h"
#include "tests/fixtures/ui_fixtures.h"
#include "tests/platform/audio/audio_probe.h"
#include "tests/ui/ui_test_raster.h"

namespace {

struct FakePlayer {
    std::vector<std::string> opened;
    std::vector<VideoSoundOpen> soundSystems; // as each open found it
    bool opens = true;
    VideoMovie movie{};
    int closes = 0, decodes = 0;
    std::vector<std::pair<int32_t, int32_t>> copiedAt;
    uint32_t copyFlags = 0;
    int32_t early = 0; // what wait answers
    VideoSoundOpen soundSystem = nullptr;
} g_player;

bool fakeSetSound(VideoSoundOpen open, void*) {
    g_player.soundSystem = open;
    return true;
}
VideoMovie* fakeOpen(const char* name, uint32_t) {
    g_player.opened.push_back(name);
    g_player.soundSystems.push_back(g_player.soundSystem);
    if (!g_player.opens) return nullptr;
    g_player.movie.frameNum = 1;
    return &g_player.movie;
}
int32_t fakeWait(VideoMovie*) {
    return g_player.early;
}
int32_t fakeDoFrame(VideoMovie*) {
    ++g_player.decodes;
    return 1;
}
int32_t fakeCopy(VideoMovie*, void*, int32_t, int32_t, int32_t x, int32_t y, uint32_t flags) {
    g_player.copiedAt.push_back({x, y});
    g_player.copyFlags = flags;
    return 0;
}
void fakeNext(VideoMovie* m) {
    ++m->frameNum;
}
void fakeClose(VideoMovie*) {
    ++g_player.closes;
}

std::vector<uint16_t> g_screen(800 * 600);
int32_t g_pixelType = PIXEL_565;
bool fakeLock(ScreenLock* lock) {
    lock->pixels = g_screen.data();
    lock->pitch = 1600;
    lock->pixelType = g_pixelType;
    return true;
}
void fakeUnlock(ScreenLock* lock) {
    lock->pixels = nullptr;
}

// The title layout's two widgets that the screen looks up, in a window at (10, 20).
struct TitleLayout {
    TitleLayout() {
        std::memset(&desc, 0, sizeof desc);
        std::snprintf(desc.name, sizeof desc.name, "title");
        desc.x = 10;
        desc.y = 20;
        desc.width = 780;
        desc.height = 560;
        desc.spriteCount = 16;
        desc.styleObject = &style;
        std::vector<uint8_t> rs[] = {
            uifix::layoutRecord("mirrorLeft", WT_TRACK_ART, 80, 90, 640, 360),
            uifix::layoutRecord("copyright", WT_STAMP_ART, 80, 474, 4, 2)};
        uifix::putText(rs[1], LR_TEXT224, "copyrt.pcx");
        records.assign(3, LayoutRecord{});
        for (int i = 0; i < 2; ++i) std::memcpy(records[i].bytes, rs[i].data(), LAYOUT_FIELDS_SIZE);
        sd = ScreenDescriptor{"title.win",    &desc,   nullptr, nullptr,
                              records.data(), nullptr, nullptr};
    }
    FrameStyle style;
    WindowDescription desc;
    std::vector<LayoutRecord> records;
    ScreenDescriptor sd;
};

class TitleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        home = uifix::makeHome("title");
        ASSERT_TRUE(
            uifix::writePcx(home / "LAYOUT" / "copyrt.pcx", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
        g_player = FakePlayer{};
        g_player.movie.frames = 3;
        g_pixelType = PIXEL_565;
        g_titlePlayer = {fakeSetSound, fakeOpen, fakeWait, fakeDoFrame,
                         fakeCopy,     fakeNext, fakeClose};
        testRasterBind(800, 600, 2, PIXEL_565);
        g_rasterProcs.getScreenInternalLock = fakeLock;
        g_rasterProcs.freeScreenInternalLock = fakeUnlock;
        ASSERT_TRUE(WinUtilsBegin(800, 600, 2));
        world3dWire(); // the map widget's maker, as the program gives it at start
        layout = std::make_unique<TitleLayout>();
        workspace = dialogCreate(&layout->sd);
        ASSERT_NE(workspace, nullptr);
        g_prefs.introVideo = 1;
        g_prefs.cpu = 2;
        title = titleWindow();
        title->m_pBack = nullptr;
    }
    void TearDown() override {
        // SetUp may have stopped at any of its steps.
        if (title && title->m_fActive) title->Unload();
        if (workspace) wmCloseWindow(workspace);
        WinUtilsEnd();
        testRasterUnbind();
        g_titlePlayer = titleDefaultPlayer();
        screenSetCurrent(nullptr, SCREEN_PUSH);
        std::filesystem::remove_all(home);
    }
    void load(ScreenTransition how) {
        screenSetCurrent(title, how);
        ASSERT_TRUE(title->Load(workspace));
    }
    // Ticks (each followed by a pass of the run loop's idle work) until the main menu is
    // pushed; -1 when it never is within the limit.
    int ticksToMenu(int limit = 200, bool drawMovie = false) {
        for (int n = 1; n <= limit; ++n) {
            title->Tick();
            title->Idle();
            if (screenCurrent() == getMainMenuWindow()) return n;
            if (drawMovie) title->MovieStep();
        }
        return -1;
    }
    std::filesystem::path home;
    std::unique_ptr<TitleLayout> layout;
    Dialog* workspace = nullptr;
    CTitleWindow* title = nullptr;
};

TEST_F(TitleScreen, WithoutAMovieTheMenuComesThirtyTicksLater) {
    g_prefs.introVideo = 0; // "NOVIDEO"
    load(SCREEN_PUSH);
    EXPECT_TRUE(g_player.opened.empty());
    EXPECT_EQ(ticksToMenu(), 30);
    EXPECT_EQ(getMainMenuWindow()->m_pBack, title);
}

TEST_F(TitleScreen, AMissingMovieFileTakesTheSamePath) {
    g_player.opens = false;
    load(SCREEN_PUSH);
    EXPECT_EQ(g_player.opened, (std::vector<std::string>{"intro.bik"}));
    EXPECT_EQ(ticksToMenu(), 30);
}

TEST_F(TitleScreen, TheMovieRunsToItsEndThenFiveTicks) {
    load(SCREEN_PUSH);
    ASSERT_EQ(g_player.opened.size(), 1u);
    EXPECT_EQ(g_player.soundSystems[0], videoOpenMixSound) << "its sound goes to the mixer";
    // Three frames, one each redraw; then the copyright shows and five ticks pass.
    for (int i = 0; i < 3; ++i) {
        title->Tick();
        title->Idle();
        EXPECT_EQ(screenCurrent(), title);
        title->MovieStep();
    }
    EXPECT_EQ(g_player.decodes, 3);
    EXPECT_EQ(g_player.movie.frameNum, 3u);
    ASSERT_EQ(g_player.copiedAt.size(), 3u);
    EXPECT_EQ(g_player.copiedAt[0], (std::pair<int32_t, int32_t>{90, 110})) << "window plus widget";
    EXPECT_EQ(g_player.copyFlags, VIDEO_COPY_RGB565 | VIDEO_COPY_ALL);
    EXPECT_EQ(ticksToMenu(), 5);
    EXPECT_EQ(g_player.closes, 1);
    EXPECT_TRUE(title->m_pCopyright->sprite->IsVisible());
}

TEST_F(TitleScreen, AFrameNotYetDueIsCopiedButNotAdvanced) {
    load(SCREEN_PUSH);
    g_player.early = 1;
    title->MovieStep();
    title->MovieStep();
    EXPECT_EQ(g_player.decodes, 0);
    EXPECT_EQ(g_player.copiedAt.size(), 2u);
    EXPECT_EQ(g_player.movie.frameNum, 1u);
}

TEST_F(TitleScreen, SkippingReachesTheMenuFiveTicksLater) {
    load(SCREEN_PUSH);
    title->MovieStep();
    titleSkip(nullptr, nullptr, 0, 0);
    EXPECT_EQ(ticksToMenu(), 5);
    EXPECT_EQ(g_player.closes, 1);
}

// The real player and a movie with a sound track, heard through the loopback output: the
// track plays from the first frame drawn and stops with the skip, not five ticks later.
TEST_F(TitleScreen, TheMovieIsHeardUntilItIsSkipped) {
    constexpr uint32_t kRate = 22050;
    std::vector<int16_t> track(2 * kRate);
    for (uint32_t i = 0; i < track.size(); ++i)
        track[i] = (int16_t)std::lround(12000 * std::sin(2 * 3.14159265358979 * 441 * i / kRate));
    std::vector<uint8_t> picture(64 * 36, 5), palette(768, 128);
    const std::vector<std::vector<uint8_t>> frames(
        20, videoEncodeFrame(nullptr, picture.data(), (uint32_t)picture.size()));
    const std::vector<uint8_t> movie =
        videoBuildFile(64, 36, 10, 1, palette.data(), frames, track, kRate);
    ASSERT_TRUE(uifix::writeBytes(home / "intro.bik", movie.data(), movie.size()));
    g_titlePlayer = titleDefaultPlayer();
    g_titlePlayer.copyToBuffer = fakeCopy; // the screen buffer is the fake lock's
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate);
    MixDevice* held = mixCreate(); // the loopback output stays open when the movie closes
    ASSERT_NE(held, nullptr);
    load(SCREEN_PUSH);
    ASSERT_NE(title->m_pMovie, nullptr);
    EXPECT_EQ(title->m_pMovie->soundSamples, track.size());
    title->MovieStep(); // the first frame: the track starts with it
    EXPECT_GT(probe::rms(probe::render(2205).left), 0.15) << "the track is heard";
    title->MovieStep();
    EXPECT_GT(probe::rms(probe::render(2205).left), 0.15);
    titleSkip(nullptr, nullptr, 0, 0);
    title->Tick();
    EXPECT_LT(probe::rms(probe::render(2205).left), 1e-4) << "skipping stops it at once";
    EXPECT_EQ(ticksToMenu(), 4);
    EXPECT_EQ(mixRelease(held), 0);
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
}

TEST_F(TitleScreen, AScreenItCannotCopyIntoWaitsForTheSkip) {
    g_pixelType = PIXEL_PAL8;
    load(SCREEN_PUSH);
    EXPECT_EQ(ticksToMenu(60, true), -1);
    EXPECT_TRUE(g_player.copiedAt.empty());
    titleSkip(nullptr, nullptr, 0, 0);
    EXPECT_EQ(ticksToMenu(), 5);
}

TEST_F(TitleScreen, ReturnedToItGoesBackAtOnce) {
    CTitleWindow* t = title;
    load(SCREEN_BACK);
    EXPECT_TRUE(g_player.opened.empty());
    t->Idle();
    EXPECT_EQ(screenCurrent(), nullptr) << "the title screen has no back link";
    EXPECT_EQ(screenTransition(), SCREEN_BACK);
}

TEST_F(TitleScreen, LeavingDuringTheMovieClosesIt) {
    load(SCREEN_PUSH);
    title->MovieStep();
    title->Unload();
    EXPECT_EQ(g_player.closes, 1);
    EXPECT_FALSE(title->m_fActive);
}

TEST(TitleMovie, TheMachineClassChoosesTheMovieAndTheScreenTheFormat) {
    EXPECT_STREQ(titleMovieName(0), "introl.bik");
    EXPECT_STREQ(titleMovieName(1), "introm.bik");
    EXPECT_STREQ(titleMovieName(2), "intro.bik");
    EXPECT_STREQ(titleMovieName(5), "intro.bik");
    EXPECT_EQ(titleCopyFormat(PIXEL_565), VIDEO_COPY_RGB565);
    EXPECT_EQ(titleCopyFormat(PIXEL_1555), VIDEO_COPY_RGB555);
    EXPECT_EQ(titleCopyFormat(PIXEL_8888), VIDEO_COPY_XRGB8888);
    EXPECT_EQ(titleCopyFormat(PIXEL_PAL8), 0u);
    EXPECT_EQ(titleCopyFormat(PIXEL_888), 0u);
}

} // namespace
