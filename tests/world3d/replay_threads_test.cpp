// The replay view beside the tick thread: while a race runs behind the replay screen, the tick
// thread records every step into the ring, and the window loop publishes (under the game
// lock) and then draws (outside it). The draw must read only what the publish copied.
#include "tests/fixtures/locked_ticker.h"
#include "world3d/replay_local.h"

#include <gtest/gtest.h>

namespace {

ReplayStepInput step(int32_t i) {
    ReplayStepInput in{};
    for (int32_t c = 1; c < 8; ++c) {
        ReplayStepCar& r = in.order[in.orderCount++];
        r.slot = c;
        r.distance = (i * 4000 + c * 90000) & 0xFFFFFF;
        r.lateral = c * 3000;
    }
    in.slots = 8;
    for (int32_t c = 0; c < 8; ++c) in.lapsToGo[c] = 10;
    return in;
}

TEST(ReplayThreads, TheDrawReadsThePublishedPictureWhileTheTickRecords) {
    ASSERT_TRUE(replayRingAllocate(200000));
    g_replay.header.carCount = 8;
    replayRingReset(step(0));
    int32_t i = 0;
    {
        LockedTicker ticker([&] { replayRingRecord(step(++i)); });
        ASSERT_TRUE(ticker.Started());
        for (int32_t frame = 0; frame < 100; ++frame) {
            ASSERT_TRUE(ticker.WaitPasses(1));
            gameLockEnter();
            replayPublishFrame();
            gameLockLeave();
            replayRender(); // nothing prepared: it draws nothing, but it looks
        }
    }
    EXPECT_TRUE(g_replay.present);
    EXPECT_GT(g_replay.frames, 100);
    EXPECT_EQ(replayPublishedCamera(), nullptr);
}

} // namespace
