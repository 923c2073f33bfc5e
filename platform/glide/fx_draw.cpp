// Triangles, polygons and lines: the vertices through the combine units into softgpu's
// vertices and state, drawn into the back buffer.
#include "platform/glide/fx_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace fx {
namespace {

// Positions given with the snap bias (3 x 2^18 added, which rounds them to 1/16 pixel) are
// read as the board reads them: the bias is not part of the position.
constexpr float kSnapBias = 786432.0f;

inline float position(float v) {
    return v >= kSnapBias / 2 ? v - kSnapBias : v;
}

inline Rgba iterated(const FxVertex& v) {
    auto ch = [](float f) {
        if (!(f > 0.0f)) return 0;
        return f >= 255.0f ? 255 : int32_t(f + 0.5f);
    };
    return Rgba{ch(v.r), ch(v.g), ch(v.b), ch(v.a)};
}

bool usesTexture(const Combine& c) {
    return c.other == FxOther::Texture && c.function >= FxFunc::ScaleOther &&
           c.factor != FxFactor::Zero;
}

// How the triangles of one call are drawn: softgpu's state, and per vertex the diffuse and
// specular colours the combine units give.
struct Plan {
    SgState state;
    bool textured = false;
    bool opaqueTexture = false; // every texel's alpha is 255
    float sRange = 256, tRange = 256;
    int32_t unit = 0;
};

Plan plan() {
    const Machine& m = machine();
    Plan p;
    p.state.dither = true; // the board dithers to 16 bits
    p.state.blend = m.blend[0] == FxBlend::SrcAlpha && m.blend[1] == FxBlend::OneMinusSrcAlpha
                        ? SgBlend::SrcAlpha
                        : SgBlend::Opaque;
    const Combine& cc = m.colourCombine;
    if (!usesTexture(cc)) return p;
    const SgTexture* t = sampledTexture(&p.state, &p.opaqueTexture);
    if (!t) return p;
    p.textured = true;
    p.state.texture = t;
    sampledRanges(&p.sRange, &p.tRange);
    p.unit = sampledUnit();
    const bool scaled = cc.factor == FxFactor::Local || cc.factor == FxFactor::LocalAlpha;
    p.state.texOp = scaled ? SgTexOp::Modulate : SgTexOp::Copy;
    p.state.specular =
        cc.function == FxFunc::ScaleOtherAddLocal || cc.function == FxFunc::ScaleOtherAddLocalAlpha;
    const Combine& ac = m.alphaCombine;
    if (usesTexture(ac))
        p.state.alpha = ac.factor == FxFactor::Local ? SgAlpha::Product : SgAlpha::Texture;
    else
        p.state.alpha = SgAlpha::Diffuse;
    return p;
}

// A vertex's diffuse and specular colours under the plan: what the combine units make of its
// iterated colour.
struct Colours {
    uint32_t color = 0, specular = 0;
};

Colours coloursOf(const Plan& p, const Rgba& it) {
    const Machine& m = machine();
    if (!p.textured) return {packArgb(combine(it, Rgba{255, 255, 255, 255})), 0};
    const Combine& cc = m.colourCombine;
    const Rgba k = unpackArgb(m.constant);
    const Rgba& local = cc.local == FxLocal::Constant ? k : it;
    Rgba diffuse = local;
    if (cc.factor == FxFactor::LocalAlpha) diffuse.r = diffuse.g = diffuse.b = local.a;
    Rgba spec;
    if (cc.function == FxFunc::ScaleOtherAddLocal) spec = local;
    if (cc.function == FxFunc::ScaleOtherAddLocalAlpha) spec.r = spec.g = spec.b = local.a;
    // Alpha: the texture's (times the local alpha), or what the alpha unit makes without it.
    const Combine& ac = m.alphaCombine;
    if (usesTexture(ac))
        diffuse.a = (ac.local == FxLocal::Constant ? k : it).a;
    else
        diffuse.a = combine(it, Rgba{255, 255, 255, 255}).a;
    return {packArgb(diffuse), packArgb(spec) & 0xFFFFFF};
}

// One vertex under the plan, its colours given.
void place(const Plan& p, const FxVertex& in, const Colours& c, SgVertex* out) {
    out->x = position(in.x);
    out->y = position(in.y);
    out->rhw = 1.0f;
    out->u = out->v = 0;
    out->color = c.color;
    out->specular = c.specular;
    if (!p.textured) return;
    out->rhw = in.oow;
    if (in.oow != 0.0f) {
        out->u = in.tmu[p.unit].sow / in.oow / p.sRange;
        out->v = in.tmu[p.unit].tow / in.oow / p.tRange;
    }
}

// The colours worked out last, by the iterated colours they came from: a polygon's vertices
// mostly share theirs. Kept while the combine state and the plan stay as they were.
struct ShadeMemo {
    struct Entry {
        Rgba in;
        Colours out;
    };
    static constexpr int kEntries = 4;
    bool valid = false;
    Combine colour, alpha;
    uint32_t constant = 0;
    bool textured = false;
    Entry entries[kEntries];
    int used = 0, next = 0;

    // Forgets what was worked out under another state.
    void holdTo(const Plan& p) {
        const Machine& m = machine();
        if (valid && colour == m.colourCombine && alpha == m.alphaCombine &&
            constant == m.constant && textured == p.textured)
            return;
        valid = true;
        colour = m.colourCombine;
        alpha = m.alphaCombine;
        constant = m.constant;
        textured = p.textured;
        used = next = 0;
    }
    void shade(const Plan& p, const FxVertex& in, SgVertex* out) {
        const Rgba it = iterated(in);
        for (int k = 0; k < used; ++k) {
            const Rgba& e = entries[k].in;
            if (e.r == it.r && e.g == it.g && e.b == it.b && e.a == it.a)
                return place(p, in, entries[k].out, out);
        }
        const Colours c = coloursOf(p, it);
        entries[next] = {it, c};
        next = (next + 1) % kEntries;
        used = std::max(used, next == 0 ? kEntries : next);
        place(p, in, c, out);
    }
};
ShadeMemo s_memo;

bool culled(const SgVertex& a, const SgVertex& b, const SgVertex& c) {
    const FxCull mode = machine().cull;
    if (mode == FxCull::Disable) return false;
    const double area =
        double(b.x - a.x) * double(c.y - a.y) - double(c.x - a.x) * double(b.y - a.y);
    return mode == FxCull::Positive ? area > 0 : area < 0;
}

// Triangles (v0, v[i-1], v[i]) or three given ones; aa flags per triangle when given.
void draw(const FxVertex* const* v, int32_t count, const bool* aa) {
    Machine& m = machine();
    SgTarget target;
    if (count < 3 || !backTarget(&target)) return;
    const Plan p = plan();
    // A polygon's vertices on the stack, a longer one's on the heap.
    SgVertex few[16];
    std::vector<SgVertex> many;
    SgVertex* sv = few;
    if (count > 16) {
        many.resize(static_cast<size_t>(count));
        sv = many.data();
    }
    s_memo.holdTo(p);
    bool same = true;
    for (int32_t i = 0; i < count; ++i) {
        s_memo.shade(p, *v[i], &sv[size_t(i)]);
        same =
            same && sv[size_t(i)].color == sv[0].color && sv[size_t(i)].specular == sv[0].specular;
    }
    SgState state = p.state;
    state.shade = same ? SgShade::Flat : SgShade::Gouraud;
    for (int32_t i = 2; i < count; ++i) {
        const SgVertex &a = sv[0], &b = sv[i - 1], &c = sv[i];
        ++m.stats.trianglesIn;
        if (culled(a, b, c)) continue;
        if (p.textured && !(a.rhw > 0 && b.rhw > 0 && c.rhw > 0)) continue;
        unsigned edges = 0;
        if (aa) edges = (aa[0] ? SgEdgeAB : 0) | (aa[1] ? SgEdgeBC : 0) | (aa[2] ? SgEdgeCA : 0);
        if (sgDrawTriangle(target, state, a, b, c, edges)) ++m.stats.trianglesOut;
    }
}

std::string vertexText(const FxVertex& v) {
    char text[48];
    std::snprintf(text, sizeof text, "(%g,%g)", double(position(v.x)), double(position(v.y)));
    return text;
}

} // namespace
} // namespace fx

using namespace fx;

void fxDrawTriangle(const FxVertex* a, const FxVertex* b, const FxVertex* c) {
    if (!a || !b || !c) return;
    const FxVertex vs[3] = {*a, *b, *c};
    if (machine().recording)
        record(vs, 3, "triangle %s %s %s", vertexText(*a).c_str(), vertexText(*b).c_str(),
               vertexText(*c).c_str());
    const FxVertex* v[3] = {a, b, c};
    draw(v, 3, nullptr);
}

void fxAADrawTriangle(const FxVertex* a, const FxVertex* b, const FxVertex* c, bool ab, bool bc,
                      bool ca) {
    if (!a || !b || !c) return;
    const FxVertex vs[3] = {*a, *b, *c};
    if (machine().recording)
        record(vs, 3, "aaTriangle %s %s %s edges %d%d%d", vertexText(*a).c_str(),
               vertexText(*b).c_str(), vertexText(*c).c_str(), ab, bc, ca);
    const FxVertex* v[3] = {a, b, c};
    const bool aa[3] = {ab, bc, ca};
    draw(v, 3, aa);
}

void fxDrawPolygonVertexList(int32_t count, const FxVertex* vertices) {
    if (!vertices || count < 0) return;
    record(vertices, count, "polygon %d", count);
    const FxVertex* few[16];
    std::vector<const FxVertex*> many;
    const FxVertex** v = few;
    if (count > 16) {
        many.resize(static_cast<size_t>(count));
        v = many.data();
    }
    for (int32_t i = 0; i < count; ++i) v[size_t(i)] = &vertices[i];
    draw(v, count, nullptr);
}

void fxAADrawLine(const FxVertex* a, const FxVertex* b) {
    if (!a || !b) return;
    const FxVertex vs[2] = {*a, *b};
    if (machine().recording)
        record(vs, 2, "aaLine %s %s", vertexText(*a).c_str(), vertexText(*b).c_str());
    Machine& m = machine();
    SgTarget target;
    if (!backTarget(&target)) return;
    Rgba c = combine(iterated(*a), Rgba{255, 255, 255, 255});
    if (!blending()) c.a = 255;
    if (sgLine(target, position(a->x), position(a->y), position(b->x), position(b->y), packArgb(c),
               SgLineMode::AntiAliased))
        ++m.stats.linesOut;
}
