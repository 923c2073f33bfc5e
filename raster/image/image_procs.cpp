// rasterImageFillProcs: the image half's entries of RasterProcs, for users that take
// images without loading a rasteriser library.
#include "raster/image/image_local.h"

// Fills a caller's RasterProcs table with the addresses of the bitmap, mip, colormap, palette and
// colour functions. The list applies a macro X to each name, and rasterImageFillProcs supplies an
// X that assigns one entry. A name added here must therefore be both a visible function and a
// RasterProcs member of matching type, or the build fails.
#define IMAGE_HALF_ENTRIES(X)                                                                      \
    X(bitmapWidth)                                                                                 \
    X(bitmapHeight)                                                                                \
    X(bitmapPixelType)                                                                             \
    X(bitmapGetColormap)                                                                           \
    X(bitmapSetColormap) X(bitmapGetPalette) X(bitmapSetPalette) X(bitmapCopy)                     \
        X(bitmapCopyCharacter) X(bitmapScale) X(bitmapFill) X(bitmapCreateSpecial) X(              \
            bitmapFreeSpecial) X(bitmapDrawSpecial) X(bitmapFree) X(bitmapAlloc) X(bitmapInstance) \
            X(bitmapInstanceFree) X(bitmapInstanceAlloc) X(bitmapRead) X(bitmapWrite) X(           \
                bitmapWritePcx) X(bitmapUnload) X(bitmapLoad) X(bitmapLoad4) X(bitmapLoad8a)       \
                X(bitmapSetFontColor) X(mipWidth) X(mipHeight) X(mipLogWidth) X(mipLogHeight) X(   \
                    mipLevels) X(mipGetCurrent) X(mipSetCurrent) X(mipSetColor) X(mipCopyBitmap)   \
                    X(mipFree) X(mipCreate) X(mipCreateFromSubset) X(mipWrite) X(mipUnload) X(     \
                        mipLoad) X(colormapSetEntry) X(colormapGetEntry) X(colormapGetCurrent)     \
                        X(colormapSetCurrent) X(colormapFree) X(colormapAlloc) X(colormapRead)     \
                            X(colormapWrite) X(colormapUnload) X(colormapLoad) X(paletteGetEntry)  \
                                X(paletteSetEntry) X(paletteR) X(paletteG) X(paletteB) X(paletteA) \
                                    X(paletteRGB) X(paletteSubsetRGB) X(paletteRGBA)               \
                                        X(paletteSetCurrent) X(paletteGetCurrent)                  \
                                            X(paletteSetCurrentFromBitmap) X(paletteFree)          \
                                                X(paletteAlloc) X(paletteRead) X(paletteWrite)     \
                                                    X(paletteUnload) X(paletteLoad) X(colorR)      \
                                                        X(colorG) X(colorB) X(colorA) X(colorRGB)  \
                                                            X(colorRGBA) X(colorSubsetRGB)

// Does nothing for a null table. Members not in the list keep whatever the caller had in them, so
// a table that was not initialised beforehand can still hold undefined entries afterwards.
extern "C" void rasterImageFillProcs(RasterProcs* procs) {
    if (!procs) return;
// For bitmapWidth this expands to procs->bitmapWidth = &bitmapWidth; with the semicolon included,
// because the list puts nothing between its entries.
#define IMAGE_FILL(name) procs->name = &name;
    // colormapSetCurrentFromBitmap, which is compiled only for the Glide variant, is not in the
    // list and so is not set here.
    IMAGE_HALF_ENTRIES(IMAGE_FILL)
#undef IMAGE_FILL
}
