// The section searches on two threads at once, as the race on the tick thread and the
// drawing on the main thread use them: each thread's searches start from its own last
// section, so neither disturbs the other's answers.
#include "data_fixture.h"
#include "tests/fixtures/trk_oval.h"

#include <atomic>
#include <thread>

namespace {

struct Found {
    int32_t section, fromLast, distance, lateral;
    bool operator==(const Found&) const = default;
};

// A car's way round the track, one step at a time: the section of each distance, and the
// track position found again from the world position.
std::vector<Found> lap(int32_t length, int32_t steps) {
    std::vector<Found> out;
    for (int32_t i = 0; i < steps; ++i) {
        const int32_t d = int32_t(int64_t(length) * i / steps);
        TrackPose p{};
        DtoXYZ(&p, d, 60000);
        TrackCoord c{};
        const int32_t from = XYZtoDFromLast(&c, p.x, p.y, p.z);
        out.push_back({trackSectionIndexCached(d), from, c.distance, c.lateral});
    }
    return out;
}

class TrackThreads : public DataHome {};

TEST_F(TrackThreads, TwoThreadsSearchTheTrackWithoutDisturbingEachOther) {
    put("oval.trk", ovalTrkBytes(OvalShape{}));
    ASSERT_TRUE(trackLoadTrk("oval.trk"));
    const int32_t length = trackLength();
    const int32_t steps = 400;
    std::vector<Found> alone;
    std::thread([&] { alone = lap(length, steps); }).join();
    ASSERT_TRUE(trackLoadTrk("oval.trk")); // the searches start afresh

    std::atomic<bool> stop{false};
    std::atomic<int32_t> drawn{0};
    std::thread drawing([&] {
        // The drawing looks the other way round the track, far from the race's cars.
        while (!stop) {
            for (int32_t i = steps - 1; i >= 0; i -= 7) {
                TrackPose p{};
                DtoXYZ(&p, int32_t(int64_t(length) * i / steps), -60000);
                TrackCoord c{};
                XYZtoDFromLast(&c, p.x, p.y, p.z);
            }
            ++drawn;
        }
    });
    while (drawn == 0) std::this_thread::yield();
    std::vector<Found> beside;
    std::thread([&] { beside = lap(length, steps); }).join();
    stop = true;
    drawing.join();
    ASSERT_EQ(beside.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(beside[i], alone[i]) << "step " << i;
}

} // namespace
