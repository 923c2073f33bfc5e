// Surfaces: creation of flip chains, textures and their mip chains in system or video memory
// against the video-memory budget, locks, colour fills, the flip that presents to the window,
// lost surfaces and their restoring, colour keys and palettes.
#include "platform/ddraw/ddraw_local.h"

#include <algorithm>
#include <cstring>

using namespace dd;

namespace {

// Rounds each row up to a multiple of four bytes: 3 pixels of two bytes are 6 bytes, 6 + 3 = 9,
// and clearing the low two bits gives 8. Code that walks rows must step by the pitch, not by the
// width.
int32_t pitchOf(int32_t width, const DdPixelFormat& f) {
    return (width * bytesPerPixel(f) + 3) & ~3;
}

// A palette flag is enough on its own, whatever the bit count says. RGB layouts must be 16 or 32
// bits, so a 24-bit one is refused.
bool validFormat(const DdPixelFormat& f) {
    if (f.flags & (DD_PF_PALETTEINDEXED4 | DD_PF_PALETTEINDEXED8)) return true;
    return (f.flags & DD_PF_RGB) && (f.bitCount == 16 || f.bitCount == 32);
}

// One event stands for a whole chain: s is its first surface and count the number of surfaces
// behind it.
void recordCreate(const DdSurface::Impl* s, int32_t count, size_t videoBytes) {
    if (!recording()) return;
    DdEvent e = event(DdEventKind::CreateSurface);
    e.surface = s->id;
    e.caps = s->caps;
    e.width = s->width;
    e.height = s->height;
    e.count = count;
    e.videoBytes = videoBytes;
    record(std::move(e));
}

} // namespace

DdSurface::DdSurface(Impl* impl) : impl_(impl) {}

// Undoes what makeSurface set up. Releasing the attached surface passes down the chain, so freeing
// the first surface frees the others unless someone else holds a reference to them.
DdSurface::~DdSurface() {
    Impl* s = impl_;
    DdDraw::Impl* owner = s->owner;
    s->finishDrawing();
    if (s->frame) sgFrameDestroy(s->frame);
    // Drawing that samples the texture is finished before its texels go.
    if (s->texture) sgTextureClear(*s->texture);
    if (s->attached) s->attached->release();
    if (s->palette) s->palette->release();
    // The handle table holds a bare pointer to this Impl, so the entry must go before the Impl
    // does.
    if (s->handle) machine().handles.erase(s->handle);
    // The count is unsigned; taking off no more than is there stops it from wrapping round to a
    // huge value.
    owner->videoUsed -= std::min(owner->videoUsed, s->videoBytes);
    auto& list = owner->surfaces;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    if (recording()) {
        DdEvent e = event(DdEventKind::ReleaseSurface);
        e.surface = s->id;
        e.videoBytes = s->videoBytes;
        record(std::move(e));
    }
    delete s;
    // Gives back the reference makeSurface took on the DirectDraw object. It comes last because it
    // may free the owner, whose budget and surface list are used above.
    owner->self->release();
}

// Works in three steps: check the request and list the surfaces of the chain, first one first;
// measure them against the budget; then allocate. The refusals all come before the first
// allocation, so a refused request leaves nothing to undo.
DdResult DdDraw::Impl::makeSurface(const DdSurfaceDesc& desc, DdSurface** out) {
    const uint32_t caps = desc.flags & DD_SD_CAPS ? desc.caps : 0;
    struct Level {
        int32_t width, height;
        uint32_t caps;
    };
    std::vector<Level> chain;
    DdPixelFormat format;
    bool ownFormat = false;
    bool video;
    // A primary takes its size and depth from the display mode; width, height and format in the
    // description are not read.
    if (caps & DD_SCAPS_PRIMARY) {
        if (!exclusive) return DDERR_NOEXCLUSIVEMODE;
        int32_t w = modeWidth, h = modeHeight, bits = modeBits;
        // With no display mode set, the primary covers the desktop and is treated as 16-bit
        // whatever depth the desktop has.
        if (!w) {
            int dw = 0, dh = 0, db = 0;
            if (!osGetDesktopMode(&dw, &dh, &db)) return DDERR_GENERIC;
            w = dw, h = dh, bits = 16;
        }
        if (bits != 16) return DDERR_INVALIDPIXELFORMAT; // only 16-bit modes draw
        format = displayFormat();
        const bool flips = (caps & DD_SCAPS_FLIP) != 0;
        const int32_t backs = desc.flags & DD_SD_BACKBUFFERCOUNT ? desc.backBufferCount : 0;
        // The flip capability and a back buffer count above zero must come together, and flipping
        // also needs the complex capability. Flip and complex with one back buffer passes; flip
        // with none, or a count of 2 without flip, is refused.
        if (flips != (backs > 0) || (flips && !(caps & DD_SCAPS_COMPLEX)) || backs > 3)
            return DDERR_INVALIDCAPS;
        const uint32_t shared =
            DD_SCAPS_VIDEOMEMORY | (caps & (DD_SCAPS_3DDEVICE | DD_SCAPS_FLIP | DD_SCAPS_COMPLEX));
        chain.push_back({w, h, DD_SCAPS_PRIMARY | shared});
        for (int32_t i = 0; i < backs; ++i) chain.push_back({w, h, DD_SCAPS_BACKBUFFER | shared});
        video = true;
    } else {
        if ((desc.flags & (DD_SD_WIDTH | DD_SD_HEIGHT)) != (DD_SD_WIDTH | DD_SD_HEIGHT) ||
            desc.width < 1 || desc.height < 1 || desc.width > 4096 || desc.height > 4096)
            return DDERR_INVALIDPARAMS;
        if (desc.flags & DD_SD_PIXELFORMAT) {
            if (!validFormat(desc.format)) return DDERR_INVALIDPIXELFORMAT;
            format = desc.format;
            ownFormat = true;
        } else {
            format = displayFormat();
        }
        // Video memory is the default: only an explicit system-memory request avoids the budget
        // and the device's texture limits.
        video = !(caps & DD_SCAPS_SYSTEMMEMORY);
        const bool texture = (caps & DD_SCAPS_TEXTURE) != 0;
        if (texture && video) {
            // The limits come from the driver's first device; a limit of 0 counts as no limit.
            const D3dDeviceDesc* hal = spec.devices.empty() ? nullptr : &spec.devices[0];
            if (hal && hal->maxTextureWidth && desc.width > hal->maxTextureWidth)
                return DDERR_TOOBIGWIDTH;
            if (hal && hal->maxTextureHeight && desc.height > hal->maxTextureHeight)
                return DDERR_TOOBIGHEIGHT;
        }
        int32_t levels = 1;
        if (caps & DD_SCAPS_MIPMAP) {
            if (!spec.mipmaps || !texture || !(caps & DD_SCAPS_COMPLEX)) return DDERR_INVALIDCAPS;
            int32_t most = 1;
            // Halves both sides until neither is above 1. An 8 x 2 texture gives 4 levels: 8 x 2,
            // 4 x 1, 2 x 1 and 1 x 1. The shorter side shifts down to 0 on the way, which is why
            // the level sizes below are held at 1 or more.
            for (int32_t w = desc.width, h = desc.height; w > 1 || h > 1; w >>= 1, h >>= 1) ++most;
            levels = desc.flags & DD_SD_MIPMAPCOUNT ? desc.mipMapCount : most;
            if (levels < 1 || levels > most) return DDERR_INVALIDPARAMS;
        }
        const uint32_t memory = video ? DD_SCAPS_VIDEOMEMORY : DD_SCAPS_SYSTEMMEMORY;
        const uint32_t kept = caps & (DD_SCAPS_TEXTURE | DD_SCAPS_MIPMAP | DD_SCAPS_ALLOCONLOAD |
                                      DD_SCAPS_OFFSCREEN | DD_SCAPS_3DDEVICE);
        // Every level carries the chain's capabilities, so a level's description makes a
        // chain of the levels from it on.
        for (int32_t i = 0; i < levels; ++i)
            chain.push_back({std::max(1, desc.width >> i), std::max(1, desc.height >> i),
                             kept | memory | (caps & DD_SCAPS_COMPLEX)});
    }

    size_t bytes = 0;
    // The chain is charged as a whole, padding included. A 640 x 480 primary of two bytes a pixel
    // with one back buffer needs 2 x 1280 x 480 = 1,228,800 bytes.
    for (const Level& l : chain) bytes += size_t(pitchOf(l.width, format)) * size_t(l.height);
    if (video && videoUsed + bytes > spec.videoMemory) return DDERR_OUTOFVIDEOMEMORY;

    // Built from the last surface of the chain to the first, each holding the next.
    DdSurface* next = nullptr;
    std::vector<DdSurface::Impl*> made;
    for (size_t i = chain.size(); i-- > 0;) {
        auto* s = new DdSurface::Impl;
        s->owner = this;
        // Ids follow building order, so the last surface of a chain has the lowest id and the
        // first surface the highest.
        s->id = machine().nextSurfaceId++;
        s->caps = chain[i].caps;
        s->width = chain[i].width;
        s->height = chain[i].height;
        s->format = format;
        s->ownFormat = ownFormat;
        s->pitch = pitchOf(s->width, format);
        s->memory.assign(size_t(s->pitch) * size_t(s->height), 0);
        s->videoBytes = video ? s->memory.size() : 0;
        // The reference that next was born with passes to this surface, whose destructor releases
        // it; no extra one is taken.
        s->attached = next;
        s->self = new DdSurface(s);
        videoUsed += s->videoBytes;
        surfaces.push_back(s);
        // Each surface holds the DirectDraw object, so the object outlives them even when the
        // caller lets go of it first.
        self->addRef();
        made.push_back(s);
        next = s->self;
    }
    // The chain was built backwards, so the last one made is its first surface, the one handed to
    // the caller.
    DdSurface::Impl* root = made.back();
    for (DdSurface::Impl* s : made) {
        s->root = root;
        if (s != root && (caps & DD_SCAPS_PRIMARY)) s->front = root;
    }
    recordCreate(root, int32_t(chain.size()) - 1, bytes);
    *out = root->self;
    return DD_OK;
}

// Counts this surface and those behind it, so the answer depends on where it is asked: the second
// level of a 4-level chain answers 3.
int32_t DdSurface::Impl::levelsFrom() const {
    int32_t n = 0;
    for (const DdSurface* s = self; s; s = s->impl_->attached) ++n;
    return n;
}

// The first call after finishDrawing opens a frame over the surface's memory, and later calls
// return the same target. The target is built on a raw pointer into that memory, so whatever
// reads, writes or swaps the memory has to call finishDrawing first.
SgTarget DdSurface::Impl::drawTarget() {
    if (!frameOpen) {
        SgTarget base;
        base.pixels = memory.data();
        base.width = width;
        base.height = height;
        base.stride = pitch;
        base.format = format.greenMask == 0x3E0 ? SgFormat::Rgb555 : SgFormat::Rgb565;
        if (!frame) frame = sgFrameCreate();
        // Without a frame object, drawing goes straight to the surface's memory.
        framed = frame ? sgFrameBegin(frame, base) : base;
        frameOpen = true;
    }
    return framed;
}

// Brings pending drawing into the surface's memory. Calling it with no frame open does nothing, so
// callers need not check.
void DdSurface::Impl::finishDrawing() {
    if (!frameOpen) return;
    frameOpen = false;
    if (frame) sgFrameFlush(frame);
}

DdResult DdSurface::lock(DdSurfaceDesc* out, uint32_t) {
    if (!out) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::Lock, &code)) return code;
    if (impl_->lost) return DDERR_SURFACELOST;
    impl_->finishDrawing();
    // Locks are counted: each one needs its own unlock, and flip and blt answer busy until the
    // count is back at 0.
    ++impl_->locks;
    getSurfaceDesc(out);
    // getSurfaceDesc overwrites the whole description, so the pixel pointer goes in after it.
    out->pixels = impl_->memory.data();
    if (recording()) {
        DdEvent e = event(DdEventKind::Lock);
        e.surface = impl_->id;
        record(std::move(e));
    }
    return DD_OK;
}

DdResult DdSurface::unlock() {
    if (!impl_->locks) return DDERR_NOTLOCKED;
    --impl_->locks;
    // The caller may have written texels through the pointer, so the sampling form has to be made
    // again.
    impl_->markStale();
    return DD_OK;
}

DdResult DdSurface::getAttachedSurface(uint32_t caps, DdSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::GetAttachedSurface, &code)) return code;
    DdSurface* a = impl_->attached;
    // Looks only at the next surface in the chain, which must have all the requested capability
    // bits; a request of 0 matches whatever is attached.
    if (!a || (a->impl_->caps & caps) != caps) return DDERR_NOTFOUND;
    a->addRef();
    *out = a;
    return DD_OK;
}

DdResult DdSurface::getSurfaceDesc(DdSurfaceDesc* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::GetSurfaceDesc, &code)) return code;
    const Impl* s = impl_;
    *out = DdSurfaceDesc{};
    out->flags = DD_SD_CAPS | DD_SD_WIDTH | DD_SD_HEIGHT | DD_SD_PITCH | DD_SD_PIXELFORMAT;
    out->caps = s->caps;
    out->width = s->width;
    out->height = s->height;
    out->pitch = s->pitch;
    out->format = s->format;
    if (s->caps & DD_SCAPS_MIPMAP) {
        out->flags |= DD_SD_MIPMAPCOUNT;
        out->mipMapCount = s->levelsFrom();
    }
    if (s->caps & DD_SCAPS_PRIMARY) {
        out->flags |= DD_SD_BACKBUFFERCOUNT;
        // levelsFrom counts the primary too, hence one less.
        out->backBufferCount = s->levelsFrom() - 1;
    }
    if (s->keyed) {
        out->flags |= DD_SD_CKSRCBLT;
        out->srcBltKey = s->key;
    }
    return DD_OK;
}

DdResult DdSurface::getPixelFormat(DdPixelFormat* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = impl_->format;
    return DD_OK;
}

DdResult DdSurface::flip(DdSurface*, uint32_t) {
    DdResult code;
    if (failing(DdCall::Flip, &code)) return code;
    Impl* s = impl_;
    if (!(s->caps & DD_SCAPS_PRIMARY) || !s->attached) return DDERR_INVALIDOBJECT;
    // The whole chain is checked before anything moves, so a lost or locked surface leaves every
    // buffer where it was.
    for (const DdSurface* c = this; c; c = c->impl_->attached) {
        if (c->impl_->lost) return DDERR_SURFACELOST;
        if (c->impl_->locks) return DDERR_SURFACEBUSY;
    }
    // The front takes the first back buffer's memory, each back buffer the next one's, and the
    // last the old front's.
    s->finishDrawing();
    for (DdSurface* c = s->attached; c; c = c->impl_->attached) {
        // A frame still open would go on drawing through its pointer into memory that now belongs
        // to another surface.
        c->impl_->finishDrawing();
        std::swap(s->memory, c->impl_->memory);
    }
    OsWindow* w = s->owner->window;
    // Without a live window nothing is shown, yet the flip still counts as done.
    if (w && osIsWindow(w))
        osPresent(w, s->memory.data(), s->width, s->height, s->pitch,
                  s->format.greenMask == 0x3E0 ? OS_PIXELS_RGB555 : OS_PIXELS_RGB565);
    if (recording()) {
        DdEvent e = event(DdEventKind::Flip);
        e.surface = s->id;
        record(std::move(e));
    }
    return DD_OK;
}

DdResult DdSurface::blt(const DdRect* rect, uint32_t flags, uint32_t fillPixel) {
    DdResult code;
    if (failing(DdCall::Blt, &code)) return code;
    Impl* s = impl_;
    if (!(flags & DD_BLT_COLORFILL)) return DDERR_UNSUPPORTED;
    if (s->lost) return DDERR_SURFACELOST;
    if (s->locks) return DDERR_SURFACEBUSY;
    DdRect r = rect ? *rect : DdRect{0, 0, s->width, s->height};
    // A rectangle outside the surface is refused, not clipped. An empty one, with left equal to
    // right, passes and fills nothing.
    if (r.left < 0 || r.top < 0 || r.right > s->width || r.bottom > s->height || r.left > r.right ||
        r.top > r.bottom)
        return DDERR_INVALIDRECT;
    s->finishDrawing();
    const int32_t bpp = bytesPerPixel(s->format);
    if (bpp == 2 || bpp == 1) {
        SgTarget t;
        t.pixels = s->memory.data();
        t.width = s->width;
        t.height = s->height;
        t.stride = s->pitch;
        t.format = bpp == 1 ? SgFormat::Index8 : SgFormat::Rgb565; // the bits are written as given
        sgFillRect(t, {r.left, r.top, r.right, r.bottom},
                   bpp == 1 ? fillPixel & 0xFF : fillPixel & 0xFFFF);
    } else {
        // Right and bottom are exclusive: a fill from left 2 to right 5 writes pixels 2, 3 and 4
        // of each row.
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = s->memory.data() + size_t(y) * size_t(s->pitch);
            for (int32_t x = r.left; x < r.right; ++x)
                std::memcpy(row + size_t(x) * 4, &fillPixel, 4);
        }
    }
    s->markStale();
    if (recording()) {
        DdEvent e = event(DdEventKind::ColorFill);
        e.surface = s->id;
        e.x = r.left;
        e.y = r.top;
        e.width = r.right - r.left;
        e.height = r.bottom - r.top;
        e.value = fillPixel;
        record(std::move(e));
    }
    return DD_OK;
}

// Works from this surface down the chain, so restoring a back buffer does not bring back the
// primary in front of it. Lost surfaces come back zeroed and their contents must be loaded again;
// those not lost keep theirs.
DdResult DdSurface::restore() {
    DdResult code;
    if (failing(DdCall::Restore, &code)) return code;
    // A complex surface brings back the surfaces it holds.
    for (DdSurface* c = this; c; c = c->impl_->attached) {
        Impl* s = c->impl_;
        if (!s->lost) continue;
        s->lost = false;
        std::fill(s->memory.begin(), s->memory.end(), 0);
        s->markStale();
        if (recording()) {
            DdEvent e = event(DdEventKind::RestoreSurface);
            e.surface = s->id;
            record(std::move(e));
        }
    }
    return DD_OK;
}

bool DdSurface::isLost() const {
    return impl_->lost;
}

DdResult DdSurface::setColorKey(uint32_t flags, const DdColorKey& key) {
    DdResult code;
    if (failing(DdCall::SetColorKey, &code)) return code;
    if (!(flags & DD_CKEY_SRCBLT)) return DDERR_UNSUPPORTED;
    impl_->keyed = true;
    impl_->key = key;
    // The key is built into the sampling form, so a new key means a new build.
    impl_->markStale();
    if (recording()) {
        DdEvent e = event(DdEventKind::SetColorKey);
        e.surface = impl_->id;
        // The event has no key fields: value carries the low end and count the high end.
        e.value = key.low;
        e.count = int32_t(key.high);
        record(std::move(e));
    }
    return DD_OK;
}

DdResult DdSurface::setPalette(DdPalette* palette) {
    // The new reference is taken before the old one is dropped, so setting the same palette again
    // cannot free it in between. Null just detaches the palette.
    if (palette) palette->addRef();
    if (impl_->palette) impl_->palette->release();
    impl_->palette = palette;
    impl_->markStale();
    return DD_OK;
}

DdResult DdSurface::queryTexture(D3dTexture** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdResult code;
    if (failing(DdCall::QueryTexture, &code)) return code;
    if (!(impl_->caps & DD_SCAPS_TEXTURE)) return DDERR_INVALIDCAPS;
    *out = new D3dTexture(this);
    return DD_OK;
}
