// The race world's block of the game-state save: the reader that checks every link, slot
// and state word of a saved world before it changes anything, and the world it then gives
// back.
#include "fuzz/fuzz.h"

#include "sim/race/race.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include <cstdlib>
#include <vector>

namespace {

// A field of 44 records in one ring and one running order, as a race has them.
void worldBegin(void) {
    playerCarSlotSet(1);
    raceWorldBegin(RACE_CAR_SLOTS);
    RaceCar* prev = nullptr;
    for (int32_t slot = 1; slot < RACE_CAR_SLOTS; ++slot) {
        RaceCar* c = raceCarAt(slot);
        c->distance = 1000000 - slot * 20000;
        carRingAppend(c);
        c->orderPrev = prev ? prev->slot : CAR_NONE;
        if (prev) prev->orderNext = slot;
        prev = c;
    }
    g_world.orderHead = 1;
    carRingInsertByDistance(raceCarAt(0));
    carRingRebuild();
    runningOrderSnapshot();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    worldBegin();
    // Seed: that world saved.
    if (fuzz::seedFolder()) {
        std::vector<uint8_t> out;
        stateMemoryUse(&out, nullptr, 0, nullptr);
        const int32_t r = raceWorldStateIO(0, 301);
        stateMemoryUse(nullptr, nullptr, 0, nullptr);
        if (r != STATE_GO_ON) std::exit(1);
        fuzz::put("world.bin", out.data(), out.size());
        fuzz::keepSeed("world.bin", "world.bin");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    stateMemoryUse(nullptr, data, size, &at);
    raceWorldStateIO(1, 301);
    stateMemoryUse(nullptr, nullptr, 0, nullptr);
    return 0;
}
