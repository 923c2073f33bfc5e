// Skid marks: two rings of textured quads on the track (the live marks and those of replay
// playback), filed by track sub-section so that the track drawing draws the marks of the
// pieces it draws; each new mark fades the ones about to be reused. The marks the live ring
// takes in a step are kept for the replay in a packed form. The tick thread plays the
// replay's marks into their ring while the main thread draws: the drawing reads a copy of
// it, published with the replay's picture under the game lock.
#include "world3d/fx_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

constexpr int32_t MARK_LIFT = 100;
constexpr int32_t FADE_STEP = 8;
constexpr int32_t FADE_REACH = 256;

struct Mark {
    int32_t shade[2];
    SourceVertex corner[4]; // in drawing order
    int32_t side;           // +1 filed low of two buckets, -1 its copy, 0 one bucket
    intptr_t owner;         // the replay frame that added it; 0 for live marks
    int32_t bucket;         // -1 when the slot is free
    int16_t prev, next;
};

struct Ring {
    int32_t write = 0;
    int32_t size = 500;
    int32_t option = -1; // the skid-buffer option the ring was built for
    Mark marks[SKID_RING_MAX];
    int16_t heads[SKID_BUCKETS];
    // Empty before the effects start, so that drawing the track then finds no marks.
    Ring() { Empty(); }
    void Empty() {
        for (Mark& m : marks) {
            m.bucket = -1;
            m.prev = m.next = -1;
        }
        for (int16_t& h : heads) h = -1;
    }
};

// The live ring, the replay's, and the copy of the replay's that is drawn.
enum : int32_t { RING_LIVE, RING_REPLAY, RING_REPLAY_SHOWN };
Ring s_rings[3];
// Changes of the replay's ring, so that a publish copies only a changed ring.
uint32_t s_replayVersion = 1, s_shownVersion = 0;
int32_t s_selected = RING_LIVE;
uint8_t s_step[SKID_STEP_MAX][SKID_RECORD_BYTES];
int32_t s_stepCount = 0;
int32_t s_hint = 0; // the section the last corner was found in

int32_t sizeFor(int32_t option) {
    return option == 1 ? 1000 : option == 2 ? 2000 : 500;
}

void rebuild(Ring& r) {
    r.option = g_gameOptions.skidBuffer;
    r.size = sizeFor(r.option);
    r.write = 0;
    r.Empty();
}

void keepCurrent(Ring& r) {
    if (r.option != g_gameOptions.skidBuffer) rebuild(r);
}

void unlink(Ring& r, int16_t i) {
    Mark& m = r.marks[i];
    if (m.bucket < 0) return;
    (m.prev >= 0 ? r.marks[m.prev].next : r.heads[m.bucket]) = m.next;
    if (m.next >= 0) r.marks[m.next].prev = m.prev;
    m.bucket = -1;
    m.prev = m.next = -1;
}

// The slot at the write position, emptied; the write position moves on and the marks about
// to be reused fade.
int16_t takeSlot(Ring& r) {
    const int16_t i = int16_t(r.write);
    unlink(r, i);
    r.write = (r.write + 1) % r.size;
    for (int32_t k = FADE_STEP; k <= FADE_REACH; k += FADE_STEP) {
        Mark& m = r.marks[(r.write + k) % r.size];
        for (int32_t& sh : m.shade) sh = sh > FADE_STEP ? sh - FADE_STEP : 0;
    }
    return i;
}

void file(Ring& r, int16_t i, int32_t bucket, int32_t side) {
    Mark& m = r.marks[i];
    m.bucket = bucket;
    m.side = side;
    m.prev = -1;
    m.next = r.heads[bucket];
    if (m.next >= 0) r.marks[m.next].prev = i;
    r.heads[bucket] = i;
}

int32_t wrapDistance(int64_t d) {
    const int64_t L = trackLength();
    if (L <= 0) return int32_t(d);
    d %= L;
    return int32_t(d < 0 ? d + L : d);
}

void addMark(Ring& r, const int32_t d[4], const int32_t l[4], int32_t shade1, int32_t shade2,
             intptr_t owner) {
    int32_t wrapped[4];
    for (int32_t k = 0; k < 4; ++k) wrapped[k] = wrapDistance(d[k]);
    int32_t lo = 0, hi = 0;
    trackSubSectionSpan(wrapped, &lo, &hi, nullptr);
    // Tracks of more sections than the buckets hold keep no marks past them.
    if (lo < 0 || lo >= SKID_BUCKETS || hi < 0 || hi >= SKID_BUCKETS) return;
    const int16_t i = takeSlot(r);
    Mark& m = r.marks[i];
    m.shade[0] = shade1;
    m.shade[1] = shade2;
    m.owner = owner;
    static constexpr int kOrder[4] = {0, 1, 3, 2};
    for (int32_t k = 0; k < 4; ++k) {
        TrackPose p{};
        DtoXYZAbove(&p, wrapped[kOrder[k]], l[kOrder[k]], 0);
        m.corner[k] = SourceVertex{nullptr, p.x, p.y, p.z + MARK_LIFT};
    }
    if (lo == hi) {
        file(r, i, lo, 0);
        return;
    }
    file(r, i, lo, 1);
    const int16_t j = takeSlot(r);
    Mark& copy = r.marks[j];
    copy = r.marks[i];
    file(r, j, hi, -1);
}

void put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t along(int32_t from, int32_t to) {
    return trackLength() > 0 ? trackDeltaSigned(from, to) : int32_t(uint32_t(to) - uint32_t(from));
}

int32_t clampBits(int32_t v, int32_t bits) {
    const int32_t hi = (1 << (bits - 1)) - 1, lo = -(1 << (bits - 1));
    return v < lo ? lo : v > hi ? hi : v;
}

void encode(uint8_t out[SKID_RECORD_BYTES], const int32_t d[4], const int32_t l[4], int32_t s1,
            int32_t s2) {
    memset(out, 0, SKID_RECORD_BYTES);
    const uint32_t d1 = uint32_t(wrapDistance(d[0])) >> 8;
    out[0] = uint8_t(d1), out[1] = uint8_t(d1 >> 8), out[2] = uint8_t(d1 >> 16);
    out[3] = uint8_t(int8_t(clampBits(along(d[0], d[1]) >> 8, 8)));
    const int32_t l1 = l[0] >> 8;
    out[4] = uint8_t(l1), out[5] = uint8_t(l1 >> 8);
    out[6] = uint8_t(int8_t(clampBits((l[1] >> 8) - l1, 8)));
    out[7] = uint8_t(int8_t(clampBits(along(d[2], d[3]) >> 8, 8)));
    const uint32_t d3 = uint32_t(clampBits(along(d[0], d[2]) >> 8, 11)) & 0x7FF;
    const uint32_t l3 = uint32_t(clampBits((l[2] >> 8) - l1, 11)) & 0x7FF;
    const uint32_t sh1 = uint32_t(s1 < 0 ? 0 : s1 > 255 ? 255 : s1) >> 3;
    const uint32_t sh2 = uint32_t(s2 < 0 ? 0 : s2 > 255 ? 255 : s2) >> 3;
    put32(out + 8, d3 | sh1 << 11 | l3 << 16 | sh2 << 27);
    out[12] = uint8_t(int8_t(clampBits((l[3] >> 8) - (l[2] >> 8), 8)));
}

void decode(const uint8_t* r, int32_t d[4], int32_t l[4], int32_t* s1, int32_t* s2) {
    const int32_t d1 = int32_t(uint32_t(r[0] | r[1] << 8 | r[2] << 16) << 8);
    const int32_t l1 = int16_t(uint16_t(r[4] | r[5] << 8));
    const uint32_t w = get32(r + 8);
    const int32_t d3off = int32_t(w << 21) >> 21;
    const int32_t l3 = l1 + (int32_t(w << 5) >> 21);
    // Offsets past either end of the 32-bit distances wrap, as the distances do.
    const auto plus = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
    d[0] = d1;
    d[1] = plus(d1, int8_t(r[3]) * 256);
    d[2] = plus(d1, d3off * 256);
    d[3] = plus(d[2], int8_t(r[7]) * 256);
    l[0] = l1 * 256;
    l[1] = (l1 + int8_t(r[6])) * 256;
    l[2] = l3 * 256;
    l[3] = (l3 + int8_t(r[12])) * 256;
    *s1 = int32_t((w >> 11) & 31) * 8;
    *s2 = int32_t((w >> 27) & 31) * 8;
}

ObjPOLY& quad(void) {
    static SourceVertex* vertices[4];
    static uint32_t texels[4] = {0, 15, 15, 0};
    static uint32_t colours[4];
    static ObjPOLY p;
    p.polyFlags = 1 | 2;
    p.count = 4;
    p.vertices = vertices;
    p.texels = texels;
    p.colours = colours;
    return p;
}

// A mark's shade as its colour: the darker the mark, the more it covers.
uint32_t shadeColour(int32_t shade) {
    return uint32_t(shade < 0 ? 0 : shade > 255 ? 255 : shade) << 24 | 0x141414u;
}

} // namespace

void skidmarksResetAll(void) {
    rebuild(s_rings[RING_LIVE]);
    rebuild(s_rings[RING_REPLAY]);
    ++s_replayVersion;
    s_stepCount = 0;
}

void skidmarksReset(int32_t replay) {
    rebuild(s_rings[replay ? RING_REPLAY : RING_LIVE]);
    if (replay) ++s_replayVersion;
}

void skidmarksSelect(int32_t replay) {
    s_selected = replay ? RING_REPLAY_SHOWN : RING_LIVE;
    if (!replay) keepCurrent(s_rings[RING_LIVE]);
}

void skidmarksPublishReplay(void) {
    if (s_shownVersion == s_replayVersion) return;
    s_rings[RING_REPLAY_SHOWN] = s_rings[RING_REPLAY];
    s_shownVersion = s_replayVersion;
}

void skidmarkAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                 int32_t y4, int32_t shade1, int32_t shade2) {
    Ring& r = s_rings[0];
    keepCurrent(r);
    // The corners on the track, each search starting where the last one ended.
    const int32_t x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
    int32_t d[4] = {}, l[4] = {};
    const int32_t ns = g_track.sectionCount;
    for (int32_t k = 0; k < 4 && ns > 0; ++k) {
        TrackCoord c{};
        s_hint = XYZtoDSearch(s_hint >= 0 && s_hint < ns ? s_hint : 0, &c, x[k], y[k], 0);
        d[k] = c.distance;
        l[k] = c.lateral;
    }
    if (s_stepCount < SKID_STEP_MAX) encode(s_step[s_stepCount++], d, l, shade1, shade2);
    addMark(r, d, l, shade1, shade2, 0);
}

int32_t skidmarksStepRecords(const uint8_t** records) {
    *records = &s_step[0][0];
    return s_stepCount;
}

void skidmarksStepClear(void) {
    s_stepCount = 0;
}

void replaySkidsApply(const uint8_t* records, int32_t count, intptr_t frame) {
    Ring& r = s_rings[RING_REPLAY];
    if (r.option != g_gameOptions.skidBuffer) ++s_replayVersion;
    keepCurrent(r);
    if (!records || count <= 0) return;
    ++s_replayVersion;
    for (int32_t i = 0; i < count; ++i) {
        int32_t d[4], l[4], s1, s2;
        decode(records + SKID_RECORD_BYTES * i, d, l, &s1, &s2);
        addMark(r, d, l, s1, s2, frame);
    }
}

void replaySkidsRemove(intptr_t frame) {
    Ring& r = s_rings[RING_REPLAY];
    ++s_replayVersion;
    for (int32_t n = 0; n < r.size; ++n) {
        const int32_t i = (r.write - 1 + r.size) % r.size;
        Mark& m = r.marks[i];
        if (m.bucket < 0 || m.owner != frame) break;
        unlink(r, int16_t(i));
        r.write = i;
    }
}

void skidmarksDrawSubSection(int32_t bucket, int32_t filter) {
    if (bucket < 0 || bucket >= SKID_BUCKETS || !activeClipper) return;
    Ring& r = s_rings[s_selected];
    if (r.heads[bucket] < 0) return;
    ObjPOLY& p = quad();
    Mip* savedMip = mipGetCurrent();
    const int32_t savedClass = g_renderClass;
    mipSetCurrent(g_skidMip);
    g_renderClass = 28;
    for (int16_t i = r.heads[bucket]; i >= 0; i = r.marks[i].next) {
        Mark& m = r.marks[i];
        if ((filter > 0 && m.side < 0) || (filter < 0 && m.side > 0)) continue;
        for (int32_t k = 0; k < 4; ++k) {
            m.corner[k].cache = nullptr;
            p.vertices[k] = &m.corner[k];
        }
        p.colours[0] = p.colours[1] = shadeColour(m.shade[0]);
        p.colours[2] = p.colours[3] = shadeColour(m.shade[1]);
        p.Draw(activeClipper, 0);
    }
    g_renderClass = savedClass;
    mipSetCurrent(savedMip);
}

int32_t skidmarksCount(int32_t replay, int32_t bucket) {
    const Ring& r = s_rings[replay ? 1 : 0];
    int32_t n = 0;
    if (bucket < 0) {
        for (const Mark& m : r.marks) n += m.bucket >= 0;
        return n;
    }
    if (bucket >= SKID_BUCKETS) return 0;
    for (int16_t i = r.heads[bucket]; i >= 0; i = r.marks[i].next) ++n;
    return n;
}

int32_t skidmarkShadeAt(int32_t replay, int32_t back, int32_t which) {
    const Ring& r = s_rings[replay ? 1 : 0];
    const Mark& m = r.marks[((r.write - 1 - back) % r.size + r.size) % r.size];
    return m.bucket < 0 ? -1 : m.shade[which & 1];
}
