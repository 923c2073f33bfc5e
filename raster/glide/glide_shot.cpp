// Screenshots: the front buffer (what the screen shows) as a 16-bit TGA file "vessNN.tga" in
// the home folder, under the next number that no file has yet, stored from the bottom row up.
#include "raster/glide/glide_local.h"

#include <vector>

using namespace vg;

extern "C" void saveScreenshot(void) {
    Device& d = g_glide;
    if (!fileChDir(homedir)) {
        DebugPrintf("fileChDir() failed in saveScreenshot()\n");
        return;
    }
    char name[16];
    if (!imageScreenshotName(&d.screenshotCounter, name, sizeof name)) return;
    Bitmap* back = screenGetBackBuffer();
    const int32_t w = fxScreenWidth(), h = fxScreenHeight();
    DebugPrintf("Image size %d,%d\n", w, h);
    FxLfbInfo info;
    if (!back || !back->screen ||
        !fxLfbLock(FxLockType::ReadOnly, FxBuffer::Front, FxLfbWriteMode::Rgb565,
                   FxOrigin::UpperLeft, false, &info))
        return;
    file_tag* f = nullptr;
    if (!fileCreate(&f, name)) {
        DebugPrintf("fileCreate() failed in saveScreenshot()\n");
        fxLfbUnlock(FxLockType::ReadOnly, FxBuffer::Front);
        return;
    }
    uint8_t header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = uint8_t(w);
    header[13] = uint8_t(w >> 8);
    header[14] = uint8_t(h);
    header[15] = uint8_t(h >> 8);
    header[16] = 16;
    bool ok = fileWrite(f, header, sizeof header);
    std::vector<uint8_t> row(size_t(w) * 2);
    for (int32_t y = h - 1; y >= 0 && ok; --y) {
        const uint16_t* src =
            static_cast<const uint16_t*>(info.pointer) + ptrdiff_t(y) * (info.strideBytes / 2);
        for (int32_t x = 0; x < w; ++x) {
            // 5-6-5 to 5-5-5: the lowest green bit goes.
            const uint32_t p = src[x];
            const uint32_t v = ((p >> 1) & 0x7FE0) | (p & 0x1F);
            row[size_t(x) * 2] = uint8_t(v);
            row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
        }
        ok = fileWrite(f, row.data(), uint32_t(row.size()));
    }
    fileClose(f);
    fxLfbUnlock(FxLockType::ReadOnly, FxBuffer::Front);
    // A picture that could not be written whole is not left behind.
    if (!ok) {
        DebugPrintf("fileWrite() failed in saveScreenshot()\n");
        fileDelete(name);
        return;
    }
    DebugPrintf("Screenshot %s\n", name);
}
