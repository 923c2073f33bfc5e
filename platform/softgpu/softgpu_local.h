// Internals shared by the softgpu sources.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace sg {

// The pixel loops rely on their helpers being inlined. An unoptimised build (the sanitizer
// trees) is not made faster by it, and forced inlining there made each vector loop part take a
// minute to compile and each library that links softgpu 700 MB.
#if defined(__OPTIMIZE__)
#define SG_INLINE [[gnu::always_inline]] inline
#define SG_LAMBDA_INLINE __attribute__((always_inline))
#else
#define SG_INLINE inline
#define SG_LAMBDA_INLINE
#endif

constexpr int kSubBits = 4; // vertex positions snap to 1/16 pixel
constexpr int kSub = 1 << kSubBits;
constexpr double kGuard = 1048576.0; // triangles and lines are clipped to +-2^20 pixels first
constexpr int32_t kMaxTargetSide = 32768;
constexpr int kSegment = 16; // pixels between two perspective divisions
constexpr int kMaxLevels = 12;

// round(t / 255) for t in 0..65025.
SG_INLINE uint32_t div255(uint32_t t) {
    return ((t + 128) * 257) >> 16;
}
// round(a * b / 255) for a, b in 0..255.
SG_INLINE uint32_t mul255(uint32_t a, uint32_t b) {
    return div255(a * b);
}
SG_INLINE uint32_t sat255(uint32_t v) {
    return v > 255 ? 255 : v;
}

SG_INLINE uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline int bytesPerPixel(SgFormat f) {
    return f == SgFormat::Index8 ? 1 : 2;
}

inline int64_t floorDiv(int64_t n, int64_t d) { // d > 0
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t n, int64_t d) { // d > 0
    return -floorDiv(-n, d);
}

// floor(v) for |v| below 2^62, inline and without the maths library.
inline int64_t floorToInt(double v) {
    int64_t i = static_cast<int64_t>(v);
    return i - (static_cast<double>(i) > v);
}

// 4x4 ordered dither thresholds 0..15.
extern const uint8_t kDither[4][4];

// 16-bit pixel from 8-bit channels (truncated).
template <SgFormat F> constexpr uint16_t pack(uint32_t r, uint32_t g, uint32_t b) {
    if constexpr (F == SgFormat::Rgb565)
        return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    else
        return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

template <SgFormat F> SG_INLINE void unpack(uint16_t p, uint32_t& r, uint32_t& g, uint32_t& b) {
    if constexpr (F == SgFormat::Rgb565) {
        r = p >> 11;
        g = (p >> 5) & 63;
        b = p & 31;
        g = g << 2 | g >> 4;
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
        b = p & 31;
        g = g << 3 | g >> 2;
    }
    r = r << 3 | r >> 2;
    b = b << 3 | b >> 2;
}

// Blends 8-bit source channels by alpha a (1..254) over the pixel's, in place.
template <SgFormat F>
SG_INLINE void blendOver(uint16_t dst, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t a) {
    uint32_t dr, dg, db;
    unpack<F>(dst, dr, dg, db);
    uint32_t ia = 255 - a;
    r = div255(r * a + dr * ia);
    g = div255(g * a + dg * ia);
    b = div255(b * a + db * ia);
}

// The drawable box: clip and target intersected (possibly empty). False for a damaged target.
bool clipBox(const SgTarget& target, SgRect& box);

inline uint8_t* rowAddress(const SgTarget& t, int32_t y) {
    return static_cast<uint8_t*>(t.pixels) + static_cast<ptrdiff_t>(y) * t.stride;
}

// ---- Triangle set-up shared by the span loops ------------------------------------------------

// value(x, y) = a0 + ax (x - ox) + ay (y - oy), x and y in pixels.
struct Plane {
    double a0 = 0, ax = 0, ay = 0;
};

struct Level {
    const uint32_t* texels;
    int32_t shift;         // log2 of the level width
    uint32_t maskU, maskV; // level width - 1, height - 1
};

// A Gouraud channel, 0..255 with 32 fraction bits: its value at the centre of pixel (x, y) is
// c + dx (x - bx) + dy (y - by).
struct Channel {
    int64_t c, dx, dy;
};

struct Tri {
    double ox, oy;
    Plane q, u, v; // 1/w, and level-0 texel coordinates times 1/w
    int32_t bx, by;
    Channel chan[7]; // a, r, g, b, specular r, g, b
    uint32_t flatColor, flatSpec;

    // texture
    Level level[kMaxLevels];
    int32_t levelCount;
    bool mipmap, wrapU, wrapV, colorKey;
    uint32_t forceTexAlpha, forceDiffuseAlpha; // 255 makes that factor of the alpha product 1
    double texWidth, texHeight, invTexWidth, invTexHeight;

    // target
    uint8_t* base;
    int32_t stride;
    SgFormat format;
    bool gouraud;
    bool dither;
};

// Draws n pixels of row y from column x (all inside the drawable box).
using SpanFn = void (*)(const Tri& tri, int32_t x, int32_t y, int32_t n);

// Rows of a triangle handed over together (at most kRowBatch), so that a loop can plan their
// sampling together before it draws them one after the other.
struct SpanRow {
    int32_t x, y, n;
};
constexpr int kRowBatch = 32;
using RowsFn = void (*)(const Tri& tri, const SpanRow* rows, int count);

enum TexMode { TexNone = 0, TexPoint = 1, TexBilinear = 2 };

// What picks a span loop: the state of a call and its target's layout.
struct SpanKind {
    SgFormat format;
    TexMode tex;
    bool gouraud, modulate, specular, blend;
    bool wrap; // both texture axes wrap
    bool dither, colorKey;
};
// The loop of the current pixel path.
SpanFn selectSpan(const SpanKind& kind);
// One pixel of an anti-aliased fringe and its coverage (1..255).
struct FringePixel {
    int32_t x, y;
    uint32_t coverage;
};
// Draws fringe pixels (all inside the drawable box), each as the blending span of the kind
// would draw that one pixel with the pixel's coverage.
using FringeFn = void (*)(const Tri& tri, const FringePixel* pixels, int count);
FringeFn selectFringe(const SpanKind& kind);
// The loop that takes rows together, where the path has one for the kind; else null.
RowsFn selectRows(const SpanKind& kind);

// ---- drawing at once, and frames ------------------------------------------------------------

// Whether two targets draw the same pixels through the same clip (their frames aside).
inline bool sameTarget(const SgTarget& a, const SgTarget& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
           a.stride == b.stride && a.format == b.format && a.clip.x0 == b.clip.x0 &&
           a.clip.y0 == b.clip.y0 && a.clip.x1 == b.clip.x1 && a.clip.y1 == b.clip.y1;
}

inline bool sameState(const SgState& a, const SgState& b) {
    return a.shade == b.shade && a.texture == b.texture && a.texOp == b.texOp &&
           a.alpha == b.alpha && a.specular == b.specular && a.colorKey == b.colorKey &&
           a.blend == b.blend && a.filter == b.filter && a.mipmap == b.mipmap &&
           a.addressU == b.addressU && a.addressV == b.addressV && a.dither == b.dither;
}

// A position in 1/16 pixels.
struct Fixed {
    int64_t x, y;
};

// A triangle's snapped positions and its rows.
struct Setup {
    Fixed p[3];         // as given
    int top, mid, bot;  // indices sorted by y
    bool midLeft;       // the two short edges are on the left
    int64_t row0, row1; // rows whose centres lie in the triangle's y range
};

// A state and target made ready for triangles.
struct DrawCtx {
    SgRect box;     // where pixels are drawn: the clip box, or the part of it in a band
    int32_t ax, ay; // where Gouraud planes are anchored: the clip box's corner
    bool textured, gouraud, specular;
    SpanFn span;
    FringeFn fringe;
    RowsFn rows; // null: rows are drawn one by one
    // Blending whose alpha is 255 at every pixel is a copy, drawn by these loops instead: when
    // blendsAsCopy, the texture's part of the alpha is 255 and the colour's is when its alphas
    // are (or always, without diffuseAlpha).
    SpanFn copySpan;
    RowsFn copyRows;
    bool blendsAsCopy, diffuseAlpha;
    bool blend;    // the state blends
    bool keyHoles; // keyed texels of a texture with clear ones leave pixels as they were
    uint32_t slotGeneration = 0; // of the set-up slots of the replay drawn
    // The fringe pixels of the anti-aliased triangle drawn (FringeCull's), in place of working
    // them out; null: worked out.
    const FringePixel* keptFringe = nullptr;
    int keptCount = 0;
    // And its positions, found drawing in the box: the next triangle drawn takes them.
    const Setup* keptSetup = nullptr;
    // The rows of the band drawn (y0, y1, unclipped) and the call's first row (x0), which say
    // of a fan's triangles the band owns, setting their slots up.
    SgRect own;
    Tri tri;
};
// False for a state or target that draws nothing (as drawTriangle answers). A band's replay
// prepares once for the calls that share a state and a target.
bool prepareTriangles(DrawCtx& c, const SgTarget& target, const SgRect* rows, const SgState& state);
// The set-ups of a frame's triangles, shared by the bands that replay it: each is worked out
// by its owner (one band) and taken as it is by the others that find it done, the others
// working it out for themselves.
struct SetupSlot;
class SetupSlots {
public:
    SetupSlots() = default;
    SetupSlots(const SetupSlots&) = delete;
    SetupSlots& operator=(const SetupSlots&) = delete;
    ~SetupSlots();
    // Room for n set-ups, none worked out yet, for a replay of generation().
    SetupSlot* reset(size_t n);
    uint32_t generation() const { return generation_; }

private:
    SetupSlot* slots_ = nullptr;
    uint32_t generation_ = 0;
    size_t capacity_ = 0;
};
// Slot i of a replay's slots; null when there are none.
SetupSlot* slotAt(SetupSlot* slots, uint32_t i);
// The least and greatest y of a triangle's corners.
struct TriRows {
    float y0, y1;
};
// Calls on a prepared context, their vertices checked already; the slots (null: none) are the
// call's triangles' set-ups, a fan's in the order of its triangles, and `rows` (null: none)
// the y ranges of a fan's triangles: those clear of the box's rows are left alone, and those
// within them set up without their slot (no other band draws them). A lone triangle's slot is
// the band's to set up with `owner`; a fan's are by c.own.
void drawPreparedFan(DrawCtx& c, const SgVertex* vertices, int count, SetupSlot* slots,
                     const TriRows* rows);
void drawPreparedTriangle(DrawCtx& c, const SgVertex& a, const SgVertex& b, const SgVertex& d,
                          unsigned aaEdges, SetupSlot* slot, bool owner);

// The fringes of the anti-aliased triangles of a band's replay that no later draw of the band
// covers whole: a pixel that a later opaque triangle overwrites ends as that triangle leaves
// it, whatever a fringe made of it before. Worked out going through the band's draws backwards
// before they are drawn, with a bit a pixel of what the draws after the current one cover.
class FringeCull {
public:
    // Rows [top, bottom) of the frame, `columns` pixels a row (its stride's).
    void begin(int32_t top, int32_t bottom, int32_t columns);
    // The draws backwards, each on a context prepared for it, its target's pixel (0, 0) at
    // frame row `row` and column `col`; `draw` is the draw's number in the replay.
    void triangle(DrawCtx& c, int32_t row, int32_t col, const SgVertex* v, unsigned aaEdges,
                  uint32_t draw);
    void fan(DrawCtx& c, int32_t row, int32_t col, const SgVertex* v, int count);
    // Then forwards: sets the context's kept fringe for the draw when its fringes were worked
    // out here (else leaves them to be worked out as they are drawn).
    void take(DrawCtx& c, uint32_t draw);

private:
    struct Kept {
        uint32_t draw, first, count;
        Setup setup;
    };
    std::vector<uint64_t> covered_;
    int32_t top_ = 0, columns_ = 0;
    std::vector<Kept> kept_;          // backwards
    std::vector<FringePixel> pixels_; // [0, used_) kept
    size_t used_ = 0;
    size_t next_ = 0; // kept_ entries still to take, from the back
};

// Triangles restricted to rows [rows->y0, rows->y1) of the target besides its clip (a band of
// a frame's replay; null: no restriction). Gouraud planes stay anchored at the clip box.
bool drawTriangle(const SgTarget& target, const SgRect* rows, const SgState& state,
                  const SgVertex& a, const SgVertex& b, const SgVertex& c, unsigned aaEdges);
bool drawFan(const SgTarget& target, const SgRect* rows, const SgState& state,
             const SgVertex* vertices, int count);
// A vertex a triangle call draws with (finite, and with rhw above 0 when textured); a call with
// one that is not answers false.
inline bool vertexFinite(const SgVertex& v, bool textured) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    if (!textured) return true;
    return std::isfinite(v.rhw) && v.rhw > 0 && std::isfinite(v.u) && std::isfinite(v.v);
}
// Whether a texture's levels can be drawn with (a call with one that cannot answers false).
bool textureDrawable(const SgTexture& texture);

// The calls made through a framed target.
bool recordTriangle(const SgTarget& target, const SgState& state, const SgVertex& a,
                    const SgVertex& b, const SgVertex& c, unsigned aaEdges);
bool recordFan(const SgTarget& target, const SgState& state, const SgVertex* vertices, int count);
bool recordLine(const SgTarget& target, float x0, float y0, float x1, float y1, uint32_t color,
                SgLineMode mode);
void recordStepLine(const SgTarget& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint32_t pixel);
void recordFill(const SgTarget& target, SgRect rect, uint32_t pixel);
void recordSpan(const SgTarget& target, int32_t x, int32_t y, const uint32_t* colors, int32_t count,
                SgBlend blend);
// Flushes every frame that draws with the texture.
void flushUsersOf(const SgTexture& texture);

// Threads a frame's replay runs on, whatever worker count its bands were cut for; 0 (the
// default): that count. The benchmarks measure the band path's own cost on one thread with 1.
extern std::atomic<int> g_replayThreads;

// Whether the worker count was chosen (SORVIK_SOFTGPU_WORKERS or sgSetWorkers with a number)
// rather than left to the processors.
bool workersChosen();

// The helpers' summed time in the pieces of jobs (ns), for FramePace.
int64_t helperWorkNs();
// The helper threads asleep (or about to sleep) until a job wakes them.
int sleepingHelpers();

// A job's pieces [first, first + count), drawn together.
using PiecesFn = void (*)(void* context, int first, int count);
// A job's pieces are cut into one run for each of `workers` threads (at most one a piece):
// run r is [runStart(r), runStart(r + 1)). Each thread takes its own run first, then what is
// left of the others', half of what is left of a run at a time (at least one piece).
int runsFor(int count, int workers);
int runStart(int count, int runs, int r);
inline uint32_t claimSize(uint32_t next, uint32_t end) {
    return (end - next + 1) / 2;
}
// The pieces on the caller alone, taken as `workers` threads would take them if none took
// another's: the cost of the cut without the threads.
void runHere(int count, int workers, PiecesFn fn, void* context);
// Runs the job's pieces [0, count), cut for `workers`, on `threads` threads, the caller's
// included, and returns when all have finished. A job of the caller's own started before is
// finished first; while another thread's job holds the helpers, the caller runs it alone.
void runParallel(int count, int threads, int workers, PiecesFn fn, void* context);
// The same job, cut for and handed to `workers - 1` helper threads only, returning at once;
// false, with nothing done, when there is no helper for it or another thread's job holds the
// helpers. One such job of a thread's at a time: it ends with finishParallel() or the thread's
// next job.
bool startParallel(int count, int workers, PiecesFn fn, void* context);
// Whether the caller's started job, if any, is done.
bool parallelIdle();
// Whether the caller has a started job under way.
bool ownsParallel();
// Whether the pool has gone with the program's statics (a job still running should end).
bool poolGone();
// Sleeps while the word holds `value`, at most timeoutUs; wakes every thread sleeping on it.
void sleepOn(std::atomic<uint32_t>& word, uint32_t value, int timeoutUs);
void wakeOn(std::atomic<uint32_t>& word);
// A pause of a spinning wait.
void relaxOnce();
// Time a helper spent in a job's piece without working (asleep), taken off helperWorkNs().
void notWorked(int64_t ns);
// Takes the caller's started job's remaining pieces, if any, and returns when it is done.
void finishParallel();

} // namespace sg
