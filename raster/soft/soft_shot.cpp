// Screenshots: the back buffer as a 16-bit TGA file "vessNN.tga" in the home folder, under
// the next number that no file has yet.
#include "raster/soft/soft_local.h"

using namespace vs;

extern "C" void saveScreenshot(void) {
    Display& d = g_display;
    if (!fileChDir(homedir)) {
        _Error("fileChDir() failed in saveScreenshot()\n");
        return;
    }
    char name[16];
    if (!imageScreenshotName(&d.screenshotCounter, name, sizeof name)) return;
    file_tag* f = nullptr;
    if (!fileCreate(&f, name)) {
        _Error("fileCreate() failed in saveScreenshot()\n");
        return;
    }
    bool ok = false;
    if (d.video) {
        flushDrawing();
        Bitmap& b = d.backBitmap;
        b.pixels = reinterpret_cast<uint8_t*>(d.back.data());
        b.stride = pitch();
        ok = tgaWriteBitmap(&b, f, false, false, 16);
        b.pixels = nullptr;
    } else {
        _Error("D3D: no screen is open\n");
    }
    if (!ok) _Error("bitmapWritePcx() failed in saveScreenshot()\n");
    fileClose(f);
    // A picture that could not be written whole is not left behind.
    if (!ok)
        fileDelete(name);
    else
        DebugPrintf("Screenshot %s\n", name);
}
