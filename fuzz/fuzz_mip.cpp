// Mip files: the image half's "MIP " reader (and vexglide's older unchunked one), every
// level copied out, the mip made current and written back. Built for both record variants.
#include "fuzz/fuzz.h"

#include "raster/image/image.h"

#include <cstdlib>
#include <string>

namespace {

// Allocated once at start-up and shared by every input; each level copied out is drawn over what
// earlier ones left.
Bitmap* s_target;

// Mips of the pixel types the game uses, as seeds.
void writeSeeds() {
    const PixelType types[] = {PIXEL_PAL8, PIXEL_CMAP4, PIXEL_565, PIXEL_4444};
    for (PixelType t : types) {
        Bitmap* b = nullptr;
        // The last argument is true for types up to PIXEL_PAL8_KEY, so it relies on the order of
        // the PixelType values. A type that cannot be allocated gets no seed.
        if (!bitmapAlloc(&b, t, 32, 16, t <= PIXEL_PAL8_KEY)) continue;
        // The mask keeps each value from 0 to 15 in every type; x = 3, y = 2 gives 23 & 15 = 7.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) imageDrawPixel(b, uint32_t(x * 7 + y) & 15, x, y);
        Mip* m = nullptr;
        if (!mipCreate(&m, b, 4, t <= PIXEL_CMAP4_KEY) || !m) {
            bitmapFree(b);
            continue;
        }
        m->keep = 1;
        file_tag* f = nullptr;
        fuzz::enter();
        if (!libfileCreate(&f, "seed.mip") || !mipWrite(f, m, nullptr, nullptr)) std::exit(1);
        // Closed before keepSeed takes the file, so that what it takes is complete.
        libfileClose(f);
        fuzz::keepSeed("seed.mip", "type" + std::to_string(int(t)) + ".mip");
        mipFree(m);
        bitmapFree(b);
    }
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (!bitmapAlloc(&s_target, PIXEL_565, 256, 256, false)) return 1;
    if (fuzz::seedFolder()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("m.mip", data, size);
    fuzz::enter();
    // Each pass opens the file afresh, so both loads start from its first byte.
    for (bool keep : {true, false}) {
        file_tag* f = nullptr;
        if (!libfileOpenRead(&f, "m.mip")) return 0;
        Mip* m = nullptr;
        const bool ok = mipLoad(&m, f, keep) && m;
        // Closed before the result is looked at, so that a refused mip does not leave the file
        // open.
        libfileClose(f);
        if (!ok) continue;
        mipWidth(m);
        mipHeight(m);
        mipLogWidth(m);
        mipLogHeight(m);
        // The negative x offset puts part of each level outside the target, so the copy has to
        // clip.
        for (int32_t level = 0; level < mipLevels(m); ++level)
            mipCopyBitmap(s_target, -3, 7, m, level);
        mipSetCurrent(m);
        mipSetColor(m, 17);
        // The mip must stop being current before it is unloaded below.
        mipSetCurrent(nullptr);
        if (keep) {
            file_tag* out = nullptr;
            if (libfileCreate(&out, "back.mip")) {
                mipWrite(out, m, nullptr, nullptr);
                libfileClose(out);
            }
        }
        mipUnload(m);
    }
    return 0;
}
