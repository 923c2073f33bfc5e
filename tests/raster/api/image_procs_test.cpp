// The game side over the image half without a loaded library, as the data kit uses it:
// rasterImageFillProcs fills the table and the wrappers reach the image functions.
#include <gtest/gtest.h>

#include "raster/api/raster.h"

TEST(RasterImageFillProcs, FillsTheImageHalfOnly) {
    RasterProcs procs{};
    rasterImageFillProcs(&procs);
    EXPECT_NE(procs.bitmapAlloc, nullptr);
    EXPECT_NE(procs.mipLoad, nullptr);
    EXPECT_NE(procs.colorSubsetRGB, nullptr);
    EXPECT_NE(procs.paletteLoad, nullptr);
    EXPECT_EQ(procs.rasterBegin, nullptr);
    EXPECT_EQ(procs.screenDisplay, nullptr);
    EXPECT_EQ(procs.polyEnd, nullptr);
    EXPECT_EQ(procs.drawPixel, nullptr);
    EXPECT_EQ(procs.bitmapSetConversionPalette, nullptr);
}

TEST(RasterImageFillProcs, WrappersCallTheImageHalf) {
    RasterProcs saved = g_rasterProcs;
    rasterImageFillProcs(&g_rasterProcs);
    Bitmap* b = nullptr;
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 5, 3, true));
    EXPECT_EQ(bitmapWidth(b), 5);
    EXPECT_EQ(bitmapPixelType(b), PIXEL_PAL8);
    uint32_t entries[4] = {1, 2, 3, 4};
    EXPECT_TRUE(bitmapSetPalette(b, entries, 0, 4));
    bitmapFree(b);
    g_rasterProcs = saved;
}
