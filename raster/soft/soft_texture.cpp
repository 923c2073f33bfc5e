// Textures made from mips, the 8-bit to 16-bit conversion table behind them, and the device
// table through which the image half reaches the screen.
#include "raster/soft/soft_local.h"

#include <new>

namespace vs {

namespace {

struct MipTexture {
    SgTexture texture;
    bool alpha = false;
};

// A 5-6-5 value with each channel's bits at the top of its byte, opaque.
uint32_t widen565(uint16_t p) {
    return 0xFF000000u | uint32_t(p >> 11) << 19 | uint32_t((p >> 5) & 63) << 10 |
           uint32_t(p & 31) << 3;
}
// The same colour as the transparent types keep it: five bits of green.
uint32_t through1555(uint32_t c) {
    return c & 0xFFF8F8F8u;
}

// The colour a palette index of a texture stands for; 0 is black, or clear in the
// transparent types.
uint32_t indexColour(uint32_t index, bool keyed) {
    if (!index) return keyed ? 0 : 0xFF000000u;
    const uint32_t c = widen565(g_imageConvert565[index & 0xFF]);
    return keyed ? through1555(c) : c;
}

bool buildTexture(const Mip* m, MipTexture* out) {
    const Bitmap& l0 = m->levels[0];
    const PixelType type = l0.pixelType;
    // The levels that halve properly; a damaged tail is left off.
    SgImage images[MIP_MAX_LEVELS];
    int count = 0;
    for (; count < m->levelCount && count < MIP_MAX_LEVELS; ++count) {
        const Bitmap& l = m->levels[count];
        const int32_t w = l0.width >> count ? l0.width >> count : 1;
        const int32_t h = l0.height >> count ? l0.height >> count : 1;
        if (!l.pixels || l.pixelType != type || l.width != w || l.height != h) break;
        images[count] = {l.pixels, l.width, l.height, l.stride};
    }
    if (!count) return false;

    SgTexelSource source;
    uint32_t colours[256];
    std::vector<uint32_t> opaque[MIP_MAX_LEVELS];
    switch (type) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        // Through the colormap current when the texture is made.
        const bool keyed = type == PIXEL_CMAP4_KEY;
        Colormap* cm = colormapGetCurrent();
        for (uint32_t v = 0; v < 16; ++v)
            colours[v] = v ? indexColour(cm ? colormapGetEntry(cm, int32_t(v)) : v, keyed)
                           : indexColour(0, keyed);
        source.format = SgTexelFormat::Index4;
        source.colors = colours;
        out->alpha = keyed;
        break;
    }
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY:
        for (uint32_t i = 0; i < 256; ++i) colours[i] = indexColour(i, type == PIXEL_PAL8_KEY);
        source.format = SgTexelFormat::Index8;
        source.colors = colours;
        out->alpha = type == PIXEL_PAL8_KEY;
        break;
    case PIXEL_565: source.format = SgTexelFormat::Rgb565; break;
    case PIXEL_1555:
        source.format = SgTexelFormat::Argb1555;
        out->alpha = true;
        break;
    case PIXEL_4444:
        source.format = SgTexelFormat::Argb4444;
        out->alpha = true;
        break;
    case PIXEL_8888:
        source.format = SgTexelFormat::Argb8888;
        out->alpha = true;
        break;
    case PIXEL_888:
        // The top byte is not alpha: the texels are opaque.
        for (int i = 0; i < count; ++i) {
            const SgImage& im = images[i];
            opaque[i].resize(size_t(im.width) * size_t(im.height));
            for (int32_t y = 0; y < im.height; ++y) {
                const uint8_t* row =
                    static_cast<const uint8_t*>(im.pixels) + ptrdiff_t(y) * im.stride;
                for (int32_t x = 0; x < im.width; ++x) {
                    const uint8_t* p = row + 4 * x;
                    opaque[i][size_t(y) * im.width + x] =
                        0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
            }
            images[i] = {opaque[i].data(), im.width, im.height, im.width * 4};
        }
        source.format = SgTexelFormat::Argb8888;
        break;
    default: _Error("D3D: Improper 16BPP mip format prior to conversion\n"); return false;
    }
    return sgTextureBuild(out->texture, source, images, count);
}

// ---- the image half's device table ----

int32_t lockSurface(Bitmap* bitmap, SurfaceLock* out) {
    const Display& d = g_display;
    if (!isScreenBitmap(bitmap) || !d.video) return LOCK_NO_SCREEN;
    flushDrawing();
    ++g_display.locks;
    out->pixels = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(d.back.data()));
    out->pitch = pitch();
    out->width = d.width;
    out->height = d.height;
    return 0;
}

void unlockSurface(Bitmap*) {
    if (g_display.locks > 0) --g_display.locks;
}

void reportError(int32_t code) {
    if (code == LOCK_NO_SCREEN) _Error("D3D: no screen is open\n");
}

void fillDevice(Bitmap* bitmap, uint32_t colour) {
    if (bitmap) fillRect(bitmap, colour, 0, 0, bitmap->width, bitmap->height);
}

Bitmap* scrapBitmap() {
    return g_display.modes.scrap;
}

bool canMipMap() {
    return true;
}

void mipReleaseTexture(Mip* mip) {
    if (!mip) return;
    MipTexture* t = static_cast<MipTexture*>(mip->systemSurface);
    // Draws still to be replayed may use it.
    if (t) sgTextureClear(t->texture);
    delete t;
    mip->systemSurface = nullptr;
    mip->textureHandle = 0;
    mip->state = 4;
}

bool mipMakeTexture(Mip* mip) {
    if (!mip) return false;
    mipReleaseTexture(mip);
    MipTexture* t = new (std::nothrow) MipTexture;
    if (!t) return false;
    if (!buildTexture(mip, t)) {
        delete t;
        return false;
    }
    mip->systemSurface = t;
    mip->textureHandle = 1;
    mip->state = 0;
    mip->kind = t->alpha ? 4 : 0;
    mip->useCount = 0;
    mip->textureBytes = uint32_t(t->texture.texels.size() * sizeof(uint32_t));
    mip->rowBytes0 = t->texture.width * 4;
    return true;
}

// Installed when the library is loaded, before any image operation.
struct DeviceInstaller {
    DeviceInstaller() {
        ImageDevice device = {};
        device.lockSurface = lockSurface;
        device.unlockSurface = unlockSurface;
        device.reportError = reportError;
        device.bitmapFillDevice = fillDevice;
        device.scrapBitmap = scrapBitmap;
        device.lockScreen = lockBitmap;
        device.canMipMap = canMipMap;
        device.mipMakeTexture = mipMakeTexture;
        device.mipReleaseTexture = mipReleaseTexture;
        imageSetDevice(&device);
    }
} s_installer;

} // namespace

const SgTexture* mipTexture(const Mip* mip) {
    const MipTexture* t = mip ? static_cast<const MipTexture*>(mip->systemSurface) : nullptr;
    return t ? &t->texture : nullptr;
}

bool mipTextureHasAlpha(const Mip* mip) {
    const MipTexture* t = mip ? static_cast<const MipTexture*>(mip->systemSurface) : nullptr;
    return t && t->alpha;
}

} // namespace vs
