// The preferences file "ve.ini": its lines, and the option records set from them.
#include "fuzz/fuzz.h"

#include "app/app.h"

#include <string>

namespace {
AppPrefs s_atStart;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    s_atStart = g_prefs;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("ve.ini", data, size);
    g_prefs = s_atStart;
    prefsRead((std::string(fuzz::home()) + "/ve.ini").c_str());
    g_gameOptions = g_gameOptionsDefaults;
    return 0;
}
