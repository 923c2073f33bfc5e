// The driver screen's picture import: "cars/<driver>.tga" read as the driver's picture,
// written into the driver's car file and read back from it, as LOAD PICTURE and SAVE do.
// What the save wrote must read again, the picture as large as it was.
#include "fuzz/fuzz.h"

#include "raster/api/raster.h"
#include "sim/data/data.h"
#include "world3d/world3d.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kDriver[] = "default1";
CDriver* s_driver = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    world3dWire();
    rasterImageFillProcs(&g_rasterProcs);
    for (const char* body : {"sa_norm.3do", "sn_norm.3do", "ta_norm.3do", "tn_norm.3do"}) {
        if (!fuzz::copySeed(std::string("cars/") + body)) continue;
        fuzz::enter("cars");
        void* m = nullptr;
        ObjReference::ReferenceByName(&m, OBJREF_MODEL, body, nullptr);
    }
    if (!fuzz::copySeed(std::string("cars/") + kDriver + ".car")) {
        std::fprintf(stderr, "fuzz_driverpic: no cars/%s.car in the seed home\n", kDriver);
        std::exit(1);
    }
    s_driver = new CDriver;
    s_driver->Clear();
    s_driver->SetFileName(kDriver);
    if (!s_driver->ReadCarFile()) std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string picture = std::string(kDriver) + ".tga";
    fuzz::put("cars/" + picture, data, size);
    if (!s_driver->LoadPictureFile(picture.c_str())) return 0;
    const int32_t w = bitmapWidth(s_driver->GetDriverPicture());
    const int32_t h = bitmapHeight(s_driver->GetDriverPicture());
    if (!s_driver->WriteCarFile()) return 0; // a picture the car file cannot hold is refused
    CDriver* back = new CDriver;
    back->Clear();
    back->SetFileName(kDriver);
    const bool read = back->ReadCarFile() && back->ReadDriverPicture() &&
                      bitmapWidth(back->GetDriverPicture()) == w &&
                      bitmapHeight(back->GetDriverPicture()) == h;
    if (!read) {
        std::fprintf(stderr, "fuzz_driverpic: the saved car file did not read back\n");
        std::abort();
    }
    back->SetPicture(nullptr);
    if (back->GetPicturePalette()) paletteUnload(back->GetPicturePalette());
    back->SetCarObject(nullptr, false);
    delete back;
    return 0;
}
