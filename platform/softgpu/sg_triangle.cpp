// Triangle set-up: checks, the guard-band clip, exact integer scan conversion with the
// top-left rule, attribute planes and the anti-aliased fringes.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <utility>

namespace sg {
namespace {

// Attributes carried through the clip: 1/w, u/w, v/w, a, r, g, b, specular r, g, b.
constexpr int kAttrs = 10;

struct CVert {
    double x, y;
    double at[kAttrs];
    unsigned edge; // 1 when the edge from this vertex to the next one is anti-aliased
};

// The first pixel whose centre is at or right of edge a-b (a above b) on the row centre cy:
// the first pixel of a left edge, one past the last of a right edge.
inline int64_t edgeStart(Fixed a, Fixed b, int64_t cy) {
    int64_t den = b.y - a.y;
    int64_t num = a.x * den + (cy - a.y) * (b.x - a.x);
    return ceilDiv(num - (kSub / 2) * den, kSub * den);
}

// Pixels [x0, x1) of row j, unclipped; empty outside the triangle's rows.
void rowSpan(const Setup& s, int64_t j, int64_t& x0, int64_t& x1) {
    x0 = x1 = 0;
    if (j < s.row0 || j >= s.row1) return;
    int64_t cy = j * kSub + kSub / 2;
    const Fixed &t = s.p[s.top], &m = s.p[s.mid], &b = s.p[s.bot];
    int64_t along = edgeStart(t, b, cy);
    int64_t shortEdge = cy < m.y ? edgeStart(t, m, cy) : edgeStart(m, b, cy);
    x0 = s.midLeft ? shortEdge : along;
    x1 = s.midLeft ? along : shortEdge;
}

using Ctx = DrawCtx;

// The colours become planes only when shaded: a flat triangle takes its first vertex's. Every
// field is stored one by one (the clip carries them all): a cleared whole first costs a string
// store, and building a vertex in place spares the copies of a returned one.
void toClip(const SgVertex& v, bool textured, bool gouraud, CVert& c) {
    c.x = v.x;
    c.y = v.y;
    c.edge = 0;
    if (textured) {
        c.at[0] = v.rhw;
        c.at[1] = static_cast<double>(v.u) * v.rhw;
        c.at[2] = static_cast<double>(v.v) * v.rhw;
    } else {
        c.at[0] = c.at[1] = c.at[2] = 0;
    }
    if (gouraud) {
        for (int i = 0; i < 4; ++i) c.at[3 + i] = (v.color >> (24 - 8 * i)) & 255;
        for (int i = 0; i < 3; ++i) c.at[7 + i] = (v.specular >> (16 - 8 * i)) & 255;
    } else {
        for (int i = 3; i < kAttrs; ++i) c.at[i] = 0;
    }
}

bool levelsFor(const SgTexture& tex, Tri& t) {
    if (tex.levels < 1 || tex.levels > kMaxLevels || tex.log2Width > 11 || tex.log2Height > 11 ||
        tex.width != 1 << tex.log2Width || tex.height != 1 << tex.log2Height)
        return false;
    for (int l = 0; l < tex.levels; ++l) {
        int32_t w = std::max(1, tex.width >> l), h = std::max(1, tex.height >> l);
        if (tex.levelOffset[l] > tex.texels.size() ||
            tex.texels.size() - tex.levelOffset[l] < static_cast<size_t>(w) * h)
            return false;
        int32_t shift = std::max(0, tex.log2Width - l); // log2 of w
        t.level[l] = {tex.texels.data() + tex.levelOffset[l], shift, static_cast<uint32_t>(w - 1),
                      static_cast<uint32_t>(h - 1)};
    }
    t.levelCount = tex.levels;
    t.texWidth = tex.width;
    t.texHeight = tex.height;
    t.invTexWidth = 1.0 / tex.width; // powers of two: exact
    t.invTexHeight = 1.0 / tex.height;
    return true;
}

} // namespace

bool prepareTriangles(Ctx& c, const SgTarget& target, const SgRect* rows, const SgState& st) {
    if (target.format == SgFormat::Index8 || !clipBox(target, c.box)) return false;
    c.ax = c.box.x0;
    c.ay = c.box.y0;
    if (rows) {
        c.box.y0 = std::max(c.box.y0, rows->y0);
        c.box.y1 = std::min(c.box.y1, rows->y1);
    }
    c.textured = st.texture != nullptr;
    c.gouraud = st.shade == SgShade::Gouraud;
    c.specular = st.specular;
    Tri& t = c.tri;
    t = Tri{};
    if (c.textured && !levelsFor(*st.texture, t)) return false;
    t.mipmap = st.mipmap && t.levelCount > 1;
    t.wrapU = st.addressU == SgAddress::Wrap;
    t.wrapV = st.addressV == SgAddress::Wrap;
    t.colorKey = st.colorKey;
    t.forceTexAlpha = st.alpha == SgAlpha::Diffuse ? 255 : 0;
    t.forceDiffuseAlpha = st.alpha == SgAlpha::Texture ? 255 : 0;
    t.base = static_cast<uint8_t*>(target.pixels);
    t.stride = target.stride;
    t.format = target.format;
    t.gouraud = c.gouraud;
    t.dither = st.dither;
    SpanKind kind{target.format,
                  !c.textured                       ? TexNone
                  : st.filter == SgFilter::Bilinear ? TexBilinear
                                                    : TexPoint,
                  c.gouraud,
                  st.texOp == SgTexOp::Modulate,
                  st.specular,
                  st.blend == SgBlend::SrcAlpha,
                  t.wrapU && t.wrapV,
                  st.dither,
                  st.colorKey};
    c.span = selectSpan(kind);
    c.rows = selectRows(kind);
    c.blendsAsCopy = kind.blend && (!c.textured || t.forceTexAlpha == 255 || st.texture->opaque);
    c.diffuseAlpha = !c.textured || t.forceDiffuseAlpha != 255;
    c.copySpan = c.span;
    c.copyRows = c.rows;
    if (c.blendsAsCopy) {
        kind.blend = false;
        c.copySpan = selectSpan(kind);
        c.copyRows = selectRows(kind);
    }
    c.blend = st.blend == SgBlend::SrcAlpha;
    c.keyHoles = c.textured && st.colorKey && !st.texture->opaque;
    kind.blend = true;
    c.fringe = selectFringe(kind);
    return true;
}

namespace {

// The edge a-b (a above b) walked down the rows from row j: x is edgeStart of the current row,
// kept exactly by quotient and remainder instead of a division per row.
struct EdgeWalk {
    int64_t x = 0, rem = 0, div = 1, dq = 0, dr = 0;
    EdgeWalk() = default;
    EdgeWalk(Fixed a, Fixed b, int64_t j) {
        int64_t den = b.y - a.y;
        if (den <= 0) return; // a horizontal edge is never walked
        int64_t cy = j * kSub + kSub / 2;
        int64_t n = a.x * den + (cy - a.y) * (b.x - a.x) - (kSub / 2) * den;
        div = kSub * den;
        x = ceilDiv(n, div);
        rem = x * div - n;
        int64_t delta = kSub * (b.x - a.x);
        dq = floorDiv(delta, div);
        dr = delta - dq * div;
    }
    // The remainder's carry without a branch: which way it goes follows the edge's slope, row
    // by row, and is seldom foreseen. An edge of a whole slope (upright, say) has none.
    void step() {
        x += dq;
        if (dr == 0) return;
        rem -= dr;
        const int64_t under = rem >> 63; // -1 when the remainder went below 0
        rem += div & under;
        x -= under;
    }
    // k steps at once (k >= 0): the walk as if it had been begun k rows further down.
    void advance(int64_t k) {
        x += k * dq;
        rem -= k * dr;
        if (rem < 0) {
            const int64_t t = (div - 1 - rem) / div;
            rem += t * div;
            x += t;
        }
    }
};

// A Gouraud plane as an integer channel anchored at pixel (bx, by). Gradients beyond 8192 a
// pixel saturate within a sixteenth of a pixel anyway and are held there, which keeps the
// products inside 64 bits.
Channel channelOf(const Plane& p, double ox, double oy, int32_t bx, int32_t by) {
    constexpr double kOne = 4294967296.0;
    double at = p.a0 + p.ax * (bx + 0.5 - ox) + p.ay * (by + 0.5 - oy);
    at = std::clamp(at, -1048576.0, 1048576.0);
    double dx = std::clamp(p.ax, -8192.0, 8192.0), dy = std::clamp(p.ay, -8192.0, 8192.0);
    return {floorToInt(at * kOne + 0.5), floorToInt(dx * kOne + 0.5), floorToInt(dy * kOne + 0.5)};
}

Plane planeOf(double a0, double a1, double a2, double dx1, double dy1, double dx2, double dy2,
              double det) {
    double d1 = a1 - a0, d2 = a2 - a0;
    return {a0, (d1 * dy2 - d2 * dy1) / det, (dx1 * d2 - dx2 * d1) / det};
}

// Whether the bits of pixels [x0, x1) x [y0, y1) (the target's pixel (x, y) at origin + y *
// columns + x) are all set.
inline bool allSet(const uint64_t* bits, int64_t origin, int64_t columns, int64_t x0, int64_t x1,
                   int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t a = origin + y * columns + x0, b = a + (x1 - x0);
        const int64_t wa = a >> 6, wb = (b - 1) >> 6;
        const uint64_t ma = ~uint64_t{0} << (a & 63), mb = ~uint64_t{0} >> (63 - ((b - 1) & 63));
        if (wa == wb) {
            if ((bits[wa] & ma & mb) != (ma & mb)) return false;
            continue;
        }
        if ((bits[wa] & ma) != ma || (bits[wb] & mb) != mb) return false;
        for (int64_t w = wa + 1; w < wb; ++w)
            if (bits[w] != ~uint64_t{0}) return false;
    }
    return true;
}

// The fringe's pixels of rows or columns [lo, hi) along the major axis, from the edge's walk:
// its pixel and its remainder, the distance of that pixel's centre past the edge (a pixel being
// `div`). ABOVE: the triangle lies towards larger minor coordinates, so the pixel outside is the
// one before. With `covered` (a bit a pixel, the target's pixel (x, y) at origin + y * columns
// + x), only the pixels whose bit is clear are given to put. INSIDE: every pixel the walk can
// reach lies in [minorLo, minorHi), so none is tested.
template <bool STEEP, bool ABOVE, bool INSIDE, class Put>
SG_INLINE void fringeRun(const Setup& s, int64_t lo, int64_t hi, int64_t minorLo, int64_t minorHi,
                         const EdgeWalk& w, const uint64_t* covered, int64_t origin,
                         int64_t columns, Put& put) {
    const int64_t div = w.div, dq = w.dq, dr = w.dr;
    const double invDiv = 1.0 / static_cast<double>(div);
    int64_t x = w.x, rem = w.rem;
    // The bit of the pixel outside, stepped along with the walk.
    const int64_t first = ABOVE ? x - 1 : x;
    int64_t at = origin + (STEEP ? lo * columns + first : first * columns + lo);
    const int64_t atStep = STEEP ? columns + dq : 1 + dq * columns, atCarry = STEEP ? 1 : columns;
    for (int64_t j = lo; j < hi; ++j) {
        const int64_t px = ABOVE ? x - 1 : x;
        // Above, a remainder of 0 puts the pixel a whole pixel away: no coverage.
        if ((INSIDE || (px >= minorLo && px < minorHi)) && (!ABOVE || rem != 0) &&
            !(covered && (covered[at >> 6] >> (at & 63) & 1))) {
            const int64_t dist = ABOVE ? div - rem : rem;
            // 255 - dist * 255 / div, the quotient by a reciprocal and put right.
            const int64_t n = dist * 255;
            int64_t q = static_cast<int64_t>(static_cast<double>(n) * invDiv);
            if (q * div > n)
                --q;
            else if ((q + 1) * div <= n)
                ++q;
            const int64_t cx = STEEP ? px : j, cy = STEEP ? j : px;
            // Drawn by the triangle itself? Only a centre on the edge can be: one outside the
            // edge is outside the triangle, and spans are worked out exactly.
            bool own = false;
            if (!ABOVE && dist == 0) {
                int64_t f0, f1;
                rowSpan(s, cy, f0, f1);
                own = cx >= f0 && cx < f1;
            }
            if (!own)
                put(static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                    static_cast<uint32_t>(255 - q));
        }
        x += dq;
        rem -= dr;
        const int64_t under = rem >> 63; // -1 when the remainder went below 0: a carry
        rem += div & under;
        x -= under;
        at += atStep + (atCarry & under);
    }
}

// The fringe outside edge a-b (third vertex r): per step along the edge's longer axis the first
// pixel outside, its coverage falling from 1 at the edge to 0 one pixel away, each given to
// put(x, y, coverage) in order along the edge.
template <class Put>
SG_INLINE void fringeOf(const Ctx& c, const Setup& s, Fixed a, Fixed b, Fixed r, Put&& put,
                        const uint64_t* covered = nullptr, int64_t origin = 0,
                        int64_t columns = 0) {
    const SgRect& box = c.box;
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    bool steep = std::llabs(dy) >= std::llabs(dx);
    if (steep ? dy == 0 : dx == 0) return;
    // Work in (major, minor) coordinates: rows for steep edges, columns otherwise.
    auto maj = [&](Fixed f) { return steep ? f.y : f.x; };
    auto mnr = [&](Fixed f) { return steep ? f.x : f.y; };
    if (maj(a) > maj(b)) std::swap(a, b);
    int64_t cross = (maj(b) - maj(a)) * (mnr(r) - mnr(a)) - (mnr(b) - mnr(a)) * (maj(r) - maj(a));
    bool above = cross > 0; // the triangle lies towards larger minor coordinates
    int64_t lo = ceilDiv(maj(a) - kSub / 2, kSub), hi = ceilDiv(maj(b) - kSub / 2, kSub);
    int64_t boxLo = steep ? box.y0 : box.x0, boxHi = steep ? box.y1 : box.x1;
    lo = std::max(lo, boxLo);
    hi = std::min(hi, boxHi);
    if (lo >= hi) return;
    const int64_t minorLo = steep ? box.x0 : box.y0, minorHi = steep ? box.x1 : box.y1;
    // The pixels the walk can reach: the first at or past the edge, or the one before, at row
    // centres inside the edge's range (a pixel either side of it).
    const int64_t reach0 = floorDiv(std::min(mnr(a), mnr(b)), kSub) - 1;
    const int64_t reach1 = floorDiv(std::max(mnr(a), mnr(b)), kSub) + 2;
    // Every pixel the fringe may have covered already: nothing to walk.
    if (covered) {
        const int64_t m0 = std::max(reach0, minorLo), m1 = std::min(reach1, minorHi);
        if (m0 >= m1 || (steep ? allSet(covered, origin, columns, m0, m1, lo, hi)
                               : allSet(covered, origin, columns, lo, hi, m0, m1)))
            return;
    }
    // The first pixel at or past the edge, walked step by step as a triangle's edge is.
    const EdgeWalk w(Fixed{mnr(a), maj(a)}, Fixed{mnr(b), maj(b)}, lo);
    auto run = [&]<bool STEEP, bool ABOVE>() SG_LAMBDA_INLINE {
        if (reach0 >= minorLo && reach1 <= minorHi)
            fringeRun<STEEP, ABOVE, true>(s, lo, hi, minorLo, minorHi, w, covered, origin, columns,
                                          put);
        else
            fringeRun<STEEP, ABOVE, false>(s, lo, hi, minorLo, minorHi, w, covered, origin, columns,
                                           put);
    };
    if (steep) {
        if (above)
            run.template operator()<true, true>();
        else
            run.template operator()<true, false>();
    } else {
        if (above)
            run.template operator()<false, true>();
        else
            run.template operator()<false, false>();
    }
}

// Draws the fringe outside edge a-b, its pixels handed to the loop in runs along the edge.
void drawFringe(Ctx& c, const Setup& s, Fixed a, Fixed b, Fixed r) {
    constexpr int kRun = 64;
    FringePixel run[kRun];
    int runLength = 0;
    fringeOf(c, s, a, b, r, [&](int32_t x, int32_t y, uint32_t cov) SG_LAMBDA_INLINE {
        run[runLength++] = {x, y, cov};
        if (runLength == kRun) {
            c.fringe(c.tri, run, runLength);
            runLength = 0;
        }
    });
    if (runLength) c.fringe(c.tri, run, runLength);
}

void drawFringes(Ctx& c, const Setup& s, unsigned aa);

} // namespace

// What a triangle inside the guard band is, whatever rows are drawn of it: its positions, its
// edges walked from their first rows, and its attribute planes. The bands that replay a frame
// share one a triangle (SetupSlot).
struct Shape {
    Setup s;
    EdgeWalk along, upper, lower; // along and upper from row0, lower from the first row below mid
    int64_t rowMid;
    double ox, oy;
    Plane q, u, v;
    Channel chan[7];
    bool drawn;    // false: no area
    bool alphaOne; // Gouraud: the diffuse alpha is 255 at every corner, so at every pixel
};

struct SetupSlot {
    // The replay's generation and kReady once its owner has set it up; anything else: empty. A
    // replay begins with the next generation, which empties every slot at once.
    std::atomic<uint32_t> state{0};
    Shape shape;
};

namespace {

constexpr uint32_t kReady = 1, kGenerationShift = 1;

// The positions of the shape; false when the triangle has no area.
bool positionsOf(const CVert& v0, const CVert& v1, const CVert& v2, Shape& sh) {
    const CVert* v[3] = {&v0, &v1, &v2};
    Setup& s = sh.s;
    // Clipped positions can stray past the guard band by their rounding; keep the integers safe.
    auto snap = [](double p) {
        return floorToInt(std::clamp(p, -2 * kGuard, 2 * kGuard) * kSub + 0.5);
    };
    for (int i = 0; i < 3; ++i) s.p[i] = {snap(v[i]->x), snap(v[i]->y)};
    int64_t ex1 = s.p[1].x - s.p[0].x, ey1 = s.p[1].y - s.p[0].y;
    int64_t ex2 = s.p[2].x - s.p[0].x, ey2 = s.p[2].y - s.p[0].y;
    sh.drawn = ex1 * ey2 - ex2 * ey1 != 0;
    if (!sh.drawn) return false;

    // Sorted by y, equal ones kept in their order.
    int o[3] = {0, 1, 2};
    auto below = [&](int i, int j) { return s.p[i].y < s.p[j].y; };
    if (below(o[1], o[0])) std::swap(o[0], o[1]);
    if (below(o[2], o[1])) {
        std::swap(o[1], o[2]);
        if (below(o[1], o[0])) std::swap(o[0], o[1]);
    }
    s.top = o[0];
    s.mid = o[1];
    s.bot = o[2];
    const Fixed &t = s.p[s.top], &m = s.p[s.mid], &b = s.p[s.bot];
    s.midLeft = (b.x - t.x) * (m.y - t.y) - (b.y - t.y) * (m.x - t.x) > 0;
    s.row0 = ceilDiv(t.y - kSub / 2, kSub);
    s.row1 = ceilDiv(b.y - kSub / 2, kSub);
    return true;
}

// Whether none of the box's pixels (a band's, say) can be the triangle's, fringes included.
bool outside(const Ctx& c, const Setup& s, unsigned aa) {
    const Fixed &t = s.p[s.top], &m = s.p[s.mid], &b = s.p[s.bot];
    int64_t minX = std::min({t.x, m.x, b.x}), maxX = std::max({t.x, m.x, b.x});
    int64_t pad = aa ? kSub : 0;
    const SgRect& box = c.box;
    if (maxX + pad < static_cast<int64_t>(box.x0) * kSub ||
        minX - pad > static_cast<int64_t>(box.x1) * kSub ||
        b.y + pad < static_cast<int64_t>(box.y0) * kSub ||
        t.y - pad > static_cast<int64_t>(box.y1) * kSub)
        return true;
    // No row of the box holds a pixel centre of the triangle.
    int64_t j0 = std::max<int64_t>(s.row0, box.y0), j1 = std::min<int64_t>(s.row1, box.y1);
    return j0 >= j1 && !aa;
}

// The rest of the shape: its edges and attribute planes from the snapped positions.
void planesOf(const Ctx& c, const CVert& v0, const CVert& v1, const CVert& v2, Shape& sh) {
    const Setup& s = sh.s;
    const Fixed &t = s.p[s.top], &m = s.p[s.mid], &b = s.p[s.bot];
    sh.rowMid = ceilDiv(m.y - kSub / 2, kSub);
    sh.along = EdgeWalk(t, b, s.row0);
    sh.upper = EdgeWalk(t, m, s.row0);
    sh.lower = EdgeWalk(m, b, sh.rowMid);

    const Tri& tri = c.tri;
    int64_t ex1 = s.p[1].x - s.p[0].x, ey1 = s.p[1].y - s.p[0].y;
    int64_t ex2 = s.p[2].x - s.p[0].x, ey2 = s.p[2].y - s.p[0].y;
    sh.ox = static_cast<double>(s.p[0].x) / kSub;
    sh.oy = static_cast<double>(s.p[0].y) / kSub;
    double dx1 = static_cast<double>(ex1) / kSub, dy1 = static_cast<double>(ey1) / kSub;
    double dx2 = static_cast<double>(ex2) / kSub, dy2 = static_cast<double>(ey2) / kSub;
    double det = dx1 * dy2 - dx2 * dy1;
    auto plane = [&](int k, double scale) {
        return planeOf(v0.at[k] * scale, v1.at[k] * scale, v2.at[k] * scale, dx1, dy1, dx2, dy2,
                       det);
    };
    if (c.textured) {
        sh.q = plane(0, 1.0);
        sh.u = plane(1, tri.texWidth);
        sh.v = plane(2, tri.texHeight);
    }
    sh.alphaOne = false;
    if (c.gouraud) {
        // Anchored at the clip box, not at a band: a band's pixels are the whole call's.
        int channels = c.specular ? 7 : 4;
        for (int i = 0; i < channels; ++i)
            sh.chan[i] = channelOf(plane(3 + i, 1.0), sh.ox, sh.oy, c.ax, c.ay);
        // A plane through three equal values is that value everywhere, exactly.
        sh.alphaOne = v0.at[3] == 255 && v1.at[3] == 255 && v2.at[3] == 255;
    }
}

// The rows of the box (and the fringes) of a shaped triangle.
void drawShape(Ctx& c, const Shape& sh, unsigned aa) {
    const Setup& s = sh.s;
    Tri& tri = c.tri;
    tri.ox = sh.ox;
    tri.oy = sh.oy;
    if (c.textured) {
        tri.q = sh.q;
        tri.u = sh.u;
        tri.v = sh.v;
    }
    if (c.gouraud) {
        tri.bx = c.ax;
        tri.by = c.ay;
        std::copy(sh.chan, sh.chan + (c.specular ? 7 : 4), tri.chan);
    }
    const SgRect& box = c.box;
    int64_t j0 = std::max<int64_t>(s.row0, box.y0), j1 = std::min<int64_t>(s.row1, box.y1);
    if (j0 >= j1) return drawFringes(c, s, aa);
    const bool copy = c.blendsAsCopy &&
                      (!c.diffuseAlpha || (c.gouraud ? sh.alphaOne : tri.flatColor >> 24 == 255));
    const SpanFn span = copy ? c.copySpan : c.span;
    const RowsFn rows = copy ? c.copyRows : c.rows;
    int64_t jm = std::clamp(sh.rowMid, j0, j1); // first row below mid
    EdgeWalk along = sh.along, upper = sh.upper, lower = sh.lower;
    along.advance(j0 - s.row0);
    if (j0 < jm) upper.advance(j0 - s.row0);
    if (jm < j1) lower.advance(jm - sh.rowMid);
    SpanRow batch[kRowBatch];
    int queued = 0;
    const int64_t bx0 = box.x0, bx1 = box.x1;
    const bool midLeft = s.midLeft;
    // The rows from `from` to `to` between the long edge and one short edge; the walks are
    // copies, so that they stay in registers from row to row, and the loop is one for batched
    // rows and one for single ones, so that neither asks which it is at every row.
    auto walk = [&](auto batched, EdgeWalk a, EdgeWalk e, int64_t from,
                    int64_t to) SG_LAMBDA_INLINE {
        for (int64_t j = from; j < to; ++j) {
            int64_t x0 = midLeft ? e.x : a.x, x1 = midLeft ? a.x : e.x;
            a.step();
            e.step();
            x0 = std::max(x0, bx0);
            x1 = std::min(x1, bx1);
            if (x0 >= x1) continue;
            int32_t x = static_cast<int32_t>(x0), y = static_cast<int32_t>(j),
                    n = static_cast<int32_t>(x1 - x0);
            // Rows of a small triangle are too short for the hardware to see them coming.
            const uint8_t* row = tri.base + static_cast<ptrdiff_t>(j) * tri.stride;
            if constexpr (decltype(batched)::value) {
                __builtin_prefetch(row + x0 * 2, 1);
                __builtin_prefetch(row + x1 * 2 - 2, 1);
                batch[queued++] = {x, y, n};
                if (queued == kRowBatch) {
                    rows(tri, batch, queued);
                    queued = 0;
                }
            } else {
                if (j + 3 < j1) {
                    __builtin_prefetch(row + 3 * tri.stride + x0 * 2, 1);
                    __builtin_prefetch(row + 3 * tri.stride + x1 * 2 - 2, 1);
                }
                span(tri, x, y, n);
            }
        }
        return a;
    };
    if (rows) {
        if (j0 < jm) along = walk(std::true_type{}, along, upper, j0, jm);
        if (jm < j1) walk(std::true_type{}, along, lower, jm, j1);
        if (queued) rows(tri, batch, queued);
    } else {
        if (j0 < jm) along = walk(std::false_type{}, along, upper, j0, jm);
        if (jm < j1) walk(std::false_type{}, along, lower, jm, j1);
    }
    drawFringes(c, s, aa);
}

// A triangle whose positions are inside the guard band; its shape taken from the slot when its
// owner (one band of those that draw it: no other writes the slot, so none waits for a lock)
// has set it up, else set up (into the slot by the owner).
// `kept`: the positions FringeCull found for it, drawn in the box (else worked out here).
void drawSetup(Ctx& c, const CVert& v0, const CVert& v1, const CVert& v2, unsigned aa,
               SetupSlot* slot = nullptr, bool owner = false, const Setup* kept = nullptr) {
    auto positions = [&](Shape& sh) {
        if (!kept) return positionsOf(v0, v1, v2, sh);
        sh.s = *kept;
        sh.drawn = true;
        return true;
    };
    if (slot) {
        const uint32_t ready = c.slotGeneration << kGenerationShift | kReady;
        Shape& sh = slot->shape;
        if (owner) {
            if (positions(sh)) planesOf(c, v0, v1, v2, sh);
            slot->state.store(ready, std::memory_order_release);
        } else if (slot->state.load(std::memory_order_acquire) != ready) {
            slot = nullptr;
        }
        if (slot) {
            if (sh.drawn && (kept || !outside(c, sh.s, aa))) drawShape(c, sh, aa);
            return;
        }
    }
    Shape sh;
    if (!positions(sh) || (!kept && outside(c, sh.s, aa))) return;
    planesOf(c, v0, v1, v2, sh);
    drawShape(c, sh, aa);
}

// Draws the triangle when a band has set it up already; false when none has.
bool drawnFromSlot(Ctx& c, const SetupSlot& slot, unsigned aa) {
    if (slot.state.load(std::memory_order_acquire) !=
        (c.slotGeneration << kGenerationShift | kReady))
        return false;
    const Shape& sh = slot.shape;
    if (sh.drawn && !outside(c, sh.s, aa)) drawShape(c, sh, aa);
    return true;
}

void drawFringes(Ctx& c, const Setup& s, unsigned aa) {
    if (c.keptFringe) {
        if (c.keptCount) c.fringe(c.tri, c.keptFringe, c.keptCount);
        return;
    }
    if (aa & SgEdgeAB) drawFringe(c, s, s.p[0], s.p[1], s.p[2]);
    if (aa & SgEdgeBC) drawFringe(c, s, s.p[1], s.p[2], s.p[0]);
    if (aa & SgEdgeCA) drawFringe(c, s, s.p[2], s.p[0], s.p[1]);
}

// ---- guard band ----------------------------------------------------------------------------

inline bool inGuard(const CVert& v) {
    return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard;
}

// Distance inside one guard plane (positive inside): axis 0 x, 1 y; side +1 or -1.
inline double inside(const CVert& v, int axis, double side) {
    return kGuard - side * (axis ? v.y : v.x);
}

CVert lerpVert(const CVert& p, const CVert& q, int axis, double side) {
    // The same edge gives the same point from either triangle that shares it.
    const CVert* a = &p;
    const CVert* b = &q;
    if (b->x < a->x || (b->x == a->x && b->y < a->y)) std::swap(a, b);
    double da = inside(*a, axis, side), db = inside(*b, axis, side);
    double f = da / (da - db);
    CVert r{};
    r.x = a->x + (b->x - a->x) * f;
    r.y = a->y + (b->y - a->y) * f;
    if (axis)
        r.y = side * kGuard;
    else
        r.x = side * kGuard;
    for (int k = 0; k < kAttrs; ++k) r.at[k] = a->at[k] + (b->at[k] - a->at[k]) * f;
    return r;
}

// Sutherland-Hodgman against the four guard planes, keeping the anti-aliasing flag of every
// piece of an original edge; then a fan of the pieces.
void drawClipped(Ctx& c, const CVert& a, const CVert& b, const CVert& d, unsigned aa) {
    CVert buf[2][8];
    int n = 3;
    buf[0][0] = a;
    buf[0][1] = b;
    buf[0][2] = d;
    buf[0][0].edge = aa & SgEdgeAB ? 1 : 0;
    buf[0][1].edge = aa & SgEdgeBC ? 1 : 0;
    buf[0][2].edge = aa & SgEdgeCA ? 1 : 0;
    int cur = 0;
    for (int plane = 0; plane < 4 && n > 0; ++plane) {
        int axis = plane >> 1;
        double side = plane & 1 ? -1.0 : 1.0;
        CVert* in = buf[cur];
        CVert* out = buf[cur ^ 1];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const CVert& p = in[i];
            const CVert& q = in[(i + 1) % n];
            bool pin = inside(p, axis, side) >= 0, qin = inside(q, axis, side) >= 0;
            if (pin) out[m++] = p;
            if (pin != qin) {
                out[m] = lerpVert(p, q, axis, side);
                out[m].edge = pin ? 0 : p.edge;
                ++m;
            }
        }
        n = m;
        cur ^= 1;
    }
    const CVert* poly = buf[cur];
    for (int i = 1; i + 1 < n; ++i) {
        unsigned e = (poly[i].edge ? SgEdgeBC : 0);
        if (i == 1 && poly[0].edge) e |= SgEdgeAB;
        if (i + 2 == n && poly[n - 1].edge) e |= SgEdgeCA;
        drawSetup(c, poly[0], poly[i], poly[i + 1], e);
    }
}

void drawOne(Ctx& c, const CVert& a, const CVert& b, const CVert& d, unsigned aa,
             SetupSlot* slot = nullptr, bool owner = false) {
    if (inGuard(a) && inGuard(b) && inGuard(d))
        drawSetup(c, a, b, d, aa, slot, owner);
    else
        drawClipped(c, a, b, d, aa);
}

// What drawing at once made ready last on this thread, and for what: the game's polygons come
// in runs of one state and target, which then share one preparation.
struct LastPrepared {
    bool valid = false;
    SgState state;
    SgTarget target;
    SgPath path = SgPath::Plain; // the pixel loops were chosen on
    // The texture's layout as prepared: its levels are read through pointers into its texels.
    const uint32_t* texels = nullptr;
    size_t texelCount = 0;
    int32_t width = 0, height = 0, levels = 0;
    uint8_t log2Width = 0, log2Height = 0;
    uint32_t levelOffset[std::size(SgTexture{}.levelOffset)] = {};
    bool opaque = false;
    Ctx ctx;

    bool holds(const SgTexture& t) const {
        return texels == t.texels.data() && texelCount == t.texels.size() && width == t.width &&
               height == t.height && levels == t.levels && log2Width == t.log2Width &&
               log2Height == t.log2Height && opaque == t.opaque &&
               std::equal(std::begin(levelOffset), std::end(levelOffset), t.levelOffset);
    }
    void keep(const SgTexture& t) {
        texels = t.texels.data();
        texelCount = t.texels.size();
        width = t.width;
        height = t.height;
        levels = t.levels;
        log2Width = t.log2Width;
        log2Height = t.log2Height;
        opaque = t.opaque;
        std::copy(std::begin(t.levelOffset), std::end(t.levelOffset), levelOffset);
    }
};

thread_local LastPrepared t_lastPrepared;

// The state made ready on the target for a call drawn at once; null when it draws nothing.
Ctx* preparedAtOnce(const SgTarget& target, const SgState& st) {
    LastPrepared& last = t_lastPrepared;
    const SgPath path = sgCurrentPath();
    if (!last.valid || !sameState(last.state, st) || !sameTarget(last.target, target) ||
        last.path != path || (st.texture && !last.holds(*st.texture))) {
        last.valid = prepareTriangles(last.ctx, target, nullptr, st);
        if (!last.valid) return nullptr;
        last.state = st;
        last.target = target;
        last.path = path;
        if (st.texture) last.keep(*st.texture);
    }
    return &last.ctx;
}

// Runs draw(ctx) with the state made ready on the target (for the given rows only, if any);
// false when it draws nothing.
template <class Draw>
bool withPrepared(const SgTarget& target, const SgRect* rows, const SgState& st,
                  const SgVertex& first, Draw draw) {
    auto run = [&](Ctx& c) {
        c.tri.flatColor = first.color;
        c.tri.flatSpec = first.specular;
        draw(c);
        return true;
    };
    if (rows) {
        Ctx own;
        return prepareTriangles(own, target, rows, st) && run(own);
    }
    Ctx* c = preparedAtOnce(target, st);
    return c && run(*c);
}

} // namespace

bool drawTriangle(const SgTarget& target, const SgRect* rows, const SgState& state,
                  const SgVertex& a, const SgVertex& b, const SgVertex& c, unsigned aaEdges) {
    bool textured = state.texture != nullptr;
    if (!vertexFinite(a, textured) || !vertexFinite(b, textured) || !vertexFinite(c, textured))
        return false;
    return withPrepared(target, rows, state, a, [&](Ctx& ctx) {
        CVert v[3];
        toClip(a, textured, ctx.gouraud, v[0]);
        toClip(b, textured, ctx.gouraud, v[1]);
        toClip(c, textured, ctx.gouraud, v[2]);
        drawOne(ctx, v[0], v[1], v[2], aaEdges & 7);
    });
}

bool drawFan(const SgTarget& target, const SgRect* rows, const SgState& state, const SgVertex* v,
             int count) {
    if (count < 3) return count >= 0;
    if (!v) return false;
    bool textured = state.texture != nullptr;
    for (int i = 0; i < count; ++i)
        if (!vertexFinite(v[i], textured)) return false;
    return withPrepared(target, rows, state, v[0], [&](Ctx& ctx) {
        // The fan's first vertex, and the last two in turn.
        CVert first, pair[2];
        toClip(v[0], textured, ctx.gouraud, first);
        toClip(v[1], textured, ctx.gouraud, pair[1]);
        for (int i = 2; i < count; ++i) {
            toClip(v[i], textured, ctx.gouraud, pair[i & 1]);
            drawOne(ctx, first, pair[(i - 1) & 1], pair[i & 1], 0);
        }
    });
}

void drawPreparedFan(Ctx& c, const SgVertex* v, int count, SetupSlot* slots, const TriRows* rows) {
    c.tri.flatColor = v[0].color;
    c.tri.flatSpec = v[0].specular;
    // Vertices are converted only for the triangles no band has set up yet; pair[i & 1] holds
    // v[i] once converted.
    CVert first, pair[2];
    int have = 0; // first holds v[0] once have > 0, and pair v[have - 1] once have > 1
    // A triangle holds the centres of rows between its corners' y (snapped by up to 1/32).
    const float top = static_cast<float>(c.box.y0), bottom = static_cast<float>(c.box.y1);
    const float ownTop = static_cast<float>(c.own.y0), ownBottom = static_cast<float>(c.own.y1),
                callTop = static_cast<float>(c.own.x0);
    for (int i = 2; i < count; ++i) {
        SetupSlot* slot = slots ? slots + (i - 2) : nullptr;
        bool owner = false;
        if (rows) {
            const TriRows& r = rows[i - 2];
            if (r.y1 < top + 0.25f || r.y0 > bottom - 0.25f) continue;
            // One inside the box's rows is drawn by no other band: set up here, not shared.
            if (r.y0 >= top - 0.25f && r.y1 <= bottom + 0.25f) slot = nullptr;
            // The owner: the band of the row where the triangle begins (that of the call's
            // first at most), most often the first to draw it.
            const float begins = std::max(r.y0 + 0.25f, callTop);
            owner = begins >= ownTop && begins < ownBottom;
        }
        if (slot && !owner && drawnFromSlot(c, *slot, 0)) continue;
        if (have == 0) toClip(v[0], c.textured, c.gouraud, first);
        if (have != i) toClip(v[i - 1], c.textured, c.gouraud, pair[(i - 1) & 1]);
        toClip(v[i], c.textured, c.gouraud, pair[i & 1]);
        drawOne(c, first, pair[(i - 1) & 1], pair[i & 1], 0, slot, owner);
        have = i + 1;
    }
}

void drawPreparedTriangle(Ctx& c, const SgVertex& a, const SgVertex& b, const SgVertex& d,
                          unsigned aaEdges, SetupSlot* slot, bool owner) {
    c.tri.flatColor = a.color;
    c.tri.flatSpec = a.specular;
    const Setup* kept = std::exchange(c.keptSetup, nullptr);
    if (slot && !owner && drawnFromSlot(c, *slot, aaEdges & 7)) return;
    CVert v[3];
    toClip(a, c.textured, c.gouraud, v[0]);
    toClip(b, c.textured, c.gouraud, v[1]);
    toClip(d, c.textured, c.gouraud, v[2]);
    // Kept positions are of a triangle inside the guard band.
    if (kept)
        drawSetup(c, v[0], v[1], v[2], aaEdges & 7, slot, owner, kept);
    else
        drawOne(c, v[0], v[1], v[2], aaEdges & 7, slot, owner);
}

SetupSlot* slotAt(SetupSlot* slots, uint32_t i) {
    return slots ? slots + i : nullptr;
}

SetupSlots::~SetupSlots() {
    delete[] slots_;
}

SetupSlot* SetupSlots::reset(size_t n) {
    if (n > capacity_) {
        delete[] slots_;
        slots_ = nullptr; // not left dangling should the allocation throw
        capacity_ = std::max(n, 2 * capacity_);
        slots_ = new SetupSlot[capacity_];
    }
    // Generation 0 is a new slot's; when the count comes round to it again, every slot is
    // emptied by hand once.
    generation_ = (generation_ + 1) & (UINT32_MAX >> kGenerationShift);
    if (generation_ == 0) {
        for (size_t i = 0; i < capacity_; ++i) slots_[i].state.store(0, std::memory_order_relaxed);
        generation_ = 1;
    }
    return slots_;
}

bool textureDrawable(const SgTexture& texture) {
    Tri probe;
    return levelsFor(texture, probe);
}

// ---- fringes covered later ------------------------------------------------------------------

namespace {

// Sets bits [a, b).
inline void setBits(uint64_t* bits, int64_t a, int64_t b) {
    const int64_t wa = a >> 6, wb = (b - 1) >> 6;
    const uint64_t ma = ~uint64_t{0} << (a & 63), mb = ~uint64_t{0} >> (63 - ((b - 1) & 63));
    if (wa == wb) {
        bits[wa] |= ma & mb;
        return;
    }
    bits[wa] |= ma;
    for (int64_t w = wa + 1; w < wb; ++w) bits[w] = ~uint64_t{0};
    bits[wb] |= mb;
}

// Whether the triangle's every pixel is stored whole, whatever was there: no blending but a
// copy, and no keyed texel left out.
bool coversWhole(const Ctx& c, const SgVertex& first, bool alphaOne) {
    if (c.keyHoles) return false;
    if (!c.blend) return true;
    return c.blendsAsCopy && (!c.diffuseAlpha || (c.gouraud ? alphaOne : first.color >> 24 == 255));
}

// The shape of a triangle inside the guard band as far as its pixels go; false when it draws
// none in the box.
bool shapeOf(const Ctx& c, const SgVertex& a, const SgVertex& b, const SgVertex& d, unsigned aa,
             Shape& sh) {
    CVert v[3];
    const SgVertex* in[3] = {&a, &b, &d};
    for (int i = 0; i < 3; ++i) {
        v[i].x = in[i]->x;
        v[i].y = in[i]->y;
        if (!inGuard(v[i])) return false;
    }
    return positionsOf(v[0], v[1], v[2], sh) && !outside(c, sh.s, aa);
}

// Marks what the shaped triangle draws: its rows as drawShape walks them.
void markShape(uint64_t* covered, int64_t origin, int64_t columns, const Ctx& c, const Shape& sh) {
    const Setup& s = sh.s;
    const Fixed &t = s.p[s.top], &m = s.p[s.mid], &b = s.p[s.bot];
    const SgRect& box = c.box;
    const int64_t j0 = std::max<int64_t>(s.row0, box.y0), j1 = std::min<int64_t>(s.row1, box.y1);
    if (j0 >= j1) return;
    const int64_t rowMid = ceilDiv(m.y - kSub / 2, kSub);
    const int64_t jm = std::clamp(rowMid, j0, j1);
    EdgeWalk along(t, b, j0);
    // The walks are copies and the row's first bit is stepped along, so that they stay in
    // registers from row to row.
    const int64_t bx0 = box.x0, bx1 = box.x1;
    // Which side the long edge is on and whether the rows need holding to the box are the
    // walk's own: a row's pixels lie between its corners' columns.
    auto rows = [&](auto midLeft, auto inside) SG_LAMBDA_INLINE {
        auto walk = [&](EdgeWalk a, EdgeWalk e, int64_t from, int64_t to) SG_LAMBDA_INLINE {
            int64_t row = origin + from * columns;
            for (int64_t j = from; j < to; ++j, row += columns) {
                int64_t x0 = midLeft ? e.x : a.x, x1 = midLeft ? a.x : e.x;
                a.step();
                e.step();
                if constexpr (!decltype(inside)::value) {
                    x0 = std::max(x0, bx0);
                    x1 = std::min(x1, bx1);
                }
                if (x0 < x1) setBits(covered, row + x0, row + x1);
            }
            return a;
        };
        if (j0 < jm) along = walk(along, EdgeWalk(t, m, j0), j0, jm);
        if (jm < j1) walk(along, EdgeWalk(m, b, jm), jm, j1);
    };
    const bool inside = floorDiv(std::min({t.x, m.x, b.x}), kSub) >= bx0 &&
                        ceilDiv(std::max({t.x, m.x, b.x}), kSub) <= bx1;
    if (s.midLeft) {
        if (inside)
            rows(std::true_type{}, std::true_type{});
        else
            rows(std::true_type{}, std::false_type{});
    } else {
        if (inside)
            rows(std::false_type{}, std::true_type{});
        else
            rows(std::false_type{}, std::false_type{});
    }
}

} // namespace

void FringeCull::begin(int32_t top, int32_t bottom, int32_t columns) {
    top_ = top;
    columns_ = columns;
    // A bit a pixel of the frame's memory from row top on, in the order of its addresses; a
    // row more, for a target whose rows begin inside the frame's.
    const size_t bits = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(columns);
    covered_.assign(bits / 64 + 1, 0);
    kept_.clear();
    used_ = 0;
    next_ = 0;
}

void FringeCull::triangle(Ctx& c, int32_t row, int32_t col, const SgVertex* v, unsigned aa,
                          uint32_t draw) {
    aa &= 7;
    Shape sh;
    if (!shapeOf(c, v[0], v[1], v[2], aa, sh)) return;
    const int64_t origin = (int64_t{row} - top_) * columns_ + col; // the target's pixel (0, 0)
    if (aa) {
        // Room for a pixel at each step of each edge: at most the box's longer side.
        const size_t most =
            3 * static_cast<size_t>(std::max(c.box.x1 - c.box.x0, c.box.y1 - c.box.y0));
        if (pixels_.size() < used_ + most)
            pixels_.resize(std::max(2 * pixels_.size(), used_ + most));
        FringePixel* const start = pixels_.data() + used_;
        FringePixel* out = start;
        auto keep = [&](int32_t x, int32_t y, uint32_t cov) { *out++ = {x, y, cov}; };
        const Setup& s = sh.s;
        const Fixed* p = s.p;
        const uint64_t* const bits = covered_.data();
        if (aa & SgEdgeAB) fringeOf(c, s, p[0], p[1], p[2], keep, bits, origin, columns_);
        if (aa & SgEdgeBC) fringeOf(c, s, p[1], p[2], p[0], keep, bits, origin, columns_);
        if (aa & SgEdgeCA) fringeOf(c, s, p[2], p[0], p[1], keep, bits, origin, columns_);
        const uint32_t count = static_cast<uint32_t>(out - start);
        kept_.push_back({draw, static_cast<uint32_t>(used_), count, s});
        used_ += count;
        next_ = kept_.size();
    }
    const bool alphaOne =
        v[0].color >> 24 == 255 && v[1].color >> 24 == 255 && v[2].color >> 24 == 255;
    if (coversWhole(c, v[0], alphaOne)) markShape(covered_.data(), origin, columns_, c, sh);
}

void FringeCull::fan(Ctx& c, int32_t row, int32_t col, const SgVertex* v, int count) {
    for (int i = 2; i < count; ++i) {
        const bool alphaOne =
            v[0].color >> 24 == 255 && v[i - 1].color >> 24 == 255 && v[i].color >> 24 == 255;
        if (!coversWhole(c, v[0], alphaOne)) continue;
        Shape sh;
        if (shapeOf(c, v[0], v[i - 1], v[i], 0, sh))
            markShape(covered_.data(), (int64_t{row} - top_) * columns_ + col, columns_, c, sh);
    }
}

void FringeCull::take(Ctx& c, uint32_t draw) {
    c.keptFringe = nullptr;
    c.keptSetup = nullptr;
    if (next_ == 0 || kept_[next_ - 1].draw != draw) return;
    const Kept& k = kept_[--next_];
    c.keptFringe = pixels_.data() + k.first;
    c.keptCount = static_cast<int>(k.count);
    c.keptSetup = &k.setup;
}

} // namespace sg

using namespace sg;

bool sgDrawTriangle(const SgTarget& target, const SgState& state, const SgVertex& a,
                    const SgVertex& b, const SgVertex& c, unsigned aaEdges) {
    if (target.frame) return recordTriangle(target, state, a, b, c, aaEdges);
    return drawTriangle(target, nullptr, state, a, b, c, aaEdges);
}

bool sgDrawFan(const SgTarget& target, const SgState& state, const SgVertex* v, int count) {
    if (target.frame) return recordFan(target, state, v, count);
    return drawFan(target, nullptr, state, v, count);
}
