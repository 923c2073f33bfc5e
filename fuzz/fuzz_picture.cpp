// Pictures: the image half's readers of PCX, TGA and "BMAP" files (told apart by content,
// as bitmapLoad does), their palettes and colormaps, and the bitmap copies, scalings and
// mips made from what was read. Built once per seed set (fuzz_pcx, fuzz_tga, fuzz_bmap).
#include "fuzz/fuzz.h"

#include "raster/image/image.h"

#include <cstdlib>
#include <string>

namespace {

Bitmap* s_target; // a 16-bit and an 8-bit screen-sized target
Bitmap* s_target8;
Palette* s_palette; // current whenever a loaded palette is not

bool reopen(file_tag* f) {
    return libfileSeekFromStart(f, 0);
}

void use(Bitmap* b) {
    const int32_t w = bitmapWidth(b), h = bitmapHeight(b);
    const PixelType type = bitmapPixelType(b);
    if (w > 0 && h > 0) {
        imageReadPixel(b, 0, 0);
        imageReadPixel(b, w - 1, h - 1);
        colorR(b, imageReadPixel(b, w / 2, h / 2));
    }
    Bitmap* target = type <= PIXEL_PAL8_KEY ? s_target8 : s_target;
    bitmapCopy(target, -w / 2, -h / 2, b);
    bitmapCopy(target, bitmapWidth(target) - w / 2, 3, b);
    bitmapScale(target, 5, 5, b, 0x8000, 0x18000);
    BitmapInstance* part = nullptr;
    if (bitmapInstanceAlloc(&part, b, w / 4, h / 4, w / 2, h / 2) && part) {
        bitmapCopy(target, 1, 1, part);
        bitmapInstanceFree(part);
    }
    Mip* mip = nullptr;
    if (mipCreate(&mip, b, 4, type <= PIXEL_CMAP4_KEY) && mip) {
        for (int32_t level = 0; level < mipLevels(mip); ++level)
            mipCopyBitmap(target, 2, 2, mip, level);
        mipFree(mip);
    }
}

// Seeds: "BMAP" files of every pixel type the writer takes, PCX with its palette, and TGA
// in both forms, all small.
void writeSeeds() {
    fuzz::enter();
    for (PixelType t = PIXEL_CMAP4; t <= PIXEL_GLYPH; ++t) {
        Bitmap* b = nullptr;
        if (!bitmapAlloc(&b, t, 13, 7, t <= PIXEL_PAL8_KEY)) continue;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x) imageDrawPixel(b, uint32_t(x * 37 + y * 11), x, y);
        file_tag* f = nullptr;
        if (libfileCreate(&f, "seed") && bitmapWrite(f, b)) {
            libfileClose(f);
            fuzz::keepSeed("seed", "bmap" + std::to_string(int(t)));
        } else if (f) {
            libfileClose(f);
        }
        if (t == PIXEL_PAL8 && libfileCreate(&f, "seed")) {
            const bool ok = bitmapWritePcx(f, b, b->palette);
            libfileClose(f);
            if (ok) fuzz::keepSeed("seed", "seed.pcx");
        }
        if (t == PIXEL_1555) {
            for (bool rle : {false, true}) {
                if (!libfileCreate(&f, "seed")) std::exit(1);
                const bool ok = tgaWriteBitmap(b, f, rle, false, 16);
                libfileClose(f);
                if (ok) fuzz::keepSeed("seed", rle ? "rle.tga" : "raw.tga");
            }
        }
        bitmapFree(b);
    }
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (!bitmapAlloc(&s_target, PIXEL_565, 320, 240, false) ||
        !bitmapAlloc(&s_target8, PIXEL_PAL8, 320, 240, true) || !paletteAlloc(&s_palette))
        return 1;
    for (int32_t i = 0; i < 256; ++i)
        paletteSetEntry(s_palette, i, 0xFF000000u | uint32_t(i * 0x10101));
    paletteSetCurrent(s_palette, 0, 256);
    if (fuzz::seedFolder()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("p.img", data, size);
    fuzz::enter();
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "p.img")) return 0;
    Bitmap* b = nullptr;
    for (bool transparent : {false, true}) {
        if (reopen(f) && bitmapLoad(&b, f, transparent) && b) {
            use(b);
            bitmapUnload(b);
        }
    }
    if (reopen(f) && bitmapLoad4(&b, f, true) && b) {
        use(b);
        bitmapUnload(b);
    }
    if (reopen(f) && bitmapLoad8a(&b, f) && b) {
        use(b);
        bitmapUnload(b);
    }
    Palette* p = nullptr;
    if (reopen(f) && paletteLoad(&p, f) && p) {
        paletteSetCurrent(p, 0, 256);
        paletteRGB(p, 10, 20, 30);
        paletteSetCurrent(s_palette, 0, 256);
        paletteUnload(p);
    }
    Colormap* c = nullptr;
    if (reopen(f) && colormapLoad(&c, f) && c) colormapUnload(c);
    libfileClose(f);
    return 0;
}
