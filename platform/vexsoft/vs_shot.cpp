// Screenshots: the back buffer as a 16-bit TGA file "vessNN.tga" in the home folder, under
// the next number that no file has yet.
#include "platform/vexsoft/vexsoft_local.h"

#include <cstdio>

namespace {

bool fileExists(const char* name) {
    file_tag* f = nullptr;
    if (!fileOpenRead(&f, name)) return false;
    fileClose(f);
    return true;
}

} // namespace

using namespace vs;

extern "C" void saveScreenshot(void) {
    Display& d = g_display;
    if (!fileChDir(homedir)) {
        _Error("fileChDir() failed in saveScreenshot()\n");
        return;
    }
    // Numbers run 01 to 99 and then 00; one already taken is skipped, never overwritten.
    char name[16];
    bool free = false;
    for (int tries = 0; tries < 100 && !free; ++tries) {
        d.screenshotCounter = d.screenshotCounter >= 99 ? 0 : d.screenshotCounter + 1;
        std::snprintf(name, sizeof name, "vess%02u.tga", unsigned(d.screenshotCounter) % 100);
        free = !fileExists(name);
    }
    if (!free) {
        _Error("saveScreenshot(): vess00.tga to vess99.tga all exist\n");
        return;
    }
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
