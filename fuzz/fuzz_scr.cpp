// Camera scripts: the ".scr" reader, then the scripted replay cameras picking their
// elements over a camera list of the seed home's oval.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"
#include "world3d/world3d.h"

namespace {
bool s_track = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    // A track's geometry and camera list, when the seed home has them.
    s_track = fuzz::copySeed("TRACKS/CRESTON/CRESTON.trk") &&
              fuzz::copySeed("TRACKS/CRESTON/CRESTON.cam");
    if (s_track) {
        fuzz::enter("TRACKS", "CRESTON");
        s_track = trackLoadTrk("CRESTON.trk") && trackCamsRead("CRESTON.cam");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.scr", data, size);
    fuzz::enter();
    if (camScriptsLoad("t.scr")) {
        const int32_t length = s_track ? trackLength() : 1000000;
        for (int32_t mode = 0; mode < 2; ++mode) {
            camSetMode(mode);
            for (int32_t k = 0; k < 8; ++k) {
                camTargetSet(length / 8 * k, 0, 15427, 0, nullptr, 0, 0);
                camInitMode();
                camUpdate();
            }
        }
    }
    camScriptsFree();
    return 0;
}
