// Start-up and shut-down of the driver: the DirectDraw drivers with an accepted Direct3D
// hardware device, the device choice, the cooperative level, the display-mode check, and what
// the shared code asks of this device.
#include "raster/d3d/d3d_local.h"

#include <cstdio>
#include <cstring>

namespace d3d {

Display g_display;

namespace {

struct Candidate {
    bool accepted = false;
    DdGuid guid = {};
    D3dDeviceDesc hardware;
};

bool onDevice(const DdGuid* guid, const char*, const char*, const D3dDeviceDesc* hardware,
              const D3dDeviceDesc*, void* context) {
    auto* c = static_cast<Candidate*>(context);
    // A hardware device of a colour model other than mono that renders into 16-bit targets
    // and textures triangles; the last such device of a driver counts.
    if (hardware && hardware->colorModel && hardware->colorModel != D3D_COLORMODEL_MONO &&
        (hardware->renderDepths & DD_BD_16) && hardware->triTextureCaps) {
        c->accepted = true;
        c->guid = *guid;
        c->hardware = *hardware;
    }
    return true;
}

void releaseEntry(DeviceEntry& e) {
    if (e.d3d) e.d3d->release();
    if (e.draw2) e.draw2->release();
    if (e.draw) e.draw->release();
    e = DeviceEntry{};
}

bool onDriver(const DdGuid* guid, const char*, const char* name, void*) {
    Display& d = g_display;
    if (d.deviceCount >= MAX_DEVICES) return false;
    DeviceEntry e;
    if (ddCreate(guid, &e.draw) != DD_OK) return true;
    if (e.draw->queryDraw2(&e.draw2) != DD_OK || e.draw2->queryDirect3D(&e.d3d) != DD_OK) {
        releaseEntry(e);
        return true;
    }
    Candidate c;
    if (e.d3d->enumDevices(onDevice, &c) != DD_OK || !c.accepted) {
        releaseEntry(e);
        return true;
    }
    std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    e.guid = c.guid;
    e.hardware = c.hardware;
    d.devices[d.deviceCount++] = e;
    return true;
}

// Every device's interfaces, the last device first.
void releaseDevices() {
    Display& d = g_display;
    while (d.deviceCount > 0) releaseEntry(d.devices[--d.deviceCount]);
    d.draw = d.draw2 = d.d3d = nullptr;
}

struct ModeMatch {
    int32_t matches = 0;
};

bool onMode(const DdSurfaceDesc& mode, void* context) {
    auto* m = static_cast<ModeMatch*>(context);
    if (mode.format.bitCount != 16) return true;
    for (int32_t i = 0; i < MODE_COUNT; ++i)
        if (modeRow(i).width == mode.width && modeRow(i).height == mode.height) {
            g_display.available[i] = 1;
            ++m->matches;
        }
    return true;
}

const char* deviceName(int32_t index) {
    return g_display.devices[index].name;
}

// The display goes with the focus: the surfaces are released now and made again by the next
// frame; a display change loses the textures.
bool onMessage(OsWindow*, uint32_t message, OsWParam w, OsLParam, OsLResult*) {
    if (message == OS_WM_ACTIVATEAPP && w == 0) releaseVideoObjects();
    if (message == OS_WM_DISPLAYCHANGE) textureSlotsFlush(true);
    return false;
}

bool begin(int32_t, RasterStartBlock* start) {
    Display& d = g_display;
    OsWindow* window = start ? start->window : nullptr;
    d.startWindow = window;
    if (window && osIsWindow(window)) osSetFocus(window);

    ddEnumerate(onDriver, nullptr);
    if (!d.deviceCount) {
        _Error("couldn't Find Direct3D DX5 Device in rasterBegin\n");
        return false;
    }
    const int32_t index = rdev::deviceChoose(d.deviceCount, deviceName);
    d.deviceIndex = index;
    d.draw = d.devices[index].draw;
    d.draw2 = d.devices[index].draw2;
    d.d3d = d.devices[index].d3d;

    if (d.draw->setCooperativeLevel(window, DD_SCL_EXCLUSIVE | DD_SCL_FULLSCREEN) != DD_OK) {
        releaseDevices();
        _Error("couldn't set cooperative level in Raster Begin\n");
        return false;
    }
    ModeMatch match;
    for (uint32_t& a : d.available) a = 0;
    if (d.draw2->enumDisplayModes(DD_EDM_STANDARDVGAMODES, onMode, &match) != DD_OK ||
        !match.matches) {
        releaseDevices();
        _Error("No Legitimate Display Modes Direct Draw Device in rasterBegin\n");
        return false;
    }
    formatsReset();
    DdCaps caps;
    if (d.draw->getCaps(&caps) != DD_OK) {
        releaseDevices();
        _Error("Unable to get Device Caps from Current DirectDraw Object\n");
        return false;
    }
    d.canMipMap = (caps.surfaceCaps & DD_SCAPS_MIPMAP) != 0;
    // Begun only once every step has passed, so a failed start can be tried again.
    d.begun = true;
    rdev::subclass(window);
    return true;
}

// rasterEnd's part: the video objects, the modes and the devices go.
void end() {
    releaseVideoObjects();
    rdev::modesShutdown();
    releaseDevices();
}

} // namespace
} // namespace d3d

const rdev::DeviceHalf rdev::g_deviceHalf = {
    &d3d::g_display, 0x20000,    rdev::ACCELERATED | rdev::DISPLAYED | rdev::BEGINS_ONCE,
    d3d::onMessage,  d3d::begin, d3d::end};
