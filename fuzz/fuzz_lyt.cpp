// Layouts: the ".lyt" reader, then its records built into the game's widgets on a sample
// window and drawn for two frames.
#include "fuzz/fuzz_ui.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LayoutRecords parsed{};
    if (layoutParseImage(data, size, &parsed)) {
        layoutCountRecords(parsed.records);
        std::free(parsed.records);
    }
    fuzz::put("LAYOUT/fuzz.lyt", data, size);
    fuzz::showDialog("uitest.win", "fuzz.lyt");
    return 0;
}
