// The ten racing lines of a track and the section fix-up run after loading the geometry.
#include "sim/data/data_local.h"

#include <cstdlib>

// Loads the racing lines from their files, looks up speed and lateral values along them, and
// adjusts section data after a track load. A line's number is its index in this table, in g_lines
// and in the presence flags. The geometry must be loaded first, since the track length sets the
// row count; linesLoad comes next, then linesMarkPresent, whose flags and list stay as they are
// until it runs again.
const char* const g_lineFileNames[LINE_COUNT] = {
    "race.lp",    "pass1.lp",   "pass2.lp",    "pit.lp",      "pace.lp",
    "minrace.lp", "maxrace.lp", "minpanic.lp", "maxpanic.lp", "spot1.lp"};

RacingLine* g_lines[LINE_COUNT];

namespace {

bool s_linePresent[LINE_COUNT];
int s_presentList[LINE_COUNT];
int s_presentCount;

void lineFillDefault(RacingLine* line) {
    for (int32_t i = 0; i < line->rowCount; ++i) line->rows[i] = {LINE_DEFAULT_SPEED, 0, 0};
}

int32_t clampTo(int32_t v, int32_t limit) {
    return v < -limit ? -limit : v > limit ? limit : v;
}

void lineClampRows(RacingLine* line) {
    for (int32_t i = 0; i < line->rowCount; ++i) {
        LineRow& r = line->rows[i];
        r = {clampTo(r.speed, LINE_MAX_SPEED), clampTo(r.latSpeed, LINE_MAX_SPEED),
             clampTo(r.lateral, LINE_MAX_LATERAL)};
    }
}

} // namespace

// One row per 65536 units, plus two so that the row after the last position exists. A length of
// 200000 gives 5 rows: distance 199999 falls in row 3, and the lookup also reads row 4.
int32_t lineRowCountFor(int32_t trackLength) {
    return (trackLength >> 16) + 2;
}

RacingLine* lineFileLoad(const char* fileName) {
    const int32_t n = lineRowCountFor(g_track.length);
    // Four bytes hold rowCount and each row takes three 32-bit values. The block comes from
    // malloc, so its owner must release it with std::free.
    RacingLine* line = static_cast<RacingLine*>(std::malloc(4 + 12 * static_cast<size_t>(n)));
    if (!line) {
        _Error("insufficient memory for lap data\n");
        return nullptr;
    }
    line->rowCount = n;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        _Error("unable to open lap data file\n");
        lineFillDefault(line);
        return line;
    }
    int32_t fileRows = 0;
    if (!libfileReadInt32(f, &fileRows)) {
        _Error("error reading lap data size\n");
        libfileClose(f);
        std::free(line);
        return nullptr;
    }
    // The number of rows read follows from the track length, not from the count in the file. A
    // file with too few rows yields a default line, like a missing file; only an unreadable count
    // or lack of memory returns null and makes linesLoad fail.
    if (!libfileReadExact(f, line->rows, static_cast<uint32_t>(12 * n))) {
        _Error("error reading lap data\n");
        libfileClose(f);
        lineFillDefault(line);
        return line;
    }
    libfileClose(f);
    lineClampRows(line);
    return line;
}

// Overwrites the pointers without freeing them, so linesFree must come before a second load. A
// failure releases the lines loaded so far and leaves the whole table null.
bool linesLoad(void) {
    for (int k = 0; k < LINE_COUNT; ++k) {
        g_lines[k] = lineFileLoad(g_lineFileNames[k]);
        if (!g_lines[k]) {
            _Error("Unable to load %s\n", g_lineFileNames[k]);
            for (int j = k - 1; j >= 0; --j) std::free(g_lines[j]);
            for (RacingLine*& l : g_lines) l = nullptr;
            return false;
        }
    }
    return true;
}

void linesFree(void) {
    for (int k = LINE_COUNT - 1; k >= 0; --k) {
        std::free(g_lines[k]);
        g_lines[k] = nullptr;
    }
}

void linesMarkPresent(void) {
    s_presentCount = 0;
    for (int k = 0; k < LINE_COUNT; ++k) {
        const RacingLine* l = g_lines[k];
        // Row 10 exists only on lines of 11 rows or more; a shorter line counts by row 0.
        bool absent = false;
        if (l && l->rowCount > 0) {
            const LineRow& r0 = l->rows[0];
            const LineRow& r10 = l->rows[l->rowCount > 10 ? 10 : 0];
            auto isMark = [](const LineRow& r) {
                return r.speed == LINE_ABSENT_SPEED && r.latSpeed == 0 && r.lateral == 0;
            };
            // Both rows must carry the mark. The rows were clamped on loading, so
            // LINE_ABSENT_SPEED has to lie within LINE_MAX_SPEED to be recognised here.
            absent = isMark(r0) && isMark(r10);
        } else {
            absent = true;
        }
        s_linePresent[k] = !absent;
        if (!absent) s_presentList[s_presentCount++] = k;
    }
}

bool lineIsPresent(int line) {
    return line >= 0 && line < LINE_COUNT && s_linePresent[line];
}

int linesPresentCount(void) {
    return s_presentCount;
}

int linesPresentAt(int i) {
    return i >= 0 && i < s_presentCount ? s_presentList[i] : -1;
}

namespace {

int32_t lineLookup(int line, int32_t d, int column) {
    // Callers pass a wrapped distance and a valid line; anything else reads the nearest
    // rows rather than past the allocation.
    const RacingLine* l = line >= 0 && line < LINE_COUNT ? g_lines[line] : nullptr;
    if (!l || l->rowCount < 2) return column == 0 ? LINE_DEFAULT_SPEED : 0;
    int32_t i = d >> 16;
    int32_t f = d & 0xFFFF;
    if (i < 0 || i > l->rowCount - 2) {
        i = i < 0 ? 0 : l->rowCount - 2;
        f = 0;
    }
    // Columns 0, 1 and 2 are speed, latSpeed and lateral; stepping from speed depends on the three
    // lying next to each other in LineRow in that order.
    const int32_t* a = &l->rows[i].speed + column;
    const int32_t* b = &l->rows[i + 1].speed + column;
    return *a + fixMulShift(*b - *a, f, 17);
}

} // namespace

int32_t lineSpeedAt(int line, int32_t d) {
    return lineLookup(line, d, 0);
}

int32_t lineLatSpeedAt(int line, int32_t d) {
    return lineLookup(line, d, 1);
}

int32_t lineLateralAt(int line, int32_t d) {
    return lineLookup(line, d, 2);
}

void trackSectionFixups(void) {
    TrackGeometry& g = g_track;
    DebugPrintf("Fixing stuff, %d sections\n", g.sectionCount);
    // One mark per section; the loader refuses tracks of more sections than the table.
    bool marked[TRK_MAX_SECTIONS] = {};
    const int32_t n = g.sectionCount < TRK_MAX_SECTIONS ? g.sectionCount : TRK_MAX_SECTIONS;
    // Marks first and changes later, because lowering lineA at once would alter the test for the
    // following pair. With lineA 0 and lineB 3000 followed by a lineA of 3000, the second
    // section's lineA becomes 1500. Running this again on changed sections can mark further ones,
    // so it belongs once after each load.
    for (int32_t i = 0; i + 1 < n; ++i) {
        const TrackSection* s = g.sections[i];
        const TrackSection* t = g.sections[i + 1];
        if (s->lineB > s->lineA && t->lineA == s->lineB) {
            marked[i + 1] = true;
            _Error("FIX SECTION %d (%d,%d,%d,%d)\n", i, s->lineA, s->lineB, t->lineA, t->lineB);
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if (marked[i]) g.sections[i]->lineA -= 1500;
    DebugPrintf("Done Fixing stuff\n");
}
