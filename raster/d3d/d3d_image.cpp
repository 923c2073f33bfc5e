// The table through which the image half reaches the device: surface locks of the back
// buffer and its views, the device fill, the scrap bitmap, palette changes and textures.
#include "raster/d3d/d3d_local.h"

namespace d3d {
namespace {

int32_t lockSurface(Bitmap* bitmap, SurfaceLock* out) {
    DdSurface* s = liveSurface(bitmap);
    DdSurfaceDesc desc;
    const DdResult r = s ? s->lock(&desc, DD_LOCK_WAIT) : DDERR_SURFACELOST;
    if (r != DD_OK) return r;
    out->pixels = static_cast<uint8_t*>(desc.pixels);
    out->pitch = desc.pitch;
    out->width = desc.width;
    out->height = desc.height;
    return 0;
}

void unlockSurface(Bitmap* bitmap) {
    if (DdSurface* s = liveSurface(bitmap)) s->unlock();
}

Bitmap* scrapBitmap() {
    return g_display.modes.scrap;
}

bool canMipMap() {
    return g_display.canMipMap;
}

// Installed when the library is loaded, before any image operation.
struct DeviceInstaller {
    DeviceInstaller() {
        ImageDevice device = {};
        device.lockSurface = lockSurface;
        device.unlockSurface = unlockSurface;
        device.reportError = reportError;
        device.bitmapFillDevice = deviceFill;
        device.scrapBitmap = scrapBitmap;
        device.lockScreen = lockBitmap;
        device.canMipMap = canMipMap;
        device.mipMakeTexture = mipMakeTexture;
        device.mipReleaseTexture = mipReleaseTexture;
        imageSetDevice(&device);
    }
} s_installer;

} // namespace
} // namespace d3d
