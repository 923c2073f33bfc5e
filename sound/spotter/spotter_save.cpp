// The spotter's two modules of the game-state save: the checks' call state, and the message
// slots with the scheduler. A restored state is checked before it replaces the running one,
// since its counters index the spotter's tables.
#include "sound/spotter/spotter_local.h"

#include "platform/vexcore/vexcore.h"
#include "sim/race/race.h"

namespace {

// Both state functions work on local copies: they fill them from the globals, hand them to
// stateFileIO as blocks, and on a restore (direction 1) check the copies before assigning them
// back. A failed transfer or check therefore returns STATE_ERROR before any of the spotter's
// globals is assigned. The checks cover clip numbers, table indexes and stage counters, not every
// field.
bool clipOk(SpotterClipId c) {
    return (c >= 0 && c < SPCC_CLIP_COUNT) || c == SPCC_NONE || c == SPCC_LAP_TIME;
}

bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

bool checksOk(const SpotterFlagState& f, const SpotterFieldState& d, const SpotterCrewState& c,
              const SpotterAccidentState& a, const SpotterAlongsideState& s) {
    // The bounds follow the tables: lappedNext must be a usable index, so 4 fails, while
    // fuelHistoryCount is a count and may equal 5.
    bool ok = inRange(f.lapsStage, -1, 13) && inRange(f.restartStage, 0, 2) &&
              inRange(d.requestState, 0, 4) &&
              inRange(d.lappedNext, 0, SPOTTER_LAPPED_HISTORY - 1) &&
              inRange(d.positionClass, 0, 7) && inRange(c.failureKind, -1, 6) &&
              inRange(c.fuelHistoryCount, 0, SPOTTER_FUEL_HISTORY) && clipOk(c.heldClip) &&
              inRange(s.state, 0, 15) && clipOk(s.lastClip) && clipOk(a.lastClip) &&
              inRange(a.phase, 0, 3);
    // One bad byte rejects the whole state: 8 and 99 pass, 9 does not.
    for (uint8_t k : a.knownAhead) ok = ok && (k <= 8 || k == 99);
    for (uint8_t k : a.knownAnywhere) ok = ok && (k <= 8 || k == 99);
    return ok;
}

bool messagesOk(const SpotterMessageSlot* slots, const SpotterSchedulerState& s) {
    for (int32_t i = 0; i < SPOTTER_SLOTS; ++i)
        for (SpotterClipId c : slots[i].clip)
            if (!clipOk(c)) return false;
    return inRange(s.checkTick, 1, 5) && inRange(s.lastSlot, -1, SPOTTER_SLOTS - 1);
}

} // namespace

int32_t spotterStateIO(int32_t direction, int32_t version) {
    // Another version is not an error: the function returns before any transfer and the globals
    // stay as they are.
    if (version != 300 && version != 301) return STATE_GO_ON;
    SpotterFlagState f = g_spotFlags;
    SpotterFieldState d = g_spotField;
    SpotterCrewState c = g_spotCrew;
    SpotterAccidentState a = g_spotAccident;
    SpotterAlongsideState s = g_spotAlongside;
    // The blocks are raw struct bytes in this order, so a change to a struct's layout or to the
    // order changes the saved format.
    const StateBlock blocks[] = {{&f, sizeof f}, {&d, sizeof d}, {&c, sizeof c},
                                 {&a, sizeof a}, {&s, sizeof s}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction != 1) return STATE_GO_ON;
    if (!checksOk(f, d, c, a, s)) {
        _Error("The spotter's state in the saved game is damaged; nothing restored\n");
        return STATE_ERROR;
    }
    g_spotFlags = f;
    g_spotField = d;
    g_spotCrew = c;
    g_spotAccident = a;
    g_spotAlongside = s;
    return STATE_GO_ON;
}

int32_t spotterMessagesStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    SpotterMessageSlot slots[SPOTTER_SLOTS];
    for (int32_t i = 0; i < SPOTTER_SLOTS; ++i) slots[i] = g_spotterSlots[i];
    SpotterSchedulerState sched = g_spotterSched;
    const StateBlock blocks[] = {{slots, sizeof slots}, {&sched, sizeof sched}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction != 1) return STATE_GO_ON;
    if (!messagesOk(slots, sched)) {
        _Error("The spotter's messages in the saved game are damaged; nothing restored\n");
        return STATE_ERROR;
    }
    for (int32_t i = 0; i < SPOTTER_SLOTS; ++i) g_spotterSlots[i] = slots[i];
    // What was being said is not said again: the radio starts quiet after a restore.
    spotterSubtitleClear();
    spccStopVoice();
    // Both fields are cleared in the copy before it becomes g_spotterSched, so a save taken in
    // mid-message restores with playing and ticksPlaying at 0.
    sched.playing = sched.ticksPlaying = 0;
    g_spotterSched = sched;
    return STATE_GO_ON;
}
