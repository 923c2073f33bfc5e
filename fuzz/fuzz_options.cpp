// The option records "options.cfg", "race.cfg" and "wcntrls.cfg": the first byte of an input
// picks the record, the rest is the file; then what reads the controls record at once.
#include "fuzz/fuzz.h"

#include "app/app.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    // Seeds: the built-in records, each behind the byte that picks it.
    if (fuzz::seedFolder()) {
        const struct {
            const void* record;
            size_t size;
        } seeds[] = {{&g_gameOptionsDefaults, sizeof g_gameOptionsDefaults},
                     {&g_raceOptionsDefaults, sizeof g_raceOptionsDefaults},
                     {&g_controlsDefaults, sizeof g_controlsDefaults}};
        for (uint8_t which = 0; which < 3; ++which) {
            std::string bytes(1, char(which));
            bytes.append(static_cast<const char*>(seeds[which].record), seeds[which].size);
            fuzz::put("seed", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            fuzz::keepSeed("seed", "record" + std::to_string(which));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const names[3] = {"options.cfg", "race.cfg", "wcntrls.cfg"};
    const int which = data[0] % 3;
    fuzz::put(names[which], data + 1, size - 1);
    fuzz::enter();
    switch (which) {
    case 0:
        gameoptsLoad();
        g_gameOptions = g_gameOptionsDefaults;
        break;
    case 1:
        raceoptsLoad();
        raceoptsGetPaceLap();
        g_raceOptions = g_raceOptionsDefaults;
        break;
    default:
        if (controlsLoad()) {
            controlsDeriveFlags();
            controllerDeviceIndex();
            for (const ControlAssignment& c : g_controls.control) {
                controlName(c.kind);
                keyName(c.code);
                keyName(c.code2);
            }
            controlsFindDuplicate(&g_controls);
        }
        g_controls = g_controlsDefaults;
        break;
    }
    return 0;
}
