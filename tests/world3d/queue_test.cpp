// The world draw queue on a small oval: its fixed pool, the order of its items, where items
// are stored along the track, and the windows and flushes that take them off.
#include <gtest/gtest.h>

#include "sim/data/data.h"
#include "tests/fixtures/trk_oval.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

namespace {

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = w3dtest::recordBind();
        view.Begin(target);
        ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", OvalShape{}));
        ASSERT_TRUE(trackLoadTrk("oval.trk"));
        length = trackLength();
    }
    void TearDown() override {
        trackFreeTrk();
        view.End();
        w3dtest::recordUnbind();
    }
    // Queues an item of an unknown kind (dropped without drawing) at a track position.
    void Add(DrawItem* item, int32_t d, int32_t lateral = 0) {
        TrackPose p{};
        DtoXYZ(&p, d, lateral);
        drawQueueAdd(item, d, lateral, 0, p.x, p.y, p.z, 0, 0, 0, 0);
    }
    std::vector<const DrawItem*> Items() {
        std::vector<const DrawItem*> out(DRAW_QUEUE_SIZE);
        out.resize(size_t(drawQueueList(out.data(), nullptr, DRAW_QUEUE_SIZE)));
        return out;
    }
    int32_t StoredDistance(const DrawItem* item) {
        std::vector<const DrawItem*> items(DRAW_QUEUE_SIZE);
        std::vector<int32_t> d(DRAW_QUEUE_SIZE);
        const int32_t n = drawQueueList(items.data(), d.data(), DRAW_QUEUE_SIZE);
        for (int32_t i = 0; i < n; ++i)
            if (items[size_t(i)] == item) return d[size_t(i)];
        return -1;
    }
    Bitmap* target = nullptr;
    w3dtest::View view;
    w3dtest::Folder folder;
    int32_t length = 0;
};

TEST_F(QueueTest, ThePoolHoldsAFrameOfItemsFarthestFirst) {
    drawQueueBegin(1000000, 0, 100000, 0);
    std::vector<DrawItem> items(DRAW_QUEUE_SIZE + 1, DrawItem{9, 0, 0, nullptr});
    TrackPose p{};
    DtoXYZ(&p, 1000000, 0);
    for (int i = 0; i < DRAW_QUEUE_SIZE; ++i)
        EXPECT_EQ(drawQueueAdd(&items[size_t(i)], 1000000, 0, 0, p.x, p.y, p.z + i, 0, 0, 0, 0), 1);
    EXPECT_EQ(drawQueueAdd(&items.back(), 1000000, 0, 0, p.x, p.y, p.z, 0, 0, 0, 0), 0)
        << "the 321st item of a frame is refused";
    // A new frame begins empty; of two items as far away, the later comes first.
    drawQueueBegin(1000000, 0, 100000, 0);
    EXPECT_EQ(drawQueueCount(), 0);
    DrawItem a{9, 0, 0, nullptr}, b{9, 0, 0, nullptr}, near{9, 0, 0, nullptr};
    Add(&a, 3000000);
    Add(&near, 1100000);
    Add(&b, 3000000);
    EXPECT_EQ(Items(), (std::vector<const DrawItem*>{&b, &a, &near}));
}

TEST_F(QueueTest, ItemsAreStoredNearerTheCameraAlongTheTrack) {
    drawQueueBegin(1000000, 0, 100000, 0);
    DrawItem close{9, 0, 0, nullptr}, ahead{9, 0, 0, nullptr}, behind{9, 0, 0, nullptr};
    Add(&close, 1040000);
    Add(&ahead, 1100000);
    Add(&behind, 900000);
    EXPECT_EQ(StoredDistance(&close), 1000000) << "within 48749: at the camera";
    EXPECT_EQ(StoredDistance(&ahead), 1051250);
    EXPECT_EQ(StoredDistance(&behind), 948750);
    // Across the start line, both ways.
    drawQueueBegin(length - 10000, 0, 100000, 0);
    DrawItem over{9, 0, 0, nullptr};
    Add(&over, 60000);
    EXPECT_EQ(StoredDistance(&over), 11250);
    drawQueueBegin(10000, 0, 100000, 0);
    DrawItem back{9, 0, 0, nullptr};
    Add(&back, length - 100000);
    EXPECT_EQ(StoredDistance(&back), length - 51250);
}

TEST_F(QueueTest, WindowsAndFlushesTakeOffWhatLiesInThem) {
    drawQueueBegin(1000000, 0, 100000, 0);
    DrawItem in{9, 0, 0, nullptr}, side{9, 0, 0, nullptr}, after{9, 0, 0, nullptr},
        far{9, 0, 0, nullptr};
    Add(&in, 1500000, 0);
    Add(&side, 1500000, 900000);
    Add(&after, 2500000, 0);
    Add(&far, 9000000, 0);
    drawQueueFlushWindow(&view.clipper, 1400000, 1600000, -500000, 500000);
    EXPECT_EQ(Items(), (std::vector<const DrawItem*>{&far, &after, &side}));
    EXPECT_EQ(activeClipper, &view.clipper) << "the drawing clipper is put back";
    // An empty window draws nothing; the flush around the camera empties 3,000,000 either
    // way and leaves what lies beyond.
    drawQueueFlushWindow(&view.clipper, 5000000, 5100000, -500000, 500000);
    EXPECT_EQ(drawQueueCount(), 3);
    drawQueueFlushAround(1000000);
    EXPECT_EQ(Items(), std::vector<const DrawItem*>{&far});
    drawQueueFlushView(1000000, 0);
    EXPECT_EQ(drawQueueCount(), 1) << "without mirrors the view flush takes the same range";
}

TEST(QueueBand, ALowCameraDropsWhatLiesBeyondItsStrip) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(home, nullptr);
    setenv("SORVIK_HOME", home, 1);
    ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
    ASSERT_TRUE(trackListBuild());
    trackSetCurrent(trackFindByName("CRESTON"));
    ASSERT_TRUE(trackChDir() && trackTextLoad("CRESTON.txt") && trackLoadTrk("CRESTON.trk"));
    const PitRoad& pit = trackDesc().pit[0];
    const int32_t d = trackDeltaForward(pit.firstStall, pit.lastStall) / 2 + pit.firstStall;
    // The camera in the pit lane, low: a car on the track in a window that does not hold
    // the camera's lateral is dropped; one in the pit lane is not.
    drawQueueBegin(d, pit.stallLateral, 0, 0);
    DrawItem onTrack{9, 0, 0, nullptr}, inPits{9, 0, 0, nullptr};
    TrackPose p{};
    DtoXYZ(&p, d, 0);
    drawQueueAdd(&onTrack, d, 0, 0, p.x, p.y, p.z, 0, 0, 0, 0);
    drawQueueAdd(&inPits, d, pit.stallLateral, 0, p.x, p.y, p.z, 0, 0, 0, 0);
    const int32_t wall = pit.stallLateral / 2;
    // A track window on the far side of the pit wall from the camera.
    if (pit.stallLateral > 0)
        drawQueueFlushWindow(nullptr, d - 100000, d + 100000, -20000000, wall);
    else
        drawQueueFlushWindow(nullptr, d - 100000, d + 100000, wall, 20000000);
    EXPECT_EQ(drawQueueCount(), 1);
    std::vector<const DrawItem*> left(4);
    ASSERT_EQ(drawQueueList(left.data(), nullptr, 4), 1);
    EXPECT_EQ(left[0], &inPits);
    trackFreeTrk();
}

} // namespace
