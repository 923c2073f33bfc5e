// The race roster: one driver record per car slot, and the field size.
#include "sim/data/data_local.h"

#include "core/core_options.h"
#include "core/core_text.h"

namespace {

// Holds the driver records in one static array and answers questions about them by slot. Reads go
// through slotRecord, which turns a bad slot into slot 0, while writes go through rosterDriver,
// which gives null so that a bad slot changes nothing. The field size and the race setup counts
// are stored separately and change only when their setters run, so a new entry list does not
// update them by itself.
CDriver s_roster[ROSTER_SLOTS];
int s_fieldSize;
int s_raceSetupCount[2];
char s_numberText[4];

CDriver& slotRecord(int slot) {
    // A slot outside the roster reads the pace car's record rather than past the array.
    return s_roster[slot >= 0 && slot < ROSTER_SLOTS ? slot : 0];
}

} // namespace

CDriver* rosterDriver(int slot) {
    return slot >= 0 && slot < ROSTER_SLOTS ? &s_roster[slot] : nullptr;
}

// The extra one is slot 0, the pace car, which is not an entry: 40 entries give 41.
int rosterCarCount(void) {
    return entryListCount() + 1;
}

const char* rosterDriverName(int slot) {
    return slotRecord(slot).GetName();
}
const char* rosterShortName(int slot) {
    return slotRecord(slot).GetShortName();
}
const char* rosterOwnerName(int slot) {
    return slotRecord(slot).GetOwner();
}
int rosterCarNumber(int slot) {
    return slotRecord(slot).GetCarNumber();
}
// Calls share the four-byte s_numberText buffer, so a result pointing into it holds only until the
// next call.
const char* rosterCarNumberText(int slot) {
    return slotRecord(slot).FormatCarNumber(s_numberText);
}
int rosterChassis(int slot) {
    return slotRecord(slot).GetCarChassis();
}
int rosterMake(int slot) {
    return slotRecord(slot).GetCarMake();
}
int rosterHubSelect(int slot) {
    return slotRecord(slot).GetHubSelect();
}
char* rosterAbbreviatedName(int slot, char* out) {
    return slotRecord(slot).GetAbbreviatedName(out);
}
char* rosterMakeShortName(int slot, char* out) {
    return slotRecord(slot).MakeShortName(out);
}
// Goes through rosterDriver rather than slotRecord, since the fallback record would let a bad slot
// rename the pace car.
void rosterSetDriverName(int slot, const char* name) {
    if (CDriver* d = rosterDriver(slot)) d->SetName(name);
}
void rosterSetShortName(int slot, const char* name) {
    if (CDriver* d = rosterDriver(slot)) d->SetShortName(name);
}

int32_t rosterRollAgg(int slot) {
    return slotRecord(slot).RollAgg();
}
int32_t rosterRollPower(int slot) {
    return slotRecord(slot).RollPower();
}
int32_t rosterRollDrag(int slot) {
    const CDriver& d = slotRecord(slot);
    return randomRange(d.GetDragMin(), d.GetDragMax());
}
int32_t rosterRollQual(int slot) {
    const CDriver& d = slotRecord(slot);
    return randomRange(d.GetQualMin(), d.GetQualMax());
}
int32_t rosterRollShort(int slot) {
    const CDriver& d = slotRecord(slot);
    return randomRange(d.GetShortMin(), d.GetShortMax());
}
int32_t rosterShortMin(int slot) {
    return slotRecord(slot).GetShortMin();
}
int32_t rosterShortMax(int slot) {
    return slotRecord(slot).GetShortMax();
}

// The limits are applied in turn and can only lower n, so the smallest wins. Asking for 43 with 40
// entries, numCars at 30 and a track limit of 36 gives 31. A negative result becomes 0.
void rosterSetFieldSize(int n) {
    if (n > ROSTER_SLOTS) n = ROSTER_SLOTS;
    if (n > entryListCount() + 2) n = entryListCount() + 2;
    if (n > g_raceOptions.numCars + 1) n = g_raceOptions.numCars + 1;
    if (n > trackDesc().cars[1]) n = trackDesc().cars[1];
    s_fieldSize = n < 0 ? 0 : n;
}

int rosterFieldSize(void) {
    return s_fieldSize;
}

void rosterFieldFromEntryList(void) {
    s_raceSetupCount[0] = s_raceSetupCount[1] = entryListCount() + 1;
}

int rosterRaceSetupCount(int which) {
    return s_raceSetupCount[which == 0 ? 0 : 1];
}

// Only the low byte is kept, so 256 is stored and logged as 0.
void setVehicleKind(int32_t value) {
    const int32_t old = g_raceOptions.vehicleKind;
    g_raceOptions.vehicleKind = value & 0xFF;
    DebugPrintf("Setting trucks to %d (was %d)\n", value & 0xFF, old);
}

// The comparison is strict: a track of exactly 5280 feet, one mile, is not long.
bool trackIsLong(int32_t trackLength) {
    return trackLength / TRACK_UNITS_PER_FOOT > 5280;
}
