// The rear-view mirrors through the recording raster with the kit's cars on its oval: which
// cars the list takes, which mirror shows a car where, and the flat mirrors' bars against the
// wide mirror's frame.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr int32_t FOOT = 6000;
// Mirrors of three widths, so that each draw tells which mirror it was.
const int32_t kLeft[4] = {100, 10, 180, 70}, kCentre[4] = {200, 10, 300, 70},
              kRight[4] = {320, 10, 440, 70};
constexpr int32_t W = 340, H = 60; // the widget: left.x0 to right.x1

class Mirrors : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        screen = w3dtest::recordBind();
        view.Begin(screen);
        ASSERT_TRUE(trackListBuild());
        trackSetCurrent(trackFindByName("CRESTON"));
        ASSERT_TRUE(trackChDir() && trackLoadTrk("CRESTON.trk"));
        // A description without mirror lines: the game's own mirror values, the side mirrors
        // turned 102 degrees off the centre's.
        char dir[] = "/tmp/sorvik-mirrors-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        text = std::string(dir) + "/plain.txt";
        FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("TNAME Plain\r\nCOLOR 247 236\r\n", f);
        std::fclose(f);
        ASSERT_TRUE(trackTextLoad(text.c_str()));
        ASSERT_EQ(trackDesc().mirrorWork[3][0], -1226000000);
        world3dWire(); // as the program does at start
        ASSERT_TRUE(carsLoad());
        for (int32_t slot = 1; slot <= 3; ++slot) {
            rosterDriver(slot)->SetFileName(slot == 1   ? "jessup"
                                            : slot == 2 ? "eberhart"
                                                        : "fenwick");
            ASSERT_TRUE(rosterDriver(slot)->ReadCarFile());
        }
        mirrorListLayout(kLeft, kCentre, kRight);
        mirrorsSetActive(true);
        ASSERT_TRUE(bitmapAlloc(&widget, PIXEL_PAL8, W, H, false));
        Clipper::Init(&mirror);
        Clipper::SetBitmap(&mirror, widget);
        g_gameOptions.mirrorMode = 0;
    }
    void TearDown() override {
        mirrorsSetActive(false);
        if (widget) bitmapFree(widget);
        for (int32_t slot = 1; slot <= 3; ++slot) rosterDriver(slot)->SetCarObject(nullptr, false);
        carsUnload();
        trackFreeTrk();
        view.End();
        w3dtest::recordUnbind();
        std::remove(text.c_str());
        std::remove(text.substr(0, text.size() - 10).c_str());
    }
    // The camera at the player's driving position; cars queued at their offsets.
    void Begin() {
        TrackPose p{};
        DtoXYZAbove(&p, d0, 0, 15427 + 8000);
        cam = p;
        drawQueueBegin(d0, 0, p.z, p.heading);
        count = 0;
    }
    void Offer(int32_t slot, int32_t along, int32_t lateral) {
        CarPoseEntry& e = entries[count];
        DrawItem& item = items[count++];
        e = CarPoseEntry{};
        e.slot = slot;
        item = DrawItem{0, 0, 0, &e};
        e.distance = int32_t((int64_t(d0) + along + trackLength()) % trackLength());
        e.lateral = lateral;
        TrackPose p{};
        DtoXYZAbove(&p, e.distance, lateral, 15427);
        const int32_t angles[3] = {int32_t(p.heading), 0, 0};
        mirrorListAdd(&item, p.x, p.y, p.z, angles);
    }
    // Draws the mirrors: the widths of the mirrors drawn in, each with its polygons.
    std::map<int32_t, int32_t> Draw() {
        w3dtest::recorder().polys.clear();
        mirrorListDraw(&mirror);
        std::map<int32_t, int32_t> by;
        for (const w3dtest::Poly& p : w3dtest::recorder().polys) ++by[p.targetWidth];
        return by;
    }
    std::string text;
    Bitmap* screen = nullptr;
    Bitmap* widget = nullptr;
    w3dtest::View view;
    Clipper mirror{};
    int32_t d0 = 3000000;
    TrackPose cam{};
    CarPoseEntry entries[64];
    DrawItem items[64];
    int32_t count = 0;
};

TEST_F(Mirrors, TheListTakesCarsNearBehindButNotTheViewedOne) {
    Begin();
    Offer(playerCarSlot(), 0, 0);
    EXPECT_EQ(mirrorListCount(), 0) << "the car being viewed";
    Offer(2, -4000000, 0);
    EXPECT_EQ(mirrorListCount(), 0) << "4,000,000 behind";
    for (int32_t i = 0; i < 45; ++i) Offer(2, -60 * FOOT - i * 1000, 0);
    EXPECT_EQ(mirrorListCount(), MIRROR_CARS) << "the 45th is left out";
    Draw();
    EXPECT_EQ(mirrorListCount(), 0) << "drawing empties the list";
}

// The cars behind the view reach the mirrors through the draw queue's hand-off whatever
// the camera's height: the driver's eye in a car stands above the height at which the
// queue looks for the camera's strip, and a low camera's strip elsewhere (the chase view
// on pit road) is not kept for the next frame.
TEST_F(Mirrors, TheQueueHandsTheCarsBehindToTheMirrorsFromAnyCamera) {
    const PitRoad& pit = trackDesc().pit[0];
    for (const bool lowOnPitRoadBefore : {false, true}) {
        if (lowOnPitRoadBefore) drawQueueBegin(pit.firstStall, pit.stallLateral, 0, 0);
        TrackPose eye{};
        DtoXYZAbove(&eye, d0, 0, 15427 + 21500); // a cockpit's eye over the track
        drawQueueBegin(d0, 0, eye.z, eye.heading);
        count = 0;
        for (const int32_t along : {-40 * FOOT, -80 * FOOT}) {
            CarPoseEntry& e = entries[count];
            DrawItem& item = items[count++];
            e = CarPoseEntry{};
            e.slot = count + 1;
            item = DrawItem{0, 0, 0, &e};
            e.distance = d0 + along;
            TrackPose p{};
            DtoXYZAbove(&p, e.distance, 0, 15427);
            drawQueueAdd(&item, e.distance, 0, 15427, p.x, p.y, p.z, int32_t(p.heading), 0, 0, 0);
        }
        drawQueueFlushView(d0, 0);
        EXPECT_EQ(mirrorListCount(), 2) << (lowOnPitRoadBefore ? "after a low camera" : "");
        Draw();
    }
}

TEST_F(Mirrors, EachMirrorShowsItsOwnSideOfTheCar) {
    // Straight behind: in the centre mirror only.
    Begin();
    Offer(2, -60 * FOOT, 0);
    std::map<int32_t, int32_t> by = Draw();
    EXPECT_GT(by[kCentre[2] - kCentre[0]], 20);
    EXPECT_EQ(by[kLeft[2] - kLeft[0]], 0);
    EXPECT_EQ(by[kRight[2] - kRight[0]], 0);
    // Where the left mirror looks (102 degrees round from straight behind, to the left):
    // the left mirror only.
    Begin();
    const BinaryAngle bearing = BinaryAngle(0x80000000u - 1226000000u);
    const int32_t ahead = fixMul30(60 * FOOT, fixCos(bearing)),
                  left = fixMul30(60 * FOOT, fixSin(bearing));
    Offer(2, ahead, left);
    by = Draw();
    EXPECT_GT(by[kLeft[2] - kLeft[0]], 20);
    EXPECT_EQ(by[kCentre[2] - kCentre[0]], 0);
    EXPECT_EQ(by[kRight[2] - kRight[0]], 0);
    // Not active: nothing, the list emptied.
    Begin();
    Offer(2, -60 * FOOT, 0);
    mirrorsSetActive(false);
    by = Draw();
    EXPECT_TRUE(by.empty());
    EXPECT_EQ(mirrorListCount(), 0);
}

TEST_F(Mirrors, FlatMirrorsHaveBarsAndTheWideOneItsFrame) {
    Begin();
    Offer(2, -60 * FOOT, 0);
    Draw();
    const uint32_t upper = trackDesc().mirrorColour[1], lower = trackDesc().mirrorColour[0];
    EXPECT_EQ(readPixel(widget, 2, 2), upper);
    EXPECT_EQ(readPixel(widget, 2, H - 2), lower);
    // The bars between the mirrors in the frame colour, the width of the gaps.
    EXPECT_EQ(readPixel(widget, kLeft[2] - kLeft[0] + 5, H / 2), 31u);
    EXPECT_EQ(readPixel(widget, kCentre[2] - kLeft[0] + 5, H / 2), 31u);
    EXPECT_NE(readPixel(widget, kCentre[0] - kLeft[0] + 5, 2), 31u);
    // The wide mirror: one view over the whole widget and its frame of 16 polygons on top.
    g_gameOptions.mirrorMode = 1;
    Begin();
    Offer(2, -60 * FOOT, 0);
    std::map<int32_t, int32_t> by = Draw();
    int32_t frame = 0;
    for (const w3dtest::Poly& p : w3dtest::recorder().polys) frame += p.colour == 31;
    EXPECT_EQ(frame, 16);
    EXPECT_GT(by[W], 16) << "the car and the frame over the whole widget";
    EXPECT_EQ(by.count(kCentre[2] - kCentre[0]), 0u);
}

} // namespace
