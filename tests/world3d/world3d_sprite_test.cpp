// The 3D views as sprites: the track map's view (factors and translations for the map's size,
// scale and angle), the frame a view draws in, and what lies over a view that paints whole.
#include <gtest/gtest.h>

#include "tests/ui/ui_sprite_fixture.h"
#include "world3d/world3d_sprite.h"

namespace {

using uisprites::CountingSprite;
using uisprites::Sprites;

TEST(TrackMapView, FactorsFollowSizeScaleAndAngle) {
    const int32_t words[3] = {7, 8, 9};
    ViewFrame v{};
    // Wider than tall at 100 %, angle 0: the first factor is scaled by tan 0, the second
    // is S / W.
    TrackSprite::BuildTransform(&v, 200, 100, 100, 0, 50, -25, words);
    EXPECT_EQ(v.matrix.m[0], 0);
    EXPECT_EQ(v.matrix.m[4], 0x8000);
    EXPECT_EQ(v.matrix.m[8], 0x10000);
    EXPECT_EQ(v.words[0], 7);
    EXPECT_EQ(v.words[2], 9);
    // Taller than wide, 90 degrees (half angle 45: tan 1): first and third are W / S.
    TrackSprite::BuildTransform(&v, 50, 100, 100, 0x40000000u, 100, 50, words);
    EXPECT_NEAR(v.matrix.m[0], 0x8000, 2);
    EXPECT_EQ(v.matrix.m[4], 0x10000);
    EXPECT_EQ(v.matrix.m[8], 0x8000);
    EXPECT_NEAR(v.matrix.m[3], -0x10000, 4) << "first factor x -2 x centre x / 100";
    EXPECT_NEAR(v.matrix.m[6], -0x8000, 4);
    EXPECT_EQ(v.vectors[1].y, 0);
    // Beyond 90 degrees the second and third are scaled by the cotangent of the half angle
    // (135 degrees: cot 67.5 = 0.41421).
    TrackSprite::BuildTransform(&v, 100, 100, 100, 0x60000000u, 0, 0, words);
    EXPECT_EQ(v.matrix.m[0], 0x10000);
    EXPECT_NEAR(v.matrix.m[4], 0x6A0A, 8);
    EXPECT_NEAR(v.matrix.m[8], 0x6A0A, 8);
}

TEST(TrackMapView, AnEmptyMapGivesTheUnitView) {
    const int32_t words[3] = {0, 0, 0};
    ViewFrame v{};
    for (auto size : {std::pair<int, int>{0, 0}, {0, 50}, {50, 0}}) {
        TrackSprite::BuildTransform(&v, size.first, size.second, 100, 0x15555555u, 10, 10, words);
        EXPECT_EQ(v.matrix.m[0], 0x10000);
        EXPECT_EQ(v.matrix.m[4], 0x10000);
        EXPECT_EQ(v.matrix.m[8], 0x10000);
    }
    TrackSprite::BuildTransform(&v, 50, 50, 0, 0x15555555u, 0, 0, words);
    EXPECT_EQ(v.matrix.m[8], 0x10000) << "a zero scale";
}

// A 3D view's stand-in: paints the whole of its view's part of the back buffer, whatever
// the clip, in the colour given as its argument.
class WholePaint : public TrackMapCallback {
public:
    void Draw(int32_t colour) override {
        Bitmap* b = activeClipper ? activeClipper->bitmap : nullptr;
        if (b) g_rasterProcs.fillRect(b, uint32_t(colour), 0, 0, bitmapWidth(b), bitmapHeight(b));
    }
};

// What a view's callback draws under: the map's own frame and clipper; afterwards, those
// that were current before it.
class SeesItsView : public TrackMapCallback {
public:
    void Draw(int32_t) override {
        view = viewCurrent();
        clipper = activeClipper;
    }
    ViewFrame* view = nullptr;
    Clipper* clipper = nullptr;
};

TEST_F(Sprites, AViewDrawsInItsOwnFrameAndGivesTheOuterOneBack) {
    viewInit();
    ViewFrame* outer = nullptr;
    ASSERT_TRUE(viewAlloc(&outer));
    viewSetCurrent(outer);
    Clipper outerClipper{};
    activeClipper = &outerClipper;
    TrackSprite map(10, 10, 60, 40);
    SeesItsView seen;
    map.SetCallback(&seen, 0);
    map.Draw();
    EXPECT_EQ(seen.view, map.GetTransform());
    EXPECT_NE(seen.clipper, &outerClipper);
    EXPECT_EQ(viewCurrent(), outer) << "the outer view is current again";
    EXPECT_EQ(activeClipper, &outerClipper);
    activeClipper = nullptr;
    viewSetCurrent(nullptr);
    viewFree(outer);
}

// A window with a view and a label over it, and a pointer crossing the view's edge: the
// label stays on top on every frame, whether the view repaints each frame or stands still.
TEST_F(Sprites, WhatLiesOverAViewThatPaintsWholeStaysOnTop) {
    viewInit();
    WindowSprite win(0, 0, 100, 80, 16, nullptr);
    ASSERT_TRUE(sprMgrManage(&win, nullptr));
    win.SetPriority(1);
    TrackSprite view(10, 10, 60, 40);
    WholePaint paint;
    view.SetCallback(&paint, 7);
    RectSprite label(12, 12, 20, 6, 9);
    ASSERT_TRUE(win.ManageWidget(&view, nullptr));
    ASSERT_TRUE(win.ManageWidget(&label, nullptr));
    view.SetPriority(1);
    label.SetPriority(2);
    CountingSprite pointer(64, 30, 4, 4, 3);
    ASSERT_TRUE(sprMgrManage(&pointer, nullptr));
    pointer.SetPriority(1000);
    settle();
    for (bool repaints : {true, false}) {
        for (int frame = 0; frame < 6; ++frame) {
            if (repaints) view.MarkDirty();
            pointer.MoveNow(64 + 2 * frame, 30);
            sprMgrRedraw();
            Bitmap* shown = testRasterShown();
            EXPECT_EQ(testPixel(shown, 14, 14), 9u) << "label, frame " << frame << " " << repaints;
            EXPECT_EQ(testPixel(shown, 30, 17), 9u) << "label, frame " << frame << " " << repaints;
            EXPECT_EQ(testPixel(shown, 40, 30), 7u) << "view, frame " << frame << " " << repaints;
            EXPECT_EQ(testPixel(shown, 65 + 2 * frame, 31), 3u) << "pointer, frame " << frame;
        }
    }
    sprMgrUnmanage(&pointer);
    win.UnmanageWidget(&label);
    win.UnmanageWidget(&view);
    sprMgrUnmanage(&win);
}

} // namespace
