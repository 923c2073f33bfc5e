// Start-up and shut-down of the library, the device choice, and what the shared code asks of
// this device.
#include "raster/soft/soft_local.h"

namespace vs {
namespace {

// The one device: the processor.
constexpr int32_t kDeviceCount = 1;

const char* deviceName(int32_t) {
    return "Software";
}

bool begin(int32_t, RasterStartBlock* start) {
    Display& d = g_display;
    rdev::deviceChoose(kDeviceCount, deviceName);

    OsWindow* window = start ? start->window : nullptr;
    if (!window || !osIsWindow(window)) {
        _Error("couldn't set cooperative level in Raster Begin\n");
        return false;
    }
    // At least one of the sizes must fit the display.
    int width = 0, height = 0, bits = 0;
    bool fits = false;
    if (osGetDesktopMode(&width, &height, &bits))
        for (int32_t i = 0; i < MODE_COUNT; ++i)
            fits = fits || (modeRow(i).width <= width && modeRow(i).height <= height);
    if (!fits) {
        _Error("No Legitimate Display Modes Direct Draw Device in rasterBegin\n");
        return false;
    }
    // Begun only once every step has passed, so a failed start can be tried again.
    sgSetWorkers(0); // softgpu's default, which SORVIK_SOFTGPU_WORKERS sets
    d.begun = true;
    d.startWindow = window;
    d.forward = start->forward;
    osSetFocus(window);
    rdev::subclass(window);
    return true;
}

} // namespace
} // namespace vs

// Not accelerated: the game takes its software paths. Deactivation and display changes lose
// nothing here: the buffers and textures are memory.
const rdev::DeviceHalf rdev::g_deviceHalf = {
    &vs::g_display, 0x20000,   rdev::DISPLAYED | rdev::CLIP_TO_START_WINDOW | rdev::BEGINS_ONCE,
    nullptr,        vs::begin, vs::screenShutdown};
