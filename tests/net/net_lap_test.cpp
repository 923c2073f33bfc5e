// The host's lap validation: a lap is credited only from a record whose check value holds,
// of the host's own session; with the client's time only when it agrees with when the host
// saw the record arrive.
#include "tests/net/net_fixture.h"

#include "sim/race/race.h"

#include <cstring>

namespace {

// One client, ann, is connected on channel 1 and marked active in the seats; the tests either hand
// her records to lapRecordReceive or report a crossing the host saw itself.
class LapTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        connectPeer(1, "ann");
        g_sessionSeats.active[1] = 1;
        lapValidateReset();
    }
    // Gives the raw bytes of a lap record of 30000 ms ending at cross. The check value is computed
    // after the other fields are set, and goodCheck false flips its lowest bit, so that a bad
    // record differs from a good one in nothing else.
    std::vector<uint8_t> record(int32_t cross, int32_t session, bool goodCheck = true) {
        LapRecord r{};
        r.prevCrossTime = cross - 30000;
        r.crossTime = cross;
        r.netTick = 5;
        r.sessionCode = session;
        r.counter = -1;
        r.stepByte = netStepByte();
        r.check = lapRecordCheck(&r) ^ (goodCheck ? 0u : 1u);
        const auto* b = reinterpret_cast<const uint8_t*>(&r);
        return {b, b + sizeof r};
    }
    static constexpr int32_t kSlot = 3;
};

TEST_F(LapTest, RecordOutcomes) {
    const int32_t now = raceClockMs();
    struct Case {
        const char* what;
        int32_t cross, session;
        bool goodCheck, credited;
        int32_t creditedAt;
    } cases[] = {
        {"a good record", now + 100, 0, true, true, now + 100},
        {"a bad check value", now, 0, false, false, 0},
        // The lap counts, at the host's estimate of the crossing rather than the client's.
        {"a time far from its arrival", now + 5000, 0, true, true, now},
    };
    for (const Case& c : cases) {
        // The last credit stays readable after a record is handled, so without this reset the bad
        // check value would seem credited by the case before it.
        lapValidateReset();
        const auto r = record(c.cross, c.session, c.goodCheck);
        lapRecordReceive(1, r.data(), static_cast<int32_t>(r.size()));
        EXPECT_EQ(lapLastCredit().time != RACE_NO_TIME, c.credited) << c.what;
        if (c.credited) {
            EXPECT_EQ(lapLastCredit().time, c.creditedAt) << c.what;
        }
    }
}

TEST_F(LapTest, ARecordOfAnotherSessionIsTossed) {
    const auto r = record(raceClockMs(), 2);
    lapRecordReceive(1, r.data(), static_cast<int32_t>(r.size()));
    EXPECT_EQ(lapLastCredit().time, RACE_NO_TIME);
    EXPECT_FALSE(lapMatchPending(kSlot));
    // This record is of the right session and has a good check value; only the length of 24 passed
    // below makes it unfit.
    const auto shortRecord = record(raceClockMs(), 0);
    lapRecordReceive(1, shortRecord.data(), 24);
    EXPECT_FALSE(lapMatchPending(kSlot));
}

TEST_F(LapTest, HostCrossingWaitsThenIsDiscarded) {
    lapHostCrossing(kSlot, raceClockMs(), 3);
    EXPECT_TRUE(lapMatchPending(kSlot));
    // No client record comes in these 225 frames, so the waiting crossing is dropped without
    // crediting a lap.
    for (int32_t i = 0; i < 225; ++i) lapValidateFrame();
    EXPECT_FALSE(lapMatchPending(kSlot));
    EXPECT_EQ(lapLastCredit().time, RACE_NO_TIME);
}

TEST_F(LapTest, ClientRecordAfterTheHostsCrossingUsesTheTimeBase) {
    const int32_t now = raceClockMs();
    // The host sees the crossing 40 ms later than the client's record claims. The two are matched,
    // which ends the wait, and the credit carries the host's now + 40.
    lapHostCrossing(kSlot, now + 40, 3);
    const auto r = record(now, 0);
    lapRecordReceive(1, r.data(), static_cast<int32_t>(r.size()));
    EXPECT_FALSE(lapMatchPending(kSlot));
    EXPECT_EQ(lapLastCredit().time, now + 40) << "converted to the host's clock";
}

} // namespace
