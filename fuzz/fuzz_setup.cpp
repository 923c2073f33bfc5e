// Car setup files (".stg", and "default.st1" with the older layout): the reader, the setup
// given to the player's car and the setup block built from it.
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
    // Seeds: the built-in setup saved in the current layout.
    if (fuzz::seedFolder()) {
        if (!setupSave("seed")) std::exit(1);
        fuzz::keepSeed("TRACKS/CRESTON/seed.stg", "seed.stg");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("TRACKS/CRESTON/fuzz.stg", data, size);
    if (setupLoad("fuzz")) {
        setupBlockBuild();
        setupName();
        setupComment();
    }
    return 0;
}
