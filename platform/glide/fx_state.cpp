// The pixel pipeline's state: the colour and alpha combine units, the constant colour, the
// blend function and culling; and the combine arithmetic over one set of inputs.
#include "platform/glide/fx_local.h"

#include <algorithm>

namespace fx {

// Computes a pixel from iterated, constant and texture colours, and stores the state which that
// arithmetic reads. combine picks the local and other inputs of the colour and alpha units and
// runs unit once per channel; blendPixel then mixes such a result with a 5-6-5 destination.
// Channels are signed ints, so sums and differences can leave 0 to 255 before they are clamped.
// The fx setters record their call and then overwrite fields of the shared Machine.
Rgba unpackArgb(uint32_t c) {
    return Rgba{int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF),
                int32_t(c >> 24)};
}

// Each channel is clamped before it is shifted; otherwise a value such as 300 would spill into the
// channel above it.
uint32_t packArgb(const Rgba& c) {
    auto ch = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    return ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

namespace {

// Multiplies two 0..255 values where 255 stands for one, rounding to nearest: mul(255, x) is
// exactly x, and mul(128, 128) is 16511 / 255 = 64. The rounding term assumes a product that is
// not negative.
inline int32_t mul(int32_t a, int32_t b) {
    return (a * b + 127) / 255;
}

// One unit's output for one channel: c the channel's local, other and texture values, la,
// oa and ta the alphas.
int32_t unit(const Combine& u, int32_t local, int32_t other, int32_t localAlpha, int32_t otherAlpha,
             int32_t textureAlpha) {
    // The factor is on the same 0..255 scale, and stays 0 for a value outside the enum.
    int32_t f = 0;
    switch (u.factor) {
    case FxFactor::Zero: f = 0; break;
    case FxFactor::Local: f = local; break;
    case FxFactor::OtherAlpha: f = otherAlpha; break;
    case FxFactor::LocalAlpha: f = localAlpha; break;
    case FxFactor::TextureAlpha: f = textureAlpha; break;
    case FxFactor::One: f = 255; break;
    case FxFactor::OneMinusLocal: f = 255 - local; break;
    case FxFactor::OneMinusOtherAlpha: f = 255 - otherAlpha; break;
    case FxFactor::OneMinusLocalAlpha: f = 255 - localAlpha; break;
    case FxFactor::OneMinusTextureAlpha: f = 255 - textureAlpha; break;
    }
    int32_t v = 0;
    switch (u.function) {
    case FxFunc::Zero: v = 0; break;
    case FxFunc::Local: v = local; break;
    case FxFunc::LocalAlpha: v = localAlpha; break;
    case FxFunc::ScaleOther: v = mul(f, other); break;
    case FxFunc::ScaleOtherAddLocal: v = mul(f, other) + local; break;
    case FxFunc::ScaleOtherAddLocalAlpha: v = mul(f, other) + localAlpha; break;
    // The difference can be negative, so this divides with truncation toward zero instead of using
    // mul.
    case FxFunc::ScaleOtherMinusLocal: v = (f * (other - local)) / 255; break;
    // Interpolates from local at factor 0 to other at factor 255. With f = 128, other = 0 and
    // local = 100, -12800 / 255 gives -50, and adding local gives 50.
    case FxFunc::ScaleOtherMinusLocalAddLocal: v = (f * (other - local)) / 255 + local; break;
    }
    // Additive functions can pass 255 (200 + 100 becomes 255) and subtractive ones can fall below
    // 0.
    return std::clamp(v, 0, 255);
}

// Returns a reference to one of the arguments, so the colours passed in must outlive its use;
// combine keeps the unpacked constant in a local for this.
const Rgba& pick(FxLocal l, const Rgba& iterated, const Rgba& constant) {
    return l == FxLocal::Constant ? constant : iterated;
}
const Rgba& pick(FxOther o, const Rgba& iterated, const Rgba& constant, const Rgba& texture) {
    return o == FxOther::Constant ? constant : o == FxOther::Texture ? texture : iterated;
}

// alpha must already be within 0..255, or the unsigned 255 - alpha would wrap.
uint32_t blendFactor(FxBlend f, uint32_t alpha) {
    switch (f) {
    case FxBlend::Zero: return 0;
    case FxBlend::One: return 255;
    case FxBlend::SrcAlpha: return alpha;
    case FxBlend::OneMinusSrcAlpha: return 255 - alpha;
    }
    return 0;
}

} // namespace

Rgba combine(const Rgba& it, const Rgba& tex) {
    const Machine& m = machine();
    const Rgba k = unpackArgb(m.constant);
    const Combine& cc = m.colourCombine;
    const Combine& ac = m.alphaCombine;
    const Rgba& cl = pick(cc.local, it, k);
    const Rgba& co = pick(cc.other, it, k, tex);
    const Rgba& al = pick(ac.local, it, k);
    const Rgba& ao = pick(ac.other, it, k, tex);
    Rgba out;
    // The alphas given to the colour unit are those of its own chosen inputs, not the alpha unit's
    // output. The texture alpha is passed whichever input is chosen as other.
    out.r = unit(cc, cl.r, co.r, cl.a, co.a, tex.a);
    out.g = unit(cc, cl.g, co.g, cl.a, co.a, tex.a);
    out.b = unit(cc, cl.b, co.b, cl.a, co.a, tex.a);
    // Here the channel is the alpha itself, so the Local and LocalAlpha choices give the same
    // result.
    out.a = unit(ac, al.a, ao.a, al.a, ao.a, tex.a);
    return out;
}

// One and Zero for colour would return the source unchanged, so callers can skip reading the
// destination.
bool blending(void) {
    const Machine& m = machine();
    return !(m.blend[0] == FxBlend::One && m.blend[1] == FxBlend::Zero);
}

uint16_t blendPixel(const Rgba& s, uint16_t d) {
    const Machine& m = machine();
    const Rgba dst = unpackArgb(sgUnpack(SgFormat::Rgb565, d));
    const uint32_t a = uint32_t(std::clamp(s.a, 0, 255));
    const uint32_t sf = blendFactor(m.blend[0], a), df = blendFactor(m.blend[1], a);
    auto ch = [&](int32_t src, int32_t dest) {
        // Both products are summed before the single rounded division. Source 200 over destination
        // 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150. The limit matters for pairs
        // such as One and One, where the sum can pass 255.
        return std::min<uint32_t>(
            255, (uint32_t(std::clamp(src, 0, 255)) * sf + uint32_t(dest) * df + 127) / 255);
    };
    const uint32_t r = ch(s.r, dst.r), g = ch(s.g, dst.g), b = ch(s.b, dst.b);
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

} // namespace fx

using namespace fx;

void fxColorCombine(FxFunc function, FxFactor factor, FxLocal local, FxOther other, bool invert) {
    record(nullptr, 0, "colorCombine %s %s %s %s%s", name(function), name(factor), name(local),
           name(other), invert ? " invert" : "");
    machine().colourCombine = Combine{function, factor, local, other};
}

void fxAlphaCombine(FxFunc function, FxFactor factor, FxLocal local, FxOther other, bool invert) {
    record(nullptr, 0, "alphaCombine %s %s %s %s%s", name(function), name(factor), name(local),
           name(other), invert ? " invert" : "");
    machine().alphaCombine = Combine{function, factor, local, other};
}

void fxAlphaBlendFunction(FxBlend rs, FxBlend rd, FxBlend as, FxBlend ad) {
    record(nullptr, 0, "alphaBlend %s %s %s %s", name(rs), name(rd), name(as), name(ad));
    Machine& m = machine();
    m.blend[0] = rs;
    m.blend[1] = rd;
    m.blend[2] = as;
    m.blend[3] = ad;
}

void fxConstantColorValue(uint32_t argb) {
    record(nullptr, 0, "constantColor %08X", argb);
    machine().constant = argb;
}

void fxCullMode(FxCull mode) {
    record(nullptr, 0, "cull %s",
           mode == FxCull::Disable    ? "disable"
           : mode == FxCull::Negative ? "negative"
                                      : "positive");
    machine().cull = mode;
}

void fxClipWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    record(nullptr, 0, "clipWindow %d,%d %d,%d", x0, y0, x1, y1);
    Machine& m = machine();
    // Limits the rectangle to the open screen: at 640x480, -10,0 to 700,480 is stored as 0,0 to
    // 640,480.
    m.clip = {std::max(x0, 0), std::max(y0, 0), std::min(x1, m.width), std::min(y1, m.height)};
}
