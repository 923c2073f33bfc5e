// Loading the track geometry (".trk") and finding sections by distance.
#include "sim/data/data_local.h"

#include <atomic>
#include <cstdlib>

// Three pointer tables, one slot per section, lead into three data blocks that this object owns. A
// section count of 0 means no track is loaded, and the searches below then return 0 or null.
TrackGeometry g_track;

namespace {

// Counts successful loads. Each thread keeps its own search hints stamped with this number, so
// hints from an earlier track are recognised and dropped.
std::atomic<uint32_t> s_loads{0};
thread_local TrackSearchHints t_hints{};

bool within(int32_t v, int32_t limit) {
    return v >= -limit && v <= limit;
}

// Every count, offset and index of a file is checked against what was read before any
// pointer is formed from it; a failure names what was wrong.
bool trkValidate(const TrkHeader& h, const int32_t* offsets, const uint8_t* sections) {
    // Surface bands are records of 12 bytes, and bandIndex and bandCount are in records, not
    // bytes.
    const int32_t bandRecords = h.bandBytes / 12;
    // Starting at -1 lets the first section, which must begin at 0, pass the test for rising
    // starts.
    int32_t prevStart = -1;
    for (int32_t i = 0; i < h.sectionCount; ++i) {
        int32_t off = offsets[i];
        // The offset becomes a structure pointer, so it must be a multiple of 4 and leave room for
        // a whole section. The sum is formed in 64 bits so that a huge offset cannot wrap round
        // and pass.
        if (off < 0 || (off & 3) != 0 ||
            static_cast<int64_t>(off) + static_cast<int64_t>(sizeof(TrackSection)) >
                h.sectionBytes) {
            _Error("Bad .TRK file: section %d lies outside the section data\n", i);
            return false;
        }
        const TrackSection* s = reinterpret_cast<const TrackSection*>(sections + off);
        if (s->type != TRK_STRAIGHT && s->type != TRK_ARC) {
            _Error("Bad .TRK file: section %d has unknown type %d\n", i, s->type);
            return false;
        }
        // Starts must strictly rise, because the searches stop at the first section that starts
        // beyond the distance. The length is later the divisor in trackSectionFraction.
        if (s->length < TRK_MIN_SECTION_LENGTH || s->start < 0 || s->start >= h.length ||
            s->start <= prevStart) {
            _Error("Bad .TRK file: section %d has a bad start or length\n", i);
            return false;
        }
        // The first section must begin at 0 and none may run past the track's end, so a wrapped
        // distance never falls before the first section.
        if ((i == 0 && s->start != 0) || static_cast<int64_t>(s->start) + s->length > h.length) {
            _Error("Bad .TRK file: section %d does not fit the track length\n", i);
            return false;
        }
        prevStart = s->start;
        if (s->type == TRK_STRAIGHT && s->projScale <= 0) {
            _Error("Bad .TRK file: section %d has a zero projection scale\n", i);
            return false;
        }
        if (s->type == TRK_STRAIGHT &&
            !(within(s->v16, TRK_MAX_DIRECTION) && within(s->v20, TRK_MAX_DIRECTION) &&
              within(s->v24, TRK_MAX_DIRECTION) && within(s->v28, TRK_MAX_DIRECTION))) {
            _Error("Bad .TRK file: section %d has a direction longer than 1\n", i);
            return false;
        }
        if (s->type == TRK_ARC && s->v24 == 0) {
            _Error("Bad .TRK file: section %d has a zero half turn\n", i);
            return false;
        }
        if (s->type == TRK_ARC &&
            !(within(s->v16, TRK_MAX_COORD) && within(s->v20, TRK_MAX_COORD))) {
            _Error("Bad .TRK file: section %d has its centre out of range\n", i);
            return false;
        }
        if (!within(s->lineA, TRK_MAX_LENGTH) || !within(s->lineB, TRK_MAX_LENGTH)) {
            _Error("Bad .TRK file: section %d has line values out of range\n", i);
            return false;
        }
        // The index counts cross-section records, one per line, and the section uses lineCount of
        // them in a row. With 4 sections and 5 lines there are 20 records: index 15 passes because
        // 15 + 5 = 20, and 16 fails.
        if (s->xsectionIndex < 0 || static_cast<int64_t>(s->xsectionIndex) + h.lineCount >
                                        static_cast<int64_t>(h.sectionCount) * h.lineCount) {
            _Error("Bad .TRK file: section %d has a bad cross-section index\n", i);
            return false;
        }
        // Negative values are refused before the sum, since a negative index could otherwise be
        // balanced by a large count.
        if (s->bandCount < 0 || s->bandIndex < 0 ||
            static_cast<int64_t>(s->bandIndex) + s->bandCount > bandRecords) {
            _Error("Bad .TRK file: section %d has a bad band index\n", i);
            return false;
        }
    }
    return true;
}

bool trkValidateBands(const uint8_t* bands, int32_t bandBytes) {
    const TrackSurfaceBand* b = reinterpret_cast<const TrackSurfaceBand*>(bands);
    for (int32_t i = 0; i < bandBytes / 12; ++i) {
        // The surface class is the value without its lowest bit: 4 and 5 are both class 2.
        if (b[i].surface < 0 || (b[i].surface >> 1) >= TRK_SURFACE_CLASSES) {
            _Error("Bad .TRK file: band %d has surface class %d\n", i, b[i].surface >> 1);
            return false;
        }
        if (!within(b[i].startLateral, TRK_MAX_COORD) || !within(b[i].endLateral, TRK_MAX_COORD)) {
            _Error("Bad .TRK file: band %d has a boundary out of range\n", i);
            return false;
        }
    }
    return true;
}

bool trkValidateCrossSections(const uint8_t* xs, size_t count) {
    const TrackXSection* x = reinterpret_cast<const TrackXSection*>(xs);
    for (size_t i = 0; i < count; ++i) {
        if (!within(x[i].c3, TRK_MAX_ELEVATION) || !within(x[i].c2, TRK_MAX_ELEVATION) ||
            !within(x[i].c1, TRK_MAX_ELEVATION) || !within(x[i].c0, TRK_MAX_ELEVATION) ||
            !within(x[i].d2, TRK_MAX_SLOPE_COEFF) || !within(x[i].d1, TRK_MAX_SLOPE_COEFF) ||
            !within(x[i].v24, TRK_MAX_COORD) || !within(x[i].v28, TRK_MAX_COORD)) {
            _Error("Bad .TRK file: cross-section record %d out of range\n", static_cast<int>(i));
            return false;
        }
    }
    return true;
}

} // namespace

// Works on an empty or half-built track, since freeing null does nothing. Table entries point into
// the data blocks and are not freed one by one; the reset at the end keeps a second call from
// freeing anything twice.
void trackFreeTrk(void) {
    std::free(g_track.sections);
    std::free(g_track.sectionXs);
    std::free(g_track.sectionBands);
    std::free(g_track.xsData);
    std::free(g_track.bandData);
    std::free(g_track.sectionData);
    g_track = TrackGeometry{};
}

bool trackLoadTrk(const char* fileName) {
    // The old track goes before the file is even opened, so any failure below leaves no track
    // loaded. Pointers taken from the earlier track are invalid from here on.
    trackFreeTrk();
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        _Error("Unable to open .TRK file\n");
        return false;
    }
    TrkHeader h{};
    // Magic and version are read on their own, so a file of another kind is refused before the
    // rest of the header is read.
    if (!libfileReadExact(f, &h, 8) || h.magic != TRK_MAGIC || h.version != TRK_VERSION) {
        _Error("Bad .TRK file format, or wrong version\n");
        libfileClose(f);
        return false;
    }
    if (!libfileReadExact(f, reinterpret_cast<uint8_t*>(&h) + 8, sizeof h - 8)) {
        _Error("Error reading track header\n");
        libfileClose(f);
        return false;
    }
    // The counts decide every allocation: refuse what cannot be a track, and what the file
    // cannot hold, before allocating.
    // The size the counts need is only formed once they are known to be small.
    auto need = [&h] {
        // Each section needs a 4-byte offset and 32 bytes for every line: 100 sections with 6
        // lines take 400 + 19200 bytes on top of the header, bands and section data.
        return static_cast<int64_t>(sizeof h) + 4LL * h.sectionCount +
               32LL * h.sectionCount * h.lineCount + h.bandBytes + h.sectionBytes;
    };
    // The order of the tests matters: need() comes last, so its products are formed only from
    // counts that have passed their limits.
    if (h.length <= 0 || h.length > TRK_MAX_LENGTH || h.lineCount <= 0 ||
        h.lineCount > TRK_MAX_LINES || h.sectionCount <= 0 || h.sectionCount > TRK_MAX_SECTIONS ||
        h.bandBytes < 0 || h.bandBytes % 12 != 0 ||
        h.sectionBytes < static_cast<int32_t>(sizeof(TrackSection)) || need() > libfileSize(f)) {
        _Error("Bad .TRK file: length %d, %d lines, %d sections, %d band bytes, %d section bytes\n",
               h.length, h.lineCount, h.sectionCount, h.bandBytes, h.sectionBytes);
        libfileClose(f);
        return false;
    }
    // The lines must lie strictly from low to high lateral position, so two lines at the same
    // place are refused as well.
    for (int i = 0; i < h.lineCount; ++i) {
        if (!within(h.lateral[i], TRK_MAX_COORD) || (i > 0 && h.lateral[i] <= h.lateral[i - 1])) {
            _Error("Bad .TRK file: cross-section lines out of order or out of range\n");
            libfileClose(f);
            return false;
        }
    }

    const size_t ns = static_cast<size_t>(h.sectionCount);
    const size_t xsBytes = 32 * ns * static_cast<size_t>(h.lineCount);
    int32_t* offsets = static_cast<int32_t*>(std::malloc(4 * ns));
    // These start as null so that freeBuffers can run at any stage of the reading, whichever
    // buffers exist by then.
    uint8_t* xs = nullptr;
    uint8_t* bands = nullptr;
    uint8_t* sections = nullptr;
    auto freeBuffers = [&] {
        std::free(offsets);
        std::free(xs);
        std::free(bands);
        std::free(sections);
    };
    // Closes the file too, so it serves only while f is open. Failures after the close call
    // freeBuffers themselves.
    auto failRead = [&](const char* message) {
        _Error("%s\n", message);
        freeBuffers();
        libfileClose(f);
        return false;
    };
    if (!offsets) return failRead("Not enough memory for sections array");
    // The reads follow the file's layout: offsets, cross-sections, bands, then section data. Their
    // order cannot be changed.
    if (!libfileReadExact(f, offsets, static_cast<uint32_t>(4 * ns)))
        return failRead("Error reading sections array");
    xs = static_cast<uint8_t*>(std::malloc(xsBytes));
    if (!xs) return failRead("Not enough memory for xsections data");
    if (!libfileReadExact(f, xs, static_cast<uint32_t>(xsBytes)))
        return failRead("Error reading xsections data");
    // malloc may return null for a size of 0, which would look like a lack of memory, so a track
    // without bands still gets one byte.
    bands = static_cast<uint8_t*>(std::malloc(h.bandBytes > 0 ? h.bandBytes : 1));
    if (!bands) return failRead("Not enough memory for fsection data");
    if (h.bandBytes > 0 && !libfileReadExact(f, bands, static_cast<uint32_t>(h.bandBytes)))
        return failRead("Error reading fsection data");
    sections = static_cast<uint8_t*>(std::malloc(h.sectionBytes));
    if (!sections) return failRead("Not enough memory for section data");
    if (!libfileReadExact(f, sections, static_cast<uint32_t>(h.sectionBytes)))
        return failRead("Error reading section data");
    libfileClose(f);
    f = nullptr;

    // This must pass before the pointer tables are built below, which use the offsets and indices
    // without further checks.
    if (!trkValidateBands(bands, h.bandBytes) || !trkValidateCrossSections(xs, ns * h.lineCount) ||
        !trkValidate(h, offsets, sections)) {
        freeBuffers();
        return false;
    }

    // The signature is taken from the data as read, before trackSectionFixups runs. Changing the
    // fields or their order gives the same file a different signature.
    uint32_t crc = 0;
    crc = crc32Update(&h.length, 4, crc);
    crc = crc32Update(&h.sectionCount, 4, crc);
    crc = crc32Update(h.lateral, sizeof h.lateral, crc);
    crc = crc32Update(offsets, static_cast<uint32_t>(4 * ns), crc);
    crc = crc32Update(&h.lineCount, 4, crc);
    crc = crc32Update(xs, static_cast<uint32_t>(xsBytes), crc);
    crc = crc32Update(&h.bandBytes, 4, crc);
    crc = crc32Update(bands, static_cast<uint32_t>(h.bandBytes), crc);
    crc = crc32Update(&h.sectionBytes, 4, crc);
    crc = crc32Update(sections, static_cast<uint32_t>(h.sectionBytes), crc);

    trackSpeedwayCheck(h.length);

    TrackGeometry& g = g_track;
    g.sections = static_cast<TrackSection**>(std::calloc(ns, sizeof(TrackSection*)));
    g.sectionXs = static_cast<TrackXSection**>(std::calloc(ns, sizeof(TrackXSection*)));
    g.sectionBands = static_cast<TrackSurfaceBand**>(std::calloc(ns, sizeof(TrackSurfaceBand*)));
    if (!g.sections || !g.sectionXs || !g.sectionBands) {
        // The buffers have not been handed to g_track yet, so they are freed here, while
        // trackFreeTrk releases whichever tables were allocated.
        freeBuffers();
        _Error("Not enough memory for sections array\n");
        trackFreeTrk();
        return false;
    }
    for (size_t i = 0; i < ns; ++i) {
        TrackSection* s = reinterpret_cast<TrackSection*>(sections + offsets[i]);
        g.sections[i] = s;
        // Indices are scaled to bytes, 32 for a cross-section record and 12 for a band, so band
        // index 3 begins at byte 36. A section without bands gets a null pointer, which users must
        // expect.
        g.sectionXs[i] = reinterpret_cast<TrackXSection*>(xs + 32 * s->xsectionIndex);
        g.sectionBands[i] = s->bandCount > 0
                                ? reinterpret_cast<TrackSurfaceBand*>(bands + 12 * s->bandIndex)
                                : nullptr;
    }
    // The tables now hold real pointers, so the offsets are done with. The other three buffers
    // pass to g_track and live until trackFreeTrk.
    std::free(offsets);
    g.length = h.length;
    g.sectionCount = h.sectionCount;
    g.lineCount = h.lineCount;
    std::memcpy(g.lateral, h.lateral, sizeof g.lateral);
    g.xsData = xs;
    g.bandData = bands;
    g.sectionData = sections;
    g.bandBytes = h.bandBytes;
    g.sectionBytes = h.sectionBytes;
    g.signature = crc;

    // Runs once the tables and counts are in place. The two half lengths are still 0 at this
    // point, so they cannot be relied on during this call.
    trackSectionFixups();

    ++s_loads;
    g.halfLength = g.length / 2;
    // Division rounds toward zero, so a length of 1001 gives limits of 500 and -500.
    g.negHalfLength = g.length / -2;
    return true;
}

int32_t trackLength(void) {
    return g_track.length;
}

uint32_t trackSignature(void) {
    return g_track.signature;
}

int32_t trackWrapDistance(int32_t d) {
    const int32_t L = g_track.length;
    // Without a track the length is 0, and the remainder below would divide by zero.
    if (L <= 0) return 0;
    if (d < 0 || d >= L) {
        // The remainder keeps the sign of d: with a length of 1000, -1250 gives -250, and adding
        // one length makes it 750.
        d %= L;
        if (d < 0) d += L;
    }
    return d;
}

// The result is a fraction with 0x40000000 as 1. In a section starting at 1000 with length 400,
// distance 1100 gives 0x10000000, a quarter. A distance outside the section gives a value below 0
// or above 1.
Fixed30 trackSectionFraction(const TrackSection* s, int32_t d) {
    return fixMulDiv(d - s->start, 0x40000000, s->length);
}

int32_t trackSectionIndexFor(int32_t hint, int32_t d) {
    const TrackGeometry& g = g_track;
    const int32_t ns = g.sectionCount;
    if (ns <= 0) return 0;
    // A bad hint is reported but does no harm to the result; the search merely starts from the
    // middle.
    if (hint < 0 || hint >= ns) {
        _Error("Given section number is out of range.\n");
        hint = ns / 2;
    }
    const TrackSection* s = g.sections[hint];
    if (d < s->start) {
        // The distance lies before the hint, so the scan ends there at the latest. Starting at 1
        // and returning i - 1 gives the last section that starts at or before d, and 0 for a
        // negative distance.
        int32_t i = 1;
        while (i < hint && d >= g.sections[i]->start) ++i;
        return i - 1;
    }
    if (d < s->start + s->length) return hint;
    // Sections before the hint are skipped. A distance beyond the last section gives the last
    // index, since this function does not wrap.
    int32_t i = hint + 1;
    while (i < ns && d >= g.sections[i]->start) ++i;
    return i - 1;
}

// Returns the calling thread's own hints, so threads do not disturb each other. After a new load
// they are reset to section 0 first.
TrackSearchHints& trackSearchHints(void) {
    const uint32_t load = s_loads;
    if (t_hints.load != load) t_hints = TrackSearchHints{load, 0, 0};
    return t_hints;
}

int32_t trackSectionIndexCached(int32_t d) {
    TrackGeometry& g = g_track;
    if (g.sectionCount <= 0) return 0;
    TrackSearchHints& h = trackSearchHints();
    int32_t c = h.cachedSection;
    // The cached index is checked again before use, and a distance still inside that section is
    // answered without a search.
    if (c >= 0 && c < g.sectionCount) {
        const TrackSection* s = g.sections[c];
        if (d >= s->start && d < s->start + s->length) return c;
    }
    // On a miss the search starts over from the front and the result becomes the new hint. As the
    // first section is never tested, a negative distance gives 0.
    int32_t i = 1;
    while (i < g.sectionCount && d >= g.sections[i]->start) ++i;
    h.cachedSection = i - 1;
    return i - 1;
}

const TrackSection* trackSectionForDistance(int32_t d) {
    if (g_track.sectionCount <= 0) return nullptr;
    return g_track.sections[trackSectionIndexCached(d)];
}

// The difference is formed in 64 bits: callers also pass distances that are not wrapped.
int32_t trackDeltaSigned(int32_t a, int32_t b) {
    // Picks the shorter way round. On a track of 1000, from 900 to 100 is -800, below -500, and
    // becomes 200; from 100 to 900 becomes -200. At most one lap is added or taken off.
    const int64_t d = static_cast<int64_t>(b) - a;
    if (d < g_track.negHalfLength) return static_cast<int32_t>(d + g_track.length);
    if (d > g_track.halfLength) return static_cast<int32_t>(d - g_track.length);
    return static_cast<int32_t>(d);
}

int32_t trackDeltaForward(int32_t a, int32_t b) {
    int64_t d = static_cast<int64_t>(b) - a;
    // Gives the way ahead from a to b: on a track of 1000, from 900 to 100 is 200. Only a negative
    // difference is corrected, and by one lap, so wrapped distances give a result from 0 to below
    // the length.
    if (d < 0) d += g_track.length;
    return static_cast<int32_t>(d);
}
