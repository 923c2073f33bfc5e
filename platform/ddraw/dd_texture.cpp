// Textures: the Direct3D interface of a texture surface (loading one chain into another and
// the handle the device draws with) and the sampling form softgpu draws from, made from the
// chain's texels when they have changed.
#include "platform/ddraw/ddraw_local.h"

#include <cstring>

using namespace dd;

namespace {

// A texel of a layout softgpu does not sample, as 0xAARRGGBB.
uint32_t widen(uint32_t v, const DdPixelFormat& f) {
    // Cuts one channel out by its mask and stretches it to 8 bits. The 5-bit value 0x10 becomes
    // 0x80, and repeating its top bits gives 0x84; 0x1F becomes 0xFF.
    auto channel = [v](uint32_t mask) -> uint32_t {
        // A missing channel reads as full, so a layout without alpha comes out opaque. The check
        // also keeps the search for the lowest set bit below from running for ever on a zero mask.
        if (!mask) return 255;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1) ++bits;
        uint32_t c = (v & mask) >> shift;
        // Repeat the top bits into the low ones, as the 16-bit layouts widen.
        uint32_t out = c << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits) out |= out >> bits;
        return out & 0xFF;
    };
    return channel(f.alphaMask) << 24 | channel(f.redMask) << 16 | channel(f.greenMask) << 8 |
           channel(f.blueMask);
}

// Flags, bit count and all masks must agree, since load copies raw bytes: 5-6-5 and 1-5-5-5 do not
// match although both have 16 bits.
bool sameFormat(const DdSurface::Impl* a, const DdSurface::Impl* b) {
    return a->format == b->format;
}

} // namespace

// The chain's first surface keeps the one sampling form, so a call on a lower level is passed up
// to it. The answer is null when the surface is lost, an indexed texture has no palette, or the
// build fails; callers must allow for that.
const SgTexture* DdSurface::Impl::samplingTexture() {
    Impl* r = root ? root : this;
    if (r != this) return r->samplingTexture();
    if (lost) return nullptr;
    if (!textureStale) return texture && texture->levels ? texture.get() : nullptr;
    // Cleared before the build, so a build that fails is not tried again at every draw but only
    // once something marks the texture stale.
    textureStale = false;
    if (!texture) texture = std::make_unique<SgTexture>();
    sgTextureClear(*texture);

    std::vector<const Impl*> levels;
    for (const DdSurface* s = self; s; s = s->impl_->attached) levels.push_back(s->impl_);
    SgTexelSource source;
    uint32_t colours[256] = {};
    std::vector<std::vector<uint32_t>> widened;
    std::vector<SgImage> images;
    const DdPixelFormat& f = format;
    const bool indexed = (f.flags & (DD_PF_PALETTEINDEXED4 | DD_PF_PALETTEINDEXED8)) != 0;
    if (indexed) {
        if (!palette) return nullptr;
        // Palette entries carry no alpha, so it is set to opaque here. Entries past the palette's
        // count stay 0.
        for (int32_t i = 0; i < palette->count; ++i) colours[i] = 0xFF000000u | palette->entries[i];
        source.format =
            f.flags & DD_PF_PALETTEINDEXED4 ? SgTexelFormat::Index4 : SgTexelFormat::Index8;
        source.colors = colours;
    } else if (f == format565()) {
        source.format = SgTexelFormat::Rgb565;
    } else if (f == format1555()) {
        source.format = SgTexelFormat::Argb1555;
    } else if (f == format4444()) {
        source.format = SgTexelFormat::Argb4444;
    } else if (f == format8888()) {
        source.format = SgTexelFormat::Argb8888;
    } else {
        source.format = SgTexelFormat::Argb8888; // widened below
        // A non-empty list is also the sign, in the loop below, that texels need converting.
        widened.resize(levels.size());
    }
    if (keyed) {
        source.keyed = true;
        source.keyLow = key.low;
        source.keyHigh = key.high;
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        const Impl* l = levels[i];
        if (widened.empty()) {
            // A layout softgpu samples itself is passed as a pointer to the surface's own memory
            // with its own pitch, without a copy here.
            images.push_back({l->memory.data(), l->width, l->height, l->pitch});
            continue;
        }
        const int32_t bpp = bytesPerPixel(f);
        auto& out = widened[i];
        out.resize(size_t(l->width) * size_t(l->height));
        for (int32_t y = 0; y < l->height; ++y)
            for (int32_t x = 0; x < l->width; ++x) {
                uint32_t v = 0;
                // Only bpp bytes are copied into a zeroed value, so on a little-endian machine a
                // 16-bit texel fills the low half and the rest stays 0.
                std::memcpy(&v, l->memory.data() + size_t(y) * l->pitch + size_t(x) * bpp, bpp);
                out[size_t(y) * l->width + x] = widen(v, f);
            }
        // The converted rows have no padding, so their pitch is exactly four bytes a texel, unlike
        // the surface's.
        images.push_back({out.data(), l->width, l->height, l->width * 4});
    }
    if (!sgTextureBuild(*texture, source, images.data(), int(images.size()))) return nullptr;
    return texture.get();
}

D3dTexture::D3dTexture(DdSurface* surface) : surface_(surface) {
    surface_->addRef();
}

D3dTexture::~D3dTexture() {
    surface_->release();
}

// Steps down both chains together and stops at the end of the shorter one, so further destination
// levels keep their texels. Formats must match and each pair of levels must have the same size;
// nothing is scaled or converted.
DdResult D3dTexture::load(D3dTexture* source) {
    if (!source) return DDERR_INVALIDPARAMS;
    DdResult code;
    if (failing(DdCall::TextureLoad, &code)) return code;
    DdSurface::Impl* dst = surface_->impl();
    const DdSurface::Impl* src = source->surface_->impl();
    if (dst->lost || src->lost) return DDERR_SURFACELOST;
    if (!sameFormat(dst, src)) return D3DERR_TEXTURE_LOAD_FAILED;
    const DdSurface::Impl* s = src;
    for (DdSurface::Impl* d = dst; d && s;) {
        if (d->width != s->width || d->height != s->height) return D3DERR_TEXTURE_LOAD_FAILED;
        // Only the texels of a row are copied; each side then steps by its own pitch.
        const size_t row = size_t(d->width) * size_t(bytesPerPixel(d->format));
        for (int32_t y = 0; y < d->height; ++y)
            std::memcpy(d->memory.data() + size_t(y) * d->pitch,
                        s->memory.data() + size_t(y) * s->pitch, row);
        d = d->attached ? d->attached->impl() : nullptr;
        s = s->attached ? s->attached->impl() : nullptr;
    }
    // The destination shares the source's palette through a reference of its own. A source without
    // a palette leaves the destination's in place.
    if (src->palette && src->palette != dst->palette) surface_->setPalette(src->palette);
    dst->markStale();
    if (recording()) {
        DdEvent e = event(DdEventKind::TextureLoad);
        e.surface = dst->id;
        e.value = src->id;
        e.width = dst->width;
        e.height = dst->height;
        e.count = dst->levelsFrom();
        record(std::move(e));
    }
    return DD_OK;
}

DdResult D3dTexture::getHandle(D3dDevice* device, uint32_t* out) {
    if (!device || !out) return DDERR_INVALIDPARAMS;
    *out = 0;
    DdResult code;
    if (failing(DdCall::TextureGetHandle, &code)) return code;
    DdSurface::Impl* s = surface_->impl();
    if (!(s->caps & DD_SCAPS_VIDEOMEMORY)) return D3DERR_TEXTURE_NO_SUPPORT;
    // A surface gets one handle at first request and keeps it, so repeated calls answer the same
    // number; 0 means none yet. The table entry holds no reference, and the surface's destructor
    // removes it.
    if (!s->handle) {
        Machine& m = machine();
        s->handle = m.nextHandle++;
        m.handles[s->handle] = s;
    }
    *out = s->handle;
    return DD_OK;
}
