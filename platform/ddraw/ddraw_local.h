// Internals shared by the files of the DirectDraw and Direct3D stand-in.
#pragma once

#include "platform/ddraw/ddraw.h"
#include "platform/softgpu/softgpu.h"

#include <map>
#include <memory>

namespace dd {

// ---- process-wide state ----
struct Hook {
    OsWindow* window;
    OsWndProc previous;
    DdDraw::Impl* owner; // null once the object is gone (the hook then only passes on)
};

struct Machine {
    std::vector<DdDriverSpec> drivers; // empty: the default driver
    int failCount[int(DdCall::Count)] = {};
    DdResult failCode[int(DdCall::Count)] = {};
    bool recording = false;
    std::vector<DdEvent> events;
    uint32_t nextSurfaceId = 1;
    uint32_t nextHandle = 1;
    std::vector<DdDraw::Impl*> draws;             // live DirectDraw objects
    std::map<uint32_t, DdSurface::Impl*> handles; // texture handles to their surfaces
    std::vector<Hook> hooks;
    int desktopWidth = 0, desktopHeight = 0; // the display as first seen
};
Machine& machine();

// The drivers in effect.
const std::vector<DdDriverSpec>& drivers();
DdGuid guidOf(size_t index);

// True (and the injected code in *code) when the call is to fail now.
bool failing(DdCall call, DdResult* code);
inline bool recording() {
    return machine().recording;
}
void record(DdEvent&& event);
inline DdEvent event(DdEventKind kind) {
    DdEvent e;
    e.kind = kind;
    return e;
}

// ---- pixel formats ----
DdPixelFormat format565();
DdPixelFormat format555();
DdPixelFormat format1555();
DdPixelFormat format4444();
DdPixelFormat format8888();
DdPixelFormat formatX888();
int32_t bytesPerPixel(const DdPixelFormat& f);
inline bool is16(const DdPixelFormat& f) {
    return f.bitCount == 16;
}

} // namespace dd

struct DdDraw::Impl {
    DdDraw* self = nullptr;
    DdDriverSpec spec;
    OsWindow* window = nullptr;
    bool exclusive = false;
    int32_t modeWidth = 0, modeHeight = 0, modeBits = 0;
    size_t videoUsed = 0;
    std::vector<DdSurface::Impl*> surfaces; // live surfaces made by this object

    DdPixelFormat displayFormat() const {
        return spec.display555 ? dd::format555() : dd::format565();
    }
    // The standard display sizes the display holds.
    std::vector<DdSurfaceDesc> modes() const;
    void loseSurfaces();
    void unhook();
    // A surface (and, for a complex one, its chain) of this object.
    DdResult makeSurface(const DdSurfaceDesc& desc, DdSurface** out);
};

struct DdSurface::Impl {
    DdSurface* self = nullptr;
    DdDraw::Impl* owner = nullptr;
    uint32_t id = 0;
    uint32_t caps = 0;
    int32_t width = 0, height = 0, pitch = 0;
    DdPixelFormat format;
    bool ownFormat = false; // made with a pixel format of its own, not the display's
    std::vector<uint8_t> memory;
    size_t videoBytes = 0; // charged to the owner's video memory
    bool lost = false;
    int32_t locks = 0;
    DdSurface* attached = nullptr;    // the back buffer of a primary, the next mip level
    DdSurface::Impl* root = nullptr;  // the chain's first surface (itself for the first)
    DdSurface::Impl* front = nullptr; // a back buffer's primary
    bool keyed = false;
    DdColorKey key;
    DdPalette* palette = nullptr;
    uint32_t handle = 0;
    // The sampling form of a texture chain, kept by its first surface; rebuilt when stale.
    std::unique_ptr<SgTexture> texture;
    bool textureStale = true;

    int32_t levelsFrom() const; // surfaces in the chain from this one on
    void markStale() {
        if (root) root->textureStale = true;
    }
    // The softgpu texture of the chain (null when it has none or cannot have one).
    const SgTexture* samplingTexture();
    // Triangles drawn into this surface are recorded into its frame and replayed on softgpu's
    // band threads; anything that reads, presents, moves or frees the memory finishes them.
    SgFrame* frame = nullptr;
    bool frameOpen = false;
    SgTarget framed;
    // The target the device draws through: recording into the frame when band threads are on.
    SgTarget drawTarget();
    // Drawing recorded for this surface's memory is finished.
    void finishDrawing();
};

struct D3dDevice::Impl {
    D3dDevice* self = nullptr;
    DdDraw::Impl* owner = nullptr;
    DdSurface* target = nullptr; // held
    D3dDeviceDesc caps;
    bool inScene = false;
    uint32_t states[D3D_STATE_COUNT] = {};
    std::vector<D3dViewport*> viewports; // held
    D3dViewport* current = nullptr;
    DdResult draw(D3dPrimitive primitive, const D3dTLVertex* vertices, int32_t count);
};
