// Single pixels, rectangle fills, stepped and sub-pixel lines, and the debug text. Every
// operation stays inside the bitmap it is given (the polygon-like aaLine inside the screen).
#include "raster/soft/soft_local.h"

#include <cstring>

namespace vs {

namespace {

// The last accepted case is a range over the enum's order: a type inserted before PIXEL_PAL8_KEY
// would be drawn as 8-bit indices. Types that match no case make bitmapTarget fail.
bool formatOf(PixelType type, SgFormat* out) {
    if (type == PIXEL_565)
        *out = SgFormat::Rgb565;
    else if (type == PIXEL_1555)
        *out = SgFormat::Rgb555;
    else if (type <= PIXEL_PAL8_KEY)
        *out = SgFormat::Index8;
    else
        return false;
    return true;
}

int32_t bytesOf(PixelType type) {
    // Another range over the enum's order. PIXEL_888 is stored in four bytes, not three.
    if (type >= PIXEL_565 && type <= PIXEL_4444) return 2;
    return type == PIXEL_888 || type == PIXEL_8888 ? 4 : 1;
}

inline int32_t clampTo32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

} // namespace

namespace {

// The bitmap's pixels as a record, without flushing.
bool viewOf(Bitmap* b, Bitmap* out) {
    if (!b) return false;
    *out = *b;
    // The record has already been copied by now, so out is overwritten even when the result is
    // false.
    if (!(b->flags & BITMAP_DEVICE)) return b->pixels != nullptr;
    const Display& d = g_display;
    // A view of the screen must lie inside the back buffer it was made from.
    if (!isScreenBitmap(b) || !d.video || b->xOffset < 0 || b->yOffset < 0 ||
        int64_t(b->xOffset) + b->width > d.width || int64_t(b->yOffset) + b->height > d.height)
        return false;
    // The offset is counted in bytes: with a pitch of 1280, a 16-bit view at (10, 2) starts 2 *
    // 1280 + 10 * 2 = 2580 bytes in.
    out->pixels = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(d.back.data())) +
                  ptrdiff_t(b->yOffset) * pitch() + ptrdiff_t(b->xOffset) * bytesOf(b->pixelType);
    out->stride = pitch();
    return true;
}

} // namespace

// For callers that touch memory directly. Without the flush, recorded drawing would be missing
// from reads and would later land over direct writes. bitmapTarget skips it because its drawing
// joins the same frame in order.
bool pixelView(Bitmap* b, Bitmap* out) {
    // The caller reaches the pixels itself.
    if (isScreenBitmap(b)) flushDrawing();
    return viewOf(b, out);
}

bool bitmapTarget(Bitmap* b, SgTarget* out) {
    Bitmap view;
    SgFormat format;
    if (!viewOf(b, &view) || !formatOf(b->pixelType, &format)) return false;
    out->pixels = view.pixels;
    out->width = view.width;
    out->height = view.height;
    out->stride = view.stride;
    out->format = format;
    // The clip leaves the right and bottom open, so the target's width and height are the bounds
    // there.
    out->clip = {0, 0, INT32_MAX, INT32_MAX};
    out->frame = nullptr;
    // A part of the screen is drawn into the screen's frame.
    SgTarget back;
    // Sharing the back buffer's frame keeps fills and lines in sequence with polygons. While a
    // lock is held, this call also flushes what was recorded earlier.
    if (isScreenBitmap(b) && backTarget(&back)) out->frame = back.frame;
    return true;
}

bool backTarget(SgTarget* out) {
    Display& d = g_display;
    if (!d.video) return false;
    SgTarget t;
    t.pixels = d.back.data();
    t.width = d.width;
    t.height = d.height;
    t.stride = pitch();
    t.format = SgFormat::Rgb565;
    if (d.locks > 0) {
        // Someone holds the pixels: what is drawn now must land now.
        flushDrawing();
        *out = t;
        return true;
    }
    // Recording begins once per back buffer, recognised by its address; later calls reuse the
    // stored target. endFraming clears the address, so the next call begins afresh even if the
    // address is the same.
    if (d.framedOn != d.back.data()) {
        if (!d.frame) d.frame = sgFrameCreate();
        d.framed = sgFrameBegin(d.frame, t);
        d.framedOn = d.back.data();
    }
    *out = d.framed;
    return true;
}

void flushDrawing(void) {
    // No frame exists until the first framed target is asked for.
    if (g_display.frame) sgFrameFlush(g_display.frame);
}

// The flush must come first, while the frame still refers to the old buffer. The frame object
// itself is kept for reuse.
void endFraming(void) {
    flushDrawing();
    g_display.framedOn = nullptr;
}

uint32_t pixelOf(PixelType type, uint32_t colour) {
    // For a 16-bit type, 200 is looked up in the table, while 0x1F800 is cut to the pixel value
    // 0xF800. Pixel values below 256 therefore cannot be given directly.
    if (type == PIXEL_565) return colour < 256 ? g_image565[colour] : colour & 0xFFFF;
    if (type == PIXEL_1555) return colour < 256 ? g_image555[colour] : colour & 0xFFFF;
    return colour & 0xFF;
}

void drawText(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
              bool transparent) {
    if (!text || !bitmap || (bitmap->pixelType != PIXEL_565 && bitmap->pixelType != PIXEL_1555) ||
        !(bitmap->flags & BITMAP_DEVICE))
        return;
    Bitmap view;
    // The colour is masked to a palette index here, so larger values do not act as raw pixels as
    // they do in fillRect.
    if (pixelView(bitmap, &view))
        imageDebugText(&view, uint16_t(pixelOf(bitmap->pixelType, colour & 0xFF)), x, y, text,
                       transparent);
}

} // namespace vs

using namespace vs;

extern "C" {

uint32_t readPixel(Bitmap* bitmap, int32_t x, int32_t y) {
    Bitmap view;
    // An unreachable bitmap reads as 0, which the caller cannot tell from a pixel of that value.
    return pixelView(bitmap, &view) ? imageReadPixel(&view, x, y) : 0;
}

void drawPixel(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y) {
    Bitmap view;
    if (pixelView(bitmap, &view)) imageDrawPixel(&view, colour, x, y);
}

void readPixelRGB(Bitmap* bitmap, int32_t x, int32_t y, uint8_t* red, uint8_t* green,
                  uint8_t* blue) {
    uint8_t r = 0, g = 0, b = 0;
    Bitmap view;
    if (pixelView(bitmap, &view)) imageReadPixelRGB(&view, bitmap, x, y, &r, &g, &b);
    // The locals start at zero, so an unreachable bitmap gives black, and a caller may pass null
    // for a channel it does not want.
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
}

void fillRect(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, int32_t width,
              int32_t height) {
    SgTarget t;
    if (width <= 0 || height <= 0 || !bitmapTarget(bitmap, &t)) return;
    // The far edges are summed in 64 bits and then clamped: x = 2147483640 with width 100 ends at
    // 2147483647 instead of wrapping negative.
    sgFillRect(t, {x, y, clampTo32(int64_t(x) + width), clampTo32(int64_t(y) + height)},
               pixelOf(bitmap->pixelType, colour));
}

void drawLine(Bitmap* bitmap, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Lines go only onto the screen, as the hardware drivers draw them.
    SgTarget t;
    if (!bitmap || !(bitmap->flags & BITMAP_DEVICE) ||
        (bitmap->pixelType != PIXEL_565 && bitmap->pixelType != PIXEL_1555) ||
        !bitmapTarget(bitmap, &t))
        return;
    sgStepLine(t, x0, y0, x1, y1, pixelOf(bitmap->pixelType, colour & 0xFF));
}

void drawDebugText(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
                   bool transparent) {
    drawText(bitmap, colour, x, y, text, transparent);
}

void aaLine(Bitmap* bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
    SgTarget t;
    if (!bitmap || !(bitmap->flags & BITMAP_DEVICE) || !backTarget(&t)) return;
    // An index becomes fully opaque, but a larger colour brings its own alpha, so 0x00FF0000 has
    // alpha 0.
    const uint32_t c = colour < 256 ? 0xFF000000u | imageResolveColour(colour) : colour;
    // This changes the state shared with drawPolygon and does not restore it. Polygons with flags
    // above 7 drawn afterwards inherit these settings.
    renderStatesLine();
    // Positions are relative to the bitmap's place on the screen; the whole screen clips.
    const float ox = bitmap->originX, oy = bitmap->originY;
    // Coordinates are 16.16 fixed point: 0x18000 is 1.5, and with an origin of 100 it becomes
    // 101.5.
    if (!sgLine(t, float(x0) / 65536.0f + ox, float(y0) / 65536.0f + oy, float(x1) / 65536.0f + ox,
                float(y1) / 65536.0f + oy, c, SgLineMode::Plain))
        _Error("D3D: aaLine() DrawPrimitive() failed\n");
}

void aaTriangle(Bitmap*, uint32_t, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16) {}

} // extern "C"
