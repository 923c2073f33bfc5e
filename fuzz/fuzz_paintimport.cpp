// The paint shop's IMPORT: "X<car>.PCX" read as the exchange picture, its three data rows
// with their check bytes taken as the colour pairs and the pit colours, the drawing put into
// the car's texture; the car then written and read again, as the shop's save would. Its last
// byte answers the colour question. What the shop wrote it must read again.
#include "fuzz/fuzz.h"

#include "raster/api/raster.h"
#include "screens/paint/paint_local.h"
#include "ui/ui_widgets.h"
#include "world3d/world3d.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The image half's pixels of memory bitmaps (tests/world3d/w3d_pixels.cpp): the exchange
// picture is drawn and read a pixel at a time, which a bound rasteriser's device half does.
namespace w3dtest {
void memoryFillRect(Bitmap* b, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h);
uint32_t memoryReadPixel(Bitmap* b, int32_t x, int32_t y);
} // namespace w3dtest

namespace {

const char kCar[] = "paint.car";
const char kModel[] = "sa_norm.3do";
int32_t s_answer = DLG_OK;

bool loadCar() {
    fuzz::enter("cars");
    return paintCarLoad(kCar, kModel);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    rasterImageFillProcs(&g_rasterProcs);
    g_rasterProcs.fillRect = w3dtest::memoryFillRect;
    g_rasterProcs.readPixel = w3dtest::memoryReadPixel;
    g_rasterProcs.drawPixel = [](Bitmap* b, uint32_t c, int32_t x, int32_t y) {
        w3dtest::memoryFillRect(b, c, x, y, 1, 1);
    };
    fuzz::copySeed("LAYOUT");
    for (const char* body : {"sa_norm.3do", "sn_norm.3do"}) {
        if (!fuzz::copySeed(std::string("cars/") + body)) continue;
        fuzz::enter("cars");
        void* m = nullptr;
        ObjReference::ReferenceByName(&m, OBJREF_MODEL, body, nullptr);
    }
    if (!fuzz::copySeed("cars/default1.car") ||
        std::rename((std::string(fuzz::home()) + "/cars/default1.car").c_str(),
                    (std::string(fuzz::home()) + "/cars/" + kCar).c_str()) != 0) {
        std::fprintf(stderr, "fuzz_paintimport: no cars/default1.car in the seed home\n");
        std::exit(1);
    }
    g_paint = PaintSettings{};
    g_paintCarType = 2;
    g_paintAsk = [](const char*) { return s_answer; };
    g_paintErrorBox = [](const char*) {};
    if (!loadCar()) std::exit(1);
    // The detail window's palette, which the export writes with the picture.
    Palette* palette = nullptr;
    if (!paletteAlloc(&palette)) std::exit(1);
    for (int32_t i = 0; i < 256; ++i)
        paletteSetEntry(palette, i, 0xFF000000u | uint32_t(i * 0x010101));
    g_paintPalette = palette;
    // Seed: the car's own exchange picture, as EXPORT writes it.
    if (fuzz::seedFolder()) {
        if (!paintExportPcx(kCar)) std::exit(1);
        fuzz::keepSeed("Xpaint.PCX", "Xpaint.PCX");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("Xpaint.PCX", data, size);
    s_answer = size > 0 && (data[size - 1] & 1) ? DLG_NO : DLG_OK;
    if (!loadCar()) std::abort();
    if (paintImportPcx(kCar)) {
        fuzz::enter("cars");
        if (paintCarWrite("SAVED.car") && !paintCarLoad("SAVED.car", kModel)) {
            std::fprintf(stderr, "fuzz_paintimport: the saved car did not read back\n");
            std::abort();
        }
    }
    paintCarFree();
    return 0;
}
