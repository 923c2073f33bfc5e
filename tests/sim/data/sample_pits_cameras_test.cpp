// The sample tracks' pit roads and stalls, and their cameras, as the game reads them.
#include "sample_tracks.h"

#include <algorithm>
#include <cstring>

namespace {

// A whole field gets a stall along a pit road: each long enough to drive a 17-foot car in
// and out of, on the pit lane behind the pit wall, none overlapping the next. Smaller fields
// spread out over the same stretch, each car's box still behind the wall.
TEST_P(SampleTrack, PitStallsHoldAWholeField) {
    const TrackDescription& d = trackDesc();
    const int in = pitSide();
    // The pit side as the stall layout reads it: the stall line against the race line.
    EXPECT_EQ(d.pit[0].stallLateral < lineLateralAt(LINE_RACE, d.pit[0].entry), in < 0);
    const int roads = d.hasPit2 ? 2 : 1;
    for (int k = 0; k < roads; ++k) {
        const PitRoad& p = d.pit[k];
        EXPECT_EQ(p.stallLateral > 0 ? 1 : -1, in) << "road " << k;
        EXPECT_GT(in * (p.stallLateral - p.wallLateral), 0) << "road " << k;
        // Along the road: entry, stall approach, stalls, exit, the end of the blend line;
        // the pit-approach zone runs from the entry to the exit.
        auto from = [&](int32_t x) { return trackDeltaForward(p.entry, x); };
        EXPECT_LT(from(p.approachStart), from(p.firstStall)) << "road " << k;
        EXPECT_LT(from(p.firstStall), from(p.lastStall)) << "road " << k;
        EXPECT_LT(from(p.lastStall), from(p.exit)) << "road " << k;
        EXPECT_LT(from(p.exit), from(p.mergeEnd)) << "road " << k;
        EXPECT_EQ(p.approachZoneStart, p.entry) << "road " << k;
        EXPECT_EQ(p.approachZoneEnd, p.exit) << "road " << k;
    }
    for (int n : {43, 20, 5}) {
        const std::vector<Stall> stalls = stallLayout(n);
        ASSERT_EQ(stalls.size(), size_t(n + 1));
        int used[2] = {};
        for (size_t i = 0; i < stalls.size(); ++i) {
            const Stall& s = stalls[i];
            const PitRoad& p = d.pit[s.road];
            ++used[s.road];
            const int32_t len = trackDeltaForward(s.start, s.end);
            EXPECT_GE(len, 28 * 6000) << n << " cars, stall " << i;
            if (n == 43) {
                EXPECT_LE(len, 60 * 6000) << n << " cars, stall " << i;
            }
            // The whole stall of a full field, the box where the car stops of any.
            const int32_t from = n == 43 ? s.start : wrapDistance(int64_t(s.centre) - 42000);
            for (int32_t x = 0; x <= (n == 43 ? len : 84000); x += 3000) {
                const int32_t at = wrapDistance(int64_t(from) + x);
                // The car's box (9 feet either side of the stall line) is pit lane, the pit
                // wall stands between it and the track.
                EXPECT_EQ(trackSurfaceAt(at, p.stallLateral - 54000), 13) << n << ", " << i;
                EXPECT_EQ(trackSurfaceAt(at, p.stallLateral + 54000), 13) << n << ", " << i;
                EXPECT_EQ(trackSurfaceAt(at, p.wallLateral), 5) << n << ", " << i;
            }
        }
        // In order along each road without overlapping.
        for (int k = 0; k < roads; ++k) {
            std::vector<Stall> road;
            for (const Stall& s : stalls)
                if (s.road == k) road.push_back(s);
            const int32_t entry = d.pit[k].entry;
            std::sort(road.begin(), road.end(), [&](const Stall& a, const Stall& b) {
                return trackDeltaForward(entry, a.start) < trackDeltaForward(entry, b.start);
            });
            for (size_t i = 1; i < road.size(); ++i)
                EXPECT_LE(trackDeltaForward(entry, road[i - 1].end),
                          trackDeltaForward(entry, road[i].start))
                    << n << " cars, road " << k << " place " << i;
        }
        // A full field fills the second pit road where there is one.
        if (roads == 2 && n == 43) {
            EXPECT_GT(used[1], 15);
        }
    }
}

double angleOf(BinaryAngle a) {
    return static_cast<int32_t>(a) * (M_PI / 2147483648.0);
}

// Framing size of a TV camera for a target distance t: from the start over the abeam point
// to the end, as the TV cameras take it.
double framing(const TrackTvCamera& c, int32_t t) {
    auto part = [](double a, double b, double u) { return a + (b - a) * u; };
    const double q = trackDeltaSigned(c.start, t), p = trackDeltaSigned(c.start, c.abeam);
    const double r = trackDeltaSigned(c.start, c.end);
    double s;
    if (q <= p)
        s = part(c.sizeStart, c.sizeAbeam, q / p);
    else
        s = part(c.sizeAbeam, c.sizeEnd, (q - p) / (r - p));
    return std::abs(s);
}

// Every camera sees the stretch it covers. A fixed camera does not turn: every point of its
// stretch lies in front of it, inside its field of view. A TV camera turns to follow the
// car: it stands off the track within sight of its stretch and the view it zooms to stays
// between a close-up and a wide shot.
TEST_P(SampleTrack, CamerasSeeTheStretchesTheyCover) {
    ASSERT_TRUE(trackCamsRead((name + ".cam").c_str()));
    const TrackCameras& c = g_trackCams;
    ASSERT_GE(c.tvCount, 6);
    EXPECT_EQ(c.trackCount, c.tvCount);
    ASSERT_GE(c.fixedCount, 4);
    auto offTrack = [](int32_t x, int32_t y, int32_t z) {
        TrackCoord w;
        XYZtoDSearch(0, &w, x, y, z);
        return trackSurfaceAt(w.distance, w.lateral) < 12;
    };
    for (int i = 0; i < c.tvCount; ++i) EXPECT_TRUE(offTrack(c.tv[i].x, c.tv[i].y, c.tv[i].z)) << i;
    for (int i = 0; i < c.fixedCount; ++i) {
        const TrackFixedCamera& f = c.fixed[i];
        EXPECT_TRUE(offTrack(f.x, f.y, f.z)) << i;
        EXPECT_GE(f.fieldOfView, 0x0E38E380u) << i; // 20 degrees
        EXPECT_LE(f.fieldOfView, 0x40000000u) << i; // 90 degrees
    }
    // The scripts: a count, one element count per script, then 16-byte elements whose
    // stretches follow one another round the lap.
    const std::string scr = get("TRACKS/" + name + "/" + name + ".scr");
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, scr.data() + at, 4);
        return v;
    };
    ASSERT_GE(scr.size(), 12u);
    const int32_t scripts = word(0);
    ASSERT_EQ(scripts, 2);
    size_t at = 4 + 4 * scripts;
    for (int s = 0; s < scripts; ++s) {
        const int32_t n = word(4 + 4 * s);
        ASSERT_GT(n, 0);
        ASSERT_LE(at + 16 * n, scr.size());
        for (int e = 0; e < n; ++e, at += 16) {
            const int32_t type = word(at), index = word(at + 4);
            const int32_t from = word(at + 8), to = word(at + 12);
            ASSERT_TRUE(type == 6 || type == 7);
            ASSERT_LT(index, type == 6 ? c.tvCount : c.fixedCount);
            if (e + 1 < n)
                EXPECT_EQ(to + 1, word(at + 16 + 8));
            else
                EXPECT_NEAR(to + 1, trackLength(), 2);
            // The car anywhere across the groove, every ten feet of the stretch.
            for (int32_t x = 0; x <= trackDeltaForward(from, to); x += 60000) {
                const int32_t d = wrapDistance(int64_t(from) + x);
                for (int line : {LINE_MINRACE, LINE_RACE, LINE_MAXRACE}) {
                    TrackPose car;
                    DtoXYZ(&car, d, lineLateralAt(line, d));
                    const int32_t cx = type == 6 ? c.tv[index].x : c.fixed[index].x;
                    const int32_t cy = type == 6 ? c.tv[index].y : c.fixed[index].y;
                    const int32_t cz = type == 6 ? c.tv[index].z : c.fixed[index].z;
                    const double dx = car.x - double(cx), dy = car.y - double(cy);
                    const double dz = car.z + 12000.0 - cz, flat = std::hypot(dx, dy);
                    if (type == 6) {
                        EXPECT_LT(flat, 2500 * 6000.0) << "TV camera " << index << " at " << d;
                        const double fov =
                            2 * std::atan2(framing(c.tv[index], d), std::hypot(flat, dz));
                        EXPECT_GT(fov, 8 * M_PI / 180) << "TV camera " << index << " at " << d;
                        EXPECT_LT(fov, 100 * M_PI / 180) << "TV camera " << index << " at " << d;
                        continue;
                    }
                    const TrackFixedCamera& f = c.fixed[index];
                    const double half = angleOf(f.fieldOfView) / 2;
                    const double dh =
                        std::remainder(std::atan2(dy, dx) - angleOf(f.heading), 2 * M_PI);
                    const double de = std::atan2(dz, flat) - angleOf(f.pitch);
                    EXPECT_LE(std::abs(dh), half) << "fixed camera " << index << " at " << d;
                    EXPECT_LE(std::abs(de), std::atan(0.75 * std::tan(half)))
                        << "fixed camera " << index << " at " << d;
                }
            }
        }
    }
    EXPECT_EQ(at, scr.size());
    trackCamsFree();
}

} // namespace
