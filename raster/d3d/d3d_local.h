// Internals shared by the files of the Direct3D device half.
#ifndef RASTER_D3D_D3D_LOCAL_H
#define RASTER_D3D_D3D_LOCAL_H

#include "platform/ddraw/ddraw.h"
#include "raster/d3d/d3d.h"
#include "raster/device/device.h"
#include "raster/image/image.h"

namespace d3d {

using rdev::MODE_COUNT;
using rdev::modeRow;

enum {
    MAX_DEVICES = 4,
    SLOT_COUNT = 500,
    MAX_DROP = 4,
    TEXTURE_MAX_SIDE = 256,
};

// One DirectDraw driver with an accepted hardware device.
struct DeviceEntry {
    DdDraw* draw = nullptr;  // the DirectDraw object
    DdDraw* draw2 = nullptr; // its second interface
    DdDraw* d3d = nullptr;   // its Direct3D interface
    char name[96] = {};
    DdGuid guid = {};
    D3dDeviceDesc hardware;
};

// Library state: one instance, used from the main thread only (ShowFrameRate excepted). The
// start window takes the cooperative level and the subclassing; the screen window is sized
// to each mode.
struct Display : rdev::ModeState {
    DeviceEntry devices[MAX_DEVICES];
    int32_t deviceCount = 0;
    DdDraw* draw = nullptr; // the selected device's three interfaces
    DdDraw* draw2 = nullptr;
    DdDraw* d3d = nullptr;
    bool canMipMap = false;

    uint32_t available[MODE_COUNT] = {}; // rows whose size the display offers at 16 bits

    // Video objects.
    bool video = false;
    DdSurface* primary = nullptr;
    DdSurface* back = nullptr; // the back buffer, held twice
    DdSurface* back2 = nullptr;
    D3dDevice* device = nullptr;
    D3dViewport* viewport = nullptr;
    bool inScene = false;

    bool dest565 = true;
    int32_t screenshotCounter = 0;
};
extern Display g_display;

// ---- messages ----
// "D3D: " and the DirectX name of a result code, through _Error.
void reportError(DdResult code);
// A failure text (through _Error) followed by the name of its code.
void fail(const char* text, DdResult code);

// ---- video objects ----
bool createVideoObjects(void);
void releaseVideoObjects(void);
// The back buffer of a device bitmap: its surface when it is the live back buffer, else null
// (a view made before the surfaces were made again).
DdSurface* liveSurface(const Bitmap* bitmap);
// Locks the whole surface (null: a surface lost since); 0 or the failure code, reported with
// the failure text.
DdResult lockDeviceSurface(DdSurface* surface, DdSurfaceDesc* out,
                           const char* failure = "lockDeviceSurface() failed");
// Begins the scene again after the device said none was open; false when that failed.
bool sceneRestart(void);

// ---- drawing ----
void renderStatesDefault(void);
// The cached device state: forgotten after each presentation, mode change and failed scene.
void drawStateReset(void);
// Sets the device's texture handle when it differs from the cached one.
void setTextureHandle(uint32_t handle);
// One primitive of transformed and lit vertices, beginning the scene again when none was
// open; the device's answer.
DdResult drawPrimitive(D3dPrimitive primitive, const D3dTLVertex* vertices, int32_t count);
// Draws a polygon the shared code collected, with the render states of its flags.
void drawPolygon(const ImageVertex* vertices, int32_t count, uint8_t flags);
void drawDebugTextOn(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,
                     bool transparent);
// The 16-bit value of a palette index for a 16-bit bitmap type.
uint16_t tableValue(PixelType type, uint32_t index);

// ---- textures ----
void formatsReset(void);
bool formatsDiscover(D3dDevice* device);
bool textureToDevice(Mip* mip);
void textureSlotsFlush(bool resetDrops);
// The current mip's texture selected for a textured polygon (polyEnd's set-up).
void textureSelect(void);
// The image half's texture calls.
bool mipMakeTexture(Mip* mip);
void mipReleaseTexture(Mip* mip);
// bitmapFill of a device bitmap.
void deviceFill(Bitmap* bitmap, uint32_t colour);

} // namespace d3d

#endif
