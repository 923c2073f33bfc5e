// Layouts: the ".lyt" reader, then its records built into the game's widgets on a sample
// window and drawn for two frames.
#include "fuzz/fuzz_ui.h"

#include "world3d/world3d_sprite.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    world3dRegisterWidgets(); // the 3D views' makers, as the program gives them at start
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
