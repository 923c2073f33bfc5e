// The entry points every library answers alike, from its table where the answer is its own.
#include "raster/device/device.h"

using namespace rdev;

namespace {
// The anti-aliasing switches are kept and read back only.
int32_t s_fxaaMode = 1;
bool s_fxaaEnabled = true;
} // namespace

bool rdev::fxaaEnabled(void) {
    return s_fxaaEnabled;
}

extern "C" {

bool rasterBegin(int32_t first, int32_t, RasterStartBlock* start) {
    if (g_deviceHalf.state->begun && (g_deviceHalf.answers & BEGINS_ONCE)) return true;
    return g_deviceHalf.begin(first, start);
}

void rasterEnd(void) {
    DeviceState& d = *g_deviceHalf.state;
    if (!d.begun) return;
    unsubclass();
    g_deviceHalf.end();
    osClipCursor(nullptr);
    d.begun = false;
    d.startWindow = nullptr;
    d.forward = nullptr;
}

uint32_t rasterVersion(void) {
    return g_deviceHalf.version;
}

void rasterSetDevice(int32_t device) {
    g_deviceHalf.state->deviceIndex = device;
}

bool ScreenBegin(OsWindow* window, int32_t) {
    g_deviceHalf.state->screenWindow = window;
    return true;
}

bool screenIsAccelerated(void) {
    return g_deviceHalf.answers & ACCELERATED;
}
bool screenIs3dfx(void) {
    return g_deviceHalf.answers & IS_3DFX;
}
bool screenSupportsTGA(void) {
    return true;
}
bool screenDisplayed(void) {
    return g_deviceHalf.answers & DISPLAYED;
}
// Losing the focus or the palette costs nothing that the next frame does not make again.
void screenGotFocus(void) {}
void screenLostFocus(void) {}
void screenPalChanged(void) {}

void ShowFrameRate(bool show) {
    g_deviceHalf.state->showFrameRate.store(show, std::memory_order_relaxed);
}

void setFxAA(int32_t mode) {
    s_fxaaMode = mode;
}

void setFxAAEnabled(bool enabled) {
    s_fxaaEnabled = enabled;
}

bool getFxAAEnabled(void) {
    return s_fxaaEnabled;
}

} // extern "C"
