// The sprite manager: redraws across display pages, zombies, dirty rectangles, priorities
// and hit tests.
#include <gtest/gtest.h>

#include <thread>

#include "tests/fixtures/locked_ticker.h"
#include "tests/ui/ui_sprite_fixture.h"
#include "ui/ui.h"

namespace {

using uisprites::CountingSprite;
using uisprites::Sprites;

TEST_F(Sprites, AMovedSpriteIsRedrawnOnEachPageThenNoMore) {
    CountingSprite s(10, 10, 20, 20, 5);
    ASSERT_TRUE(sprMgrManage(&s, nullptr));
    s.SetPriority(1);
    settle();
    EXPECT_EQ(sprPages(), 2);
    const int32_t displays = testRaster().displays;
    s.draws = 0;
    s.MoveNow(50, 40);
    for (int frame = 0; frame < 2; ++frame) {
        sprMgrRedraw();
        Bitmap* shown = testRasterShown();
        EXPECT_EQ(testPixel(shown, 15, 15), 1u) << "old area erased on frame " << frame;
        EXPECT_EQ(testPixel(shown, 55, 45), 5u) << "new area drawn on frame " << frame;
        EXPECT_EQ(testPixel(shown, 80, 70), 1u);
    }
    EXPECT_EQ(s.draws, 2);
    sprMgrRedraw();
    sprMgrRedraw();
    EXPECT_EQ(s.draws, 2);
    EXPECT_EQ(testRaster().displays, displays + 2) << "a frame with nothing drawn shows nothing";
}

TEST_F(Sprites, UnmanagingLeavesAZombieUntilEveryPageIsErased) {
    SprMgr* m = sprMgrMain();
    CountingSprite s(10, 10, 20, 20, 5);
    sprMgrManage(&s, nullptr);
    s.SetPriority(1);
    settle();
    ASSERT_EQ(m->Count(), 2);
    sprMgrUnmanage(&s);
    EXPECT_EQ(s.manager, nullptr);
    EXPECT_EQ(m->Count(), 2) << "the zombie takes its place";
    sprMgrRedraw();
    EXPECT_EQ(testPixel(testRasterShown(), 15, 15), 1u);
    sprMgrRedraw();
    EXPECT_EQ(testPixel(testRasterShown(), 15, 15), 1u);
    EXPECT_EQ(m->Count(), 1) << "the zombie is gone";
}

TEST_F(Sprites, HiddenSpritesAreErasedAndNotHit) {
    CountingSprite s(10, 10, 20, 20, 5);
    sprMgrManage(&s, &s);
    s.SetPriority(1);
    settle();
    EXPECT_EQ(sprMgrHitTest(12, 12), &s);
    s.Hide();
    EXPECT_EQ(sprMgrHitTest(12, 12), nullptr);
    sprMgrRedraw();
    EXPECT_EQ(testPixel(testRasterShown(), 15, 15), 1u);
    sprMgrUnmanage(&s);
}

TEST_F(Sprites, AFullRedrawDrawsEverythingForItsFrames) {
    settle();
    background->draws = 0;
    sprMgrSetDirtyPages(3);
    for (int i = 0; i < 5; ++i) sprMgrRedraw();
    EXPECT_EQ(background->draws, 3);
}

// A screen's tick asks for whole frames on the tick thread while the main thread draws and
// counts them down outside the game lock.
TEST_F(Sprites, WholeFramesAskedForByTheTickThread) {
    settle();
    {
        LockedTicker ticker([] { sprMgrDirtyAllPages(); });
        ASSERT_TRUE(ticker.Started());
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(ticker.WaitPasses(1));
            background->draws = 0;
            sprMgrRedraw();
            EXPECT_EQ(background->draws, 1) << "frame " << i << " was drawn whole";
        }
    }
    settle();
    background->draws = 0;
    sprMgrDirtyAllPages();
    for (int i = 0; i < 5; ++i) sprMgrRedraw();
    EXPECT_EQ(background->draws, sprPages());
}

// A hidden window whose widgets keep changing makes no work for the screen, and shows them
// all when it is shown again.
TEST_F(Sprites, AHiddenWindowsWidgetsWaitUntilItShows) {
    WindowSprite win(20, 20, 40, 30, 8, nullptr);
    CountingSprite box(5, 5, 10, 10, 4);
    ASSERT_TRUE(sprMgrManage(&win, nullptr));
    win.SetPriority(1);
    ASSERT_TRUE(win.ManageWidget(&box, nullptr));
    win.Hide();
    settle();
    background->draws = 0;
    const int32_t displays = testRaster().displays;
    for (int frame = 0; frame < 4; ++frame) {
        box.SetColor(uint32_t(4 + frame));
        sprMgrRedraw();
    }
    EXPECT_EQ(background->draws, 0);
    EXPECT_EQ(testRaster().displays, displays);
    win.Show();
    sprMgrRedraw();
    EXPECT_EQ(testPixel(testRasterShown(), 27, 27), 7u);
    win.UnmanageWidget(&box);
    sprMgrUnmanage(&win);
}

TEST_F(Sprites, WithoutABackBufferThePageSlotIsMinusOne) {
    settle();
    testRaster().noBackBuffer = true;
    EXPECT_EQ(sprMgrNextPage(1), -1);
    background->MarkDirty();
    sprMgrRedraw(); // draws nothing and writes no page record
    EXPECT_EQ(sprPageSlot(), -1);
    testRaster().noBackBuffer = false;
    EXPECT_EQ(sprMgrNextPage(0), -1);
}

// More back buffers than a sprite has page records: the page count stops at five.
TEST(SpritePages, MoreBuffersThanPageRecords) {
    testRasterBind(16, 16, 7);
    ASSERT_TRUE(WinUtilsBegin(16, 16, 8));
    EXPECT_LE(sprPages(), UI_MAX_PAGES);
    RectSprite s(0, 0, 4, 4, 3);
    sprMgrManage(&s, nullptr);
    for (int i = 0; i < 20; ++i) {
        sprMgrRedraw();
        EXPECT_GE(sprPageSlot(), 1);
        EXPECT_LE(sprPageSlot(), UI_MAX_PAGES);
    }
    EXPECT_EQ(sprPages(), UI_MAX_PAGES);
    sprMgrUnmanage(&s);
    WinUtilsEnd();
    testRasterUnbind();
}

TEST(DirtyRects, MergeDropAndOverflow) {
    testRasterBind(16, 16);
    SprMgr m(2, Rect(0, 0, 200, 200), false, nullptr); // room for three rectangles
    m.AddDirty(Rect(0, 0, 10, 10));
    m.AddDirty(Rect(2, 2, 5, 5)); // inside the first: dropped
    EXPECT_EQ(m.dirtyCount, 1);
    m.AddDirty(Rect(5, 5, 20, 20)); // overlaps: merged by the computation
    m.AddDirty(Rect(100, 100, 110, 110));
    EXPECT_EQ(m.dirtyCount, 3);
    EXPECT_TRUE(m.ComputeDirty());
    ASSERT_EQ(m.dirtyCount, 2);
    EXPECT_EQ(m.dirty[0], Rect(0, 0, 20, 20));
    EXPECT_EQ(m.dirty[1], Rect(100, 100, 110, 110));
    m.AddDirty(Rect(0, 0, 30, 30)); // contains the first: replaces it
    EXPECT_EQ(m.dirtyCount, 2);
    m.AddDirty(Rect(50, 50, 60, 60));
    m.AddDirty(Rect(150, 150, 160, 160)); // a fourth: the whole manager instead
    ASSERT_EQ(m.dirtyCount, 1);
    EXPECT_EQ(m.dirty[0], Rect(0, 0, 200, 200));
    testRasterUnbind();
}

TEST(SpriteOrder, EqualPrioritiesHitTheLastManaged) {
    testRasterBind(16, 16);
    SprMgr m(8, Rect(0, 0, 100, 100), false, nullptr);
    RectSprite a(0, 0, 10, 10, 1), b(0, 0, 10, 10, 2), c(0, 0, 10, 10, 3);
    int oa, ob, oc;
    m.Manage(&a, &oa);
    m.Manage(&b, &ob);
    EXPECT_EQ(m.OwnerAt(5, 5), &ob);
    m.Manage(&c, &oc);
    c.SetPriority(-1); // re-sorted below both
    EXPECT_EQ(m.SpriteAtIndex(0), &c);
    EXPECT_EQ(m.OwnerAt(5, 5), &ob);
    a.SetPriority(1);
    EXPECT_EQ(m.OwnerAt(5, 5), &oa);
    EXPECT_EQ(m.OwnerAt(10, 5), nullptr);
    m.Unmanage(&a);
    m.Unmanage(&b);
    m.Unmanage(&c);
    testRasterUnbind();
}

TEST(SpritePools, FullPoolsLoseTheSpriteNotTheManager) {
    testRasterBind(16, 16);
    SprMgr m(2, Rect(0, 0, 100, 100), false, nullptr);
    RectSprite a(0, 0, 10, 10, 1), b(0, 0, 10, 10, 2), c(0, 0, 10, 10, 3);
    EXPECT_TRUE(m.Manage(&a, nullptr));
    EXPECT_TRUE(m.Manage(&b, nullptr));
    EXPECT_FALSE(m.Manage(&c, nullptr));
    EXPECT_EQ(c.manager, nullptr);
    // Unmanaging with every node in use: the zombie gets a node back from the sprite.
    m.Unmanage(&a);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_TRUE(m.SpriteAtIndex(0)->IsZombie() || m.SpriteAtIndex(1)->IsZombie());
    m.Unmanage(&b);
    testRasterUnbind();
}

TEST(SpriteThreads, MovesOffTheMainThreadArePosted) {
    testRasterBind(16, 16);
    ASSERT_TRUE(WinUtilsBegin(16, 16, 2));
    RectSprite s(0, 0, 10, 10, 1);
    sprMgrManage(&s, nullptr);
    UiEvent e;
    while (uiEventDequeue(&e)) {
    }
    std::thread([&] {
        s.Move(30, 40);
        s.Resize(5, 6);
    }).join();
    EXPECT_EQ(s.GetRect(), Rect(0, 0, 10, 10));
    int n = 0;
    while (uiEventDequeue(&e)) {
        ++n;
        wmDispatchEvent(&e);
    }
    EXPECT_EQ(n, 2);
    EXPECT_EQ(s.GetRect(), Rect(30, 40, 35, 46));
    // On the main thread a move is done at once.
    s.Move(1, 2);
    EXPECT_EQ(s.GetRect(), Rect(1, 2, 6, 8));
    // A posted move for a sprite no manager knows is dropped.
    sprMgrUnmanage(&s);
    std::thread([&] { s.Move(7, 7); }).join();
    while (uiEventDequeue(&e)) wmDispatchEvent(&e);
    EXPECT_EQ(s.GetRect().x0, 1);
    WinUtilsEnd();
    testRasterUnbind();
}

} // namespace
