// What the race gives the season file and the track records: the statistics of the race just
// run, the field's best laps, and whether the player leads the season. The race data owns the
// files; the race fills in what only it knows.
#include "sim/race/race_local.h"

#include "sim/data/data.h"

#include <stdio.h>

// Fills in what a race hands to the season file and the track records. seasonWriteRace passes
// fillRace as a callback, which turns the running order into one row per car and then writes a
// header that depends on the first car found. Times go over with RACE_NO_TIME standing for none,
// which is why the two no-time constants must be equal.
static_assert(RACE_NO_TIME == DATA_NO_TIME);

namespace {

void emptyRow(RaceStatsRow& r, int i) {
    r = RaceStatsRow{};
    r.slot = static_cast<uint8_t>(i + 1);
    r.outCode = 23;
}

void fillRow(RaceStatsRow& r, int slot) {
    const RaceCar* car = raceCarAt(slot);
    r = RaceStatsRow{};
    r.slot = static_cast<uint8_t>(slot);
    r.qualPosition = static_cast<uint8_t>(carStartPosition(car));
    const int32_t place = qualTableIndexOf(slot);
    r.qualTime = place >= 0 ? qualTableTimeAt(place) : RACE_NO_TIME;
    const int32_t laps = rulesLapsLeft(car);
    // The completed count can be -1 for a car that has not yet made its first crossing; the row
    // then shows 0.
    r.laps = static_cast<int16_t>(laps < 0 ? 0 : laps);
    r.lapsLed = static_cast<int16_t>(carLapsLed(car));
    r.outCode = static_cast<uint8_t>(carOutCode(car));
}

void fillHeader(RaceStatsHeader& h, int leader, bool yellows) {
    char text[256];
    h = RaceStatsHeader{};
    h.track = trackCurrent();
    weatherText(text);
    snprintf(h.weather, sizeof h.weather, "%.*s", int(sizeof h.weather - 1), text);
    h.laps = static_cast<int16_t>(raceTotalLaps());
    h.raceTime = leaderLapStamp();
    h.avgLapTime = leader > 0 ? carAvgLapTime(raceCarAt(leader)) : RACE_NO_TIME;
    // The buffer still holds the weather, so it is emptied in case no margin is written.
    text[0] = 0;
    leaderMarginText(text);
    snprintf(h.margin, sizeof h.margin, "%.*s", int(sizeof h.margin - 1), text);
    h.cautions = static_cast<int16_t>(yellows ? raceCautionCount() : 0);
    h.cautionLaps = static_cast<int16_t>(paceCarCautionLaps());
    h.leadChanges = raceLeadChanges();
}

// The running order, leader first, then empty rows.
void fillRace(RaceStatistics* race, int rows, bool yellows) {
    const int32_t* order = runningOrderSnapshot();
    int cars = 0;
    // Stops at the first entry that is not a slot from 1 up, so a zero ends the list.
    while (order && cars < ROSTER_SLOTS - 1 && order[cars] > 0 && order[cars] < ROSTER_SLOTS)
        ++cars;
    // Starts at 1, so the header never shows less, even if no car led a lap; the cap at 255 below
    // fits its single byte.
    int mostLed = 1;
    for (int i = 0; i < rows; ++i) {
        if (i < cars) {
            fillRow(race->cars[i], order[i]);
            if (race->cars[i].lapsLed > mostLed) mostLed = race->cars[i].lapsLed;
        } else {
            emptyRow(race->cars[i], i);
        }
    }
    fillHeader(race->header, cars > 0 ? order[0] : -1, yellows);
    race->header.mostLapsLed = static_cast<uint8_t>(mostLed > 255 ? 255 : mostLed);
}

} // namespace

bool seasonWriteRace(void) {
    return seasonWriteRaceWith(fillRace);
}

bool seasonPlayerIsLeader(void) {
    return loadseason() && playerCarSlot() == g_standings[1].slot;
}

void recordsUpdate(void) {
    int32_t bestLap[ROSTER_SLOTS] = {};
    const int field = rosterFieldSize();
    // Slot 0 and the slots past the field stay 0 in the array.
    for (int slot = 1; slot < field && slot < ROSTER_SLOTS; ++slot)
        bestLap[slot] = carBestLapTime(raceCarAt(slot));
    recordsTakeBestLaps(bestLap, playerCarSlot());
}
