// What the libraries that draw as Direct3D does (vexd3d, and the software library that
// imitates it) share above their devices: the enumeration of a display-mode table, the six
// modes, the device vertex of a PolyVertex, the 8-bit to 16-bit conversion table with
// bitmapSetConversionPalette, and the debug text on a 16-bit view.
#include "raster/image/image_local.h"

#include <bit>
#include <cmath>
#include <cstdio>

extern "C" {

bool imageModeFirst(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out) {
    if (!out || count <= 0) return false;
    // The position at the end means the last row was taken without the closing call.
    if (*position >= count || *position < 0) *position = 0;
    *out = rows[(*position)++];
    return true;
}

bool imageModeNext(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out) {
    if (*position >= count || *position < 0) {
        *position = 0;
        return false;
    }
    if (!out) return false;
    *out = rows[(*position)++];
    return true;
}

bool imageModeLargest(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out) {
    ScreenMode m, best;
    bool found = false;
    while (imageModeNext(rows, count, position, &m))
        if (!found || m.width > best.width) {
            best = m;
            found = true;
        }
    if (found && out) *out = best;
    return found && out;
}

void imageDebugText(Bitmap* view, uint16_t ink, int32_t x, int32_t y, const char* text,
                    bool transparent) {
    if (!view || !view->pixels || !text) return;
    for (int64_t cx = x; *text; ++text, cx += 8) {
        // A cell wholly outside draws nothing.
        if (cx + 8 <= 0 || cx >= view->width || int64_t(y) + 8 <= 0 || y >= view->height) continue;
        const uint8_t* rows = imageDebugGlyph(uint8_t(*text));
        for (int32_t r = 0; r < 8; ++r) {
            const int64_t py = int64_t(y) + r;
            if (py < 0 || py >= view->height) continue;
            uint8_t* line = view->pixels + ptrdiff_t(py) * view->stride;
            for (int32_t c = 0; c < 8; ++c) {
                const int64_t px = cx + c;
                if (px < 0 || px >= view->width) continue;
                if (rows[r] & (0x80 >> c))
                    img::put16(line + 2 * px, ink);
                else if (!transparent)
                    img::put16(line + 2 * px, 0);
            }
        }
    }
}

#if defined(RASTER_VARIANT_D3D)

namespace {

const struct {
    int32_t width, height, bits;
    const char* name;
} kRows[IMAGE_D3D_MODES] = {
    {640, 480, 8, "640x480 8 bit"},   {640, 480, 16, "640x480 16 bit"},
    {800, 600, 8, "800*600 8 bit"},   {800, 600, 16, "800*600 16 bit"},
    {1024, 768, 8, "1024*768 8 bit"}, {1024, 768, 16, "1024*768 16 bit"},
};

ScreenMode s_modes[IMAGE_D3D_MODES];

struct ModeTable {
    ModeTable() {
        for (int32_t i = 0; i < IMAGE_D3D_MODES; ++i) {
            ScreenMode& m = s_modes[i];
            std::memset(&m, 0, sizeof m);
            m.index = i;
            m.width = kRows[i].width;
            m.height = kRows[i].height;
            m.word12 = 100;
            m.bitsPerPixel = kRows[i].bits;
            std::snprintf(m.name, sizeof m.name, "%s", kRows[i].name);
            m.driver[1] = 10; // record bytes 149 and 152
            m.driver[4] = 5;
            m.bufferCount = 2;
        }
    }
} s_modeTable;

bool s_convertFrozen = false;

// z x this factor is w: a float just short of 1/65536 (bits 0x377FFF00).
const float kDepthScale = std::bit_cast<float>(0x377FFF00u);

} // namespace

uint16_t g_imageConvert565[256];

ScreenMode* imageD3dModes(void) {
    return s_modes;
}

void imageConversionFill(int32_t first, int32_t end) {
    if (s_convertFrozen) return;
    for (int32_t i = first < 0 ? 0 : first; i < end && i < 256; ++i)
        g_imageConvert565[i] = g_image565[i];
    s_convertFrozen = true;
}

bool bitmapSetConversionPalette(file_tag* f) {
    Bitmap* b = nullptr;
    if (!bitmapLoad(&b, f, false)) {
        _Error("D3D: couldn't read hcopy.pcx\n");
        return false;
    }
    bool ok = false;
    if (img::g_device.lockScreen && img::g_device.lockScreen()) {
        s_convertFrozen = false;
        if (img::isIndexed8(b->pixelType) && b->palette) {
            // The current tables take the same values; the palette itself is not made
            // current, since the bitmap (and its palette) is released below.
            for (int i = 0; i < 256; ++i) {
                const uint32_t c = b->palette->entries[i];
                const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
                g_image565[i] = img::pack565(r, g, bl);
                g_image555[i] = img::pack555(r, g, bl);
                g_imageConvert565[i] = g_image565[i];
            }
            s_convertFrozen = true;
            ok = true;
        }
    }
    bitmapUnload(b);
    return ok;
}

namespace {

// 2^-n, exactly; built from its exponent for the sizes a texture has, since this runs for every
// vertex of the frame.
inline float inversePowerOfTwo(int32_t n) {
    if (n >= 0 && n < 126) return std::bit_cast<float>(uint32_t(127 - n) << 23);
    return std::ldexp(1.0f, -n);
}

} // namespace

void imagePolyVertex(const PolyVertex* in, float originX, float originY, uint8_t flags,
                     ImageVertex* out) {
    out->x = float(in->x) / 65536.0f + originX;
    out->y = float(in->y) / 65536.0f + originY;
    out->z = float(in->z) / 65536.0f;
    out->rhw = 1.0f / (float(in->z) * kDepthScale);
    out->u = float(in->u) / 65536.0f;
    out->v = float(in->v) / 65536.0f;
    if (const Mip* m = img::g_drawMip) {
        // One texel of level 0 along each axis, where the hardware samples.
        out->u += inversePowerOfTwo(m->log2Width);
        out->v += inversePowerOfTwo(m->log2Height);
    }
    out->color = in->colour < 256 ? 0xFF000000u | imageResolveColour(in->colour) : in->colour;
    if (flags & 2) {
        // A second colour holding only a top byte gives that byte in red, green and blue.
        const uint32_t s = in->colour2;
        out->specular = (((((s >> 8) | s) >> 8) | s) >> 8);
    } else {
        out->specular = 0x00FFFFFF;
    }
}

bool imageModeBegin(ModeStack* st, const ModeStackOps* ops, int32_t row) {
    if (st->depth && st->rows[st->depth - 1] == row) {
        if (st->depth == IMAGE_MODE_STACK) {
            _Error("D3D: modeStack over-flow in screenBegin()\n");
            return false;
        }
        st->rows[st->depth++] = row;
        st->current = row;
        ops->confineCursor();
        if (ops->flushTextures) ops->flushTextures();
        ops->clearAndFlip();
        return true;
    }
    if (ops->flushTextures) ops->flushTextures();
    if (st->depth) ops->releaseVideo();
    ops->sizeWindow(row);
    bool ok = ops->setMode(row);
    if (!ok) {
        _Error("D3D: setMode failed in screenBegin()\n");
    } else if (st->depth == IMAGE_MODE_STACK) {
        _Error("D3D: modeStack over-flow in screenBegin\n");
        ops->releaseVideo();
        ok = false;
    } else {
        st->rows[st->depth++] = row;
        DebugPrintf("D3D: Creating scrap\n");
        // The old scrap is kept until the new one exists: a failure returns to the old mode.
        Bitmap* scrap = nullptr;
        if (bitmapAlloc(&scrap, PIXEL_PAL8_KEY, s_modes[row].width, s_modes[row].height, false)) {
            bitmapFree(st->scrap);
            st->scrap = scrap;
        } else {
            DebugPrintf("D3D: Failed\n");
            --st->depth;
            ops->releaseVideo();
            ok = false;
        }
    }
    if (ok) {
        ops->confineCursor();
        ops->clearAndFlip();
        return true;
    }
    // The stack is as it was, and so are the window and the display.
    if (st->depth) {
        ops->sizeWindow(st->rows[st->depth - 1]);
        ops->setMode(st->rows[st->depth - 1]);
    } else {
        st->current = -1;
    }
    return false;
}

void imageModeEnd(ModeStack* st, const ModeStackOps* ops) {
    if (!st->depth) {
        _Error("D3D: screenEnd called more times than screenBegin\n");
        return;
    }
    const int32_t popped = st->rows[--st->depth];
    // A nested entry of the same mode makes nothing again.
    if (!st->depth || st->rows[st->depth - 1] != popped) {
        ops->releaseVideo();
        if (st->depth) {
            ops->sizeWindow(st->rows[st->depth - 1]);
            if (!ops->setMode(st->rows[st->depth - 1]))
                _Error("D3D: setMode failed in screenEnd()\n");
        } else {
            st->current = -1;
        }
    }
    if (ops->flushTextures) ops->flushTextures();
}

#endif

} // extern "C"
