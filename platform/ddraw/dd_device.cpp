// The Direct3D device: its description and texture formats, viewports, the render target,
// scenes, render states, and primitives of transformed and lit vertices drawn with softgpu
// into the render target.
#include "platform/ddraw/ddraw_local.h"

#include <cmath>

using namespace dd;

D3dDevice::D3dDevice(Impl* impl) : impl_(impl) {}

// The device holds a reference on each viewport in its list, on the render target and on the
// DirectDraw object that made it, and gives them all back here. The owner is read out before impl_
// is deleted, and is released last because that release may destroy it.
D3dDevice::~D3dDevice() {
    for (D3dViewport* v : impl_->viewports) v->release();
    impl_->target->release();
    DdDraw* owner = impl_->owner->self;
    delete impl_;
    owner->release();
}

// Either pointer may be null. The hardware side is the description copied in by createDevice; the
// software side is left blank, as this device is never the emulation.
DdResult D3dDevice::getCaps(D3dDeviceDesc* hardware, D3dDeviceDesc* software) {
    DdResult code;
    if (failing(DdCall::DeviceGetCaps, &code)) return code;
    if (hardware) *hardware = impl_->caps;
    if (software) *software = D3dDeviceDesc{};
    return DD_OK;
}

// A callback returning false ends the listing early, and the call still succeeds.
DdResult D3dDevice::enumTextureFormats(D3dFormatCallback callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::EnumTextureFormats, &code)) return code;
    for (const DdSurfaceDesc& d : impl_->owner->spec.textureFormats)
        if (!callback(d, context)) break;
    return DD_OK;
}

DdResult D3dDevice::addViewport(D3dViewport* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::AddViewport, &code)) return code;
    // Every call takes its own reference and list entry, so a viewport added twice is also
    // released twice by the destructor.
    viewport->addRef();
    impl_->viewports.push_back(viewport);
    return DD_OK;
}

// Accepts only a viewport that addViewport has put in the list, whose reference keeps the plain
// pointer in current alive. A stranger or null is refused, and the former choice stays.
DdResult D3dDevice::setCurrentViewport(D3dViewport* viewport) {
    DdResult code;
    if (failing(DdCall::SetCurrentViewport, &code)) return code;
    for (D3dViewport* v : impl_->viewports)
        if (v == viewport) {
            impl_->current = viewport;
            return DD_OK;
        }
    return DDERR_INVALIDPARAMS;
}

DdResult D3dDevice::getRenderTarget(DdSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::GetRenderTarget, &code)) return code;
    // The caller gets its own reference and must release it.
    impl_->target->addRef();
    *out = impl_->target;
    return DD_OK;
}

DdResult D3dDevice::setRenderTarget(DdSurface* target, uint32_t) {
    if (!target) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::SetRenderTarget, &code)) return code;
    // The same two demands createDevice makes on its first target, so draw() can rely on them
    // whichever way the target was set.
    if (!(target->impl()->caps & DD_SCAPS_3DDEVICE) || !is16(target->impl()->format))
        return DDERR_INVALIDCAPS;
    // The new reference is taken before the old one is dropped. Setting the target that is already
    // set would otherwise risk destroying it between the two steps.
    target->addRef();
    impl_->target->release();
    impl_->target = target;
    return DD_OK;
}

// Scenes do not nest, and one cannot begin on a lost target. drawPrimitive refuses to work outside
// a scene.
DdResult D3dDevice::beginScene() {
    DdResult code;
    if (failing(DdCall::BeginScene, &code)) return code;
    if (impl_->inScene) return D3DERR_SCENE_IN_SCENE;
    if (impl_->target->isLost()) return DDERR_SURFACELOST;
    impl_->inScene = true;
    if (recording()) record(event(DdEventKind::BeginScene));
    return DD_OK;
}

// There is no test for a lost target here, so a scene whose surface was lost midway can still be
// closed.
DdResult D3dDevice::endScene() {
    DdResult code;
    if (failing(DdCall::EndScene, &code)) return code;
    if (!impl_->inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    impl_->inScene = false;
    impl_->target->impl()->finishDrawing();
    if (recording()) record(event(DdEventKind::EndScene));
    return DD_OK;
}

// The value is stored as given, in or out of a scene; draw() interprets it at the next primitive,
// falling back to a default reading for values it does not know.
DdResult D3dDevice::setRenderState(D3dState state, uint32_t value) {
    if (state >= D3dState::Count) return DDERR_INVALIDPARAMS;
    impl_->states[int(state)] = value;
    if (recording()) {
        DdEvent e = event(DdEventKind::SetRenderState);
        e.state = state;
        e.value = value;
        record(std::move(e));
    }
    return DD_OK;
}

uint32_t D3dDevice::renderState(D3dState state) const {
    return state < D3dState::Count ? impl_->states[int(state)] : 0;
}

// Checks everything draw() takes for granted: the vertex type, the primitive, the pointer and
// count, an open scene, and a target neither lost nor locked. An injected failure comes before all
// of them.
DdResult D3dDevice::drawPrimitive(D3dPrimitive primitive, D3dVertexType type, const void* vertices,
                                  int32_t count, uint32_t) {
    DdResult code;
    if (failing(DdCall::DrawPrimitive, &code)) return code;
    if (type != D3dVertexType::TLVertex) return D3DERR_INVALIDVERTEXTYPE;
    if (primitive != D3dPrimitive::TriangleFan && primitive != D3dPrimitive::TriangleList &&
        primitive != D3dPrimitive::LineList)
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (!vertices || count < 0) return DDERR_INVALIDPARAMS;
    if (!impl_->inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    const DdSurface::Impl* t = impl_->target->impl();
    if (t->lost) return DDERR_SURFACELOST;
    if (t->locks) return DDERR_SURFACEBUSY;
    const auto* v = static_cast<const D3dTLVertex*>(vertices);
    if (recording()) {
        DdEvent e = event(DdEventKind::DrawPrimitive);
        e.primitive = primitive;
        e.count = count;
        // The event keeps copies of the vertices and of the whole state table, so a recorded draw
        // stays true after the caller reuses its buffer or changes a state.
        e.vertices.assign(v, v + count);
        std::copy(impl_->states, impl_->states + D3D_STATE_COUNT, e.states);
        record(std::move(e));
    }
    return impl_->draw(primitive, v, count);
}

// Translates the stored render states into a softgpu state afresh for each call, so nothing needs
// updating when a state, the viewport or the texture changes between draws.
DdResult D3dDevice::Impl::draw(D3dPrimitive primitive, const D3dTLVertex* v, int32_t count) {
    DdSurface::Impl* t = target->impl();
    SgTarget out = t->drawTarget();
    // The clip is given by its edges, not its size: x 10 with width 100 ends at 110. With no
    // current viewport the clip from drawTarget() stands.
    if (current)
        out.clip = {current->desc.x, current->desc.y, current->desc.x + current->desc.width,
                    current->desc.y + current->desc.height};

    auto st = [this](D3dState s) { return states[int(s)]; };
    SgState s;
    s.shade = st(D3dState::ShadeMode) == D3D_SHADE_FLAT ? SgShade::Flat : SgShade::Gouraud;
    s.specular = st(D3dState::SpecularEnable) != 0;
    s.blend = st(D3dState::AlphaBlendEnable) ? SgBlend::SrcAlpha : SgBlend::Opaque;
    s.dither = st(D3dState::Dither) != 0;
    s.filter =
        st(D3dState::TextureMag) == D3D_FILTER_NEAREST ? SgFilter::Point : SgFilter::Bilinear;
    s.addressU = s.addressV =
        st(D3dState::TextureAddress) == D3D_ADDRESS_CLAMP ? SgAddress::Clamp : SgAddress::Wrap;
    s.texture = nullptr;
    bool textureAlpha = false, textureKeyed = false;
    // Handle 0 means untextured.
    if (const uint32_t handle = st(D3dState::TextureHandle)) {
        auto it = machine().handles.find(handle);
        // A handle of a texture released since, or lost, samples nothing.
        if (it != machine().handles.end()) {
            DdSurface::Impl* tex = it->second;
            s.texture = tex->samplingTexture();
            // A colour-keyed texture counts as having alpha even if its format has none. So under
            // plain modulation a 1555 texture or a keyed 565 one supplies the alpha, while an
            // unkeyed 565 one leaves it to the vertex colour.
            textureAlpha = (tex->format.flags & DD_PF_ALPHAPIXELS) != 0 || tex->keyed;
            textureKeyed = tex->keyed;
        }
    }
    const uint32_t min = st(D3dState::TextureMin);
    // The minifying filter matters only here: it must be a mip filter and the texture must have
    // more than one level. The null test comes first, as a handle may have yielded no texture.
    s.mipmap = s.texture && s.texture->levels > 1 &&
               (min == D3D_FILTER_MIPNEAREST || min == D3D_FILTER_MIPLINEAR);
    s.colorKey = textureKeyed && st(D3dState::ColorKeyEnable) != 0;
    switch (st(D3dState::TextureMapBlend)) {
    case D3D_TBLEND_MODULATEALPHA:
        s.texOp = SgTexOp::Modulate;
        s.alpha = SgAlpha::Product;
        break;
    case D3D_TBLEND_MODULATE:
        // Modulation takes the texture's alpha when it has one, else the colour's.
        s.texOp = SgTexOp::Modulate;
        s.alpha = textureAlpha ? SgAlpha::Texture : SgAlpha::Diffuse;
        break;
    default:
        s.texOp = SgTexOp::Copy;
        s.alpha = SgAlpha::Texture;
        break;
    }

    // Vertices are taken in pairs, so 5 vertices give 2 lines and the last is ignored. A line has
    // one colour, that of its first vertex, and uses no texture.
    if (primitive == D3dPrimitive::LineList) {
        for (int32_t i = 0; i + 1 < count; i += 2) {
            uint32_t c = v[i].color;
            // With blending off the alpha in the vertex must not count, so it is forced to full:
            // 0x00FF0000 becomes 0xFFFF0000.
            if (s.blend == SgBlend::Opaque) c |= 0xFF000000u;
            if (!sgLine(out, v[i].sx, v[i].sy, v[i + 1].sx, v[i + 1].sy, c, SgLineMode::Plain))
                return DDERR_INVALIDPARAMS;
        }
        t->markStale();
        return DD_OK;
    }
    static std::vector<SgVertex> sv; // main thread only; kept to spare an allocation a draw
    sv.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // A depth at or behind the eye has no perspective: drawn as if at unit depth.
        const float rhw = std::isfinite(v[i].rhw) && v[i].rhw > 0 ? v[i].rhw : 1.0f;
        sv[size_t(i)] = {v[i].sx, v[i].sy, rhw, v[i].tu, v[i].tv, v[i].color, v[i].specular};
    }
    bool ok = true;
    if (primitive == D3dPrimitive::TriangleFan) {
        ok = sgDrawFan(out, s, sv.data(), count);
    } else {
        // Three vertices a triangle: 7 vertices give 2 triangles and the last is ignored. The
        // first failure ends the loop.
        for (int32_t i = 0; i + 2 < count && ok; i += 3)
            ok = sgDrawTriangle(out, s, sv[size_t(i)], sv[size_t(i) + 1], sv[size_t(i) + 2]);
    }
    // Done even after a failure, since earlier triangles of the list may already have changed the
    // pixels.
    t->markStale();
    return ok ? DD_OK : DDERR_INVALIDPARAMS;
}
