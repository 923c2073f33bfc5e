// Single pixels, rectangle fills, stepped lines through a surface lock, lines and fills as
// device primitives, and the debug text in the 8 x 8 font. Every operation stays inside the
// bitmap it is given.
#include "raster/d3d/d3d_local.h"
#include "platform/softgpu/softgpu.h"

#include <cstring>

namespace d3d {
namespace {

inline bool is16(PixelType t) {
    return t == PIXEL_565 || t == PIXEL_1555;
}

// Bytes one pixel occupies in memory. The first test relies on the 16-bit types being numbered
// together from PIXEL_565 to PIXEL_4444. PIXEL_888 counts as 4 bytes, the same as PIXEL_8888, and
// a type not named here counts as 1.
int32_t bytesOf(PixelType type) {
    if (type >= PIXEL_565 && type <= PIXEL_4444) return 2;
    return type == PIXEL_888 || type == PIXEL_8888 ? 4 : 1;
}

// The bitmap with reachable pixels: a memory bitmap as it is, a view of the back buffer
// through a lock of the surface (locked then tells that unlockView must follow).
bool pixelView(Bitmap* b, Bitmap* out, bool* locked,
               const char* failure = "lockDeviceSurface() failed") {
    *locked = false;
    if (!b) return false;
    *out = *b;
    // A memory bitmap needs no lock, so it succeeds with locked still false, and a later
    // unlockView does nothing.
    if (!(b->flags & BITMAP_DEVICE)) return b->pixels != nullptr;
    DdSurface* s = liveSurface(b);
    DdSurfaceDesc desc;
    if (lockDeviceSurface(s, &desc, failure) != DD_OK) return false;
    // The bitmap's window must lie wholly within the locked surface, or the pointer formed below
    // would reach outside it. The sums are 64-bit so that a large offset cannot wrap round and
    // pass the test.
    if (b->xOffset < 0 || b->yOffset < 0 || int64_t(b->xOffset) + b->width > desc.width ||
        int64_t(b->yOffset) + b->height > desc.height) {
        // The caller is told locked is false and will not unlock, so the lock has to be released
        // here.
        s->unlock();
        return false;
    }
    // The view's pixel pointer already includes the offsets, so users of the view count from the
    // bitmap's own corner. With a pitch of 1280 and 16-bit pixels, offsets of 10 and 2 give 2 *
    // 1280 + 10 * 2 = 2580 bytes.
    out->pixels = static_cast<uint8_t*>(desc.pixels) + ptrdiff_t(b->yOffset) * desc.pitch +
                  ptrdiff_t(b->xOffset) * bytesOf(b->pixelType);
    out->stride = desc.pitch;
    *locked = true;
    return true;
}

// Pairs with a pixelView that succeeded; takes the original bitmap, not the view, because the
// surface is looked up from it again.
void unlockView(Bitmap* b, bool locked) {
    if (!locked) return;
    if (DdSurface* s = liveSurface(b)) s->unlock();
}

// Every type other than the two 16-bit ones is described as Index8, so a caller must rule out
// wider pixels itself.
SgTarget targetOf(const Bitmap& view) {
    SgTarget t;
    t.pixels = view.pixels;
    t.width = view.width;
    t.height = view.height;
    t.stride = view.stride;
    t.format = view.pixelType == PIXEL_565    ? SgFormat::Rgb565
               : view.pixelType == PIXEL_1555 ? SgFormat::Rgb555
                                              : SgFormat::Index8;
    return t;
}

// The quadrilateral of a device fill, flat and opaque.
void fillQuad(float x0, float y0, float x1, float y1, uint32_t colour, const char* caller) {
    D3dTLVertex v[4];
    // The corners run round the edge, so the fan splits into triangles 0-1-2 and 0-2-3, which
    // cover the rectangle without overlapping.
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 1.0f, 1.0f, colour, 0, 0.0f, 0.0f};
    D3dDevice* device = g_display.device;
    if (!device) return;
    device->setRenderState(D3dState::AlphaBlendEnable, 0);
    device->setRenderState(D3dState::ShadeMode, D3D_SHADE_FLAT);
    device->setRenderState(D3dState::SpecularEnable, 0);
    setTextureHandle(0);
    const DdResult r = drawPrimitive(D3dPrimitive::TriangleFan, v, 4);
    if (r != DD_OK) fail(caller, r);
}

} // namespace

// Only the low byte of the index counts: 0x1FF reads entry 255. Any type but PIXEL_565 gets the
// 555 table, so callers check for a 16-bit type first.
uint16_t tableValue(PixelType type, uint32_t index) {
    return type == PIXEL_565 ? g_image565[index & 0xFF] : g_image555[index & 0xFF];
}

void drawDebugTextOn(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
                     bool transparent) {
    if (!text || !bitmap || !is16(bitmap->pixelType) || !(bitmap->flags & BITMAP_DEVICE)) return;
    Bitmap view;
    bool locked;
    if (!pixelView(bitmap, &view, &locked, "drawChar() failed to lock surface")) return;
    imageDebugText(&view, tableValue(bitmap->pixelType, colour), x, y, text, transparent);
    unlockView(bitmap, locked);
}

// bitmapFill of a device bitmap: one flat rectangle over its clip rectangle.
void deviceFill(Bitmap* bitmap, uint32_t colour) {
    if (!bitmap || !liveSurface(bitmap)) return;
    const uint32_t c = imageResolveColour(colour);
    // The clip rectangle includes its last column and row, while the quad ends at its far edge,
    // hence the + 1: a clip of 0 to 639 becomes a quad from 0 to 640.
    fillQuad(float(bitmap->clip[0]) + bitmap->originX, float(bitmap->clip[1]) + bitmap->originY,
             float(bitmap->clip[2]) + bitmap->originX + 1,
             float(bitmap->clip[3]) + bitmap->originY + 1, c,
             "bitmapFill() DrawPrimitive() failed");
}

} // namespace d3d

using namespace d3d;

extern "C" {

// Returns 0 when the pixels can't be reached, which a caller can't tell from a pixel whose value
// is 0. On a device bitmap each call locks and unlocks the surface.
uint32_t readPixel(Bitmap* bitmap, int32_t x, int32_t y) {
    Bitmap view;
    bool locked;
    if (!pixelView(bitmap, &view, &locked)) return 0;
    const uint32_t v = imageReadPixel(&view, x, y);
    unlockView(bitmap, locked);
    return v;
}

void drawPixel(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y) {
    Bitmap view;
    bool locked;
    if (!pixelView(bitmap, &view, &locked)) return;
    imageDrawPixel(&view, colour, x, y);
    unlockView(bitmap, locked);
}

// Any of the three outputs may be null. The others are always written, with zeros if the pixels
// can't be reached.
void readPixelRGB(Bitmap* bitmap, int32_t x, int32_t y, uint8_t* red, uint8_t* green,
                  uint8_t* blue) {
    uint8_t r = 0, g = 0, b = 0;
    Bitmap view;
    bool locked;
    if (pixelView(bitmap, &view, &locked)) {
        imageReadPixelRGB(&view, bitmap, x, y, &r, &g, &b);
        unlockView(bitmap, locked);
    }
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
}

void fillRect(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, int32_t width,
              int32_t height) {
    if (!bitmap || width <= 0 || height <= 0) return;
    // The rectangle stays inside the bitmap.
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // The far edges are exclusive and computed in 64 bits, so x + width can't overflow. With x =
    // -5 and width = 20 the fill covers columns 0 to 14.
    int64_t x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    if (x1 > bitmap->width) x1 = bitmap->width;
    if (y1 > bitmap->height) y1 = bitmap->height;
    if (x0 >= x1 || y0 >= y1) return;
    if (!(bitmap->flags & BITMAP_DEVICE)) {
        if (!bitmap->pixels) return;
        SgTarget t = targetOf(*bitmap);
        // Lets through 565, 1555 and one-byte types. PIXEL_4444 has 2 bytes but fails is16, and
        // the 4-byte types match neither size, so they are left untouched.
        if (bytesOf(bitmap->pixelType) != (is16(bitmap->pixelType) ? 2 : 1)) return;
        const uint32_t pixel =
            is16(bitmap->pixelType) ? tableValue(bitmap->pixelType, colour) : colour & 0xFF;
        sgFillRect(t, {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)}, pixel);
        return;
    }
    if (!is16(bitmap->pixelType)) return;
    DdSurface* s = liveSurface(bitmap);
    if (!s) return;
    // On the device a colour below 256 is a table index, and a larger one is a ready 16-bit pixel:
    // 0xF800 is written as it stands.
    const uint32_t pixel = colour >= 256 ? colour & 0xFFFF : tableValue(bitmap->pixelType, colour);
    // The blit addresses the whole surface, so the bitmap's offsets are added here; paths through
    // pixelView have them in the pointer already.
    const DdRect r{int32_t(x0) + bitmap->xOffset, int32_t(y0) + bitmap->yOffset,
                   int32_t(x1) + bitmap->xOffset, int32_t(y1) + bitmap->yOffset};
    const DdResult res = s->blt(&r, DD_BLT_COLORFILL, pixel);
    if (res != DD_OK) fail("fillRect() Blt() failed", res);
}

void drawLine(Bitmap* bitmap, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!bitmap || !(bitmap->flags & BITMAP_DEVICE)) return;
    Bitmap view;
    bool locked;
    if (!pixelView(bitmap, &view, &locked, "drawLine() failed to lock surface")) return;
    // Stepped from the first end by the shared rule, both ends set, inside the bitmap.
    if (is16(bitmap->pixelType))
        sgStepLine(targetOf(view), x0, y0, x1, y1, tableValue(bitmap->pixelType, colour));
    // Outside the type test, so that the lock is released even when no line was drawn.
    unlockView(bitmap, locked);
}

void aaLine(Bitmap* bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
    if (!bitmap || !liveSurface(bitmap) || !g_display.device) return;
    // Blending is on for this line, so a table colour is given full alpha; a colour of 256 or more
    // keeps the alpha in its own top byte.
    const uint32_t c = colour < 256 ? 0xFF000000u | imageResolveColour(colour) : colour;
    const float ox = bitmap->originX, oy = bitmap->originY;
    // Coordinates are 16.16 fixed point, so 0x18000 becomes 1.5, and the fraction reaches the
    // device instead of being rounded off.
    D3dTLVertex v[2] = {
        {float(x0) / 65536.0f + ox, float(y0) / 65536.0f + oy, 1.0f, 1.0f, c, 0, 0.0f, 0.0f},
        {float(x1) / 65536.0f + ox, float(y1) / 65536.0f + oy, 1.0f, 1.0f, c, 0, 0.0f, 0.0f}};
    D3dDevice* device = g_display.device;
    device->setRenderState(D3dState::AlphaBlendEnable, 1);
    device->setRenderState(D3dState::ShadeMode, D3D_SHADE_GOURAUD);
    device->setRenderState(D3dState::SpecularEnable, 0);
    setTextureHandle(0);
    const DdResult r = drawPrimitive(D3dPrimitive::LineList, v, 2);
    if (r != DD_OK) fail("aaLine() DrawPrimitive() failed", r);
}

void aaTriangle(Bitmap*, uint32_t, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16) {}

void drawDebugText(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
                   bool transparent) {
    drawDebugTextOn(bitmap, colour, x, y, text, transparent);
}

} // extern "C"
