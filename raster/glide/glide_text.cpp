// The debug text: characters drawn as textured quads from a built-in font texture of 56
// glyphs in texture memory.
#include "raster/glide/glide_local.h"

#include <cstring>

namespace vg {

namespace {

constexpr const char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:*-+/_()<>|[]{}! ";
constexpr int32_t kGlyphCount = sizeof kGlyphs - 1;
constexpr int32_t kPerRow = 14, kCellW = 9, kCellH = 12;
constexpr int32_t kTexW = 128, kTexH = 64;

uint8_t s_texels[kTexW * kTexH];
// Per character code the cell's s and t in texture units (two a texel).
uint8_t s_cellS[128], s_cellT[128];
bool s_built = false;
FxTexInfo s_info;
int32_t s_slot = 0;

static_assert(kGlyphCount == 56);

// The shared 8 x 8 glyphs, two rows down in their cells, at full intensity.
void build() {
    std::memset(s_texels, 0, sizeof s_texels);
    for (int32_t p = 0; p < kGlyphCount; ++p) {
        const uint8_t* rows = imageDebugGlyph(uint8_t(kGlyphs[p]));
        const int32_t x0 = (p % kPerRow) * kCellW, y0 = (p / kPerRow) * kCellH + 2;
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                if (rows[r] & (0x80 >> c)) s_texels[(y0 + r) * kTexW + x0 + c] = 255;
    }
    // Characters without a glyph show the first cell.
    std::memset(s_cellS, 0, sizeof s_cellS);
    std::memset(s_cellT, 0, sizeof s_cellT);
    for (int32_t code = 1; code < 128; ++code) {
        const char* at = std::strchr(kGlyphs, code);
        if (!at) continue;
        const int32_t p = int32_t(at - kGlyphs);
        s_cellS[code] = uint8_t((p % kPerRow) * 18);
        s_cellT[code] = uint8_t((p / kPerRow) * 24);
    }
    s_info.largeLod = s_info.smallLod = 1; // 128 texels on the larger side
    s_info.aspect = FxAspect::A2x1;
    s_info.format = FxTexFormat::Intensity8;
    s_info.data = s_texels;
    s_built = true;
}

// The font's slot, registered again whenever the texture memory was set up anew.
int32_t fontSlot() {
    if (!s_built) build();
    const TextureMemory& t = g_texmem;
    if (s_slot > 0 && t.initialised && s_slot <= t.slotCount && t.slots[s_slot].info == &s_info)
        return s_slot;
    s_slot = textureRegister(&s_info);
    return s_slot;
}

FxVertex textVertex(float x, float y, float s, float t) {
    FxVertex v = screenVertex(x, y, 0xFFFFFFFFu);
    for (FxTexVertex& tv : v.tmu) {
        tv.sow = s;
        tv.tow = t;
        tv.oow = 1.0f;
    }
    return v;
}

} // namespace

void drawText(int32_t x, int32_t y, const char* text) {
    if (!text || !fxWinIsOpen()) return;
    const int32_t slot = fontSlot();
    if (slot <= 0 || !textureSelect(slot, false)) return;
    setColourMode(CC_TEXTURE);
    setBlendMode(BL_OPAQUE);
    for (float cx = float(x); *text; ++text, cx += 8) {
        const uint8_t code = uint8_t(*text) < 128 ? uint8_t(*text) : 0;
        const float s = s_cellS[code], t = s_cellT[code];
        const FxVertex a = textVertex(cx, float(y), s, t);
        const FxVertex b = textVertex(cx + 8, float(y), s + 18, t);
        const FxVertex c = textVertex(cx + 8, float(y) + 10, s + 18, t + 24);
        const FxVertex d = textVertex(cx, float(y) + 10, s, t + 24);
        fxDrawTriangle(&a, &b, &c);
        fxDrawTriangle(&a, &c, &d);
    }
    // The polygons' texture is selected again.
    if (Mip* current = mipGetCurrent()) mipSetCurrent(current);
}

} // namespace vg

extern "C" void drawDebugText(Bitmap*, uint32_t, int32_t x, int32_t y, const char* text, bool) {
    vg::drawText(x, y, text);
}
