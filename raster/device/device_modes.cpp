// The libraries over the mode table's six rows (Direct3D and software): the enumeration, the
// mode stack's entry points, the back buffer's record, and the polygon's vertices collected
// for the device to draw.
#include "raster/device/device.h"

namespace rdev {
namespace {

struct Polygon {
    ImageVertex vertices[POLY_MAX_VERTICES];
    int32_t count = 0;
    uint8_t flags = 0;
    float originX = 0, originY = 0;
};
Polygon s_poly;

} // namespace

const ScreenMode& modeRow(int32_t row) {
    return imageD3dModes()[row >= 0 && row < MODE_COUNT ? row : 0];
}

void modesShutdown(void) {
    ModeState& d = *g_modeHalf.state;
    bitmapFree(d.modes.scrap);
    d.modes.scrap = nullptr;
    d.modes.depth = 0;
    d.modes.current = -1;
    d.enumPosition = 0;
    d.backBitmapMade = false;
}

} // namespace rdev

using namespace rdev;

extern "C" {

bool screenGetFirstMode(ScreenMode* out) {
    return imageModeFirst(imageD3dModes(), MODE_COUNT, &g_modeHalf.state->enumPosition, out);
}

bool screenGetNextMode(ScreenMode* out) {
    return imageModeNext(imageD3dModes(), MODE_COUNT, &g_modeHalf.state->enumPosition, out);
}

bool screenGetLargestRes(ScreenMode* out) {
    const bool found =
        imageModeLargest(imageD3dModes(), MODE_COUNT, &g_modeHalf.state->enumPosition, out);
    return g_modeHalf.largestAnswers && found;
}

bool screenBegin(const ScreenMode* mode) {
    g_modeHalf.screenStarts();
    if (!mode || mode->index < 0 || mode->index >= MODE_COUNT) {
        _Error("D3D: unknown mode in screenBegin()\n");
        return false;
    }
    if (!g_modeHalf.state->begun) {
        _Error("D3D: screenBegin() called before rasterBegin()\n");
        return false;
    }
    return imageModeBegin(&g_modeHalf.state->modes, g_modeHalf.ops, mode->index);
}

void screenEnd(void) {
    imageModeEnd(&g_modeHalf.state->modes, g_modeHalf.ops);
}

ScreenMode* screenCurrentMode(void) {
    const ModeState& d = *g_modeHalf.state;
    return d.modes.depth ? &imageD3dModes()[d.modes.current] : nullptr;
}

Bitmap* screenGetBackBuffer(void) {
    ModeState& d = *g_modeHalf.state;
    return d.backBitmapMade ? &d.backBitmap : nullptr;
}

// No bitmap is kept at the largest size, and fog is not drawn.
void screenSetupLargestBitmap(void) {}
void fogEnable(void) {}
void fogDisable(void) {}

// The colour comes with each vertex.
void polySetColor(uint32_t) {}

void polyBegin(Bitmap* target, uint32_t flags) {
    s_poly.count = 0;
    s_poly.flags = uint8_t(flags);
    s_poly.originX = target ? target->originX : 0;
    s_poly.originY = target ? target->originY : 0;
}

void polyVertex(const PolyVertex* in) {
    if (!in || s_poly.count >= POLY_MAX_VERTICES) return;
    imagePolyVertex(in, s_poly.originX, s_poly.originY, s_poly.flags,
                    &s_poly.vertices[s_poly.count++]);
}

void polyEnd(void) {
    const int32_t count = s_poly.count;
    s_poly.count = 0;
    if (count < 3) return;
    g_modeHalf.drawPolygon(s_poly.vertices, count, s_poly.flags);
}

} // extern "C"
