// Track geometry and camera lists: the loader's refusals of damaged files, on small tracks
// built here.
#include "data_fixture.h"

#include <cmath>

namespace {

TEST_F(DataHome, CameraListsLoadWithWarningsAndRefuseShortTables) {
    enter(".");
    // The final count of 1 announces one fixed camera, and the 48 bytes after it are its record. A
    // TV count of zero brings a warning but no refusal.
    put("a.cam", Bytes().i32(0).i32(0).i32(1).raw(std::string(48, '\1').data(), 48).s);
    ASSERT_TRUE(trackCamsRead("a.cam"));
    EXPECT_EQ(g_trackCams.fixedCount, 1);
    EXPECT_NE(log().find("Warning: numTVCams=0 in dataset"), std::string::npos);
    // Promises a million cameras with no data behind the count. The load must fail and leave the
    // count at zero, so that nobody walks a table that was not read.
    put("b.cam", Bytes().i32(1000000).s);
    EXPECT_FALSE(trackCamsRead("b.cam"));
    EXPECT_EQ(g_trackCams.tvCount, 0);
    EXPECT_NE(log().find("can't read TV cams"), std::string::npos);
    EXPECT_FALSE(trackCamsRead("none.cam"));
    EXPECT_NE(log().find("DATA ERROR: MISSING FILE \"none.cam\""), std::string::npos);
    // The fixture's teardown doesn't free the cameras, so the test does it.
    trackCamsFree();
}

// ---- the loader's refusals, on a small track built here ----

struct TrkParts {
    // The header's counts are set by hand and not taken from the vectors, so a case can make the
    // two disagree, as "short file" does by emptying sections while the count stays 1.
    TrkHeader h{};
    std::vector<int32_t> offsets;
    std::vector<TrackXSection> xs;
    std::vector<TrackSurfaceBand> bands;
    std::vector<TrackSection> sections;
    // The tables follow the header in the order the loader expects, copied as they lie in memory.
    // Moving one would shift the ones behind it.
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
    // The sizes are in bytes: one band of three 32-bit values takes 12, and one section takes 64.
    t.h.bandBytes = 12;
    t.h.sectionBytes = 64;
    t.h.lateral[0] = -100000;
    t.h.lateral[1] = 100000;
    t.offsets = {0};
    TrackXSection a{}, b{};
    a.v24 = 0, a.v28 = -100000;
    b.v24 = 0, b.v28 = 100000;
    t.xs = {a, b};
    // The surface class sits above the lowest bit, hence the shift: class 20 is stored as 40.
    t.bands = {{-100000, -100000, 20 << 1}};
    TrackSection s{};
    s.type = TRK_STRAIGHT;
    s.length = 1000000;
    // The direction and the scale are 2^30, which works as one to one here: distance 250000 on the
    // loaded track gives x = 250000.
    s.v16 = 0x40000000;
    s.v28 = 0x40000000;
    s.projScale = 0x40000000;
    s.bandCount = 1;
    t.sections = {s};
    return t;
}

// The inherited teardown frees the loaded track, so the tests leave it in place.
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
    // The change leaves the shape of the track alone, so a different signature shows that it is
    // taken from more than the converted geometry. The second load replaces the first without a
    // free in between.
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
             // The type must be an arc for this value to be checked as a centre. v24 has to be
             // other than zero as well, since the arc in the "half turn" case, which leaves it at
             // zero, is refused earlier.
             t.sections[0].type = TRK_ARC;
             t.sections[0].v24 = 0x10000000;
             t.sections[0].v16 = TRK_MAX_COORD + 1;
         },
         "centre out of range"},
    };
    for (const Case& c : cases) {
        // Starts each case from a whole track, so that the damage of one doesn't carry over into
        // the next.
        TrkParts t = smallTrack();
        c.damage(t);
        put("bad.trk", t.bytes());
        EXPECT_FALSE(trackLoadTrk("bad.trk")) << c.what;
        // A refused load must leave no sections behind, neither a count nor a pointer, or later
        // queries would walk stale data.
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
    // The header's length and the one section's length change together, because a section that
    // runs past the track is refused.
    t.h.length = TRK_MIN_SECTION_LENGTH;
    t.sections[0].length = TRK_MIN_SECTION_LENGTH;
    t.h.lateral[0] = -TRK_MAX_COORD;
    t.h.lateral[1] = TRK_MAX_COORD;
    const int32_t e = TRK_MAX_ELEVATION, c = TRK_MAX_COORD, k = TRK_MAX_SLOPE_COEFF;
    // The two lines take opposite signs, which makes the differences between them as large as the
    // bounds allow.
    t.xs[0] = {e, e, e, e, k, k, c, c};
    t.xs[1] = {-e, -e, -e, -e, -k, -k, -c, -c};
    t.bands = {{-TRK_MAX_COORD, TRK_MAX_COORD, 20 << 1}};
    t.sections[0].v16 = t.sections[0].v20 = TRK_MAX_DIRECTION;
    t.sections[0].v24 = t.sections[0].v28 = -TRK_MAX_DIRECTION;
    // The smallest scale above zero, as zero itself is refused.
    t.sections[0].projScale = 1;
    t.sections[0].lineA = -TRK_MAX_LENGTH;
    put("t.trk", t.bytes());
    ASSERT_TRUE(trackLoadTrk("t.trk"));
    // The laterals lie far outside both lines, on the first line, in the middle and just inside
    // the last one. The distances are the section's start, middle and last unit. Most results are
    // not compared, since reaching the end without an overflow is the point.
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
    // Going forward from 10 to 5 has to pass the start line, so the answer is the track length
    // less 5.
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
    // Lateral 0 is halfway between the lines, so the height is (6000 + 12000) / 2 = 9000, and the
    // rise from one line to the other gives a bank.
    EXPECT_EQ(p.z, 9000);
    EXPECT_NE(p.bank, 0u);
    // A point off every section yields distance 0 and lateral 0 with the message.
    TrackCoord c;
    // The section runs from x = 0 to 1000000, so this point lies far behind its start.
    XYZtoDSearch(0, &c, -5000000, 0, 0);
    EXPECT_EQ(c.distance, 0);
    EXPECT_EQ(c.lateral, 0);
    EXPECT_NE(log().find("Couldn't find dlong, dlat"), std::string::npos);
}

} // namespace
