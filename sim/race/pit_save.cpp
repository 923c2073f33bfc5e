// The pit module of the game-state save and the pit values the race world's block carries.
#include "sim/race/pit_local.h"

#include "platform/vexcore/vexcore.h"
#include "screens/screens.h"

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

// The blocks in file order; the byte-wide ones go through four-byte packs.
struct PitImage {
    int32_t defaultFuel, fuelToAdd;
    uint8_t shock[4], changeTyre[4], tyreChange[4];
    int32_t rearSpoiler, grilleTape;
    uint8_t pressure[4];
    int32_t crossWeight, stagger, timerFlag, stopStart;
    int32_t schedule[20];
    int32_t noRepair;
    int32_t state[RACE_CAR_SLOTS], counter[RACE_CAR_SLOTS];
    int32_t startFuel, repairEstimate;
};

void pack(uint8_t out[4], const int32_t in[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(in[i]);
}

void unpack(int32_t out[4], const uint8_t in[4]) {
    for (int i = 0; i < 4; ++i) out[i] = in[i];
}

void fromWorld(PitImage& m) {
    const PitRequestBlock& q = pitRequests;
    m.defaultFuel = q.defaultFuel;
    m.fuelToAdd = q.fuelToAdd;
    pack(m.shock, q.shock);
    pack(m.changeTyre, q.changeTyre);
    pack(m.tyreChange, g_pit.tyreChange);
    m.rearSpoiler = q.rearSpoiler;
    m.grilleTape = q.grilleTape;
    pack(m.pressure, q.pressure);
    m.crossWeight = q.crossWeight;
    m.stagger = q.stagger;
    m.timerFlag = g_pit.timerFlag;
    m.stopStart = g_pit.stopStart;
    memcpy(m.schedule, g_pit.schedule, sizeof m.schedule);
    m.noRepair = q.noRepair;
    memcpy(m.state, g_pit.state, sizeof m.state);
    memcpy(m.counter, g_pit.counter, sizeof m.counter);
    m.startFuel = g_pit.startFuel;
    m.repairEstimate = g_pit.repairEstimate;
}

void toWorld(const PitImage& m) {
    PitRequestBlock& q = pitRequests;
    q.defaultFuel = m.defaultFuel;
    q.fuelToAdd = m.fuelToAdd;
    unpack(q.shock, m.shock);
    unpack(q.changeTyre, m.changeTyre);
    unpack(g_pit.tyreChange, m.tyreChange);
    q.rearSpoiler = m.rearSpoiler;
    q.grilleTape = m.grilleTape;
    unpack(q.pressure, m.pressure);
    q.crossWeight = m.crossWeight;
    q.stagger = m.stagger;
    g_pit.timerFlag = m.timerFlag;
    g_pit.stopStart = m.stopStart;
    memcpy(g_pit.schedule, m.schedule, sizeof m.schedule);
    q.noRepair = m.noRepair;
    memcpy(g_pit.state, m.state, sizeof m.state);
    memcpy(g_pit.counter, m.counter, sizeof m.counter);
    g_pit.startFuel = m.startFuel;
    g_pit.repairEstimate = m.repairEstimate;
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
    PitImage m{};
    if (direction == 0) fromWorld(m);
    const StateBlock blocks[] = {
        {&m.defaultFuel, 4}, {&m.fuelToAdd, 4},      {m.shock, 4},       {m.changeTyre, 4},
        {m.tyreChange, 4},   {&m.rearSpoiler, 4},    {&m.grilleTape, 4}, {m.pressure, 4},
        {&m.crossWeight, 4}, {&m.stagger, 4},        {&m.timerFlag, 4},  {&m.stopStart, 4},
        {m.schedule, 80},    {&m.noRepair, 4},       {m.state, 176},     {m.counter, 176},
        {&m.startFuel, 4},   {&m.repairEstimate, 4}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction != 1) return STATE_GO_ON;
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        if (!stateKnown(m.state[i]) || m.counter[i] < 0) {
            _Error("Pit stops in the saved game are damaged; nothing restored\n");
            return STATE_ERROR;
        }
    }
    toWorld(m);
    return STATE_GO_ON;
}
