// The host's race settings as a joining client takes them on the quick race screen: the
// options, the track named by the host (a folder here), the field size and the event texts,
// then the session's weather and its text worked out from them.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "net/net_local.h"
#include "screens/race/race_local.h"
#include "sim/data/data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    appWireLayers(); // as the program does at start-up
    if (fuzz::seedFolder()) {
        fuzz::beginKernel();
        for (const char* t : {"CRESTON", "MILLBROK"}) {
            fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".DAT");
            fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".txt");
        }
        trackListBuild();
        trackSetCurrent(trackFindByName("CRESTON"));
        uint8_t m[RACE_SETTINGS_BYTES];
        raceSettingsEncode(m, 1, 1, 0);
        const std::string path = std::string(fuzz::seedFolder()) + "/settings";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(m, 1, sizeof m, f) != sizeof m) std::exit(1);
        std::fclose(f);
        std::exit(0);
    }
    fuzz::beginKernel();
    for (const char* t : {"CRESTON", "HARLOWRG", "MILLBROK", "TALLMOOR"}) {
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".DAT");
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".txt");
    }
    trackListBuild();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The screen reads the message into a buffer of its full size, zeros behind a short one.
    uint8_t m[RACE_SETTINGS_BYTES] = {};
    std::memcpy(m, data, size < sizeof m ? size : sizeof m);
    const RaceOptions options = g_raceOptions;
    const GameOptions game = g_gameOptions;
    netRoleSet(NET_SLAVE);
    RaceSettingsMsg r;
    if (raceSettingsRead(m, sizeof m, &r) && multiApplyRaceSettings(r)) {
        qraceTakeSettingsMessage(qraceWindow(), r);
        weatherSetup(0, true);
        weatherSetup(1, false);
        char text[256];
        weatherText(text);
    }
    netRoleSet(NET_SINGLE);
    g_raceOptions = options;
    g_gameOptions = game;
    return 0;
}
