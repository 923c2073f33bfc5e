// Track descriptions: the "%s.txt" keyword reader, then what reads its values at once: the
// accessors, the speedway check, the weather and its text, the settings message.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "sim/data/data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.txt", data, size);
    fuzz::enter();
    if (!trackTextLoad("t.txt")) return 0;
    const TrackDescription& d = trackDesc();
    for (int32_t percent : {10, 100}) {
        g_raceOptions.raceLength = percent;
        trackRaceLaps();
    }
    g_raceOptions.raceLength = g_raceOptionsDefaults.raceLength;
    trackSpeedwayCheck(79200000);
    trackTextRestoreRaceValues();
    char text[256];
    for (int selector = 0; selector < 2; ++selector) {
        weatherSetup(selector, true);
        weatherText(text);
    }
    compassText(text, d.northAngle);
    TrackSettingsMessage m;
    trackSettingsBuild(&m);
    trackTextChecksum(0x1234);
    return 0;
}
