// The cockpit's copies between the threads: the tick thread latches the drawn copy and damps
// the needles against the first display buffer's, while the drawing rotates the buffers'
// copies; a rotated copy is always one whole latched state.
#include "screens/drive/drive_local.h"
#include "tests/fixtures/locked_ticker.h"

#include <gtest/gtest.h>

namespace {

TEST(CockpitCopies, TheBuffersRotateWholeStatesBesideTheTickThread) {
    int32_t pass = 0, seen = 0;
    {
        LockedTicker ticker([&] {
            ++pass;
            CockpitState& working = cockpitCopy(COCKPIT_WORKING);
            for (GaugeRecord& g : working.gauge) g.value = pass;
            cockpitGaugesLatch();
            // The needles' step: a new drawn angle, with the buffer's at hand for the damping.
            const CockpitState& buffer = cockpitCopy(COCKPIT_BUFFER1);
            for (int32_t i = 0; i < GAUGE_COUNT; ++i) {
                seen = buffer.gauge[i].angle > seen ? buffer.gauge[i].angle : seen;
                cockpitCopy(COCKPIT_DRAWN).gauge[i].angle = pass;
            }
        });
        ASSERT_TRUE(ticker.Started());
        for (int32_t frame = 0; frame < 200; ++frame) {
            ASSERT_TRUE(ticker.WaitPasses(1));
            cockpitBuffersRotate();
            const CockpitState& shown = cockpitCopy(COCKPIT_BUFFER1);
            for (const GaugeRecord& g : shown.gauge) {
                EXPECT_EQ(g.value, shown.gauge[0].value) << "frame " << frame;
                EXPECT_EQ(g.angle, g.value) << "frame " << frame;
            }
        }
    }
    EXPECT_GT(seen, 0) << "the tick thread saw the rotated copies";
    EXPECT_LE(seen, pass);
}

} // namespace
