// Replay files (".rpl"): the header-only read of the replay list, the whole read into the
// ring, and playback over what was read, forward to the end and back to the start.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "world3d/replay_local.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (!replayRingAllocate(300000)) std::exit(1);
    // Seed: a few steps of four cars with state changes, saved as a file.
    if (fuzz::seedFolder()) {
        g_replay.header.carCount = 4;
        ReplayStepInput in{};
        in.slots = 4;
        replayRingReset(in);
        for (int32_t i = 0; i < 20; ++i) {
            in.orderCount = 4;
            for (int32_t c = 0; c < 4; ++c) {
                in.order[c].slot = 3 - c;
                in.order[c].distance = 10000 * i + 50000 * c;
                in.order[c].lateral = 256 * c;
                in.lapsToGo[c] = 10 - i / 10;
                in.position[c] = c + 1;
            }
            in.damage[2] = uint32_t(i);
            replayRingRecord(in);
        }
        if (!replaySave("seed.rpl")) std::exit(1);
        fuzz::keepSeed("REPLAYS/seed.rpl", "seed.rpl");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("REPLAYS/fuzz.rpl", data, size);
    ReplayInfo info;
    replayReadInfo("fuzz.rpl", &info);
    if (replayLoad("fuzz.rpl")) {
        replayEnter(-1);
        int32_t sorted = 0;
        ReplaySortRow rows[REPLAY_SLOTS];
        while (replayStepForward()) sorted += replaySortCars(rows, sorted % 3);
        replayNextIncident();
        while (replayStepBack()) replayCycleCar(1);
    }
    return 0;
}
