// Display modes, the mode stack, the video objects of the current mode (the flip chain, the
// Direct3D device and its viewport), presentation by a flip with the frame-rate text, and the
// locks of the back buffer.
#include "raster/d3d/d3d_local.h"

#include <cstdio>
#include <cstring>

namespace d3d {
namespace {

// Takes the display from a chosen mode to presented frames, with g_display holding the state. The
// mode stack works through kModeOps: setMode switches the display and has createVideoObjects build
// the flip chain, the device and the viewport, and releaseVideoObjects takes them down again. The
// video flag tells whether the set is complete. A frame ends in screenDisplay, which closes the
// scene, flips and opens the next scene. The lock calls reach the back buffer directly, and
// lockBitmap can build the video objects on demand.
template <typename T> void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

// The screen window's outer size for a row, kept as its size limits, then its client area.
void sizeWindow(int32_t row) {
    Display& d = g_display;
    const ScreenMode& m = modeRow(row);
    rdev::windowSizeFor(m);
    // The handle may outlast its window, so the system is asked before the window is touched.
    if (d.screenWindow && osIsWindow(d.screenWindow)) {
        osSetTopmost(d.screenWindow, true);
        osSetClientSize(d.screenWindow, m.width, m.height);
    }
    DebugPrintf("D3D: window size %d, %d\n", d.windowWidth, d.windowHeight);
}

// False when the display refuses the size at 16 bits; modes.current then still names the old row.
// The old video objects must be released before a change, because createVideoObjects returns at
// once while video is set.
bool setMode(int32_t row) {
    const ScreenMode& m = modeRow(row);
    if (g_display.draw->setDisplayMode(m.width, m.height, 16) != DD_OK) return false;
    // Set before the objects are made: createVideoObjects reads the buffer count and the viewport
    // size from this row.
    g_display.modes.current = row;
    return createVideoObjects();
}

void confineCursor() {
    OsWindow* w = g_display.screenWindow;
    OsRect r;
    // Without a window, or when its rectangle cannot be read, the cursor's limits stay as they
    // are.
    if (w && osIsWindow(w) && osGetWindowRect(w, &r)) osClipCursor(&r);
}

// The flip of a presentation: a lost chain is restored (the frame counts as shown), a busy
// one tried again.
void flip() {
    Display& d = g_display;
    if (!d.primary) return;
    for (;;) {
        // No wait flag is given, so a busy chain answers DDERR_WASSTILLDRAWING and the loop asks
        // again; the other results leave the loop.
        const DdResult r = d.primary->flip(nullptr, 0);
        if (r == DD_OK) return;
        if (r == DDERR_SURFACELOST) {
            d.primary->restore();
            return;
        }
        if (r != DDERR_WASSTILLDRAWING) {
            fail("screenDisplay() Flip failed", r);
            return;
        }
    }
}

// Three passes clear every buffer of the chain.
void clearAndFlip() {
    Display& d = g_display;
    // A flip exchanges the memory behind the surfaces, not the surface objects, so the same d.back
    // stands for another buffer on the next pass.
    for (int i = 0; i < 3 && d.back; ++i) {
        const DdResult r = d.back->blt(nullptr, DD_BLT_COLORFILL | DD_BLT_WAIT, 0);
        if (r != DD_OK) fail("Unable to clear frame buffer", r);
        flip();
    }
}

// Fits the stack's argument-free call; true also restores full texture detail for the new mode.
void flushTextures() {
    textureSlotsFlush(true);
}

const ModeStackOps kModeOps = {releaseVideoObjects, sizeWindow,   setMode,
                               confineCursor,       clearAndFlip, flushTextures};

// The record of the back buffer, refilled from the surface's description.
void buildBackBitmap(const DdSurfaceDesc& desc) {
    Display& d = g_display;
    Bitmap& b = d.backBitmap;
    // Clearing also gives the clip rectangle its 0, 0 corner and leaves pixels null, as the buffer
    // has an address only while it is locked.
    std::memset(&b, 0, sizeof b);
    b.pixelType = d.dest565 ? PIXEL_565 : PIXEL_1555;
    b.width = desc.width;
    b.height = desc.height;
    b.stride = desc.pitch;
    // The clip limits are inclusive: a width of 640 gives 639.
    b.clip[2] = desc.width - 1;
    b.clip[3] = desc.height - 1;
    b.flags = BITMAP_DEVICE;
    // Borrowed, without a reference of its own; releaseVideoObjects clears it together with the
    // surface. liveSurface compares against this pointer.
    b.deviceSurface = d.back;
    d.backBitmapMade = true;
}

// One exit for the failing steps of createVideoObjects: the message, then the release of what was
// already made, then false to pass on.
bool failVideo(const char* text, DdResult code) {
    fail(text, code);
    releaseVideoObjects();
    return false;
}

} // namespace

bool createVideoObjects(void) {
    Display& d = g_display;
    // Repeated calls cost nothing while the objects stand.
    if (d.video) return true;
    if (!d.draw2) return false;
    releaseVideoObjects(); // whatever a failed attempt left
    const ScreenMode& m = modeRow(d.modes.current);

    DdSurfaceDesc desc;
    desc.flags = DD_SD_CAPS | DD_SD_BACKBUFFERCOUNT;
    desc.caps = DD_SCAPS_PRIMARY | DD_SCAPS_FLIP | DD_SCAPS_COMPLEX | DD_SCAPS_3DDEVICE |
                DD_SCAPS_VIDEOMEMORY;
    // The primary is not counted among the back buffers: a row with 3 buffers asks for 2.
    desc.backBufferCount = m.bufferCount - 1;
    DdResult r = d.draw2->createSurface(desc, &d.primary);
    if (r != DD_OK) return failVideo("couldn't create Primary surface :", r);
    r = d.primary->getAttachedSurface(DD_SCAPS_BACKBUFFER, &d.back);
    if (r != DD_OK) return failVideo("couldn't get attatched secondary surface in screenBegin", r);
    // The same request as before gives the same surface with a second reference, which is why both
    // pointers are released.
    r = d.primary->getAttachedSurface(DD_SCAPS_BACKBUFFER, &d.back2);
    if (r != DD_OK) return failVideo("couldn't get attatched tertiary surface in screenBegin", r);
    // The device draws into the back buffer, which is why the chain was asked for with
    // DD_SCAPS_3DDEVICE.
    r = d.d3d->createDevice(DD_IID_HAL_DEVICE, d.back, &d.device);
    if (r != DD_OK) return failVideo("couldn't get Direct 3D HAL Device in screenBegin", r);

    DdPixelFormat format;
    r = d.primary->getPixelFormat(&format);
    if (r != DD_OK) return failVideo("couldn't retrieve pixel info in screenBegin", r);
    // 0x3E0 is five green bits (5 to 9), so 5-5-5; 0x7E0 is six (5 to 10), so 5-6-5.
    if (format.greenMask == 0x3E0) {
        d.dest565 = false;
        _Error("%s\n", "D3D: PixelType 1555 Destination");
    } else if (format.greenMask == 0x7E0) {
        d.dest565 = true;
        _Error("%s\n", "D3D: PixelType 565 Destination");
    } else {
        _Error("D3D: Unknown surface pixel format in screenBegin\n");
        releaseVideoObjects();
        return false;
    }
    // Must follow the test of the green mask: onFormat uses dest565 to place a format listed
    // without a description.
    if (!formatsDiscover(d.device)) {
        _Error("D3D: couldn't Enumerate Texture Formats in 3D HAL Device in screenBegin\n");
        releaseVideoObjects();
        return false;
    }
    D3dDeviceDesc hardware, software;
    r = d.device->getCaps(&hardware, &software);
    if (r != DD_OK)
        return failVideo("couldn't get 3D Device Descriptor for 3D HAL Device in screenBegin", r);

    // The viewport is the whole screen; its failures are reported and passed over.
    r = d.d3d->createViewport(&d.viewport);
    if (r != DD_OK) {
        fail("CreateVideoObjects() CreateViewport() failed", r);
    } else {
        r = d.device->addViewport(d.viewport);
        if (r != DD_OK) fail("CreateVideoObjects() AddViewport() failed", r);
        D3dViewportDesc v;
        v.width = m.width;
        v.height = m.height;
        r = d.viewport->setViewport2(v);
        if (r != DD_OK) fail("CreateVideoObjects() SetViewport2() failed", r);
        r = d.device->setCurrentViewport(d.viewport);
        if (r != DD_OK) fail("CreateVideoObjects() SetCurrentViewport() failed", r);
    }

    DdSurfaceDesc back;
    r = d.back->getSurfaceDesc(&back);
    if (r != DD_OK)
        return failVideo("CreateVideoObjects() D3DSecondaryBuffer::GetSurfaceDesc() failed", r);
    buildBackBitmap(back);
    DdSurface* target = nullptr;
    r = d.device->getRenderTarget(&target);
    if (r != DD_OK) fail("CreateVideoObjects() GetRenderTarget() failed", r);
    if (target) {
        r = d.device->setRenderTarget(target, 0);
        if (r != DD_OK) fail("CreateVideoObjects() SetRenderTarget() failed", r);
        // getRenderTarget handed out a reference, returned here.
        target->release();
    }
    // Set only after the last step that can fail. No scene is open yet: the first screenDisplay
    // opens one, or sceneRestart does when a primitive is refused.
    d.video = true;
    renderStatesDefault();
    drawStateReset();
    return true;
}

// Works on a half-built set as well, since drop passes over null pointers. Textures go first,
// while the device they were loaded for still exists; then the viewport before its device and the
// back buffer before the primary.
void releaseVideoObjects(void) {
    Display& d = g_display;
    formatsReset();
    // Every device texture goes with them: they are lost with the display whether or not a
    // texture was loaded from a file.
    textureSlotsFlush(true);
    drop(d.viewport);
    drop(d.device);
    drop(d.back2);
    drop(d.back);
    drop(d.primary);
    d.backBitmap.deviceSurface = nullptr;
    d.backBitmap.pixels = nullptr;
    d.inScene = false;
    d.video = false;
}

// Null for a null bitmap, one in ordinary memory, a missing back buffer, or a view that still
// carries an earlier surface's pointer.
DdSurface* liveSurface(const Bitmap* b) {
    const Display& d = g_display;
    if (!b || !(b->flags & BITMAP_DEVICE) || !d.back || b->deviceSurface != d.back) return nullptr;
    return d.back;
}

DdResult lockDeviceSurface(DdSurface* surface, DdSurfaceDesc* out, const char* failure) {
    // A null surface takes the same path as a failed lock, so it is reported too. After DD_OK the
    // caller owes an unlock.
    const DdResult r = surface ? surface->lock(out, DD_LOCK_WAIT) : DDERR_SURFACELOST;
    if (r != DD_OK) fail(failure, r);
    return r;
}

} // namespace d3d

using namespace d3d;

// The widest row is copied out by screenGetLargestRes; the answer is false all the same.
const rdev::ModeHalf rdev::g_modeHalf = {&g_display, &kModeOps, drawStateReset, false, drawPolygon};

extern "C" {

// Only the video copies go; textureSelect loads them again from the system copies.
void screenReset(void) {
    textureSlotsFlush(true);
}

void screenDisplay(Bitmap* target) {
    Display& d = g_display;
    // The scene has to be closed before the flip shows its buffer.
    if (d.inScene && d.device) {
        const DdResult r = d.device->endScene();
        if (r != DD_OK) fail("Unable to get End Scene", r);
    }
    d.inScene = false;
    // A lone flag that another thread may switch; nothing else depends on its order, so relaxed is
    // enough.
    if (d.showFrameRate.load(std::memory_order_relaxed) && target) {
        char text[32];
        if (frameRateCount(&d.frameRate, osTickCount(), text, sizeof text))
            drawDebugTextOn(target, 255, 0, 0, text, false);
    }
    flip();
    if (!d.device) return;
    // Opened at once, so that drawing between two presentations finds a scene.
    const DdResult r = d.device->beginScene();
    d.inScene = true;
    if (r != DD_OK) {
        fail("Unable to get Begin Scene", r);
        // On success renderStatesDefault forgets the cached handle; here it has to be done by
        // hand.
        drawStateReset();
        return;
    }
    renderStatesDefault();
}

// A trial only: the buffer is locked and given back at once, and the answer tells whether that
// worked. Missing video objects are made first, unless modes.depth is 0.
bool lockBitmap(void) {
    Display& d = g_display;
    if (!d.video && (!d.modes.depth || !createVideoObjects())) {
        _Error("D3D: lockBitmap() CreateVideoObjects() failed\n");
        return false;
    }
    ScreenLock lock;
    const bool ok = getScreenInternalLock(&lock);
    // Harmless after a failed lock, which leaves pixels null.
    freeScreenInternalLock(&lock);
    return ok;
}

// Nothing to undo, as lockBitmap returns with its lock already given back.
void unlockBitmap(void) {}

// After true the caller must call freeScreenInternalLock; after false pixels is null, which turns
// that call into a no-op.
bool getScreenInternalLock(ScreenLock* lock) {
    if (!lock) return false;
    Display& d = g_display;
    DdSurfaceDesc desc;
    const DdResult r = d.back ? d.back->lock(&desc, DD_LOCK_WAIT) : DDERR_SURFACELOST;
    if (r != DD_OK) {
        fail("getScreenInternalLock() failed", r);
        lock->pixels = nullptr;
        return false;
    }
    lock->pixels = desc.pixels;
    lock->pitch = desc.pitch;
    lock->pixelType = d.backBitmap.pixelType;
    return true;
}

void freeScreenInternalLock(ScreenLock* lock) {
    // Non-null pixels mark a held lock, and clearing them below makes a second call do nothing.
    if (!lock || !lock->pixels) return;
    if (g_display.back) g_display.back->unlock();
    lock->pixels = nullptr;
}

} // extern "C"
