// The paint shop's own reader of a car file: the car object with its texture and colour
// pairs, the kept INFO, PLET and BMAP chunks and the pit remap table; a car it takes is
// written back (through the replacing save) and read again, as the shop's save would.
#include "fuzz/fuzz.h"

#include "raster/api/raster.h"
#include "screens/paint/paint_local.h"
#include "world3d/world3d.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    rasterImageFillProcs(&g_rasterProcs);
    for (const char* body : {"sa_norm.3do", "sn_norm.3do", "ta_norm.3do", "tn_norm.3do"}) {
        if (!fuzz::copySeed(std::string("cars/") + body)) continue;
        fuzz::enter("cars");
        void* m = nullptr;
        ObjReference::ReferenceByName(&m, OBJREF_MODEL, body, nullptr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("cars/FUZZ.car", data, size);
    fuzz::enter("cars");
    // The chassis is the model's: the ta body widens the remap table.
    const char* model = size > 0 && (data[size - 1] & 1) ? "ta_norm.3do" : "sa_norm.3do";
    if (paintCarLoad("FUZZ.car", model)) {
        uint8_t pairs[PAINT_PAIRS][2];
        uint8_t remap[PAINT_REMAP];
        if (paintPairsGet(pairs)) paintPairsSet(pairs);
        if (paintRemapGet(remap)) paintRemapSet(remap);
        if (paintCarWrite("SAVED.car") && !paintCarLoad("SAVED.car", model)) {
            // What the shop wrote it must read again.
            std::abort();
        }
    }
    paintCarFree();
    return 0;
}
