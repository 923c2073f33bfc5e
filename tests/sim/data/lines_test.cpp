// Racing lines: loading with missing and short files, the presence test, the lookups and the
// section fix-up.
#include "data_fixture.h"

namespace {

// Writes small track and line files by hand, loads them through the game's readers and checks what
// the lookups return. The fixture's helpers make a straight track, whose length decides how many
// rows a line needs, and the bytes of a line file. A test loads the track before it calls
// linesLoad. The fix-up test needs no line files, since loading the track alone sets the values it
// checks.
class Lines : public DataHome {
protected:
    // A straight track of the given length in the current folder, loaded.
    void loadStraight(int32_t length, int sections = 1) {
        // The order is header, one offset per section, cross sections, then sections. The offsets
        // step by the same 64 bytes per section that sectionBytes counts, so the two must change
        // together.
        Bytes b;
        TrkHeader h{};
        h.magic = TRK_MAGIC;
        h.version = TRK_VERSION;
        h.length = length;
        h.lineCount = 1;
        h.sectionCount = sections;
        h.bandBytes = 0;
        h.sectionBytes = 64 * sections;
        b.raw(&h, sizeof h);
        for (int i = 0; i < sections; ++i) b.i32(64 * i);
        TrackXSection x{};
        for (int i = 0; i < sections; ++i) b.raw(&x, sizeof x);
        for (int i = 0; i < sections; ++i) {
            TrackSection s{};
            s.type = TRK_STRAIGHT;
            s.start = length / sections * i;
            s.length = length / sections;
            s.v16 = s.projScale = 0x40000000;
            s.xsectionIndex = i;
            s.lineA = sectionA[i];
            s.lineB = sectionB[i];
            b.raw(&s, sizeof s);
        }
        put("t.trk", b.s);
        ASSERT_TRUE(trackLoadTrk("t.trk"));
    }
    // Read by index while loadStraight writes the file, so a test sets them before that call and
    // can have at most eight sections.
    std::vector<int32_t> sectionA = std::vector<int32_t>(8, 0),
                         sectionB = std::vector<int32_t>(8, 0);

    std::string lineFile(int32_t rows, std::initializer_list<LineRow> first) {
        // Given rows come first and generated ones fill the rest. Each generated row tells its
        // index, so a lookup's answer shows which row it came from.
        Bytes b;
        b.i32(rows);
        int32_t n = 0;
        for (const LineRow& r : first) b.raw(&r, sizeof r), ++n;
        for (; n < rows; ++n) {
            LineRow r{60000 + n, n, 1000 * n};
            b.raw(&r, sizeof r);
        }
        return b.s;
    }
};

TEST_F(Lines, MissingAndShortFilesGiveDefaultRowsEmptyFilesFail) {
    enter(".");
    loadStraight(10 * 65536 + 100); // 12 rows
    const int32_t rows = lineRowCountFor(trackLength());
    ASSERT_EQ(rows, 12);
    // Stops one short, so the last line, spot1.lp, has no file.
    for (int k = 0; k < LINE_COUNT - 1; ++k) put(g_lineFileNames[k], lineFile(rows, {}));
    // spot1.lp missing: the default rows, and the line counts as present.
    ASSERT_TRUE(linesLoad());
    EXPECT_EQ(lineSpeedAt(LINE_SPOT, 3 * 65536), LINE_DEFAULT_SPEED);
    EXPECT_EQ(lineLateralAt(LINE_SPOT, 3 * 65536), 0);
    linesMarkPresent();
    EXPECT_TRUE(lineIsPresent(LINE_SPOT));
    EXPECT_EQ(linesPresentCount(), LINE_COUNT);
    linesFree();
    // Only the count word: default rows. No bytes at all: the whole set fails.
    put("spot1.lp", Bytes().i32(rows).s);
    ASSERT_TRUE(linesLoad());
    EXPECT_EQ(lineSpeedAt(LINE_SPOT, 0), LINE_DEFAULT_SPEED);
    linesFree();
    put("pass2.lp", "");
    EXPECT_FALSE(linesLoad());
    // One bad file empties the whole set, including the lines whose own files were good.
    for (RacingLine* l : g_lines) EXPECT_EQ(l, nullptr);
    EXPECT_NE(log().find("Unable to load pass2.lp"), std::string::npos);
}

TEST_F(Lines, LookupsInterpolateHalfwayWithinARow) {
    enter(".");
    loadStraight(10 * 65536);
    for (int k = 0; k < LINE_COUNT; ++k) put(g_lineFileNames[k], lineFile(12, {}));
    ASSERT_TRUE(linesLoad());
    // Row 3 holds {60003, 3, 3000}, row 4 {60004, 4, 4000}.
    EXPECT_EQ(lineSpeedAt(LINE_RACE, 3 * 65536), 60003);
    EXPECT_EQ(lineLateralAt(LINE_RACE, 3 * 65536), 3000);
    // The divisor is the width of two rows, so the far end of a row gets only halfway to the next:
    // 65535000 / 131072 is 499, which gives 3499.
    EXPECT_EQ(lineLateralAt(LINE_RACE, 3 * 65536 + 65535), 3000 + 1000 * 65535 / 131072);
    EXPECT_EQ(lineLatSpeedAt(LINE_RACE, 4 * 65536), 4);
}

TEST_F(Lines, ExtremeRowsAreClampedAndLookupsStayInRange) {
    enter(".");
    loadStraight(100000); // 3 rows
    for (int k = 0; k < LINE_COUNT; ++k)
        put(g_lineFileNames[k], lineFile(3, {{INT32_MIN, INT32_MAX, INT32_MIN},
                                             {INT32_MAX, INT32_MIN, INT32_MAX},
                                             {58600, -7, 123456}}));
    ASSERT_TRUE(linesLoad());
    const LineRow& r0 = g_lines[LINE_RACE]->rows[0];
    EXPECT_EQ(r0.speed, -LINE_MAX_SPEED);
    EXPECT_EQ(r0.latSpeed, LINE_MAX_SPEED);
    EXPECT_EQ(r0.lateral, -LINE_MAX_LATERAL);
    EXPECT_EQ(g_lines[LINE_RACE]->rows[2].lateral, 123456) << "values in range are kept";
    // Halfway through row 0 the lookups move a quarter of the way to row 1.
    EXPECT_EQ(lineSpeedAt(LINE_RACE, 0x8000), -LINE_MAX_SPEED / 2);
    EXPECT_EQ(lineLatSpeedAt(LINE_RACE, 0x8000), LINE_MAX_SPEED / 2);
    EXPECT_EQ(lineLateralAt(LINE_RACE, 0x8000), -LINE_MAX_LATERAL / 2);
}

TEST_F(Lines, PresenceLooksOnlyAtRowsTheLineHas) {
    enter(".");
    loadStraight(100000); // 3 rows: there is no row 10
    const LineRow mark{LINE_ABSENT_SPEED, 0, 0};
    for (int k = 0; k < LINE_COUNT; ++k) put(g_lineFileNames[k], lineFile(3, {}));
    // All three rows carry the mark, so the line is absent whichever of them is read.
    put("pass1.lp", lineFile(3, {mark, mark, mark}));
    ASSERT_TRUE(linesLoad());
    linesMarkPresent();
    EXPECT_FALSE(lineIsPresent(LINE_PASS1));
    EXPECT_TRUE(lineIsPresent(LINE_PASS2));
    EXPECT_EQ(linesPresentCount(), LINE_COUNT - 1);
}

TEST_F(Lines, FixupLowersTheSectionAfterARisingStep) {
    enter(".");
    // Section 0: A 10, B 20; section 1: A 20 (= B of 0) is marked; section 2 is not.
    sectionA = {10, 20, 30, 0, 0, 0, 0, 0};
    sectionB = {20, 25, 31, 0, 0, 0, 0, 0};
    loadStraight(3000000, 3);
    EXPECT_EQ(g_track.sections[0]->lineA, 10);
    // 20 equals lineB of section 0 and the values rise from 10 to 20 to 25, so lineA drops by 1500
    // to -1480. The log names section 0, the one before the lowered section.
    EXPECT_EQ(g_track.sections[1]->lineA, 20 - 1500);
    EXPECT_EQ(g_track.sections[2]->lineA, 30);
    EXPECT_NE(log().find("FIX SECTION 0 (10,20,20,25)"), std::string::npos);
}

} // namespace
