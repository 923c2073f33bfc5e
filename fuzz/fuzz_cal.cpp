// Series calendars: the ".cal" reader behind the series list, then the event values the
// season screens and the points read.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    // Events name tracks of the track list: the sample tracks' folders, marker and title.
    for (const char* t : {"CRESTON", "HARLOWRG", "MILLBROK", "TALLMOOR"}) {
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".DAT");
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".txt");
    }
    fuzz::put("TRACKS/keep.txt", nullptr, 0);
    trackListBuild();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two names in turn: a rebuilt series list reads its calendar afresh from the file.
    static int turn;
    turn ^= 1;
    char name[16], other[16];
    std::snprintf(name, sizeof name, "F%d.cal", turn);
    std::snprintf(other, sizeof other, "%s/F%d.cal", fuzz::home(), turn ^ 1);
    std::remove(other);
    fuzz::put(name, data, size);
    g_raceOptions.seriesIndex = 0;
    seriesInit();
    seriesDisplayName(0);
    for (int i = 0; i < calendarEventCount(); ++i) {
        g_gameOptions.raceNumber = i;
        calendarEventLaps();
        calendarEventSetTrackLaps(calendarEventLaps());
        calendarEventTrackLaps();
        calendarEventSelector(i);
        RaceStatsRow row{};
        row.slot = 1;
        seasonRacePoints(&row, 0, i);
    }
    g_gameOptions.raceNumber = 0;
    return 0;
}
