// The data kit's sample tracks loaded through the game's readers, for the track tests and
// the track pictures.
#ifndef TESTS_SIM_DATA_SAMPLE_TRACKS_H
#define TESTS_SIM_DATA_SAMPLE_TRACKS_H

#include "data_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

// A copy of one sample track folder in a fresh home, its description, geometry and lines
// loaded.
class SampleTrack : public DataHome, public ::testing::WithParamInterface<std::string> {
protected:
    std::string name;
    void SetUp() override {
        DataHome::SetUp();
        name = GetParam();
        ASSERT_FALSE(sampleHome().empty()) << "SORVIK_TEST_HOME is not set";
        std::filesystem::create_directories(home / "TRACKS");
        std::filesystem::copy(sampleHome() / "TRACKS" / name, home / "TRACKS" / name,
                              std::filesystem::copy_options::recursive);
        enter(std::filesystem::path("TRACKS") / name);
        ASSERT_TRUE(trackTextLoad((name + ".txt").c_str()));
        ASSERT_TRUE(trackLoadTrk((name + ".trk").c_str()));
        ASSERT_TRUE(linesLoad());
    }
};

// One pit stall as the stall layout places it: its pit road and its distance range.
struct Stall {
    int road;
    int32_t start, centre, end;
};

// The stalls of a field of n cars (stall 0 the pace car's), laid out along the pit roads of
// the loaded description the way the race's stall layout does it.
inline std::vector<Stall> stallLayout(int n) {
    const TrackDescription& d = trackDesc();
    const int64_t L = trackLength();
    auto wrap = [&](int64_t v) { return static_cast<int32_t>(((v % L) + L) % L); };
    std::vector<Stall> out;
    const PitRoad& r0 = d.pit[0];
    out.push_back(
        {0, wrap(r0.lastStall), wrap(r0.lastStall + 135000), wrap(r0.lastStall + 270000)});
    int g = n + 1;
    if (n < 7) g = 8;
    if (d.hasPit2 && r0.stallCount < n + 1) g = std::min((n + 1) / 2, r0.stallCount);
    const int places[2] = {g, n - g + 1};
    for (int i = 1; i <= n; ++i) {
        const int road = i > g ? 1 : 0;
        const int k = road ? i - g : i;
        const PitRoad& r = d.pit[road];
        const int64_t e = trackDeltaForward(r.firstStall + 90000, r.lastStall) / places[road];
        const int64_t c = r.firstStall + e * (road ? k : k - 1) + 90000;
        out.push_back({road, wrap(c - e / 2), wrap(c), wrap(c + e / 2)});
    }
    return out;
}

// World position of a track point, feet.
struct Xy {
    double x, y;
};
inline Xy worldFeet(int32_t d, int32_t lat) {
    TrackPose p;
    DtoXYZ(&p, d, lat);
    return {p.x / 6000.0, p.y / 6000.0};
}

// The side the pits and the infield lie on: +1 toward positive laterals.
inline int pitSide() {
    return trackDesc().pit[0].stallLateral >= 0 ? 1 : -1;
}

// Row i of a line sits at distance i x 65536; the lookups hit it exactly there.
inline int32_t rowDistance(int32_t row) {
    return row * 65536;
}
inline int32_t wrapDistance(int64_t d) {
    const int64_t L = trackLength();
    return static_cast<int32_t>(((d % L) + L) % L);
}
inline int32_t lapRows() {
    return (trackLength() + 65535) / 65536;
}

// Signed curvature (1/foot, positive to the left) of the path through three points.
inline double curvature(const TrackPose& a, const TrackPose& b, const TrackPose& c) {
    const double ax = (b.x - a.x) / 6000.0, ay = (b.y - a.y) / 6000.0;
    const double bx = (c.x - b.x) / 6000.0, by = (c.y - b.y) / 6000.0;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double lc = std::hypot(ax + bx, ay + by);
    return la > 0 && lb > 0 && lc > 0 ? 2 * (ax * by - ay * bx) / (la * lb * lc) : 0;
}

// The parameters the kit's line speeds follow, from the track's source in data/tracks.
struct LineParams {
    double grip = 0, accel = 0, brake = 0, topMph = 0;
};
inline LineParams lineParams(const std::string& track) {
    LineParams p;
    const char* dir = std::getenv("SORVIK_DATA_DIR");
    std::ifstream in(std::filesystem::path(dir ? dir : "") / "tracks" / (track + ".def"));
    std::string key;
    double v;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        if (!(w >> key >> v)) continue;
        if (key == "grip") p.grip = v;
        if (key == "accel") p.accel = v;
        if (key == "brake") p.brake = v;
        if (key == "topspeed") p.topMph = v;
    }
    return p;
}

#endif
