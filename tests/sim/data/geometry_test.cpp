// Track geometry: the sample tracks through the game's loader and conversions, and the
// loader's refusals of damaged files.
#include "data_fixture.h"

#include <cmath>

namespace {

// A copy of one sample track folder in a fresh home.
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
    }
};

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

TEST_P(SampleTrack, SurfacesAndWallsBoundTheRacingSurface) {
    const int32_t L = trackLength();
    const int32_t outer = g_track.lateral[g_track.lineCount - 2];
    for (int32_t d = 0; d < L; d += 300000) {
        EXPECT_GE(trackSurfaceAt(d, 0), 12) << d;            // a track kind
        EXPECT_LT(trackSurfaceAt(d, outer + 6000), 12) << d; // the outer wall
        TrackWalls w;
        ASSERT_TRUE(trackWallsAt(&w, d, 0));
        EXPECT_LT(w.leftLateral, -60000);
        EXPECT_EQ(w.rightLateral, outer) << d;
        EXPECT_NE(w.leftLateral, TRK_NO_WALL_LEFT);
    }
}

TEST_P(SampleTrack, RacingLinesFitTheTrack) {
    ASSERT_TRUE(linesLoad());
    linesMarkPresent();
    EXPECT_EQ(linesPresentCount(), LINE_COUNT);
    const int32_t L = trackLength();
    double seconds = 0;
    for (int32_t d = 0; d < L; d += 65536) {
        const int32_t lat = lineLateralAt(LINE_RACE, d);
        EXPECT_GE(lat, lineLateralAt(LINE_MINPANIC, d)) << d;
        EXPECT_LE(lat, lineLateralAt(LINE_MAXPANIC, d)) << d;
        EXPECT_GE(lat, lineLateralAt(LINE_MINRACE, d)) << d;
        EXPECT_LE(lat, lineLateralAt(LINE_MAXRACE, d)) << d;
        EXPECT_GE(trackSurfaceAt(d, lat), 12) << d;
        const int32_t v = lineSpeedAt(LINE_RACE, d);
        EXPECT_GT(v, 30 * 587) << d;
        EXPECT_LT(v, 220 * 587) << d;
        seconds += 65536.0 / v / 15;
        EXPECT_GE(trackSurfaceAt(d, lineLateralAt(LINE_PIT, d)), 12) << d;
    }
    // The lap the race line describes is the description's base lap time.
    EXPECT_NEAR(seconds * 1000, trackDesc().blap, trackDesc().blap * 0.03);
    // The pit line runs down the pit lane past the stalls, at the speed limit.
    const PitRoad& pit = trackDesc().pit[0];
    for (int32_t d = pit.firstStall; d <= pit.lastStall; d += 100000) {
        EXPECT_LT(lineLateralAt(LINE_PIT, d), pit.wallLateral) << d;
        EXPECT_LE(lineSpeedAt(LINE_PIT, d), trackDesc().pitSpeedLimit) << d;
        EXPECT_EQ(trackSurfaceAt(d, lineLateralAt(LINE_PIT, d)), 13) << d;
    }
}

TEST_P(SampleTrack, CamerasAndScriptsCoverTheLap) {
    ASSERT_TRUE(trackCamsRead((name + ".cam").c_str()));
    const TrackCameras& c = g_trackCams;
    ASSERT_GE(c.tvCount, 6);
    EXPECT_EQ(c.trackCount, c.tvCount);
    ASSERT_GE(c.fixedCount, 4);
    const int32_t outer = g_track.lateral[g_track.lineCount - 2];
    for (int i = 0; i < c.tvCount; ++i) {
        const TrackTvCamera t = c.tv[i];
        EXPECT_GT(trackDeltaForward(t.start, t.abeam), 0);
        EXPECT_GT(trackDeltaForward(t.abeam, t.end), 0);
        // Beside the track, outside its outer wall, and above it.
        TrackCoord where;
        XYZtoDSearch(0, &where, t.x, t.y, t.z);
        EXPECT_LT(std::abs(trackDeltaSigned(t.abeam, where.distance)), 6000) << i;
        EXPECT_GT(where.lateral, outer) << i;
        TrackPose p;
        DtoXYZ(&p, t.abeam, outer);
        EXPECT_GT(t.z, p.z) << i;
    }
    for (int i = 0; i < c.fixedCount; ++i) {
        EXPECT_GE(c.fixed[i].fieldOfView, 0x0E38E380u);
        EXPECT_LE(c.fixed[i].fieldOfView, 0x71C71C00u);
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
            EXPECT_TRUE(type == 6 || type == 7);
            EXPECT_LT(index, type == 6 ? c.tvCount : c.fixedCount);
            if (e + 1 < n)
                EXPECT_EQ(word(at + 12) + 1, word(at + 16 + 8));
            else
                EXPECT_NEAR(word(at + 12) + 1, trackLength(), 2);
        }
    }
    EXPECT_EQ(at, scr.size());
}

INSTANTIATE_TEST_SUITE_P(Generated, SampleTrack, ::testing::ValuesIn(sampleTracks()));

TEST_F(DataHome, CameraListsLoadWithWarningsAndRefuseShortTables) {
    enter(".");
    put("a.cam", Bytes().i32(0).i32(0).i32(1).raw(std::string(48, '\1').data(), 48).s);
    ASSERT_TRUE(trackCamsRead("a.cam"));
    EXPECT_EQ(g_trackCams.fixedCount, 1);
    EXPECT_NE(log().find("Warning: numTVCams=0 in dataset"), std::string::npos);
    put("b.cam", Bytes().i32(1000000).s);
    EXPECT_FALSE(trackCamsRead("b.cam"));
    EXPECT_EQ(g_trackCams.tvCount, 0);
    EXPECT_NE(log().find("can't read TV cams"), std::string::npos);
    EXPECT_FALSE(trackCamsRead("none.cam"));
    EXPECT_NE(log().find("DATA ERROR: MISSING FILE \"none.cam\""), std::string::npos);
    trackCamsFree();
}

// ---- the loader's refusals, on a small track built here ----

struct TrkParts {
    TrkHeader h{};
    std::vector<int32_t> offsets;
    std::vector<TrackXSection> xs;
    std::vector<TrackSurfaceBand> bands;
    std::vector<TrackSection> sections;
    std::string bytes() const {
        Bytes b;
        b.raw(&h, sizeof h);
        b.raw(offsets.data(), offsets.size() * 4);
        b.raw(xs.data(), xs.size() * sizeof(TrackXSection));
        b.raw(bands.data(), bands.size() * sizeof(TrackSurfaceBand));
        b.raw(sections.data(), sections.size() * sizeof(TrackSection));
        return b.s;
    }
};

// One straight section of 1,000,000 units heading east, two lines, one band.
TrkParts smallTrack() {
    TrkParts t;
    t.h.magic = TRK_MAGIC;
    t.h.version = TRK_VERSION;
    t.h.length = 1000000;
    t.h.lineCount = 2;
    t.h.sectionCount = 1;
    t.h.bandBytes = 12;
    t.h.sectionBytes = 64;
    t.h.lateral[0] = -100000;
    t.h.lateral[1] = 100000;
    t.offsets = {0};
    TrackXSection a{}, b{};
    a.v24 = 0, a.v28 = -100000;
    b.v24 = 0, b.v28 = 100000;
    t.xs = {a, b};
    t.bands = {{-100000, -100000, 20 << 1}};
    TrackSection s{};
    s.type = TRK_STRAIGHT;
    s.length = 1000000;
    s.v16 = 0x40000000;
    s.v28 = 0x40000000;
    s.projScale = 0x40000000;
    s.bandCount = 1;
    t.sections = {s};
    return t;
}

class TrkLoader : public DataHome {};

TEST_F(TrkLoader, SmallTrackLoadsAndItsSignatureCoversItsContents) {
    put("t.trk", smallTrack().bytes());
    ASSERT_TRUE(trackLoadTrk("t.trk"));
    EXPECT_EQ(trackLength(), 1000000);
    TrackPose p;
    DtoXYZ(&p, 250000, 50000);
    EXPECT_EQ(p.x, 250000);
    EXPECT_EQ(p.y, 50000);
    const uint32_t sig = trackSignature();
    TrkParts t = smallTrack();
    t.sections[0].lineB = 7; // a byte no conversion reads
    put("t.trk", t.bytes());
    ASSERT_TRUE(trackLoadTrk("t.trk"));
    EXPECT_NE(trackSignature(), sig);
}

TEST_F(TrkLoader, DamagedFilesAreRefusedWithEmptyGeometry) {
    struct Case {
        const char* what;
        void (*damage)(TrkParts&);
        const char* message;
    };
    const Case cases[] = {
        {"magic", [](TrkParts& t) { t.h.magic = 0x4B415254; }, "wrong version"},
        {"version", [](TrkParts& t) { t.h.version = 2; }, "wrong version"},
        {"no lines", [](TrkParts& t) { t.h.lineCount = 0; }, "0 lines"},
        {"11 lines", [](TrkParts& t) { t.h.lineCount = 11; }, "11 lines"},
        {"no sections", [](TrkParts& t) { t.h.sectionCount = 0; }, "0 sections"},
        {"201 sections", [](TrkParts& t) { t.h.sectionCount = 201; }, "201 sections"},
        {"band bytes", [](TrkParts& t) { t.h.bandBytes = 13; }, "13 band bytes"},
        {"lines out of order", [](TrkParts& t) { t.h.lateral[1] = -100000; }, "out of order"},
        {"band class", [](TrkParts& t) { t.bands[0].surface = 28 << 1; }, "surface class 28"},
        {"zero length", [](TrkParts& t) { t.sections[0].length = 0; }, "start or length"},
        {"too long", [](TrkParts& t) { t.sections[0].length = 1000001; }, "track length"},
        {"projection", [](TrkParts& t) { t.sections[0].projScale = 0; }, "projection scale"},
        {"half turn", [](TrkParts& t) { t.sections[0].type = TRK_ARC; }, "half turn"},
        {"type", [](TrkParts& t) { t.sections[0].type = 3; }, "unknown type"},
        {"offset", [](TrkParts& t) { t.offsets[0] = 4; }, "outside the section data"},
        {"xsection index", [](TrkParts& t) { t.sections[0].xsectionIndex = 1; },
         "cross-section index"},
        {"band index", [](TrkParts& t) { t.sections[0].bandIndex = 1; }, "band index"},
        {"band count", [](TrkParts& t) { t.sections[0].bandCount = -1; }, "band index"},
        {"short file", [](TrkParts& t) { t.sections.clear(); }, "section bytes"},
        // Values the position queries could not sum or multiply in 32 bits.
        {"huge counts", [](TrkParts& t) { t.h.sectionCount = t.h.lineCount = INT32_MIN; },
         "-2147483648 lines"},
        {"long track", [](TrkParts& t) { t.h.length = TRK_MAX_LENGTH + 1; }, "length 536870913"},
        {"far line", [](TrkParts& t) { t.h.lateral[0] = -TRK_MAX_COORD - 1; }, "out of range"},
        {"elevation", [](TrkParts& t) { t.xs[1].c3 = INT32_MAX; }, "record 1 out of range"},
        {"slope", [](TrkParts& t) { t.xs[0].d1 = TRK_MAX_SLOPE_COEFF + 1; }, "record 0 out of"},
        {"origin", [](TrkParts& t) { t.xs[0].v28 = INT32_MIN; }, "record 0 out of range"},
        {"band boundary", [](TrkParts& t) { t.bands[0].endLateral = INT32_MAX; },
         "boundary out of range"},
        {"direction", [](TrkParts& t) { t.sections[0].v24 = -TRK_MAX_DIRECTION - 1; },
         "longer than 1"},
        {"short section", [](TrkParts& t) { t.sections[0].length = TRK_MIN_SECTION_LENGTH - 1; },
         "start or length"},
        {"line values", [](TrkParts& t) { t.sections[0].lineA = INT32_MIN; }, "line values"},
        {"arc centre",
         [](TrkParts& t) {
             t.sections[0].type = TRK_ARC;
             t.sections[0].v24 = 0x10000000;
             t.sections[0].v16 = TRK_MAX_COORD + 1;
         },
         "centre out of range"},
    };
    for (const Case& c : cases) {
        TrkParts t = smallTrack();
        c.damage(t);
        put("bad.trk", t.bytes());
        EXPECT_FALSE(trackLoadTrk("bad.trk")) << c.what;
        EXPECT_EQ(g_track.sectionCount, 0) << c.what;
        EXPECT_EQ(g_track.sections, nullptr) << c.what;
        EXPECT_NE(log().find(c.message), std::string::npos) << c.what;
    }
    EXPECT_FALSE(trackLoadTrk("missing.trk"));
    EXPECT_NE(log().find("Unable to open .TRK file"), std::string::npos);
}

// A track at the edge of every bound, queried at points no car reaches: every sum stays in
// 32 bits (the sanitizers of the test build would stop the test otherwise).
TEST_F(TrkLoader, ValuesAtTheirBoundsKeepTheQueriesInRange) {
    TrkParts t = smallTrack();
    t.h.length = TRK_MIN_SECTION_LENGTH;
    t.sections[0].length = TRK_MIN_SECTION_LENGTH;
    t.h.lateral[0] = -TRK_MAX_COORD;
    t.h.lateral[1] = TRK_MAX_COORD;
    const int32_t e = TRK_MAX_ELEVATION, c = TRK_MAX_COORD, k = TRK_MAX_SLOPE_COEFF;
    t.xs[0] = {e, e, e, e, k, k, c, c};
    t.xs[1] = {-e, -e, -e, -e, -k, -k, -c, -c};
    t.bands = {{-TRK_MAX_COORD, TRK_MAX_COORD, 20 << 1}};
    t.sections[0].v16 = t.sections[0].v20 = TRK_MAX_DIRECTION;
    t.sections[0].v24 = t.sections[0].v28 = -TRK_MAX_DIRECTION;
    t.sections[0].projScale = 1;
    t.sections[0].lineA = -TRK_MAX_LENGTH;
    put("t.trk", t.bytes());
    ASSERT_TRUE(trackLoadTrk("t.trk"));
    for (int32_t lat : {INT32_MIN, -TRK_MAX_COORD, 0, TRK_MAX_COORD - 1, INT32_MAX}) {
        for (int32_t d : {0, TRK_MIN_SECTION_LENGTH / 2, TRK_MIN_SECTION_LENGTH - 1}) {
            TrackPose p;
            DtoXYZAbove(&p, d, lat, 6000);
            BinaryAngle o[3] = {0x20000000u, 0, 0};
            trackPoseCompose(o, &p);
            TrackCoord c;
            XYZtoDSearch(0, &c, p.x, p.y, p.z);
            TrackWalls w;
            EXPECT_TRUE(trackWallsAt(&w, d, lat));
        }
    }
    // A point farther from the section than 32 bits reach lies on no section.
    int32_t d = 0, lat = 0;
    EXPECT_FALSE(XYZtoD(0, INT32_MIN, INT32_MAX, &d, &lat));
    EXPECT_EQ(trackDeltaForward(10, 5), TRK_MIN_SECTION_LENGTH - 5);
    trackDeltaSigned(INT32_MIN, INT32_MAX); // distances a remote car may send, not wrapped
}

TEST_F(TrkLoader, LateralOutsideTheLinesTakesTheOuterLineFlat) {
    TrkParts t = smallTrack();
    t.xs[0].c0 = 6000;  // line 0 one foot up
    t.xs[1].c0 = 12000; // line 1 two feet up
    put("t.trk", t.bytes());
    ASSERT_TRUE(trackLoadTrk("t.trk"));
    TrackPose p;
    DtoXYZ(&p, 10, -150000);
    EXPECT_EQ(p.z, 6000);
    EXPECT_EQ(p.bank, 0u);
    DtoXYZ(&p, 10, 150000);
    EXPECT_EQ(p.z, 12000);
    EXPECT_EQ(p.bank, 0u);
    DtoXYZ(&p, 10, 0);
    EXPECT_EQ(p.z, 9000);
    EXPECT_NE(p.bank, 0u);
    // A point off every section yields distance 0 and lateral 0 with the message.
    TrackCoord c;
    XYZtoDSearch(0, &c, -5000000, 0, 0);
    EXPECT_EQ(c.distance, 0);
    EXPECT_EQ(c.lateral, 0);
    EXPECT_NE(log().find("Couldn't find dlong, dlat"), std::string::npos);
}

} // namespace
