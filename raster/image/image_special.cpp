// Special bitmaps: an 8-bit picture with transparent holes, run-length coded for one
// position of one device target, so drawing it is block moves and skips.
#include "raster/image/image_local.h"

#include <vector>

using namespace img;

namespace {

int16_t* streamOf(SpecialBitmap* s) {
    return reinterpret_cast<int16_t*>(s + 1);
}

// Locks the target's surface; 0 or the device's failure code.
int32_t lockTarget(Bitmap* target, SurfaceLock* sl) {
    if (!target || !isDevice(target) || !g_device.lockSurface) return -1;
    int32_t code = g_device.lockSurface(target, sl);
    if (code != 0 && g_device.reportError) g_device.reportError(code);
    return code;
}

void unlockTarget(Bitmap* target) {
    if (g_device.unlockSurface) g_device.unlockSurface(target);
}

struct Encoder {
    std::vector<int16_t> words;
    std::vector<int16_t> opaque;
    int64_t skip = 0; // transparent pixels pending

    void flushSkip() {
        // A word holds at most 32767: long skips become several words.
        while (skip > 0) {
            int64_t n = skip < 16383 ? skip : 16383;
            words.push_back(int16_t(-2 * n));
            skip -= n;
        }
    }
    void flushOpaque() {
        for (size_t at = 0; at < opaque.size();) {
            size_t n = opaque.size() - at < 32767 ? opaque.size() - at : 32767;
            words.push_back(int16_t(n));
            words.insert(words.end(), opaque.begin() + ptrdiff_t(at),
                         opaque.begin() + ptrdiff_t(at + n));
            at += n;
        }
        opaque.clear();
    }
};

} // namespace

extern "C" {

SpecialBitmap* bitmapCreateSpecial(Bitmap* source, Bitmap* target, int32_t x, int32_t y) {
    if (!source || !source->pixels || bytesPerPixel(source->pixelType) != 1) return nullptr;
    SurfaceLock sl;
    if (lockTarget(target, &sl) != 0) return nullptr;
    unlockTarget(target);
    // The picture must land inside the surface it is made for.
    const int64_t px = int64_t(target->xOffset) + x, py = int64_t(target->yOffset) + y;
    if (px < 0 || py < 0 || px + source->width > sl.width || py + source->height > sl.height ||
        sl.pitch < 2 * sl.width) {
        error("Special bitmap outside its target in bmSpecial create");
        return nullptr;
    }
    const uint16_t* table = target->pixelType == PIXEL_1555 ? g_image555 : g_image565;
    const int64_t gap = sl.pitch / 2 - source->width;
    Encoder e;
    for (int32_t row = 0; row < source->height; ++row) {
        const uint8_t* s = source->pixels + ptrdiff_t(row) * source->stride;
        for (int32_t i = 0; i < source->width; ++i) {
            if (!s[i]) {
                e.flushOpaque();
                ++e.skip;
            } else {
                e.flushSkip();
                e.opaque.push_back(int16_t(table[s[i]]));
            }
        }
        if (gap > 0) {
            e.flushOpaque();
            e.skip += gap;
        }
    }
    e.flushOpaque(); // a trailing transparent run is dropped
    e.words.push_back(0);
    e.words.push_back(0);
    SpecialBitmap* sb = static_cast<SpecialBitmap*>(
        std::malloc(sizeof(SpecialBitmap) + e.words.size() * sizeof(int16_t)));
    if (!sb) {
        error("Mem alloc failed in bmSpecial create");
        return nullptr;
    }
    sb->offset = int32_t(sl.pitch * py + 2 * px);
    sb->kind = 4;
    sb->pitch = sl.pitch;
    sb->count = int32_t(e.words.size());
    std::memcpy(streamOf(sb), e.words.data(), e.words.size() * sizeof(int16_t));
    return sb;
}

int32_t bitmapDrawSpecial(Bitmap* target, SpecialBitmap* special) {
    if (!special) return -1;
    SurfaceLock sl;
    int32_t code = lockTarget(target, &sl);
    if (code != 0) return code;
    const int16_t* w = streamOf(special);
    const int64_t size = int64_t(sl.pitch) * sl.height;
    int64_t at = special->offset;
    // Drawn only where it was made for; every move stays inside the surface.
    if (sl.pitch == special->pitch) {
        for (int32_t i = 0; i < special->count && w[i] != 0;) {
            int32_t n = w[i++];
            if (n < 0) {
                at -= n;
                continue;
            }
            if (i + n > special->count || at < 0 || at + 2 * n > size) break;
            std::memcpy(sl.pixels + at, w + i, size_t(n) * 2);
            at += 2 * n;
            i += n;
        }
    }
    unlockTarget(target);
    return 0;
}

void bitmapFreeSpecial(SpecialBitmap* special) {
    std::free(special);
}

} // extern "C"
