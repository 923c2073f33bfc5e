// The polygon pipeline: the vertices the shared code collected become softgpu vertices drawn as
// one fan on the screen, with the render states the Direct3D driver sets for each flag value.
#include "raster/soft/soft_local.h"

#include <cmath>

namespace vs {

namespace {

// The current render states; polygons with flags above 7 draw with them as they are.
SgState s_state;

// Picks the current mip's texture for a textured polygon; none when there is no texture.
void selectTexture() {
    Mip* m = imageDrawMip();
    const SgTexture* t = mipTexture(m);
    s_state.texture = t;
    if (!m) {
        _Error("No Texture Available in PolyBegin\n");
        return;
    }
    if (!t) {
        _Error("Unable To Copy Mip to Reserve Texture in PolyBegin\n");
        return;
    }
    s_state.addressU = s_state.addressV = SgAddress::Wrap;
    s_state.filter = SgFilter::Bilinear;
    s_state.mipmap = t->levels >= 2;
    s_state.colorKey = false;
    ++m->useCount;
}

void setStates(uint8_t flags) {
    if (flags & 4) selectTexture();
    if (flags > 7) return;
    s_state.blend = SgBlend::SrcAlpha;
    s_state.shade = flags == 0 || flags == 4 ? SgShade::Flat : SgShade::Gouraud;
    s_state.specular = flags == 2 || flags == 3 || flags == 6 || flags == 7;
    switch (flags) {
    case 4:
    case 6:
        s_state.texOp = SgTexOp::Copy;
        s_state.alpha = SgAlpha::Texture;
        break;
    case 5:
        s_state.texOp = SgTexOp::Modulate;
        s_state.alpha = SgAlpha::Product;
        break;
    case 7:
        // Modulation takes the texture's alpha when it has one, else the colour's.
        s_state.texOp = SgTexOp::Modulate;
        s_state.alpha = mipTextureHasAlpha(imageDrawMip()) ? SgAlpha::Texture : SgAlpha::Diffuse;
        break;
    default: s_state.texture = nullptr; break;
    }
}

} // namespace

void renderStatesDefault(void) {
    s_state = SgState{};
    s_state.shade = SgShade::Flat;
    s_state.texture = nullptr;
    s_state.texOp = SgTexOp::Copy;
    s_state.alpha = SgAlpha::Texture;
    s_state.specular = false;
    s_state.colorKey = false;
    s_state.blend = SgBlend::Opaque;
    s_state.filter = SgFilter::Bilinear;
    s_state.mipmap = false;
    s_state.addressU = s_state.addressV = SgAddress::Wrap;
    s_state.dither = true;
}

void renderStatesLine(void) {
    s_state.blend = SgBlend::SrcAlpha;
    s_state.shade = SgShade::Gouraud;
    s_state.specular = false;
    s_state.texture = nullptr;
}

void drawPolygon(const ImageVertex* in, int32_t count, uint8_t flags) {
    SgVertex vertices[rdev::POLY_MAX_VERTICES];
    for (int32_t i = 0; i < count; ++i) {
        const ImageVertex& iv = in[i];
        // A depth at or behind the eye has no perspective to give: drawn as if at unit depth.
        const float rhw = std::isfinite(iv.rhw) && iv.rhw > 0 ? iv.rhw : 1.0f;
        vertices[i] = {iv.x, iv.y, rhw, iv.u, iv.v, iv.color, iv.specular};
    }
    setStates(flags);
    SgTarget t;
    if (!backTarget(&t)) return;
    if (!sgDrawFan(t, s_state, vertices, count))
        _Error("D3D: polyEnd() failed to draw primitive\n");
}

} // namespace vs
