// Window descriptions: the ".win" reader, then the window it describes shown and drawn in
// its style on a 640 x 480 screen.
#include "fuzz/fuzz_ui.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("LAYOUT/fuzz.win", data, size);
    fuzz::showDialog("fuzz.win", nullptr);
    return 0;
}
