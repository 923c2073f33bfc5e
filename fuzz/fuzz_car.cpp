// Driver and car files: the ".car" chunks (the INFO record, the car object, the driver
// picture and its palette), then the rating draws and name helpers over what was read.
#include "fuzz/fuzz.h"

#include "core/core_text.h"
#include "raster/api/raster.h"
#include "sim/data/data.h"
#include "world3d/world3d.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    world3dWire(); // the car object's reader, as the program installs it at start
    // The driver picture goes through the image half, as with a bound rasteriser.
    rasterImageFillProcs(&g_rasterProcs);
    // The bodies a car object refers to, held in the cache for every input.
    for (const char* body : {"sa_norm.3do", "sn_norm.3do", "ta_norm.3do", "tn_norm.3do"}) {
        if (!fuzz::copySeed(std::string("cars/") + body)) continue;
        fuzz::enter("cars");
        void* m = nullptr;
        ObjReference::ReferenceByName(&m, OBJREF_MODEL, body, nullptr);
    }
    return 0;
}

namespace {

struct InfoContext {
    CDriver* driver;
};

bool readInfo(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) &&
           static_cast<InfoContext*>(ctx)->driver->ReadInfoChunk(f, size);
}

// The INFO record alone, as a car file without a loadable object still carries it.
bool readInfoOnly(CDriver* d) {
    file_tag* f = nullptr;
    if (!d->OpenReadViff(&f)) return false;
    InfoContext c{d};
    const viffParseEntry list[] = {{CHUNK_INFO, readInfo}};
    const bool ok = viffParseContainer(&c, list, 1, f);
    libfileClose(f);
    return ok;
}

void describe(CDriver* d) {
    char text[64];
    d->GetAbbreviatedName(text);
    d->MakeShortName(text);
    d->FormatCarNumber(text);
    for (int32_t type : {0, 3, 4, 1}) {
        // The weighted draws take their second range from the track type.
        char line[16];
        const int n = std::snprintf(line, sizeof line, "TTYPE %d\r\n", type);
        fuzz::put("type.txt", reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(n));
        fuzz::enter();
        trackTextLoad("type.txt");
        d->RollAgg();
        d->RollPower();
    }
    randomRange(d->GetDragMin(), d->GetDragMax());
    randomRange(d->GetShortMin(), d->GetShortMax());
    randomRange(d->GetQualMin(), d->GetQualMax());
    randomRange(d->GetRoadMin(), d->GetRoadMax());
    randomRange(d->GetSpeedMin(), d->GetSpeedMax());
    randomRange(d->GetTracMin(), d->GetTracMax());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("cars/FUZZ.car", data, size);
    CDriver* d = new CDriver;
    d->Clear();
    d->SetFileName("FUZZ");
    if (d->ReadCarFile()) describe(d);
    if (d->ReadDriverInfo() && readInfoOnly(d)) describe(d);
    if (d->GetDriverPicture()) {
        bitmapWidth(d->GetDriverPicture());
        bitmapUnload(d->GetDriverPicture());
    }
    if (d->GetPicturePalette()) paletteUnload(d->GetPicturePalette());
    if (d->GetCarObject()) d->SetCarObject(nullptr, false);
    delete d;
    return 0;
}
