// The polygon pipeline: the vertices the shared code collected become transformed and lit
// vertices drawn as one triangle fan, with the render states of each flag value; the default
// render states with the cached texture handle, and the scene restart.
#include "raster/d3d/d3d_local.h"

namespace d3d {
namespace {

// The texture handle last given to the device: -1 unknown, 0 none.
int64_t s_cachedHandle = -1;

// With no device the call does nothing, so callers need no check of their own.
void state(D3dState s, uint32_t value) {
    if (D3dDevice* device = g_display.device) device->setRenderState(s, value);
}

// The render states of a polygon of flag values 0 to 7.
void setPolygonStates(uint8_t flags) {
    // Larger values leave the states as the last polygon set them.
    if (flags > 7) return;
    // Value 4 is the texture bit that drawPolygon tests, so 0 and 4 are the flat forms without and
    // with a texture; the bit of value 2 adds the specular colour.
    const bool gouraud = flags != 0 && flags != 4;
    const bool specular = flags == 2 || flags == 3 || flags == 6 || flags == 7;
    // On for untextured polygons too, so vertex alpha works through the blend factors set in
    // renderStatesDefault.
    state(D3dState::AlphaBlendEnable, 1);
    state(D3dState::ShadeMode, gouraud ? D3D_SHADE_GOURAUD : D3D_SHADE_FLAT);
    state(D3dState::SpecularEnable, specular);
    switch (flags) {
    case 4:
    case 6: state(D3dState::TextureMapBlend, D3D_TBLEND_COPY); break;
    case 5: state(D3dState::TextureMapBlend, D3D_TBLEND_MODULATEALPHA); break;
    case 7: state(D3dState::TextureMapBlend, D3D_TBLEND_MODULATE); break;
    default:
        // Values 0 to 3 draw without a texture, so a handle left by an earlier polygon is taken
        // off.
        if (s_cachedHandle != 0) setTextureHandle(0);
        break;
    }
}

} // namespace

// -1 equals no 32-bit handle, so the next setTextureHandle is certain to pass its value on.
void drawStateReset(void) {
    s_cachedHandle = -1;
}

void setTextureHandle(uint32_t handle) {
    // Compared in 64 bits: handle 0xFFFFFFFF is 4294967295 here and is not taken for the unknown
    // mark -1.
    if (s_cachedHandle == int64_t(handle)) return;
    state(D3dState::TextureHandle, handle);
    s_cachedHandle = handle;
}

void renderStatesDefault(void) {
    state(D3dState::CullMode, D3D_CULL_NONE);
    state(D3dState::Dither, 1);
    state(D3dState::SubPixel, 1);
    state(D3dState::Perspective, 1);
    state(D3dState::SrcBlend, D3D_BLEND_SRCALPHA);
    state(D3dState::DestBlend, D3D_BLEND_INVSRCALPHA);
    state(D3dState::AlphaBlendEnable, 0);
    state(D3dState::ZEnable, 0);
    state(D3dState::ZWriteEnable, 0);
    state(D3dState::FogEnable, 0);
    state(D3dState::TextureAddress, D3D_ADDRESS_WRAP);
    state(D3dState::WrapU, 0);
    state(D3dState::WrapV, 0);
    state(D3dState::FillMode, D3D_FILL_SOLID);
    state(D3dState::EdgeAntialias, 0);
    state(D3dState::ShadeMode, D3D_SHADE_FLAT);
    state(D3dState::TextureMag, D3D_FILTER_LINEAR);
    state(D3dState::TextureMin, D3D_FILTER_LINEAR);
    state(D3dState::TextureMapBlend, D3D_TBLEND_COPY);
    state(D3dState::SpecularEnable, 0);
    state(D3dState::TextureHandle, 0);
    // The handle above went past the cache, so it is marked unknown and the next polygon sends its
    // own.
    drawStateReset();
}

bool sceneRestart(void) {
    Display& d = g_display;
    if (!d.device) return false;
    const DdResult r = d.device->beginScene();
    d.inScene = true;
    if (r != DD_OK) {
        fail("screenBeginScene() Unable to Begin Scene", r);
        return false;
    }
    return true;
}

DdResult drawPrimitive(D3dPrimitive primitive, const D3dTLVertex* vertices, int32_t count) {
    D3dDevice* device = g_display.device;
    if (!device) return DDERR_SURFACELOST;
    DdResult r = device->drawPrimitive(primitive, D3dVertexType::TLVertex, vertices, count, 0);
    // A closed scene is opened and the primitive sent once more; a second refusal goes back to the
    // caller.
    if (r == D3DERR_SCENE_NOT_IN_SCENE && sceneRestart())
        r = device->drawPrimitive(primitive, D3dVertexType::TLVertex, vertices, count, 0);
    else if (r == D3DERR_SCENE_NOT_IN_SCENE)
        r = DD_OK; // reported by the restart
    return r;
}

void drawPolygon(const ImageVertex* in, int32_t count, uint8_t flags) {
    // count must not exceed POLY_MAX_VERTICES, the room in this array.
    D3dTLVertex vertices[rdev::POLY_MAX_VERTICES];
    for (int32_t i = 0; i < count; ++i) {
        const ImageVertex& v = in[i];
        vertices[i] = {v.x, v.y, v.z, v.rhw, v.color, v.specular, v.u, v.v};
    }
    // Textured polygons get their handle here, since setPolygonStates touches it only for values 0
    // to 3. Without a usable mip the handle is 0 and the polygon is still drawn.
    if (flags & 4) textureSelect();
    setPolygonStates(flags);
    // The triangles of a fan share the first vertex: 5 vertices give 3 triangles.
    const DdResult r = drawPrimitive(D3dPrimitive::TriangleFan, vertices, count);
    if (r != DD_OK) fail("polyEnd() failed to draw primitive", r);
}

} // namespace d3d
