// The weekend's position in the game-state save: the mode, the field, the qualifying times,
// and the gate that ends the restore before the race world unless the race was running.
#include "sim/race/rules_local.h"

#include "core/core_options.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

#pragma pack(push, 1)
struct SessionBlock {
    int32_t mode;
    int32_t fieldSize;
    int32_t stepIndex;
    int32_t raceRunning;
    int32_t qualTimes[RACE_CAR_SLOTS]; // entry i - 1 for car slot i
    char names[16];                    // the season's entry list
};
#pragma pack(pop)
static_assert(sizeof(SessionBlock) == 208);

bool s_raceRunning;

bool raceRunningNow(void) {
    return sessionCurKind() == 5 && !raceEarly();
}

// Walks the schedule on until a step of the kind, the race or its end; a schedule without
// the step ends the walk instead of waiting for it.
void advanceTo(int32_t kind) {
    for (int32_t n = 0; n <= 16 && !sessionIsFinished(); ++n) {
        const int32_t k = sessionCurKind();
        if (k == kind || k == 5) return;
        sessionGoTo(sessionNextIndex());
    }
}

void saveBlock(SessionBlock* b) {
    memset(b, 0, sizeof *b);
    b->mode = sessionModeNumber();
    b->fieldSize = rosterFieldSize();
    b->stepIndex = sessionCurIndex();
    s_raceRunning = raceRunningNow();
    b->raceRunning = s_raceRunning ? 1 : 0;
    // A car the table does not list is written 0, so the restore tells it from a car
    // listed without a time.
    for (int32_t slot = 1; slot < b->fieldSize && slot <= RACE_CAR_SLOTS; ++slot)
        b->qualTimes[slot - 1] = qualTableIndexOf(slot) >= 0 ? qualTableTimeOf(slot) : 0;
    strncpy(b->names, g_raceOptions.seasonName, sizeof b->names - 1);
}

void restoreBlock(SessionBlock* b) {
    sessionModeSet(b->mode);
    // A damaged size cannot make a field larger than the records.
    int32_t field = b->fieldSize;
    if (field < 1) field = 1;
    if (field > RACE_CAR_SLOTS) field = RACE_CAR_SLOTS;
    rosterSetFieldSize(field);
    b->names[sizeof b->names - 1] = 0;
    const int list = b->names[0] ? seasonListFind(b->names) : -1;
    if (list >= 0) {
        entryListRead(list);
        raceFieldReload();
    }
    trackChDir();
    advanceTo(4);
    for (int32_t slot = 1; slot < field; ++slot) {
        const int32_t t = b->qualTimes[slot - 1];
        if (t > 0 && t < RACE_NO_TIME)
            qualTableSetTime(slot, t);
        else if (t == RACE_NO_TIME)
            qualTableAddWithoutTime(slot);
    }
    advanceTo(5);
    s_raceRunning = b->raceRunning != 0 && sessionCurKind() == 5;
}

} // namespace

int32_t sessionStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    SessionBlock b;
    if (direction == 0) saveBlock(&b);
    const StateBlock blocks[] = {{&b, sizeof b}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction == 1) restoreBlock(&b);
    return STATE_GO_ON;
}

int32_t sessionStateContinue(int32_t direction, int32_t) {
    if (direction == 0) s_raceRunning = raceRunningNow();
    return s_raceRunning ? STATE_GO_ON : STATE_END;
}
