// Screenshots: the back buffer as a 16-bit TGA file "vessNN.tga" in the home folder, under
// the next number that no file has yet.
#include "raster/d3d/d3d_local.h"

using namespace d3d;

extern "C" void saveScreenshot(void) {
    Display& d = g_display;
    if (!fileChDir(homedir)) {
        _Error("D3D: fileChDir() failed in saveScreenshot()\n");
        return;
    }
    char name[16];
    if (!imageScreenshotName(&d.screenshotCounter, name, sizeof name)) return;
    file_tag* f = nullptr;
    if (!fileCreate(&f, name)) {
        _Error("D3D: fileCreate() failed in saveScreenshot()\n");
        return;
    }
    bool ok = false;
    DdSurfaceDesc desc;
    const DdResult r = d.back ? d.back->lock(&desc, DD_LOCK_WAIT) : DDERR_SURFACELOST;
    if (r != DD_OK) {
        reportError(r);
    } else {
        Bitmap& b = d.backBitmap;
        b.pixels = static_cast<uint8_t*>(desc.pixels);
        b.stride = desc.pitch;
        ok = tgaWriteBitmap(&b, f, false, false, 16);
        b.pixels = nullptr;
        d.back->unlock();
    }
    if (!ok) _Error("D3D: bitmapWritePcx() failed in saveScreenshot()\n");
    fileClose(f);
    // A picture that could not be written whole is not left behind.
    if (!ok)
        fileDelete(name);
    else
        DebugPrintf("Screenshot %s\n", name);
}
