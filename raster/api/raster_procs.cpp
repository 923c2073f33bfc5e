// The game's table of bound raster entry points, and the names a binder looks up.
#include "raster/api/raster.h"

RasterProcs g_rasterProcs;

namespace {
constexpr bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The entries the program starts without.
constexpr bool isOptional(const char* name) {
    return sameName(name, "rasterSetDevice") || sameName(name, "bitmapSetConversionPalette") ||
           sameName(name, "SetDedicatedMode");
}
} // namespace

#define RASTER_PROC_NAME(ret, name, params, args)                                                  \
    {#name, isOptional(#name), offsetof(RasterProcs, name)},
const RasterProcName g_rasterProcNames[RASTER_PROC_COUNT] = {RASTER_API_ENTRIES(RASTER_PROC_NAME)};
#undef RASTER_PROC_NAME

bool rasterBitmapLoad(Bitmap** out, file_tag* f) {
    return bitmapLoad(out, f, false);
}

bool rasterBitmapLoadEx(Bitmap** out, file_tag* f, int32_t flag) {
    return bitmapLoad(out, f, flag != 0);
}
