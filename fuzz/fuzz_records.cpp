// Track records: the "records.txt" reader, the lap-time bound taken from it, and the
// records written back.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("records.txt", data, size);
    fuzz::enter();
    recordsRead();
    // The bound on the lengths of a short oval, a superspeedway and the longest track.
    for (int32_t length : {15840000, 79200000, 0x7FFFFFFF}) {
        g_track.length = length;
        recordsLapTimeBound();
    }
    g_track.length = 0;
    recordsFastLapName();
    recordsPlayerRaceName();
    return 0;
}
