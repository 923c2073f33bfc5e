// The race world's module of the game-state save: thirty words of world and rules state,
// the running-order and position arrays, then one 471-byte record per car slot. A restore
// reads everything into scratch copies, checks every link, and changes nothing unless the
// whole block is sound.
#include "sim/race/world_local.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"

#include "platform/vexcore/vexcore.h"

#include <bit>
#include <new>
#include <string.h>

static_assert(std::endian::native == std::endian::little, "the save copies record fields as bytes");

namespace {

// Where each group of the thirty words lies.
constexpr int32_t W_CLOCK = 0;
constexpr int32_t W_RULES_A = 1; // caution count, lead changes, race laps
constexpr int32_t W_PACE = 4;    // five pace-car phase values
constexpr int32_t W_PENDING_GREEN = 9;
constexpr int32_t W_SAVES = 10;    // the two save counters
constexpr int32_t W_POINTERS = 12; // caution head, three pace leaders, pace car and leader, draft
constexpr int32_t W_PIT = 20;      // five pit values
constexpr int32_t W_RULES_B = 25;  // halftime state and four race-status values
constexpr int32_t RULES_A_WORDS = 3, POINTER_WORDS = 8;
constexpr int32_t CARS_BYTES = WORLD_SAVE_CAR_BYTES * RACE_CAR_SLOTS;
static_assert(W_RULES_B + (RULES_SAVE_WORDS - RULES_A_WORDS) == WORLD_SAVE_WORDS);
static_assert(W_PACE + PACE_SAVE_WORDS == W_PENDING_GREEN && W_PIT + PIT_SAVE_WORDS == W_RULES_B);
static_assert(CAUTION_SAVE_POINTERS + 2 + AI_SAVE_POINTERS == POINTER_WORDS);

struct WorldHead {
    int32_t words[WORLD_SAVE_WORDS];
    int32_t order[RACE_CAR_SLOTS];
    int32_t positions[RACE_CAR_SLOTS];
};
static_assert(sizeof(WorldHead) == 30 * 4 + 2 * 176);

// A run of record bytes and where it lies in the per-car save record.
struct Span {
    uint16_t record, save, size;
};
constexpr Span kSpans[] = {
    {32, 0, 40},    {76, 40, 16},   {100, 56, 1},   {101, 57, 1},   {103, 58, 1},
    {104, 59, 32},  {168, 91, 132}, {308, 223, 64}, {376, 291, 56}, {440, 347, 4},
    {448, 351, 16}, {488, 367, 60}, {148, 459, 12},
};
// Links, as slot numbers: caution ahead and behind, ring next and previous, order next and
// previous, and the bookkeeping queue's two links.
struct LinkSpan {
    uint16_t save;
    CarLink RaceCar::*field;
};
const LinkSpan kLinks[] = {
    {427, &RaceCar::cautionAhead}, {431, &RaceCar::cautionBehind}, {435, &RaceCar::ringNext},
    {439, &RaceCar::ringPrev},     {443, &RaceCar::orderNext},     {447, &RaceCar::orderPrev},
    {451, &RaceCar::queueAhead},   {455, &RaceCar::queueBehind},
};

int32_t readLink(const uint8_t* rec, uint16_t at) {
    int32_t v;
    memcpy(&v, rec + at, 4);
    return v;
}

// Where the save holds what its ranges leave out of the record, so that a restored race goes
// on exactly as the saved one: the line change's progress (field 372) in the reserved bytes
// 287..290, which stand where the field lies in the copied run, and the still and catch-up
// counts (fields 436 and 432) in the record's unnamed words at 492 and 496, the crash link
// (field 28, as slot + 1, 0 for none) in the unnamed word at 500, and in the one at 524 a
// marked word (bit 30) with the second-line flag (field 144) in bit 0. Slot 0's record, the
// pace car's, which never runs in a caution line, also carries the world's timers: the crash
// list's removal delay at 504, and in its word at 524 the running-order check's countdown in
// bits 0..15 and the two-line caution in bit 16. A save from before has zeros there: the
// fresh values stand.
constexpr uint16_t SAVE_PROGRESS = 287, SAVE_STILL = 367 + (492 - 488),
                   SAVE_CATCH_UP = SAVE_STILL + 4, SAVE_CRASH_LINK = 367 + (500 - 488),
                   SAVE_CRASH_TIMERS = 367 + (504 - 488), SAVE_FLAGS = 367 + (524 - 488);

void packCar(const RaceCar& car, uint8_t* rec) {
    memset(rec, 0, WORLD_SAVE_CAR_BYTES);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&car);
    for (const Span& s : kSpans) memcpy(rec + s.save, raw + s.record, s.size);
    for (const LinkSpan& l : kLinks) {
        const CarLink v = car.*l.field;
        const int32_t slot = v >= 0 && v < RACE_CAR_SLOTS ? v : CAR_NONE;
        memcpy(rec + l.save, &slot, 4);
    }
    memcpy(rec + SAVE_PROGRESS, &car.lineChangeProgress, 4);
    memcpy(rec + SAVE_STILL, &car.stillCount, 4);
    memcpy(rec + SAVE_CATCH_UP, &car.catchUpCount, 4);
    const int32_t crash = car.crashLink >= 0 && car.crashLink < RACE_CAR_SLOTS ? car.crashLink + 1 : 0;
    memcpy(rec + SAVE_CRASH_LINK, &crash, 4);
    if (&car == &g_raceCars[0]) {
        const int32_t timers = crashListTimersWord();
        memcpy(rec + SAVE_CRASH_TIMERS, &timers, 4);
    }
    const int32_t flags = 1 << 30 | (&car == &g_raceCars[0]
                                         ? (g_world.orderCheckCountdown & 0xFFFF) |
                                               (cautionTwoLines() ? 1 << 16 : 0)
                                         : (car.secondLine ? 1 : 0));
    memcpy(rec + SAVE_FLAGS, &flags, 4);
}

void unpackCar(RaceCar& car, const uint8_t* rec) {
    uint8_t* raw = reinterpret_cast<uint8_t*>(&car);
    for (const Span& s : kSpans) memcpy(raw + s.record, rec + s.save, s.size);
    for (const LinkSpan& l : kLinks) car.*l.field = readLink(rec, l.save);
    memcpy(&car.lineChangeProgress, rec + SAVE_PROGRESS, 4);
    memcpy(&car.stillCount, rec + SAVE_STILL, 4);
    memcpy(&car.catchUpCount, rec + SAVE_CATCH_UP, 4);
    const int32_t crash = readLink(rec, SAVE_CRASH_LINK);
    car.crashLink = crash > 0 && crash <= RACE_CAR_SLOTS ? crash - 1 : CAR_NONE;
    const int32_t flags = readLink(rec, SAVE_FLAGS);
    if (flags & 1 << 30 && &car != &g_raceCars[0]) car.secondLine = flags & 1;
    car.savedCounts[0] = car.savedCounts[1] = 0;
    car.spare500[0] = car.spare500[1] = car.spare524 = 0;
}

int32_t stateWordOf(const uint8_t* rec) {
    int32_t v;
    memcpy(&v, rec + 91 + (224 - 168), 4);
    return v;
}

RaceCar** pointerSlots(RaceCar* out[POINTER_WORDS]) {
    RaceCar** caution = cautionLineSavePointers();
    RaceCar** draft = aiSavePointers();
    for (int i = 0; i < CAUTION_SAVE_POINTERS; ++i) out[i] = caution ? caution[i] : nullptr;
    out[4] = g_world.paceCar;
    out[5] = g_world.paceLeader;
    for (int i = 0; i < AI_SAVE_POINTERS; ++i) out[6 + i] = draft ? draft[i] : nullptr;
    return out;
}

// A word of the per-car record by the record field's offset (inside the saved ranges).
int32_t savedField(const uint8_t* rec, uint16_t field) {
    for (const Span& s : kSpans) {
        if (field >= s.record && field + 4 <= s.record + s.size) {
            int32_t v;
            memcpy(&v, rec + s.save + (field - s.record), 4);
            return v;
        }
    }
    return 0;
}

// Values no race reaches, each checked where the record is read: the arithmetic of the
// physics and the drivers is sized for real ones (300 mph at most, a track position within a
// lap or two, the drivers' gaps and clearances, the drag and downforce divisors of real
// cars), and a value far outside overflows it in the next steps.
struct FieldRange {
    uint16_t field;
    int32_t low, high;
    bool orZero = false; // 0 stands for none (a divisor of 0: no drag)
};
constexpr int32_t SPEED_LIMIT = 180000, LATERAL_LIMIT = 1 << 28;
// Speeds and accelerations, and the loads and gains worked out from them.
constexpr uint16_t kSpeeds[] = {32,  40,  44,  64,  232, 236, 248, 252, 312, 320,
                                328, 332, 336, 340, 344, 352, 356, 508, 512};
constexpr FieldRange kRanges[] = {
    // Track positions: distance, laps to go, and the lateral offsets of the car and its
    // racing lines.
    {104, -(1 << 30), 1 << 30},
    {108, -(1 << 20), 1 << 20},
    {36, -LATERAL_LIMIT, LATERAL_LIMIT},
    {348, -LATERAL_LIMIT, LATERAL_LIMIT},
    {380, -LATERAL_LIMIT, LATERAL_LIMIT},
    {384, -LATERAL_LIMIT, LATERAL_LIMIT},
    // The drivers' side clearance and margin, following gap and look behind.
    {168, 0, 1 << 24},
    {172, 0, 1 << 24},
    {176, 0, 1 << 24},
    {180, 0, 1 << 24},
    // The drag and downforce divisors, which the drivers' forces divide by.
    {196, 1 << 16, INT32_MAX, true},
    {200, 1 << 16, INT32_MAX, true},
    {260, 1 << 16, INT32_MAX, true},
    {264, 1 << 16, INT32_MAX, true},
    // The path's ratio to the track distance and its drift (4096 = 1).
    {272, 0, 1 << 16},
    {276, 0, 1 << 16},
    {280, -(1 << 16), 1 << 16},
    // The driver's aggression, the every-15-steps phase, the caution value and the stall.
    {220, -100, 100},
    {308, 0, 15},
    {440, 0, 2},
    {444, 0, RACE_CAR_SLOTS},
};

bool rangesSound(const uint8_t* rec) {
    for (uint16_t f : kSpeeds) {
        const int32_t v = savedField(rec, f);
        if (v < -SPEED_LIMIT || v > SPEED_LIMIT) return false;
    }
    for (const FieldRange& r : kRanges) {
        const int32_t v = savedField(rec, r.field);
        if ((v < r.low || v > r.high) && !(r.orZero && v == 0)) return false;
    }
    return true;
}

// Every link of a car in use must name a car in use; the ring links may not be empty.
bool carLinksSound(const uint8_t* rec, int32_t count) {
    for (const LinkSpan& l : kLinks) {
        const int32_t v = readLink(rec, l.save);
        const bool ring = l.field == &RaceCar::ringNext || l.field == &RaceCar::ringPrev;
        const bool order = l.field == &RaceCar::orderNext || l.field == &RaceCar::orderPrev;
        const int32_t limit = ring || order ? count : RACE_CAR_SLOTS;
        if (v >= limit || v < (ring ? 0 : CAR_NONE)) return false;
    }
    return carStateWordValid(stateWordOf(rec)) && rangesSound(rec);
}

// The distance ring of the restored cars: each car's next car has it as its previous one.
bool ringSound(const uint8_t* cars, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec = cars + i * WORLD_SAVE_CAR_BYTES;
        const int32_t next = readLink(rec, 435);
        if (readLink(cars + next * WORLD_SAVE_CAR_BYTES, 439) != i) return false;
    }
    return true;
}

bool headSound(const WorldHead& h, int32_t count) {
    if (h.order[0] <= 0 || h.order[0] >= count) return false;
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        if (h.order[i] < 0 || h.order[i] >= RACE_CAR_SLOTS) return false;
        if (h.positions[i] < -1 || h.positions[i] >= RACE_CAR_SLOTS) return false;
    }
    const int32_t pace = h.words[W_POINTERS + 4];
    return pace >= 0 && pace < count;
}

bool save(void) {
    RaceWorld& w = g_world;
    // The copy a restore takes of the game before it reads a file is no save of the race.
    if (!stateSnapshotActive()) {
        w.saveCount++;
        const RaceCar* leader = raceOrderHead();
        if (!leader || leader->lapsToGo > 2) w.saveEarlyCount++;
    }

    WorldHead h{};
    h.words[W_CLOCK] = w.raceClock;
    const int32_t* rules = rulesSaveWords();
    const int32_t* pace = paceSaveWords();
    const int32_t* pit = pitSaveWords();
    for (int i = 0; i < RULES_SAVE_WORDS && rules; ++i)
        h.words[i < RULES_A_WORDS ? W_RULES_A + i : W_RULES_B + i - RULES_A_WORDS] = rules[i];
    for (int i = 0; i < PACE_SAVE_WORDS && pace; ++i) h.words[W_PACE + i] = pace[i];
    // A caution whose yellow is still to show shares the word: it shows, and counts, after
    // a restore too.
    h.words[W_PENDING_GREEN] =
        static_cast<int32_t>((static_cast<uint32_t>(w.pendingGreen) & 0xFFFFu) |
                             (static_cast<uint32_t>(delayedYellowSteps()) & 0x7FFFu) << 16);
    h.words[W_SAVES] = w.saveCount;
    h.words[W_SAVES + 1] = w.saveEarlyCount;
    RaceCar* ptrs[POINTER_WORDS];
    pointerSlots(ptrs);
    for (int i = 0; i < POINTER_WORDS; ++i) {
        const int32_t slot = raceCarSlot(ptrs[i]);
        h.words[W_POINTERS + i] = ptrs[i] && slot < 0 ? 0 : slot;
    }
    for (int i = 0; i < PIT_SAVE_WORDS && pit; ++i) h.words[W_PIT + i] = pit[i];
    memcpy(h.order, w.orderArray, sizeof h.order);
    memcpy(h.positions, w.positions, sizeof h.positions);

    uint8_t* cars = new (std::nothrow) uint8_t[CARS_BYTES];
    if (!cars) return false;
    for (int i = 0; i < RACE_CAR_SLOTS; ++i)
        packCar(g_raceCars[i], cars + i * WORLD_SAVE_CAR_BYTES);
    const StateBlock blocks[] = {{&h, sizeof h}, {cars, CARS_BYTES}, {nullptr, 0}};
    const bool ok = stateFileIO(0, blocks);
    delete[] cars;
    return ok;
}

void commit(const WorldHead& h, const uint8_t* cars) {
    RaceWorld& w = g_world;
    const int32_t count = w.carCount;
    for (int32_t i = 0; i < count; ++i) {
        RaceCar& car = g_raceCars[i];
        unpackCar(car, cars + i * WORLD_SAVE_CAR_BYTES);
        // What the record holds outside the saved ranges, all of it for drawing, starts
        // from the same values on every restore: the skid marks, the body motion, and the
        // pose from the saved track position.
        for (int k = 0; k < 5; ++k) {
            car.skidX[k] = car.skidY[k] = car.skidXEnd[k] = car.skidYEnd[k] = 0;
            car.skidLevel[k] = -1;
        }
        car.prevVelX = car.prevVelY = 0;
        car.pitchInput = car.rollInput = car.pitchFilter = car.rollFilter = 0;
        car.pitch = car.roll = 0;
        TrackPose pose{};
        car.sectionHint = DtoXYZSection(car.sectionHint, &pose, car.distance, car.lateral);
        car.pose[0] = pose.x;
        car.pose[1] = pose.y;
        car.pose[2] = pose.z;
        car.pose[3] = static_cast<int32_t>(pose.heading);
        car.pose[4] = static_cast<int32_t>(pose.pitch);
        car.pose[5] = static_cast<int32_t>(pose.bank);
        carTickRefresh(&car);
        if (carCategoryIs(&car, CAT_COMPUTER) && carStateIs(&car, 7) && car.finished)
            car.status = CAR_WRECKED;
        if (car.offTrack) {
            carClearRaceVars(i);
            carSetState(&car, carCategory(&car), 0);
        }
    }
    w.raceClock = h.words[W_CLOCK];
    int32_t* rules = rulesSaveWords();
    int32_t* pace = paceSaveWords();
    int32_t* pit = pitSaveWords();
    for (int i = 0; i < RULES_SAVE_WORDS && rules; ++i)
        rules[i] = h.words[i < RULES_A_WORDS ? W_RULES_A + i : W_RULES_B + i - RULES_A_WORDS];
    for (int i = 0; i < PACE_SAVE_WORDS && pace; ++i) pace[i] = h.words[W_PACE + i];
    for (int i = 0; i < PIT_SAVE_WORDS && pit; ++i) pit[i] = h.words[W_PIT + i];
    w.pendingGreen = h.words[W_PENDING_GREEN] & 0xFFFF;
    delayedYellowSet(h.words[W_PENDING_GREEN] >> 16 & 0x7FFF);
    w.saveCount = h.words[W_SAVES];
    w.saveEarlyCount = h.words[W_SAVES + 1];
    memcpy(w.orderArray, h.order, sizeof w.orderArray);
    memcpy(w.positions, h.positions, sizeof w.positions);

    w.ringHead = linkOf(g_playerCar);
    carRingRebuild();
    w.orderHead = h.order[0];

    RaceCar** caution = cautionLineSavePointers();
    RaceCar** draft = aiSavePointers();
    RaceCar* ptrs[POINTER_WORDS];
    for (int i = 0; i < POINTER_WORDS; ++i) ptrs[i] = carLink(h.words[W_POINTERS + i]);
    for (int i = 0; i < CAUTION_SAVE_POINTERS && caution; ++i) caution[i] = ptrs[i];
    w.paceCar = ptrs[4];
    w.paceLeader = ptrs[5];
    for (int i = 0; i < AI_SAVE_POINTERS && draft; ++i) draft[i] = ptrs[6 + i];

    playerPhysicsReset();
    raceFrameReset();
    crashListTimersSet(readLink(cars, SAVE_CRASH_TIMERS));
    const int32_t flags = readLink(cars, SAVE_FLAGS);
    if (flags & 1 << 30) {
        const int32_t orderCheck = flags & 0xFFFF;
        if (orderCheck >= 1 && orderCheck <= 105) w.orderCheckCountdown = orderCheck;
        cautionTwoLinesSet(flags & 1 << 16);
    }
}

bool restore(void) {
    WorldHead h{};
    uint8_t* cars = new (std::nothrow) uint8_t[CARS_BYTES];
    if (!cars) return false;
    const StateBlock blocks[] = {{&h, sizeof h}, {cars, CARS_BYTES}, {nullptr, 0}};
    bool ok = stateFileIO(1, blocks);
    const int32_t count = g_world.carCount;
    if (ok) {
        ok = count > 0 && headSound(h, count);
        for (int32_t i = 0; ok && i < count; ++i)
            ok = carLinksSound(cars + i * WORLD_SAVE_CAR_BYTES, count);
        ok = ok && ringSound(cars, count);
        if (!ok) _Error("Race world in the saved game is damaged; nothing restored\n");
    }
    if (ok) commit(h, cars);
    delete[] cars;
    return ok;
}

} // namespace

int32_t raceWorldStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_ERROR;
    if (direction == 0) return save() ? STATE_GO_ON : STATE_ERROR;
    if (direction == 1) return restore() ? STATE_GO_ON : STATE_ERROR;
    return STATE_GO_ON;
}
