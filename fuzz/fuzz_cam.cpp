// Camera lists: the ".cam" reader.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.cam", data, size);
    fuzz::enter();
    if (trackCamsRead("t.cam")) {
        // Every table the reader kept holds as many records as its count says.
        volatile uint32_t sum = 0;
        for (int32_t i = 0; i < g_trackCams.tvCount; ++i)
            sum = sum + static_cast<uint32_t>(g_trackCams.tv[i].end);
        for (int32_t i = 0; i < g_trackCams.trackCount; ++i)
            sum = sum + static_cast<uint32_t>(g_trackCams.track[i].z);
        for (int32_t i = 0; i < g_trackCams.fixedCount; ++i)
            sum = sum + static_cast<uint32_t>(g_trackCams.fixed[i].spare[3]);
    }
    trackCamsFree();
    return 0;
}
