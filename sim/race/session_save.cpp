// The weekend's position in the game-state save: the mode, the field, the qualifying times,
// and the gate that ends the restore before the race world unless the race was running.
#include "sim/race/rules_local.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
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

// What a save writes: a mode the game has, a field of the pace car and at least one car, the
// race flag as a flag, times for the field's cars only and a terminated name. A block that
// is anything else is damaged, and nothing of it is used.
bool blockSound(const SessionBlock& b) {
    if (!sessionModeObject(b.mode) || b.fieldSize < 2 || b.fieldSize > RACE_CAR_SLOTS ||
        (b.raceRunning != 0 && b.raceRunning != 1) || b.names[sizeof b.names - 1] != 0)
        return false;
    for (int32_t slot = 1; slot <= RACE_CAR_SLOTS; ++slot) {
        const int32_t t = b.qualTimes[slot - 1];
        if (t < 0 || t > RACE_NO_TIME || (slot >= b.fieldSize && t != 0)) return false;
    }
    return true;
}

void restoreBlock(SessionBlock* b) {
    sessionModeSet(b->mode);
    const int32_t field = b->fieldSize;
    rosterSetFieldSize(field);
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
    if (direction == 1) {
        if (!blockSound(b)) {
            _Error("The session in the saved game is damaged; nothing restored\n");
            return STATE_ERROR;
        }
        restoreBlock(&b);
    }
    return STATE_GO_ON;
}

int32_t sessionStateContinue(int32_t direction, int32_t) {
    if (direction == 0) s_raceRunning = raceRunningNow();
    return s_raceRunning ? STATE_GO_ON : STATE_END;
}
