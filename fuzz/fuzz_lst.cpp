// Entry lists: the ".lst" reader (each name read opens its car file), the list's texts and
// order, the race field built from it, and the list written back.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    // The sample car files, so that names in a list find their drivers.
    fuzz::copySeed("cars");
    fuzz::put("cars/keep.txt", nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("cars/FUZZ.lst", data, size);
    entryListSetCapacity(ENTRY_LIST_CAPACITY);
    std::memcpy(g_raceOptions.seasonName, "FUZZ", 5);
    seasonListsScan();
    char text[256];
    for (int i = 0; i < entryListCount(); ++i)
        for (int column = 0; column < 3; ++column)
            entryListFieldText(entryListEntry(i), text, column);
    entryListSort(true);
    entryListSort(false);
    if (entryListCount() > 1) entryListSwap(0, 1);
    rosterFieldFromEntryList();
    rosterSetFieldSize(ROSTER_SLOTS);
    entryListWrite();
    return 0;
}
