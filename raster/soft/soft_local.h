// Internals shared by the files of the software rasteriser library.
#ifndef RASTER_SOFT_SOFT_LOCAL_H
#define RASTER_SOFT_SOFT_LOCAL_H

#include "platform/softgpu/softgpu.h"
#include "raster/soft/soft.h"
#include "raster/device/device.h"
#include "raster/image/image.h"

#include <vector>

namespace vs {

using rdev::MODE_COUNT;
using rdev::modeRow;

// Failure code of the surface lock when no screen exists (the image half reports it).
enum { LOCK_NO_SCREEN = 1 };

// Library state: one instance, used from the main thread only (ShowFrameRate excepted). The
// screen window is the start-up window until ScreenBegin gives one; the program's forwarder
// from the start block takes the messages the library passes on.
struct Display : rdev::ModeState {
    // The flip chain: the back buffer drawn into and the front buffer last presented.
    bool video = false;
    int32_t width = 0, height = 0;
    std::vector<uint16_t> back, front;

    int32_t screenshotCounter = 0;

    // The screen's softgpu drawing is recorded into a frame that softgpu's band threads replay;
    // whatever reaches the back buffer's memory by other means flushes it first.
    SgFrame* frame = nullptr;
    SgTarget framed = {};           // the frame's target on `framedOn`
    const void* framedOn = nullptr; // the back buffer the frame records on; null: none yet
    int32_t locks = 0;              // screen locks held: drawing is done at once meanwhile
};
extern Display g_display;

// ---- pixels of bitmaps ----
int32_t pitch(void); // bytes per row of the back buffer
// The bitmap as a softgpu target over its own rectangle (a device bitmap: of the back buffer).
// False for a bitmap without reachable pixels or of a type softgpu cannot draw into.
bool bitmapTarget(Bitmap* bitmap, SgTarget* out);
// The whole back buffer as a target (framed while no lock is held); false with no screen.
bool backTarget(SgTarget* out);
// Draws what the frame holds: before the back buffer's memory is read, presented, swapped,
// freed or written other than through a framed target, and before a texture goes.
void flushDrawing(void);
// The frame is done with this back buffer (a flip, a mode change): flushed and forgotten.
void endFraming(void);
// A copy of the record whose pixels and stride are reachable (a device bitmap's in the back
// buffer); false when they are not.
bool pixelView(Bitmap* bitmap, Bitmap* out);
// The 16-bit value of a drawing colour for a bitmap type: palette indices through the current
// palette's tables, larger values taken as the pixel value itself.
uint32_t pixelOf(PixelType type, uint32_t colour);
// Whether a bitmap stands for (a part of) the screen.
inline bool isScreenBitmap(const Bitmap* b) {
    return b && (b->flags & BITMAP_DEVICE) && b->deviceSurface == &g_display;
}

// ---- text ----
void drawText(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
              bool transparent);

// ---- drawing state ----
// The render states every presentation and mode change starts from.
void renderStatesDefault(void);
// aaLine's states: blended, Gouraud, no specular, no texture.
void renderStatesLine(void);

// ---- textures ----
// The softgpu texture of a mip (or of its colormap variant); null when it has none.
const SgTexture* mipTexture(const Mip* mip);
// True when the mip's texture carries alpha (the transparent and alpha pixel types).
bool mipTextureHasAlpha(const Mip* mip);

// ---- polygons ----
// Draws a polygon the shared code collected, with the render states of its flags.
void drawPolygon(const ImageVertex* vertices, int32_t count, uint8_t flags);

// rasterEnd's part of the screen: the chain, the scrap and the mode stack go.
void screenShutdown(void);

// Flips the chain: shows the back buffer in the screen window and swaps the two buffers.
void flip(void);
// Fills the whole back buffer with a pixel value.
void clearBack(uint16_t value);

} // namespace vs

#endif
