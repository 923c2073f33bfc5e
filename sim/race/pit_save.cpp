// The pit module of the game-state save and the pit values the race world's block carries.
#include "sim/race/pit_local.h"

#include "platform/vexcore/vexcore.h"

#include <stddef.h>
#include <string.h>

// The race world's block carries the pit-closed flag and the player's pit box, which lie
// together in the module's globals.
static_assert(offsetof(PitWorld, boxLatHigh) - offsetof(PitWorld, closed) ==
              (PIT_SAVE_WORDS - 1) * sizeof(int32_t));

int32_t* pitSaveWords(void) {
    return &g_pit.closed;
}

namespace {

// The block's values in file order: where each lives in the game and how many words it
// holds. A packed value goes to the file as one byte per word (four words in four bytes).
struct PitValue {
    int32_t* live;
    uint16_t words;
    bool packed;
};
constexpr PitValue kValues[] = {
    {&pitRequests.defaultFuel, 1, false}, {&pitRequests.fuelToAdd, 1, false},
    {pitRequests.shock, 4, true},         {pitRequests.changeTyre, 4, true},
    {g_pit.tyreChange, 4, true},          {&pitRequests.rearSpoiler, 1, false},
    {&pitRequests.grilleTape, 1, false},  {pitRequests.pressure, 4, true},
    {&pitRequests.crossWeight, 1, false}, {&pitRequests.stagger, 1, false},
    {&g_pit.timerFlag, 1, false},         {&g_pit.stopStart, 1, false},
    {g_pit.schedule, 20, false},          {&pitRequests.noRepair, 1, false},
    {g_pit.state, RACE_CAR_SLOTS, false}, {g_pit.counter, RACE_CAR_SLOTS, false},
    {&g_pit.startFuel, 1, false},         {&g_pit.repairEstimate, 1, false},
};
constexpr int kValueCount = sizeof kValues / sizeof kValues[0];
// Where the stops' states and counters lie in the table.
constexpr int kStopStates = 14, kStopCounters = 15;

constexpr uint32_t fileBytes(const PitValue& v) {
    return v.packed ? v.words : v.words * 4u;
}

constexpr uint32_t imageBytes(void) {
    uint32_t n = 0;
    for (const PitValue& v : kValues) n += fileBytes(v);
    return n;
}
static_assert(imageBytes() == 492, "the pit block's layout in the file");
static_assert(kValues[kStopStates].live == g_pit.state &&
              kValues[kStopCounters].live == g_pit.counter);

// The file image of the block: every value's bytes one after another.
struct PitImage {
    uint8_t bytes[imageBytes()];
    StateBlock blocks[kValueCount + 1];
    PitImage() {
        uint32_t at = 0;
        for (int i = 0; i < kValueCount; ++i) {
            blocks[i] = {bytes + at, fileBytes(kValues[i])};
            at += fileBytes(kValues[i]);
        }
        blocks[kValueCount] = {nullptr, 0};
        memset(bytes, 0, sizeof bytes);
    }
};

// One transfer serves both directions: the game's values into the image, or back.
void transfer(PitImage& m, bool toGame) {
    for (int i = 0; i < kValueCount; ++i) {
        const PitValue& v = kValues[i];
        uint8_t* at = static_cast<uint8_t*>(m.blocks[i].data);
        if (!v.packed) {
            if (toGame)
                memcpy(v.live, at, fileBytes(v));
            else
                memcpy(at, v.live, fileBytes(v));
            continue;
        }
        for (int k = 0; k < v.words; ++k) {
            if (toGame)
                v.live[k] = at[k];
            else
                at[k] = static_cast<uint8_t>(v.live[k]);
        }
    }
}

// The stop states a stop can be in.
bool stateKnown(int32_t s) {
    switch (s) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 13:
    case 15:
    case 16:
    case 24:
    case 25:
    case 27: return true;
    default: return false;
    }
}

} // namespace

int32_t pitStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    PitImage m;
    if (direction == 0) transfer(m, false);
    if (!stateFileIO(direction, m.blocks)) return STATE_ERROR;
    if (direction != 1) return STATE_GO_ON;
    int32_t states[RACE_CAR_SLOTS], counters[RACE_CAR_SLOTS];
    memcpy(states, m.blocks[kStopStates].data, sizeof states);
    memcpy(counters, m.blocks[kStopCounters].data, sizeof counters);
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        if (!stateKnown(states[i]) || counters[i] < 0) {
            _Error("Pit stops in the saved game are damaged; nothing restored\n");
            return STATE_ERROR;
        }
    }
    transfer(m, true);
    return STATE_GO_ON;
}
