// Season files: the header and race blocks read by the season screens, and the standings
// summed from them.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    for (const char* t : {"CRESTON", "HARLOWRG", "MILLBROK", "TALLMOOR"}) {
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".DAT");
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".txt");
    }
    for (const char* c : {"CV1997.CAL", "ROOKIE.CAL", "veldro.cal", "all.cal"}) fuzz::copySeed(c);
    fuzz::put("TRACKS/keep.txt", nullptr, 0);
    fuzz::put("SEASONS/keep.txt", nullptr, 0);
    trackListBuild();
    seriesInit();
    char name[] = "FUZZ";
    seasonSetFileName(name);
    // Seeds: a new season of each calendar, and the same season with every race run.
    if (fuzz::seedFolder()) {
        seasonStoreRaceOptions();
        for (int i = 0; i < seriesCount(); ++i) {
            calendarLoad(seriesFileName(i));
            if (!seasonCreate()) std::exit(1);
            fuzz::keepSeed("SEASONS/FUZZ.se2", "season" + std::to_string(i) + ".se2");
            g_seasonHeader.racesRun = g_seasonHeader.raceCount;
            if (!seasonWriteHeader()) std::exit(1);
            fuzz::keepSeed("SEASONS/FUZZ.se2", "season" + std::to_string(i) + "run.se2");
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("SEASONS/FUZZ.se2", data, size);
    if (loadseason()) {
        for (int i = 0; i < seasonRaceCount() && i < 4; ++i) loadSeasonRace(i);
        seasonClampCarSlots();
        seasonVehicleKindDiffers();
    }
    return 0;
}
