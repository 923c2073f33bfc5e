// The image half's library state, its messages and the device table.
#include "raster/image/image_local.h"

#include <cstdarg>
#include <cstdio>

namespace img {

// The table is held by value, so the caller's copy need not outlive imageSetDevice. Its entries
// can be null, which is why lockTarget tests each function before calling it.
ImageDevice g_device;
Palette* g_palette;
Colormap* g_colormap;
Mip* g_mip;
#if defined(RASTER_VARIANT_D3D)
Mip* g_drawMip;
#endif
uint32_t g_fontColour;
uint16_t g_font565, g_font555;

namespace {
#if defined(RASTER_VARIANT_D3D)
constexpr const char* PREFIX = "D3D: ";
#else
constexpr const char* PREFIX = "";
#endif

void emit(bool isError, const char* format, va_list args) {
    // A message is cut at 511 characters plus the terminator. The length is measured after the
    // cut, so a message that lost its own newline still gets one.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    size_t n = std::strlen(text);
    // The test on n comes first so that an empty message does not read text[-1].
    const char* end = n && text[n - 1] == '\n' ? "" : "\n";
#if defined(RASTER_VARIANT_D3D)
    if (isError) {
        _Error("%s%s%s", PREFIX, text, end);
        return;
    }
#else
    (void)isError;
#endif
    DebugPrintf("%s%s%s", PREFIX, text, end);
}
} // namespace

void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(true, format, args);
    va_end(args);
}

void debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(false, format, args);
    va_end(args);
}

uint8_t* allocPixels(int32_t stride, int32_t height, bool clear) {
    if (stride <= 0 || height <= 0) return nullptr;
#if defined(RASTER_VARIANT_D3D)
    // Both factors are widened before the multiplication, so the product is not formed in 32 bits.
    size_t bytes = size_t(stride) * size_t(height);
#else
    // This variant allocates one spare row and one byte more: stride 8 and height 4 take 8 * 5 + 1
    // = 41 bytes.
    size_t bytes = size_t(stride) * size_t(height + 1) + 1;
#endif
    // The block comes from the C allocator, so it must go back through free. Unless clear is set,
    // its contents are indeterminate.
    return static_cast<uint8_t*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
}

// The pointers are nulled after freeing, so a second call does nothing.
void freeMaps(Bitmap* b) {
#if defined(RASTER_VARIANT_D3D)
    std::free(b->colormap);
    std::free(b->palette);
    b->colormap = nullptr;
    b->palette = nullptr;
#else
    std::free(b->map);
    b->map = nullptr;
#endif
}

// The record is wiped without freeing anything, so pointers it still owns must be released first.
// The pixels pointer is left null for the caller to set.
void initRecord(Bitmap* b, PixelType type, int32_t width, int32_t height, int32_t stride) {
    std::memset(b, 0, sizeof *b);
    b->pixelType = type;
    b->width = width;
    b->height = height;
    b->stride = stride;
#if defined(RASTER_VARIANT_D3D)
    // The clip's far edges are inclusive: a width of 64 gives 63.
    b->clip[2] = width - 1;
    b->clip[3] = height - 1;
#endif
}

} // namespace img

using namespace img;

extern "C" {

uint16_t g_image565[256];
uint16_t g_image555[256];

void imageSetDevice(const ImageDevice* device) {
    g_device = device ? *device : ImageDevice{};
}

uint32_t imageResolveColour(uint32_t colour) {
    // Values below 256 are palette indices, so a very dark blue such as 0x0000FF is read as index
    // 255. Larger values pass through with their top byte intact, while palette entries lose
    // theirs.
    if (colour >= 256) return colour;
    return g_palette ? g_palette->entries[colour] & 0xFFFFFF : 0;
}

uint32_t imageFontColour(void) {
    return g_fontColour;
}

#if defined(RASTER_VARIANT_D3D)
Mip* imageDrawMip(void) {
    return g_drawMip;
}
#endif

int32_t imageStride(PixelType type, int32_t width) {
    // A refused type or width gives 0, which allocPixels in turn rejects.
    if (width < 0 || type > PIXEL_GLYPH) return 0;
    // Rows are padded to a multiple of four bytes: 5 one-byte pixels take 8, and 3 two-byte pixels
    // take 6 rounded up to 8. Four-byte pixels need no padding.
    switch (bytesPerPixel(type)) {
    case 1: return (width + 3) & ~3;
    case 2: return (2 * width + 3) & ~3;
    default: return 4 * width;
    }
}

int32_t imageCeilLog2(int32_t n) {
    // Both 0 and 1 give 0, 5 gives 3, and the largest accepted size, 2048, gives 11.
    if (n < 0 || n > 2048) return -1;
    int32_t k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

} // extern "C"
