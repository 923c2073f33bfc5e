// The DirectDraw object: driver enumeration and creation, the cooperative level with its hook
// on the window (deactivation loses the video surfaces), display modes, capabilities, surface
// and palette creation, and the Direct3D side's device list, devices and viewports.
#include "platform/ddraw/ddraw_local.h"

#include <algorithm>

using namespace dd;

namespace {

// The pointer leads into the hooks vector and holds only until an entry is added or removed, so
// callers look it up again rather than keep it.
Hook* findHook(OsWindow* window) {
    for (Hook& h : machine().hooks)
        if (h.window == window) return &h;
    return nullptr;
}

// Stands in front of the window's own procedure while a DirectDraw object holds it exclusively,
// and passes each message on. An activation message with w at 0 means the application is being
// deactivated. The hook may have no owner, after unhook() had to leave it in place; it then only
// passes messages on.
OsLResult hookProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    Hook* h = findHook(window);
    if (!h) return osDefWindowProc(window, message, w, l);
    // Losing the foreground loses the display, and with it every video surface.
    if (message == OS_WM_ACTIVATEAPP && w == 0 && h->owner) h->owner->loseSurfaces();
    // Copied out before the call, because the application's procedure may change the cooperative
    // level and so move or erase the entry h points to. h must not be used after this.
    const OsWndProc previous = h->previous;
    const OsLResult r = previous ? osCallWindowProc(previous, window, message, w, l)
                                 : osDefWindowProc(window, message, w, l);
    // This is the last message a window receives. Its entry goes only after the message has been
    // passed on, and must go, or a later window at the same address would be taken for a hooked
    // one.
    if (message == OS_WM_NCDESTROY) {
        auto& hooks = machine().hooks;
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(),
                                   [window](const Hook& x) { return x.window == window; }),
                    hooks.end());
    }
    return r;
}

// The standard sizes a display of the 1990s offered.
constexpr int32_t kSizes[][2] = {{640, 480},  {800, 600},   {1024, 768},
                                 {1152, 864}, {1280, 1024}, {1600, 1200}};

} // namespace

// ---- counted references ----

DdObject::~DdObject() = default;

uint32_t DdObject::addRef() {
    return ++refs_;
}

// Returns the references left. At 0 the object is already gone and the caller must not touch it
// again.
uint32_t DdObject::release() {
    const uint32_t left = --refs_;
    if (!left) delete this;
    return left;
}

// ---- drivers ----

DdResult ddEnumerate(DdDriverCallback callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const auto& list = drivers();
    for (size_t i = 0; i < list.size(); ++i) {
        // The identifier comes from the position in the list, the same way ddCreate computes it,
        // so one received here can be handed to ddCreate as long as the list is not replaced.
        const DdGuid g = guidOf(i);
        if (!callback(&g, list[i].description.c_str(), list[i].name.c_str(), context)) break;
    }
    return DD_OK;
}

// A null guid picks the first driver; an unknown one is an invalid parameter.
DdResult ddCreate(const DdGuid* guid, DdDraw** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::Create, &code)) return code;
    const auto& list = drivers();
    size_t index = 0;
    if (guid) {
        while (index < list.size() && !(guidOf(index) == *guid)) ++index;
        if (index == list.size()) return DDERR_INVALIDPARAMS;
    }
    if (list.empty()) return DDERR_NOTFOUND;
    Machine& m = machine();
    // The desktop size is asked for until it is once known, then kept, so later mode changes do
    // not alter what modes() offers. If the query fails the width stays 0 and modes() applies no
    // limit.
    if (!m.desktopWidth) {
        int w = 0, h = 0, bits = 0;
        if (osGetDesktopMode(&w, &h, &bits)) m.desktopWidth = w, m.desktopHeight = h;
    }
    if (m.draws.empty()) sgSetWorkers(0); // softgpu's default, which SORVIK_SOFTGPU_WORKERS sets
    auto* impl = new DdDraw::Impl;
    // The settings are copied, so a later ddConfigure affects only objects created after it.
    impl->spec = list[index];
    *out = new DdDraw(impl);
    impl->self = *out;
    m.draws.push_back(impl);
    return DD_OK;
}

DdDraw::DdDraw(Impl* impl) : impl_(impl) {}

DdDraw::~DdDraw() {
    // The hook must let go of impl_ before it is deleted, or the next deactivation message would
    // reach freed memory. Leaving the machine's list first matters likewise to ddLoseSurfaces and
    // ddVideoMemoryUsed.
    impl_->unhook();
    auto& draws = machine().draws;
    draws.erase(std::remove(draws.begin(), draws.end(), impl_), draws.end());
    delete impl_;
}

// One object serves both interfaces: the caller gets the same pointer with one more reference,
// which it must release.
DdResult DdDraw::queryDraw2(DdDraw** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::QueryDraw2, &code)) return code;
    if (!impl_->spec.directDraw2) return DDERR_UNSUPPORTED;
    addRef();
    *out = this;
    return DD_OK;
}

// Works as queryDraw2 does and hangs on the same driver setting.
DdResult DdDraw::queryDirect3D(DdDraw** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::QueryDirect3D, &code)) return code;
    if (!impl_->spec.directDraw2) return DDERR_UNSUPPORTED;
    addRef();
    *out = this;
    return DD_OK;
}

// ---- cooperative level ----

void DdDraw::Impl::unhook() {
    // A null window means no exclusive level was taken, so there is nothing to undo.
    if (!window) return;
    auto& hooks = machine().hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->window != window || it->owner != this) continue;
        // The owner is cleared in every case. If another procedure has since been put on top of
        // hookProc, the entry must stay, because hookProc will still be called and needs previous;
        // without an owner it no longer loses surfaces.
        it->owner = nullptr;
        // Only the procedure on top can be taken out; one further down keeps passing on.
        if (!osIsWindow(window)) {
            // The window is gone, so there is no procedure to put back.
            hooks.erase(it);
        } else if (osGetWindowProc(window) == hookProc) {
            osSetWindowProc(window, it->previous);
            hooks.erase(it);
        }
        break;
    }
    window = nullptr;
    exclusive = false;
}

DdResult DdDraw::setCooperativeLevel(OsWindow* window, uint32_t flags) {
    DdResult code;
    if (failing(DdCall::SetCooperativeLevel, &code)) return code;
    const bool exclusive = (flags & DD_SCL_EXCLUSIVE) != 0;
    // Exclusive use requires full screen and a living window. This is settled before unhook(), so
    // a refused call leaves the former level as it was.
    if ((exclusive && !(flags & DD_SCL_FULLSCREEN)) || (exclusive && !osIsWindow(window)))
        return DDERR_INVALIDPARAMS;
    // Runs for a normal level too, which is how an application gives up exclusive use.
    impl_->unhook();
    if (exclusive) {
        impl_->window = window;
        impl_->exclusive = true;
        // An entry may already exist, left under another procedure or held by another DirectDraw
        // object. It is taken over, since installing hookProc twice could make the chain of
        // procedures lead back to itself.
        if (Hook* h = findHook(window)) {
            h->owner = impl_;
        } else {
            // The entry is added before the procedure is swapped, so a message arriving at once
            // finds it; until previous is filled in, such a message gets the default handling.
            machine().hooks.push_back({window, nullptr, impl_});
            OsWndProc previous = osSetWindowProc(window, hookProc);
            // Looked up anew, as the vector may have changed during the swap.
            findHook(window)->previous = previous;
        }
    }
    if (recording()) {
        DdEvent e = event(DdEventKind::SetCooperativeLevel);
        e.value = flags;
        record(std::move(e));
    }
    return DD_OK;
}

// Marks every surface in video memory lost; those elsewhere keep their contents. Surfaces already
// lost are skipped, so each loss is recorded once. From then on the device refuses to begin a
// scene or draw on such a target.
void DdDraw::Impl::loseSurfaces() {
    for (DdSurface::Impl* s : surfaces) {
        if (!(s->caps & DD_SCAPS_VIDEOMEMORY) || s->lost) continue;
        s->finishDrawing();
        s->lost = true;
        s->markStale();
        if (recording()) {
            DdEvent e = event(DdEventKind::LoseSurface);
            e.surface = s->id;
            record(std::move(e));
        }
    }
}

// ---- display modes ----

std::vector<DdSurfaceDesc> DdDraw::Impl::modes() const {
    const Machine& m = machine();
    std::vector<DdSurfaceDesc> out;
    // The sizes the display takes, and never fewer than the game's own 800 x 600: a smaller
    // display shows it scaled down (the OS layer's modes).
    const int32_t maxW = std::max(m.desktopWidth, 800), maxH = std::max(m.desktopHeight, 600);
    for (const auto& size : kSizes) {
        // A desktop of 1366 x 768 gets the first three sizes, since 1152 x 864 is too high. With
        // the desktop unknown all six are offered, which at three depths makes 18 modes.
        if (m.desktopWidth && (size[0] > maxW || size[1] > maxH)) continue;
        for (int32_t bits : {8, 16, 32}) {
            DdSurfaceDesc d;
            d.flags = DD_SD_WIDTH | DD_SD_HEIGHT | DD_SD_PITCH | DD_SD_PIXELFORMAT;
            d.width = size[0];
            d.height = size[1];
            d.format = bits == 16   ? displayFormat()
                       : bits == 32 ? formatX888()
                                    : DdPixelFormat{DD_PF_PALETTEINDEXED8 | DD_PF_RGB, 8};
            // Bytes to a row: 800 pixels at 16 bits give 1600.
            d.pitch = size[0] * bits / 8;
            out.push_back(d);
        }
    }
    return out;
}

DdResult DdDraw::enumDisplayModes(uint32_t, DdModeCallback callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::EnumDisplayModes, &code)) return code;
    // The description passed lives only as long as this loop, so a callback must copy what it
    // wants to keep.
    for (const DdSurfaceDesc& d : impl_->modes())
        if (!callback(d, context)) break;
    return DD_OK;
}

// Needs the exclusive level and an exact match with an entry of modes(). The mode is remembered
// and recorded only once the OS layer has accepted it.
DdResult DdDraw::setDisplayMode(int32_t width, int32_t height, int32_t bits) {
    DdResult code;
    if (failing(DdCall::SetDisplayMode, &code)) return code;
    if (!impl_->exclusive) return DDERR_NOEXCLUSIVEMODE;
    bool listed = false;
    for (const DdSurfaceDesc& d : impl_->modes())
        listed = listed ||
                 (d.width == width && d.height == height && int32_t(d.format.bitCount) == bits);
    if (!listed || !osChangeDisplayMode(width, height, bits)) return DDERR_INVALIDMODE;
    impl_->modeWidth = width;
    impl_->modeHeight = height;
    impl_->modeBits = bits;
    if (recording()) {
        DdEvent e = event(DdEventKind::SetDisplayMode);
        e.width = width;
        e.height = height;
        e.value = uint32_t(bits);
        record(std::move(e));
    }
    return DD_OK;
}

DdResult DdDraw::getCaps(DdCaps* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::GetCaps, &code)) return code;
    out->surfaceCaps = DD_SCAPS_PRIMARY | DD_SCAPS_BACKBUFFER | DD_SCAPS_FLIP | DD_SCAPS_COMPLEX |
                       DD_SCAPS_3DDEVICE | DD_SCAPS_TEXTURE | DD_SCAPS_SYSTEMMEMORY |
                       DD_SCAPS_VIDEOMEMORY | DD_SCAPS_ALLOCONLOAD | DD_SCAPS_OFFSCREEN |
                       (impl_->spec.mipmaps ? DD_SCAPS_MIPMAP : 0u);
    out->videoMemoryTotal = impl_->spec.videoMemory;
    // Usage may reach or pass the driver's total; free memory is then reported as 0, where a plain
    // subtraction would wrap round to a huge number.
    out->videoMemoryFree =
        impl_->videoUsed < impl_->spec.videoMemory ? impl_->spec.videoMemory - impl_->videoUsed : 0;
    return DD_OK;
}

DdResult DdDraw::createSurface(const DdSurfaceDesc& desc, DdSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::CreateSurface, &code)) return code;
    return impl_->makeSurface(desc, out);
}

DdResult DdDraw::createPalette(uint32_t caps, const uint32_t* entries, DdPalette** out) {
    if (!out || !entries) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::CreatePalette, &code)) return code;
    // The 4-bit flag wins if both are set. The count decides how much is read, so entries must
    // point to at least 16 or 256 values; neither flag is an error.
    const int32_t count = caps & DD_PCAPS_4BIT ? 16 : caps & DD_PCAPS_8BIT ? 256 : 0;
    if (!count) return DDERR_INVALIDPARAMS;
    auto* p = new DdPalette;
    p->count = count;
    // The top byte is dropped: 0xFF102030 is stored as 0x00102030.
    for (int32_t i = 0; i < count; ++i) p->entries[i] = entries[i] & 0xFFFFFF;
    *out = p;
    return DD_OK;
}

// ---- Direct3D ----

DdResult DdDraw::enumDevices(D3dDeviceCallback callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // The emulation every machine has comes first: it has no hardware description.
    static const DdGuid kEmulation = {{0xA4665C60u, 0x2673, 0x11CF, 0xA31A00AAu}};
    const D3dDeviceDesc none{};
    const D3dDeviceDesc emulation{D3D_COLORMODEL_RGB, DD_BD_16, D3D_TEXCAPS_PERSPECTIVE, 256, 256};
    if (!callback(&kEmulation, "Direct3D RGB Emulation", "RGB Emulation", &none, &emulation,
                  context))
        return DD_OK;
    const auto& devices = impl_->spec.devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        DdGuid g = DD_IID_HAL_DEVICE;
        // Each hardware device gets its own identifier by counting up the last word. The first
        // keeps DD_IID_HAL_DEVICE unchanged, the second ends in 0xC020156F.
        g.words[3] += uint32_t(i);
        if (!callback(&g, "Direct3D HAL", "Direct3D HAL", &devices[i], &none, context)) break;
    }
    return DD_OK;
}

// All checks come before the allocation, so a refusal leaves nothing to free and takes no
// reference.
DdResult DdDraw::createDevice(const DdGuid& kind, DdSurface* target, D3dDevice** out) {
    if (!out || !target) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::CreateDevice, &code)) return code;
    const D3dDeviceDesc* hal = nullptr;
    // Takes the first device that has a colour model other than mono alone: of a mono device
    // followed by an RGB one, the second is chosen.
    for (const D3dDeviceDesc& d : impl_->spec.devices)
        if (!hal && d.colorModel && d.colorModel != D3D_COLORMODEL_MONO) hal = &d;
    if (!(kind == DD_IID_HAL_DEVICE) || !hal) return D3DERR_INVALID_DEVICE;
    DdSurface::Impl* t = target->impl();
    if (!(t->caps & DD_SCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (!is16(t->format) || !(hal->renderDepths & DD_BD_16)) return DDERR_INVALIDPIXELFORMAT;
    if (t->lost) return DDERR_SURFACELOST;
    auto* impl = new D3dDevice::Impl;
    impl->owner = impl_;
    impl->caps = *hal;
    impl->target = target;
    // Given back by setRenderTarget when the target is replaced, or by the device's destructor.
    target->addRef();
    // The device's own defaults, before the application sets its states.
    impl->states[int(D3dState::CullMode)] = D3D_CULL_CCW;
    impl->states[int(D3dState::ShadeMode)] = D3D_SHADE_GOURAUD;
    impl->states[int(D3dState::TextureMag)] = D3D_FILTER_NEAREST;
    impl->states[int(D3dState::TextureMin)] = D3D_FILTER_NEAREST;
    impl->states[int(D3dState::TextureMapBlend)] = D3D_TBLEND_MODULATE;
    impl->states[int(D3dState::TextureAddress)] = D3D_ADDRESS_WRAP;
    impl->states[int(D3dState::SrcBlend)] = D3D_BLEND_ONE;
    impl->states[int(D3dState::FillMode)] = D3D_FILL_SOLID;
    impl->states[int(D3dState::Perspective)] = 1;
    *out = new D3dDevice(impl);
    impl->self = *out;
    // The device keeps its DirectDraw object alive, so the application may release the two in
    // either order.
    impl_->self->addRef();
    return DD_OK;
}

// A new viewport belongs to no device. It affects drawing only after addViewport and
// setCurrentViewport.
DdResult DdDraw::createViewport(D3dViewport** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::CreateViewport, &code)) return code;
    *out = new D3dViewport;
    return DD_OK;
}

// An empty or negative size is refused and the old description stays. Devices read the description
// at each draw, so a change to the current viewport takes effect without setting it again.
DdResult D3dViewport::setViewport2(const D3dViewportDesc& d) {
    DdResult code;
    if (failing(DdCall::SetViewport, &code)) return code;
    if (d.width <= 0 || d.height <= 0) return DDERR_INVALIDPARAMS;
    desc = d;
    return DD_OK;
}
