// The draw module (target stack, clipping of rectangles and lines), rectangles and the
// object pool.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace {

// Draws through clipped targets and checks both the recorded raster calls and the pixels they
// leave; separate tests cover rectangle arithmetic and pool slots. The fixture lays a 40 x 20
// target over part of a 64 x 48 back picture and pushes it, so drawing is cut to that window.
// Callers pass screen coordinates, the recorded fills and lines hold target-relative ones, and
// testPixel on the back picture reads screen positions again. The raster must be bound before the
// target's bitmap is made on it, and is unbound last.
class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        testRasterBind(64, 48);
        DrawBegin();
        target.rect.Set(10, 20, 50, 40); // 40 x 20 at (10, 20)
        bitmapInstanceAlloc(&target.bitmap, testRasterBack(), 10, 20, 40, 20);
        uiDrawPushTarget(&target);
    }
    void TearDown() override {
        DrawEnd();
        bitmapInstanceFree(target.bitmap);
        testRasterUnbind();
    }
    DrawTarget target{};
};

// The stack keeps the address it is given, so each target must outlive its time on the stack.
TEST(DrawStack, ElevenNestAndATwelfthIsRefused) {
    DrawBegin();
    DrawTarget t[12]{};
    for (int i = 0; i < 11; ++i) {
        EXPECT_TRUE(uiDrawPushTarget(&t[i]));
        EXPECT_EQ(uiDrawGetTarget(), &t[i]);
    }
    // A refused push must leave the top alone; otherwise the pops below would run one out of step.
    EXPECT_FALSE(uiDrawPushTarget(&t[11]));
    EXPECT_EQ(uiDrawGetTarget(), &t[10]);
    for (int i = 10; i >= 0; --i) {
        EXPECT_EQ(uiDrawGetTarget(), &t[i]);
        uiDrawPopTarget();
    }
    EXPECT_EQ(uiDrawGetTarget(), nullptr);
    uiDrawPopTarget(); // popping an empty stack is harmless
    EXPECT_EQ(uiDrawGetTarget(), nullptr);
    DrawEnd();
}

TEST_F(Draw, FillsOnlyWhatOverlapsTheTarget) {
    uiDrawSetColor(7);
    // The target covers x 10 to 49, so a rectangle starting at 50 shares no pixel and must cause
    // no raster call at all.
    uiDrawFillRect(Rect(50, 20, 60, 30)); // touches the right edge only
    EXPECT_TRUE(testRaster().fills.empty());
    // Cut to the target this is (10, 20, 15, 25); less the target's corner (10, 20) it becomes a 5
    // x 5 fill at (0, 0).
    uiDrawFillRect(Rect(0, 0, 15, 25));
    ASSERT_EQ(testRaster().fills.size(), 1u);
    const TestFillCall& f = testRaster().fills[0];
    EXPECT_EQ(f.bitmap, target.bitmap);
    EXPECT_EQ(f.colour, 7u);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.w, 5);
    EXPECT_EQ(f.h, 5);
    EXPECT_EQ(testPixel(testRasterBack(), 14, 24), 7u);
    EXPECT_EQ(testPixel(testRasterBack(), 15, 24), 0u);
}

TEST_F(Draw, LinesAreClippedToTheTarget) {
    struct Case {
        int32_t x0, y0, x1, y1;
        bool drawn;
        // Line ends are inclusive, unlike rectangle edges, so a line across stops at column 39 of
        // 40. The diagonal falls one row per two columns: it enters at screen (10, 25), giving (0,
        // 5), and leaves on the last row, 39, at x 38, giving (28, 19).
        int32_t cx0, cy0, cx1, cy1; // target-relative, when drawn
    } cases[] = {
        {12, 45, 40, 50, false, 0, 0, 0, 0},   // both below
        {0, 22, 5, 30, false, 0, 0, 0, 0},     // both left
        {20, 25, 30, 35, true, 10, 5, 20, 15}, // inside
        {0, 30, 60, 30, true, 0, 10, 39, 10},  // across, horizontal
        {30, 0, 30, 100, true, 20, 0, 20, 19}, // across, vertical
        {0, 20, 40, 40, true, 0, 5, 28, 19},   // a diagonal entering on the left
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the size check counts this line alone.
        testRaster().lines.clear();
        uiDrawLine(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(testRaster().lines.size(), c.drawn ? 1u : 0u) << c.x0 << "," << c.y0;
        if (!c.drawn) continue;
        const TestLineCall& l = testRaster().lines[0];
        EXPECT_EQ(l.x0, c.cx0);
        EXPECT_EQ(l.y0, c.cy0);
        EXPECT_EQ(l.x1, c.cx1);
        EXPECT_EQ(l.y1, c.cy1);
    }
}

TEST_F(Draw, SubAndClipTargets) {
    DrawTarget sub{}, clip{};
    // Both bitmaps start empty; making the target points them at the visible part, as the width of
    // 10 below shows.
    bitmapInstanceAlloc(&sub.bitmap, nullptr, 0, 0, 0, 0);
    bitmapInstanceAlloc(&clip.bitmap, nullptr, 0, 0, 0, 0);
    const Rect r(40, 30, 70, 60); // reaches out of the target's right and bottom
    // Both targets cover the same 10 x 10 pixels, (40, 30) to (50, 40). The sub target counts from
    // its own corner, while the clip target keeps screen coordinates.
    ASSERT_TRUE(uiDrawMakeSubTarget(&sub, r));
    EXPECT_EQ(sub.rect, Rect(0, 0, 10, 10));
    ASSERT_TRUE(uiDrawMakeClipTarget(&clip, r));
    EXPECT_EQ(clip.rect, Rect(40, 30, 50, 40));
    EXPECT_EQ(bitmapWidth(clip.bitmap), 10);
    Rect part;
    ASSERT_TRUE(uiDrawVisiblePart(&part, r));
    // The visible part is relative to the corner of r, not of the target, where it would start at
    // (30, 10).
    EXPECT_EQ(part, Rect(0, 0, 10, 10));
    EXPECT_FALSE(uiDrawMakeSubTarget(&sub, Rect(50, 20, 60, 30)));
    EXPECT_FALSE(uiDrawVisiblePart(&part, Rect(0, 0, 10, 20)));
    // Drawing through the clip target lands at the right screen pixels.
    uiDrawPushTarget(&clip);
    uiDrawSetColor(9);
    // The fill is far larger than the clip target, so the four pixels below test the first and
    // last columns it may reach and their outer neighbours.
    uiDrawFillRect(Rect(0, 0, 100, 100));
    uiDrawPopTarget();
    EXPECT_EQ(testPixel(testRasterBack(), 40, 30), 9u);
    EXPECT_EQ(testPixel(testRasterBack(), 49, 39), 9u);
    EXPECT_EQ(testPixel(testRasterBack(), 39, 30), 0u);
    EXPECT_EQ(testPixel(testRasterBack(), 50, 39), 0u);
    bitmapInstanceFree(sub.bitmap);
    bitmapInstanceFree(clip.bitmap);
}

TEST(RectOps, EdgesAreExclusive) {
    Rect r(UiPoint{0, 0}, UiPoint{10, 10});
    EXPECT_TRUE(r.ContainsPoint({0, 0}));
    EXPECT_TRUE(r.ContainsPoint({9, 9}));
    EXPECT_FALSE(r.ContainsPoint({10, 5}));
    EXPECT_FALSE(r.ContainsPoint({5, 10}));
    EXPECT_TRUE(r.Contains(r));
    EXPECT_FALSE(r.Intersects(Rect(10, 0, 20, 10)));
    // The single shared pixel (9, 9) is enough.
    EXPECT_TRUE(r.Intersects(Rect(9, 9, 20, 20)));
    Rect a = r;
    // Clipping takes the larger left and top and the smaller right and bottom; uniting, below,
    // does the reverse. Both change the rectangle in place.
    a.ClipTo(Rect(5, -5, 20, 5));
    EXPECT_EQ(a, Rect(5, 0, 10, 5));
    a.Unite(Rect(-1, 2, 3, 30));
    EXPECT_EQ(a, Rect(-1, 0, 10, 30));
}

TEST(Pool, TakesUntilEmptyAndTakesBack) {
    ObjectPool pool(3, 24);
    ASSERT_TRUE(pool.Ready());
    void* a = pool.Take();
    void* b = pool.Take();
    void* c = pool.Take();
    EXPECT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.Take(), nullptr);
    pool.GiveBack(b);
    // Only b's slot is free at this point, so the pool has to hand out that same address.
    EXPECT_EQ(pool.Take(), b);
    EXPECT_TRUE(pool.Owns(c));
    int outside;
    EXPECT_FALSE(pool.Owns(&outside));
    ObjectPool empty(0, 8);
    EXPECT_EQ(empty.Take(), nullptr);
}

} // namespace
