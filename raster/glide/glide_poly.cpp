// The polygon pipeline: the game's fixed-point vertices become Glide vertices, drawn as one
// polygon or as a fan of anti-aliased triangles, with the combine and blend settings of the
// polygon's kind, sent only when they change; and the anti-aliasing switches.
#include "raster/glide/glide_local.h"

#include <bit>

namespace vg {

namespace {

// Collects one polygon at a time in s_poly and draws it when it is complete. The order is
// polyBegin, polySetColor, polyVertex for each corner, then polyEnd; the colours met on the way
// can still switch off anti-aliasing or mark the polygon translucent, so the combine and blend
// settings are chosen only in polyEnd. Those settings go through the cached setters, whose memory
// in g_glide is shared with the other drawing code. The depth of the last vertex outlives its
// polygon and is used by aaTriangle.
struct Combine {
    FxFunc function;
    FxFactor factor;
    FxLocal local;
    FxOther other;
};

// Indexed by ColourMode, so the rows must stay in the order of that enum; kAlpha follows AlphaMode
// in the same way.
const Combine kColour[] = {
    {FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Iterated}, // unknown: unused
    {FxFunc::Local, FxFactor::Zero, FxLocal::Constant, FxOther::Constant},
    {FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant},
    {FxFunc::ScaleOtherAddLocalAlpha, FxFactor::One, FxLocal::Iterated, FxOther::Constant},
    {FxFunc::ScaleOtherAddLocalAlpha, FxFactor::One, FxLocal::Iterated, FxOther::Iterated},
    {FxFunc::ScaleOtherAddLocalAlpha, FxFactor::One, FxLocal::Iterated, FxOther::Texture},
    {FxFunc::ScaleOther, FxFactor::Local, FxLocal::Iterated, FxOther::Texture},
    {FxFunc::ScaleOther, FxFactor::One, FxLocal::Constant, FxOther::Texture},
};
const Combine kAlpha[] = {
    {FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Iterated}, // unknown: unused
    {FxFunc::ScaleOther, FxFactor::Local, FxLocal::Iterated, FxOther::Constant},
    {FxFunc::Local, FxFactor::Zero, FxLocal::Constant, FxOther::Constant},
    {FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant},
    {FxFunc::ScaleOther, FxFactor::Local, FxLocal::Iterated, FxOther::Texture},
    {FxFunc::ScaleOther, FxFactor::One, FxLocal::Constant, FxOther::Texture},
};

// The first three are the caller's flag bits. MODE_TRANSLUCENT is not taken from the flags:
// polySetColor adds it, and only together with MODE_SECOND.
enum : uint32_t { MODE_GOURAUD = 1, MODE_SECOND = 2, MODE_TEXTURED = 4, MODE_TRANSLUCENT = 0x100 };

struct Polygon {
    FxVertex vertices[POLY_MAX_VERTICES];
    int32_t count = 0;
    Bitmap* target = nullptr;
    bool screen = false;
    uint32_t mode = 0;
    bool antiAlias = false;
    // The palette colour looked up last in this polygon: its vertices mostly share one.
    uint32_t lastIndex = ~0u, lastArgb = 0;
};
Polygon s_poly;

// setFxAA leaves the mode word as it is in this library.
int32_t s_aaMode = 1;
// Updated by each vertex passed in, even one that is not stored; the initial value is 1.0 in
// 16.16.
Fixed16 s_lastDepth = 0x10000;

// z x this factor is w: a float just short of 1/65536.
const float kDepthScale = std::bit_cast<float>(0x377FFF00u);
constexpr float kSnapBias = 786432.0f;
// Slightly more than 1/65536, but the snap to 1/16 pixel absorbs it: 640.0 in 16.16 becomes about
// 640.0098 and is rounded back to 640.
constexpr float kUnit = 1.0f / 65535.0f;

// Texture coordinate scales of the aspects: s and t ranges and the half-texel weights.
struct AspectScale {
    float s, t, a, b;
};
// Indexed by the texture's aspect; entry 3, the square one, also serves for a value out of range.
const AspectScale kAspect[] = {
    {256, 32, 1.0f, 0.125f}, {256, 64, 1.0f, 0.25f}, {256, 128, 1.0f, 0.5f}, {256, 256, 1.0f, 1.0f},
    {128, 256, 0.5f, 1.0f},  {64, 256, 0.25f, 1.0f}, {32, 256, 0.125f, 1.0f}};

uint32_t paletteArgb(Bitmap* target, uint32_t index) {
    return 0xFF000000u | uint32_t(colorPaletteR(target, index)) << 16 |
           uint32_t(colorPaletteG(target, index)) << 8 | colorPaletteB(target, index);
}

// Alpha and blending of a textured polygon by the texture's pixel type.
void texturedAlpha(uint32_t mode, PixelType type, bool aa) {
    if (type == PIXEL_4444_OPAQUE) return;
    // These types can have transparent pixels, so the texture's alpha has to take part in the
    // blending.
    const bool keyed = type == PIXEL_CMAP4_KEY || type == PIXEL_PAL8_KEY || type == PIXEL_1555 ||
                       type == PIXEL_4444;
    const uint32_t m = mode & (MODE_GOURAUD | MODE_SECOND | MODE_TRANSLUCENT);
    if (m & MODE_TRANSLUCENT) {
        setAlphaMode(keyed ? AC_TEXTURE : AC_ITERATED);
        setBlendMode(keyed ? BL_ALPHA : BL_OPAQUE);
        return;
    }
    if (m == 1) {
        setAlphaMode(keyed ? AC_TEXTURE_ITERATED : AC_ITERATED);
        setBlendMode(BL_ALPHA);
        return;
    }
    // Without transparent texels blending is needed only for the softened edges.
    if (!keyed) {
        setAlphaMode(AC_ITERATED);
        setBlendMode(aa ? BL_ALPHA : BL_OPAQUE);
        return;
    }
    // Multiplying by the iterated alpha keeps the edge coverage. With a second colour the vertex
    // alpha is the highlight's strength, not opacity, so the texture's alpha is used alone.
    setAlphaMode(m == 0 && aa ? AC_TEXTURE_ITERATED : AC_TEXTURE);
    setBlendMode(BL_ALPHA);
}

void setStates(const Polygon& p) {
    const uint32_t m = p.mode & (MODE_GOURAUD | MODE_SECOND | MODE_TRANSLUCENT);
    if (p.mode & MODE_TEXTURED) {
        // A translucent polygon does not add its highlight here, because polyEnd draws that in a
        // second pass.
        if ((p.mode & MODE_SECOND) && !(p.mode & MODE_TRANSLUCENT))
            setColourMode(CC_TEXTURE_ADD_ALPHA);
        else if (p.mode & MODE_GOURAUD)
            setColourMode(CC_TEXTURE_ITERATED);
        else
            setColourMode(CC_TEXTURE);
        Mip* mip = mipGetCurrent();
        const PixelType type = mip ? mip->levels[0].pixelType : PixelType(PIXEL_PAL8);
        texturePaletteFor(type);
        texturedAlpha(p.mode, type, p.antiAlias);
        return;
    }
    switch (m) {
    case 0:
        setColourMode(CC_CONSTANT);
        setAlphaMode(p.antiAlias ? AC_CONSTANT_ITERATED : AC_CONSTANT);
        setBlendMode(BL_ALPHA);
        break;
    case 1:
        setColourMode(CC_ITERATED);
        setAlphaMode(AC_ITERATED);
        setBlendMode(BL_ALPHA);
        break;
    // The vertex alpha holds the second colour's strength and is added to each channel: 64
    // brightens red, green and blue by 64. It is no opacity, so blending is off.
    case 2:
        setColourMode(CC_CONSTANT_ADD_ALPHA);
        setAlphaMode(AC_ITERATED);
        setBlendMode(BL_OPAQUE);
        break;
    case 3:
        setColourMode(CC_ITERATED_ADD_ALPHA);
        setAlphaMode(AC_ITERATED);
        setBlendMode(BL_OPAQUE);
        break;
    // Lays down the base colour at the constant's own alpha; the highlight follows in polyEnd.
    case 0x102:
    case 0x103:
        setColourMode(CC_CONSTANT);
        setAlphaMode(AC_CONSTANT);
        setBlendMode(BL_ALPHA);
        break;
    default: break; // 0x100 and 0x101 keep the settings in force
    }
}

uint32_t paletteArgb(Polygon& p, uint32_t index) {
    if (index != p.lastIndex) {
        p.lastArgb = paletteArgb(p.target, index);
        p.lastIndex = index;
    }
    return p.lastArgb;
}

// With 5 vertices the anti-aliased fan is (0,3,4), (0,2,3), (0,1,2), and only the first has its
// last flag set, for the edge from 4 back to 0. Fewer than 3 vertices give no triangle on that
// path.
void drawPolygon(const Polygon& p) {
    const int32_t n = p.count;
    if (!p.antiAlias) {
        fxDrawPolygonVertexList(n, p.vertices);
        return;
    }
    // A fan from the last triangle back to the first; the closing edge is drawn once.
    for (int32_t i = n - 1; i >= 2; --i)
        fxAADrawTriangle(&p.vertices[0], &p.vertices[i - 1], &p.vertices[i], true, true,
                         i == n - 1);
}

} // namespace

// The cache is right only while the combine unit is changed through here; after a change from
// elsewhere, resetCache must run or a needed setting is skipped. CC_UNKNOWN is ignored, so row 0
// is never sent.
void setColourMode(ColourMode mode) {
    if (mode == CC_UNKNOWN || g_glide.colourMode == mode) return;
    g_glide.colourMode = mode;
    const Combine& c = kColour[mode];
    fxColorCombine(c.function, c.factor, c.local, c.other, false);
}

void setAlphaMode(AlphaMode mode) {
    if (mode == AC_UNKNOWN || g_glide.alphaMode == mode) return;
    g_glide.alphaMode = mode;
    const Combine& c = kAlpha[mode];
    fxAlphaCombine(c.function, c.factor, c.local, c.other, false);
}

void setBlendMode(BlendMode mode) {
    if (mode == BL_UNKNOWN || g_glide.blendMode == mode) return;
    g_glide.blendMode = mode;
    // Source times alpha plus destination times one minus alpha; the opaque setting writes the
    // source and drops the destination.
    if (mode == BL_ALPHA)
        fxAlphaBlendFunction(FxBlend::SrcAlpha, FxBlend::OneMinusSrcAlpha, FxBlend::One,
                             FxBlend::Zero);
    else
        fxAlphaBlendFunction(FxBlend::One, FxBlend::Zero, FxBlend::One, FxBlend::Zero);
}

} // namespace vg

using namespace vg;

extern "C" {

void polyBegin(Bitmap* target, uint32_t flags) {
    Polygon& p = s_poly;
    p.mode = 0;
    p.count = 0;
    p.target = target;
    // No palette index equals this value, so a colour cached for an earlier target cannot be
    // reused.
    p.lastIndex = ~0u;
    p.screen = isScreen(target);
    // Only plain and purely textured polygons are smoothed; the other kinds use the vertex alpha
    // for shading or highlights.
    if (flags == 0 || flags == 4)
        p.antiAlias = s_aaMode != 0;
    else if (flags <= 7)
        p.antiAlias = false;
    if (!rdev::fxaaEnabled()) p.antiAlias = false;
    if (flags & 1) p.mode |= MODE_GOURAUD;
    if (flags & 2) p.mode |= MODE_SECOND;
    // Without a current mip the polygon is drawn untextured.
    if ((flags & 4) && mipGetCurrent()) p.mode |= MODE_TEXTURED;
}

void polySetColor(uint32_t colour) {
    Polygon& p = s_poly;
    if (!p.screen) return;
    uint32_t c = colour;
    if (colour < 256) {
        c = paletteArgb(p, colour);
    } else if (c >> 24 != 255) {
        // A packed colour that is not opaque, such as 0x80FF0000, ends smoothing except for a
        // plain polygon, whose alpha mode can multiply opacity by coverage.
        if (p.mode) p.antiAlias = false;
        if (p.mode & MODE_SECOND) p.mode |= MODE_TRANSLUCENT;
    }
    // Sent at once, not in polyEnd: another drawing call that sets the constant before polyEnd
    // would change this polygon's colour.
    fxConstantColorValue(c);
}

void polyVertex(const PolyVertex* in) {
    Polygon& p = s_poly;
    if (!in) return;
    // Stored before the checks below, so it is kept even when the target is no screen or the 20
    // places are full.
    s_lastDepth = in->z;
    if (!p.screen || p.count >= POLY_MAX_VERTICES) return;
    FxVertex& v = p.vertices[p.count++];
    v = FxVertex{};
    v.x = float(in->x) * kUnit + float(p.target->xOffset) + kSnapBias;
    v.y = float(in->y) * kUnit + float(p.target->yOffset) + kSnapBias;
    // A z of 0x20000 is a w of about 2, so this is about 0.5.
    v.oow = 1.0f / (float(in->z) * kDepthScale);
    uint32_t c = in->colour;
    if (c < 256) {
        c = paletteArgb(p, c);
    } else if (c >> 24 != 255) {
        // The constant already carries the opacity of a plain polygon. Keeping it in the vertices
        // too would apply it twice when smoothing: 0x80 would act as about a quarter, not a half.
        if (!p.mode)
            c |= 0xFF000000u;
        else
            p.antiAlias = false;
    }
    v.r = float((c >> 16) & 0xFF);
    v.g = float((c >> 8) & 0xFF);
    v.b = float(c & 0xFF);
    v.a = float(c >> 24);
    // Replaces the alpha of the first colour; only the top byte of colour2 is used.
    if (p.mode & MODE_SECOND) v.a = float(in->colour2 >> 24);
    if (p.mode & MODE_TEXTURED) {
        const AspectScale& a =
            kAspect[size_t(g_selected.aspect) < 7 ? size_t(g_selected.aspect) : 3];
        // Half a texel on a range of 256: a largeLod of 2 gives 256 >> 2 = 64 texels of 4 units
        // each, and 128 / 64 = 2.
        const float h = 128.0f / float(256 >> g_selected.largeLod);
        // Glide interpolates coordinates already divided by w, hence the factor oow.
        const float sow = (float(in->u) * kUnit * a.s + h * a.b) * v.oow;
        const float tow = (float(in->v) * kUnit * a.t + h * a.a) * v.oow;
        for (FxTexVertex& t : v.tmu) {
            t.sow = sow;
            t.tow = tow;
            t.oow = v.oow;
        }
    }
}

void polyEnd(void) {
    Polygon& p = s_poly;
    if (!p.screen) return;
    setStates(p);
    drawPolygon(p);
    if (p.mode & MODE_TRANSLUCENT) {
        // A highlight in white over the polygon, as strong as the second colour's alpha.
        fxConstantColorValue(0xFFFFFFFFu);
        setColourMode(CC_CONSTANT);
        setAlphaMode(AC_ITERATED);
        setBlendMode(BL_ALPHA);
        // The same vertices again: their alpha is the second colour's, so the white is laid on in
        // that strength.
        drawPolygon(p);
    }
    // Until the next polyBegin, further colours, vertices and polyEnd calls draw nothing.
    p.screen = false;
    p.target = nullptr;
    p.count = 0;
}

// Uses the same s_poly as the other calls, so calling it between polyBegin and polyEnd discards
// the open polygon. All three corners take the last depth, which therefore stays unchanged.
void aaTriangle(Bitmap* bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1,
                Fixed16 x2, Fixed16 y2) {
    const Fixed16 z = s_lastDepth;
    polyBegin(bitmap, 0);
    polySetColor(colour);
    const PolyVertex v[3] = {
        {x0, y0, z, 0, 0, colour, 0}, {x1, y1, z, 0, 0, colour, 0}, {x2, y2, z, 0, 0, colour, 0}};
    for (const PolyVertex& pv : v) polyVertex(&pv);
    polyEnd();
}

} // extern "C"
