// The sample tracks as the game reads them: geometry, racing lines, pit roads and cameras.
#include "sample_tracks.h"

namespace {

double dist(const TrackPose& a, const TrackPose& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}

TEST_P(SampleTrack, PointsRoundTripThroughWorldCoordinates) {
    const int32_t L = trackLength();
    const int32_t first = g_track.lateral[0], last = g_track.lateral[g_track.lineCount - 1];
    // Straights and arcs, across the lines and beyond both outer lines.
    const int32_t laterals[] = {first - 60000, first, -90000, 0, 123456, last, last + 60000};
    int32_t hint = 0;
    for (int32_t d = 0; d < L; d += 580000) {
        for (int32_t lat : laterals) {
            TrackPose p;
            DtoXYZ(&p, d, lat);
            TrackCoord c;
            hint = XYZtoDSearch(hint, &c, p.x, p.y, p.z);
            EXPECT_EQ(c.height, p.z);
            EXPECT_LE(std::abs(trackDeltaSigned(d, c.distance)), 300)
                << "d " << d << " lat " << lat;
            EXPECT_LE(std::abs(c.lateral - lat), 300) << "d " << d << " lat " << lat;
        }
    }
}

TEST_P(SampleTrack, SectionsMeetWithoutSteps) {
    for (int32_t i = 0; i < g_track.sectionCount; ++i) {
        const TrackSection* s = g_track.sections[i];
        const int32_t end = s->start + s->length;
        for (int k = 0; k < g_track.lineCount; ++k) {
            TrackPose a, b;
            DtoXYZ(&a, end - 1, g_track.lateral[k]);
            DtoXYZ(&b, end, g_track.lateral[k]);
            EXPECT_LT(dist(a, b), 60) << "section " << i << " line " << k;
            EXPECT_LT(std::abs(int32_t(a.bank - b.bank)), 0x200000) << "section " << i;
        }
    }
}

TEST_P(SampleTrack, DistancesWrapAtTheLine) {
    const int32_t L = trackLength();
    TrackPose a, b;
    DtoXYZ(&a, -1, 0);
    DtoXYZ(&b, L - 1, 0);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    DtoXYZ(&a, 2 * L + 5, 1000);
    DtoXYZ(&b, 5, 1000);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(trackDeltaSigned(0, L / 2 + 1), L / 2 + 1 - L);
    EXPECT_EQ(trackDeltaSigned(0, L / 2), L / 2);
    EXPECT_EQ(trackDeltaForward(L - 10, 5), 15);
    // The start and the end of the lap are one place.
    DtoXYZ(&a, 0, 0);
    DtoXYZ(&b, L - 1, 0);
    EXPECT_LT(dist(a, b), 60);
}

// Ovals run counter-clockwise, so every turn is a left turn and lateral offsets grow
// toward the bottom of the banking, the apron and the pits; the road course runs clockwise
// as its description says, its pits on the inside (the negative side). The start/finish
// line lies on the front straight, clear of the banking of the turns either side.
TEST_P(SampleTrack, RunsItsWayWithTheInfieldOnThePitSide) {
    const bool road = trackDesc().trackType == 4;
    const int in = pitSide();
    EXPECT_EQ(in, road ? -1 : 1);
    int64_t turned = 0;
    for (int32_t i = 0; i < g_track.sectionCount; ++i) {
        const TrackSection* s = g_track.sections[i];
        if (s->type != TRK_ARC) continue;
        turned += 2 * int64_t(s->v24);
        if (!road) {
            EXPECT_GT(s->v24, 0) << "section " << i << " turns right";
        }
    }
    EXPECT_NEAR(double(turned) / 4294967296.0, in, 1e-6);
    // Across every turn the track falls toward the inside, where the apron is.
    const int32_t L = trackLength(), edge = pitSide() * 6000 * 20;
    for (int32_t i = 0; i < g_track.sectionCount; ++i) {
        const TrackSection* s = g_track.sections[i];
        if (s->type != TRK_ARC) continue;
        TrackPose low, high;
        DtoXYZ(&low, s->start + s->length / 2, edge);
        DtoXYZ(&high, s->start + s->length / 2, -edge);
        if ((s->v24 > 0) == (in > 0)) {
            EXPECT_LT(low.z, high.z) << "section " << i;
        }
    }
    for (int32_t d = 0; d < L; d += 250000) {
        EXPECT_EQ(trackSurfaceAt(d, lineLateralAt(LINE_MAXPANIC, d) * (in > 0) +
                                        lineLateralAt(LINE_MINPANIC, d) * (in < 0)),
                  12)
            << "the apron at " << d;
    }
    // The line: on a straight, the banking the same 100 feet either side of it.
    EXPECT_EQ(g_track.sections[0]->type, TRK_STRAIGHT);
    EXPECT_EQ(g_track.sections[g_track.sectionCount - 1]->type, TRK_STRAIGHT);
    TrackPose before, at, after;
    DtoXYZ(&before, L - 600000, 0);
    DtoXYZ(&at, 0, 0);
    DtoXYZ(&after, 600000, 0);
    EXPECT_LT(std::abs(int32_t(before.bank - at.bank)), 0x100000);
    EXPECT_LT(std::abs(int32_t(after.bank - at.bank)), 0x100000);
    // The pole and the lead-lap line under caution are on the inside.
    EXPECT_EQ(trackDesc().paceColumns[0] > 0 ? 1 : -1, in);
    EXPECT_EQ(trackDesc().paceColumns[1] > 0 ? 1 : -1, -in);
}

TEST_P(SampleTrack, SurfacesAndWallsBoundTheRacingSurface) {
    const int32_t L = trackLength();
    const int in = pitSide();
    for (int32_t d = 0; d < L; d += 300000) {
        EXPECT_GE(trackSurfaceAt(d, 0), 12) << d; // a track kind
        TrackWalls w;
        ASSERT_TRUE(trackWallsAt(&w, d, 0));
        ASSERT_NE(w.leftLateral, TRK_NO_WALL_LEFT);
        ASSERT_NE(w.rightLateral, TRK_NO_WALL_RIGHT);
        // Everything a car may use lies between the walls, and beyond each wall nothing is.
        EXPECT_LT(w.leftLateral, lineLateralAt(LINE_MINPANIC, d)) << d;
        EXPECT_GT(w.rightLateral, lineLateralAt(LINE_MAXPANIC, d)) << d;
        EXPECT_LT(trackSurfaceAt(d, w.leftLateral - 6000), 12) << d;
        EXPECT_LT(trackSurfaceAt(d, w.rightLateral + 6000), 12) << d;
        // The outside wall is the racing surface's edge, or beyond a run-off.
        const int32_t outside = in > 0 ? w.leftLateral : w.rightLateral;
        EXPECT_LE(std::abs(outside), 6000 * 60) << d;
    }
}

// Every line of the ten lies where its purpose puts it.
TEST_P(SampleTrack, RacingLinesFitTheirBounds) {
    linesMarkPresent();
    EXPECT_EQ(linesPresentCount(), LINE_COUNT);
    const int in = pitSide();
    const bool road = trackDesc().trackType == 4;
    const int32_t L = trackLength();
    for (int32_t r = 0; r < lapRows(); ++r) {
        const int32_t d = rowDistance(r);
        auto lat = [&](int line) { return lineLateralAt(line, d); };
        EXPECT_LT(lat(LINE_MINPANIC), lat(LINE_MINRACE)) << d;
        EXPECT_GT(lat(LINE_MAXPANIC), lat(LINE_MAXRACE)) << d;
        for (int line : {LINE_RACE, LINE_PASS1, LINE_PASS2, LINE_PACE}) {
            EXPECT_GE(lat(line), lat(LINE_MINRACE)) << line << " at " << d;
            EXPECT_LE(lat(line), lat(LINE_MAXRACE)) << line << " at " << d;
            EXPECT_EQ(trackSurfaceAt(d, lat(line)), 20) << line << " at " << d;
        }
        // The spotter's band on the ovals runs from line 7 by the wall to line 9 at the
        // bottom of the racing surface.
        if (!road) {
            EXPECT_GE(lat(LINE_SPOT), lat(LINE_MAXRACE)) << d;
            EXPECT_EQ(trackSurfaceAt(d, lat(LINE_SPOT) + in * 3000), 12) << d;
            EXPECT_EQ(trackSurfaceAt(d, lat(LINE_SPOT) - in * 3000), 20) << d;
        }
        EXPECT_GE(trackSurfaceAt(d, lat(LINE_PIT)), 12) << d;
    }
    // The pit line: along each pit lane at the speed limit, then low on the apron until the
    // blend line ends.
    const int bottom = in > 0 ? LINE_MAXRACE : LINE_MINRACE;
    for (int k = 0; k < (trackDesc().hasPit2 ? 2 : 1); ++k) {
        const PitRoad& pit = trackDesc().pit[k];
        for (int32_t d = pit.firstStall; trackDeltaForward(d, pit.lastStall) < L / 2;
             d = wrapDistance(int64_t(d) + 60000)) {
            EXPECT_GT(in * (lineLateralAt(LINE_PIT, d) - pit.wallLateral), 0) << d;
            EXPECT_LE(lineSpeedAt(LINE_PIT, d), trackDesc().pitSpeedLimit) << d;
            EXPECT_EQ(trackSurfaceAt(d, lineLateralAt(LINE_PIT, d)), 13) << d;
        }
        for (int32_t d = pit.exit; trackDeltaForward(d, pit.mergeEnd) < L / 2;
             d = wrapDistance(int64_t(d) + 60000))
            EXPECT_GT(in * (lineLateralAt(LINE_PIT, d) - lineLateralAt(bottom, d)), 0)
                << "above the blend line at " << d;
    }
}

// The race line and the two passing lines are three grooves: they never cross one another,
// the passing lines keep more than a car's width apart, and each is the race line's own
// where it is not beside it.
TEST_P(SampleTrack, PassingLinesAreGroovesOfTheirOwn) {
    const int lanes[3] = {LINE_RACE, LINE_PASS1, LINE_PASS2};
    int side[3][3] = {};
    int apart[2] = {};
    for (int32_t r = 0; r < lapRows(); ++r) {
        const int32_t d = rowDistance(r);
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const int32_t gap = lineLateralAt(lanes[b], d) - lineLateralAt(lanes[a], d);
                if (std::abs(gap) < 38400) continue; // not a car's width apart
                const int s = gap > 0 ? 1 : -1;
                EXPECT_NE(side[a][b], -s) << lanes[a] << " and " << lanes[b] << " cross at " << d;
                side[a][b] = s;
            }
        EXPECT_GE(std::abs(lineLateralAt(LINE_PASS1, d) - lineLateralAt(LINE_PASS2, d)), 45000)
            << d;
        for (int k = 0; k < 2; ++k)
            apart[k] +=
                std::abs(lineLateralAt(lanes[k + 1], d) - lineLateralAt(LINE_RACE, d)) > 60000;
    }
    // Round a good part of the lap a car on each passing line has room beside the race line.
    EXPECT_GT(apart[0], lapRows() / 8);
    EXPECT_GT(apart[1], lapRows() / 8);
}

// Each line's speeds follow from its own path and the track's grip: never faster than its
// curvature and banking allow, never speeding up or braking harder than the car can; the
// race line is the fastest way round and its lap is the description's reference lap time.
TEST_P(SampleTrack, LineSpeedsFollowFromCurvatureAndGrip) {
    const LineParams par = lineParams(name);
    ASSERT_GT(par.grip, 0) << "SORVIK_DATA_DIR names no data folder with " << name;
    const double g = 32.174, top = par.topMph * 5280 / 3600;
    const int32_t rows = lapRows();
    auto pose = [](int line, int32_t r, int32_t dl = 0) {
        TrackPose p;
        const int32_t d = wrapDistance(int64_t(r) * 65536);
        DtoXYZ(&p, d, lineLateralAt(line, d) + dl);
        return p;
    };
    auto fps = [](int32_t v) { return v * 15.0 / 6000; };
    double lap[LINE_COUNT] = {};
    for (int line = 0; line < LINE_COUNT; ++line) {
        for (int32_t r = 0; r < rows; ++r) {
            const TrackPose a = pose(line, r - 1), b = pose(line, r), c = pose(line, r + 1);
            const double k = curvature(a, b, c);
            const double fall = (pose(line, r, -3000).z - pose(line, r, 3000).z) / 6000.0;
            const double t = k >= 0 ? fall : -fall;
            double vc = top;
            if (std::abs(k) > 1e-7 && 1 - par.grip * t > 0.05)
                vc = std::min(top,
                              std::sqrt(g * (par.grip + t) / (std::abs(k) * (1 - par.grip * t))));
            const int32_t d = rowDistance(r);
            const double v0 = fps(lineSpeedAt(line, d));
            const double v1 = fps(lineSpeedAt(line, wrapDistance(int64_t(d) + 65536)));
            EXPECT_LE(v0, vc * 1.03 + 1) << "line " << line << " at " << d;
            const double ds = std::hypot(double(c.x - b.x), double(c.y - b.y)) / 6000;
            const double dv2 = (v1 * v1 - v0 * v0) / (2 * ds);
            EXPECT_LE(dv2, par.accel * g * 1.1 + 1) << "line " << line << " at " << d;
            EXPECT_GE(dv2, -par.brake * g * 1.1 - 1) << "line " << line << " at " << d;
            if (d < trackLength()) lap[line] += ds / std::max(1.0, 0.5 * (v0 + v1));
        }
    }
    EXPECT_NEAR(lap[LINE_RACE] * 1000, trackDesc().blapt, trackDesc().blapt * 0.01);
    for (int line : {LINE_PASS1, LINE_PASS2, LINE_PACE})
        EXPECT_LE(lap[LINE_RACE], lap[line] * 1.002) << "line " << line;
    // A passing line is a line to race on, a few per cent off the race line at most (more on
    // a road course, where it keeps to one half of the track through every corner, and a
    // little more on a short track, whose flat turns give the high groove nothing back for
    // its longer way round).
    const int32_t type = trackDesc().trackType;
    const double slower = type == 4 ? 1.05 : (type == 1 ? 1.035 : 1.03);
    EXPECT_LE(lap[LINE_PASS1], lap[LINE_RACE] * slower);
    EXPECT_LE(lap[LINE_PASS2], lap[LINE_RACE] * slower);
    std::printf("%s laps: race %.2f, pass1 %.2f, pass2 %.2f, pace %.2f, pit %.2f s\n", name.c_str(),
                lap[LINE_RACE], lap[LINE_PASS1], lap[LINE_PASS2], lap[LINE_PACE], lap[LINE_PIT]);
}

// No line bends sharply or swings across the track: its curvature stays within what the
// turns it runs through need, and its lateral offset changes at a bounded rate, which the
// lateral speed column follows.
TEST_P(SampleTrack, LinesAreSmooth) {
    const int32_t rows = lapRows();
    auto pose = [](int line, int32_t r, int32_t lateralOf) {
        TrackPose p;
        const int32_t d = wrapDistance(int64_t(r) * 65536);
        DtoXYZ(&p, d, lateralOf < 0 ? 0 : lineLateralAt(line, d));
        return p;
    };
    // The centre line's curvature at each row.
    std::vector<double> centre(rows);
    for (int32_t r = 0; r < rows; ++r)
        centre[r] = curvature(pose(0, r - 1, -1), pose(0, r, -1), pose(0, r + 1, -1));
    for (int line = 0; line < LINE_COUNT; ++line) {
        // Lane changes into and out of the pit lane are the sharpest the lines make.
        const double slack = line == LINE_PIT ? 1.0 / 350 : 1.0 / 1300;
        const double maxSlope = line == LINE_PIT ? 0.4 : 0.3;
        double worst = 0, worstSlope = 0;
        int32_t worstRow = 0;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t d = wrapDistance(int64_t(r) * 65536);
            const double lat = lineLateralAt(line, d) / 6000.0;
            const double k =
                curvature(pose(line, r - 1, 0), pose(line, r, 0), pose(line, r + 1, 0));
            // The tightest a path at this offset turns within 200 feet of here.
            double turn = 0;
            for (int32_t q = r - 18; q <= r + 18; ++q) {
                const double c = centre[(q % rows + rows) % rows];
                turn = std::max(turn, std::abs(c / (1 - c * lat)));
            }
            const double over = std::abs(k) - (1.25 * turn + slack);
            if (over > worst) worst = over, worstRow = r;
            EXPECT_LE(over, 0) << "line " << line << " bends " << k << " at " << d;
            const double slope = (lineLateralAt(line, wrapDistance(int64_t(r + 1) * 65536)) -
                                  lineLateralAt(line, wrapDistance(int64_t(r - 1) * 65536))) /
                                 (2.0 * 65536);
            worstSlope = std::max(worstSlope, std::abs(slope));
            EXPECT_LE(std::abs(slope), maxSlope) << "line " << line << " at " << d;
            // The lateral speed is the lateral offset's change over a step.
            const double expect = slope * lineSpeedAt(line, d) / std::max(0.2, 1 - centre[r] * lat);
            EXPECT_NEAR(lineLatSpeedAt(line, d), expect, 60 + std::abs(expect) * 0.1)
                << "line " << line << " at " << d;
        }
        std::printf("%s line %d: over %.6f at row %d, slope %.3f\n", name.c_str(), line, worst,
                    worstRow, worstSlope);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, SampleTrack, ::testing::ValuesIn(sampleTracks()));

} // namespace
