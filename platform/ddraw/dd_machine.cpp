// The machine the stand-in pretends to be: its display drivers and their settings, the
// failure injection and the recording mode of the tests, and the pixel formats it knows.
#include "platform/ddraw/ddraw_local.h"

#include <cstdlib>

namespace dd {

Machine& machine() {
    static Machine* m = new Machine; // outlives every object, whatever the exit order
    return *m;
}

// The default driver is built once, on the first call, so its environment variable is not read
// again. It serves whenever no list is configured, hence the result is never empty.
const std::vector<DdDriverSpec>& drivers() {
    static const std::vector<DdDriverSpec> fallback{ddDefaultDriver()};
    const Machine& m = machine();
    return m.drivers.empty() ? fallback : m.drivers;
}

// The index is added to the first word: driver 2 gets 0x5D3D0002.
DdGuid guidOf(size_t index) {
    return DdGuid{{0x5D3D0000u + uint32_t(index), 0x0D0D, 0x50F7, 0x6B5Eu}};
}

// Uses up one injected failure of this call, if any is left, and hands out its code. When it
// returns false, code has not been written.
bool failing(DdCall call, DdResult* code) {
    Machine& m = machine();
    int& n = m.failCount[int(call)];
    if (n <= 0) return false;
    --n;
    *code = m.failCode[int(call)];
    return true;
}

void record(DdEvent&& event) {
    Machine& m = machine();
    if (m.recording) m.events.push_back(std::move(event));
}

// In these formats the numbers after the flags are the bits per pixel and the masks of red, green,
// blue and alpha. A zero alpha mask goes with a missing DD_PF_ALPHAPIXELS.
DdPixelFormat format565() {
    return {DD_PF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0};
}
DdPixelFormat format555() {
    return {DD_PF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0};
}
DdPixelFormat format1555() {
    return {DD_PF_RGB | DD_PF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
}
DdPixelFormat format4444() {
    return {DD_PF_RGB | DD_PF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
}
DdPixelFormat format8888() {
    return {DD_PF_RGB | DD_PF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
}
DdPixelFormat formatX888() {
    return {DD_PF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0};
}

int32_t bytesPerPixel(const DdPixelFormat& f) {
    // 4-bit palette pixels also take a whole byte each.
    if (f.flags & (DD_PF_PALETTEINDEXED4 | DD_PF_PALETTEINDEXED8)) return 1;
    return f.bitCount == 32 ? 4 : f.bitCount == 24 ? 3 : f.bitCount == 8 ? 1 : 2;
}

} // namespace dd

using namespace dd;

const DdGuid DD_IID_HAL_DEVICE = {{0x84E63DE0u, 0x46AA11CFu, 0x816F0000u, 0xC020156Eu}};

DdDriverSpec ddDefaultDriver() {
    DdDriverSpec s;
    D3dDeviceDesc hal;
    hal.colorModel = D3D_COLORMODEL_RGB;
    hal.renderDepths = DD_BD_16;
    hal.triTextureCaps =
        D3D_TEXCAPS_PERSPECTIVE | D3D_TEXCAPS_POW2 | D3D_TEXCAPS_ALPHA | D3D_TEXCAPS_TRANSPARENCY;
    hal.maxTextureWidth = hal.maxTextureHeight = 256;
    s.devices.push_back(hal);
    // enumTextureFormats reports the formats in this order.
    for (const DdPixelFormat& f :
         {format1555(), format565(), format4444(), format8888(), formatX888()}) {
        DdSurfaceDesc d;
        d.flags = DD_SD_CAPS | DD_SD_PIXELFORMAT;
        d.caps = DD_SCAPS_TEXTURE;
        d.format = f;
        s.textureFormats.push_back(d);
    }
    if (const char* mb = std::getenv("SORVIK_DDRAW_VIDEO_MB")) {
        char* end = nullptr;
        const long v = std::strtol(mb, &end, 10);
        // The whole text must be a number from 1 to 4096, taken as megabytes: "64" gives 67108864
        // bytes, while "64MB" is ignored and the default stays.
        if (end != mb && *end == 0 && v > 0 && v <= 4096) s.videoMemory = size_t(v) << 20;
    }
    return s;
}

// An empty list brings back the default driver. Existing DirectDraw objects keep their own copy of
// the settings.
void ddConfigure(const std::vector<DdDriverSpec>& list) {
    machine().drivers = list;
}

// Replaces what was pending for this call: a count of 2 makes the next two fail and the third go
// through, and 0 cancels.
void ddFailNext(DdCall call, DdResult code, int count) {
    if (call >= DdCall::Count) return;
    machine().failCount[int(call)] = count;
    machine().failCode[int(call)] = code;
}

void ddRecord(bool on) {
    Machine& m = machine();
    m.recording = on;
    // Switching on starts with an empty list, even if recording was already on. Switching off
    // keeps the events for ddRecorded.
    if (on) m.events.clear();
}

// This is the live list, not a copy: it grows while recording goes on.
const std::vector<DdEvent>& ddRecorded() {
    return machine().events;
}

// Has the effect of a deactivation on every DirectDraw object, with or without a hooked window.
void ddLoseSurfaces() {
    for (DdDraw::Impl* d : machine().draws) d->loseSurfaces();
}

size_t ddVideoMemoryUsed() {
    size_t n = 0;
    for (const DdDraw::Impl* d : machine().draws) n += d->videoUsed;
    return n;
}

// Counts DirectDraw objects only, but a device left unreleased shows up too, since it holds a
// reference on its owner.
size_t ddLiveObjects() {
    return machine().draws.size();
}
