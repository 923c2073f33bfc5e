// The named setups' pointer files ("race.st1", "qual.st1" in a track's folder): the name they
// hold is read, shown and loaded (a name that points anywhere but at a setup file of that
// folder must be refused), with the default setup as the fallback.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    fuzz::copySeed("TRACKS/CRESTON/CRESTON.DAT");
    fuzz::copySeed("TRACKS/CRESTON/CRESTON.txt");
    fuzz::put("TRACKS/CRESTON/keep.txt", nullptr, 0);
    trackListBuild();
    trackSetCurrent(0);
    if (!setupSave("named")) std::exit(1);
    // Seeds: pointers as the set-up screen writes them.
    if (fuzz::seedFolder()) {
        if (!setupSetRaceName("named") || !setupSetQualName(nullptr)) std::exit(1);
        fuzz::keepSeed("TRACKS/CRESTON/race.st1", "race.st1");
        fuzz::keepSeed("TRACKS/CRESTON/qual.st1", "qual.st1");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("TRACKS/CRESTON/race.st1", data, size);
    fuzz::put("TRACKS/CRESTON/qual.st1", data, size);
    char shown[64];
    setupRaceName(shown);
    setupQualName(shown);
    setupLoadRace();
    setupLoadQual();
    return 0;
}
