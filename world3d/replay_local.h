// What the replay files share: the ring of recorded steps, the file header, the race state
// blocks and the decoded cars.
#ifndef WORLD3D_REPLAY_LOCAL_H
#define WORLD3D_REPLAY_LOCAL_H

#include "world3d/world3d_local.h"

#include <atomic>
#include <stddef.h>
#include <stdint.h>

enum {
    REPLAY_CAR_BYTES = 11,
    REPLAY_PARTICLE_RECORD = REPLAY_PARTICLE_BYTES,
    REPLAY_SOUND_BYTES = 7,
    REPLAY_SKID_BYTES = SKID_RECORD_BYTES,
    REPLAY_STATE_BYTES = 13,
    REPLAY_SLOTS = 44,
    REPLAY_STATE_BLOCK = 881,
    REPLAY_HEADER_BYTES = 4077,
    REPLAY_SKIDS_PER_STEP = SKID_STEP_MAX,
    // The largest frame: 44 cars, 255 particles (no state records then, but the flag
    // record), 9 sounds and 200 skid records, with the length word.
    REPLAY_MAX_FRAME = (1 + 44 * 11) + (1 + 255 * 14 + 13) + (1 + 9 * 7) + (1 + 200 * 16) + 1 + 4,
    REPLAY_MIN_RING = 14667,
    REPLAY_PARKED = 0xD239, // the stored lateral of a car parked out of the world
};
static_assert(REPLAY_MAX_FRAME == 7339);

// A race state block: the flag byte, then 20 bytes per car slot.
struct ReplayState {
    uint8_t b[REPLAY_STATE_BLOCK];
};
// Field access by car slot (0..43).
uint32_t replayStateDamage(const ReplayState& s, int32_t slot);
int32_t replayStateCrossTime(const ReplayState& s, int32_t slot);
int32_t replayStateBestLap(const ReplayState& s, int32_t slot);
int32_t replayStateLastLap(const ReplayState& s, int32_t slot);
int32_t replayStateLapsToGo(const ReplayState& s, int32_t slot);
int32_t replayStatePosition(const ReplayState& s, int32_t slot);

#pragma pack(push, 1)
struct ReplayCarEntry {
    char driver[32];
    char carFile[16];
    uint8_t number;
};
struct ReplayHeader {
    int32_t headerSize;    // 0
    uint32_t frameBytes;   // 4
    int32_t firstFrame;    // 8
    int32_t carCount;      // 12
    int32_t version;       // 16
    int32_t unused;        // 20
    char track[16];        // 24
    char description[80];  // 40
    uint8_t sessionKind;   // 120
    uint8_t cloudy;        // 121
    uint8_t viewedCar;     // 122
    uint16_t raceLaps;     // 123
    uint16_t qualLaps;     // 125
    uint8_t weather[24];   // 127
    uint16_t options0;     // 151
    uint16_t options1;     // 153
    int32_t framesLessOne; // 155
    ReplayCarEntry cars[REPLAY_SLOTS];
    ReplayState startState;   // 2315
    ReplayState currentState; // 3196
};
#pragma pack(pop)
static_assert(sizeof(ReplayCarEntry) == 49);
static_assert(sizeof(ReplayHeader) == REPLAY_HEADER_BYTES);
static_assert(offsetof(ReplayHeader, sessionKind) == 120 &&
              offsetof(ReplayHeader, raceLaps) == 123);
static_assert(offsetof(ReplayHeader, weather) == 127 && offsetof(ReplayHeader, options0) == 151);
static_assert(offsetof(ReplayHeader, framesLessOne) == 155 && offsetof(ReplayHeader, cars) == 159);
static_assert(offsetof(ReplayHeader, startState) == 2315 &&
              offsetof(ReplayHeader, currentState) == 3196);

// One car of a decoded frame.
struct ReplayCar {
    int32_t distance, lateral;
    BinaryAngle heading, wheelAngle;
    int32_t pitch, roll;
    bool failed;
};
struct ReplayDecoded {
    ReplayCar car[REPLAY_SLOTS];
    uint8_t present[REPLAY_SLOTS];
    uint8_t order[REPLAY_SLOTS]; // slot of the i-th accepted record
    int32_t count;
};

// A frame's sections as they lie in the ring.
struct ReplaySections {
    int32_t carCount;
    const uint8_t* cars;
    int32_t particleCount;
    const uint8_t* particles;
    int32_t soundCount;
    const uint8_t* sounds;
    int32_t skidCount;
    const uint8_t* skids;
    int32_t stateCount;
    const uint8_t* states;
    int32_t length; // the whole frame, its length word included
};
// The sections of the frame at p with at most room bytes after it; false when they run
// past room or the length word disagrees.
bool replayParseFrame(const uint8_t* p, int32_t room, ReplaySections* out);

// What one step records, gathered from the race (or made up by a test).
struct ReplayStepCar {
    int32_t slot;
    int32_t distance, lateral;
    BinaryAngle heading, wheelAngle;
    int32_t pitch, roll;
    bool failed;
};
struct ReplayStepInput {
    int32_t orderCount; // cars in running order
    ReplayStepCar order[REPLAY_SLOTS];
    const uint8_t* particles;
    int32_t particleCount;
    const uint8_t* sounds;
    int32_t soundCount;
    const uint8_t* skids;
    int32_t skidCount;
    int32_t slots; // field size: the slots the state records cover
    uint32_t damage[REPLAY_SLOTS];
    int32_t lapsToGo[REPLAY_SLOTS];
    int32_t crossTime[REPLAY_SLOTS], prevCrossTime[REPLAY_SLOTS];
    int32_t position[REPLAY_SLOTS];
    uint8_t flagByte;
};

enum ReplayPlayState : int32_t {
    RP_START = 0,
    RP_REWIND = 1,
    RP_PLAY = 2,
    RP_PAUSE = 3,
    RP_FORWARD = 4,
    RP_LIVE = 5,
};

// The ring and the player. Positions are offsets into the block.
struct ReplayRing {
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t W = 0, O = 0, N = 0, E = 0, P = 0;
    int32_t frames = 0; // frames held
    bool wrapped = false;
    bool recording = false;
    bool present = false;
    int32_t frameCounter = 0;
    ReplayHeader header{};
    ReplayDecoded prev{}, cur{};
    int32_t markA = -1, markB = -1, markAFrame = 0;
    // playback
    int32_t state = RP_PAUSE;
    int32_t stepSize = 2, threshold = 15, accel = 0;
    int32_t viewedCar = 1;
    bool atEnd = false;
    int32_t lastAdvanceP = -1;
    bool liveArmed = false; // recording is armed while live playback follows it
};
extern ReplayRing g_replay;
// The followed car: the tick thread moves it on under the game lock while the screen's refresh
// reads it without, so both go through one atomic word.
inline int32_t replayViewedLoad(void) {
    return std::atomic_ref<int32_t>(g_replay.viewedCar).load(std::memory_order_relaxed);
}
inline void replayViewedStore(int32_t slot) {
    std::atomic_ref<int32_t>(g_replay.viewedCar).store(slot, std::memory_order_relaxed);
}

// ---- the ring (replay_ring.cpp) ----
// A ring of exactly bytes (no option arithmetic); false when it cannot be had.
bool replayRingAllocate(int32_t bytes);
// Empties the ring and rebuilds both state blocks from the input's slots.
void replayRingReset(const ReplayStepInput& in);
// Makes room, encodes one step at the write position and updates the ring.
void replayRingRecord(const ReplayStepInput& in);
// The state block after the state of every frame from O up to (not including) pos.
void replayStateBefore(int32_t pos, ReplayState* out);
// Applies a frame's state records to a block: forward with the new values, backward with
// the old ones.
void replayStateApply(ReplayState* s, const ReplaySections& f, bool forward);
// The frame after / before the one at pos inside the held data (-1 at the ends).
int32_t replayNextFrame(int32_t pos);
int32_t replayPrevFrame(int32_t pos);
// The frames from a to b (b not included), walking forward; -1 when b is not reached.
int32_t replayFramesBetween(int32_t a, int32_t b);
bool replayFrameAt(int32_t pos, ReplaySections* out);
void replayDecodeCars(const ReplaySections& f, ReplayDecoded* out);
// Takes the frames a file put at the ring start: end of the data, newest frame, count.
void replayRingLoaded(int32_t end, int32_t newest, int32_t frames);
bool replayRingSplit(void);

// ---- playback (replay_play.cpp) ----
// The race state block the player keeps in step with P.
extern ReplayState g_replayRaceState;
bool replayStepForward(void);
bool replayStepBack(void);
void replayToStart(void);

// ---- the view (replay_view.cpp) ----
// The forward, lateral and up offsets and the pitch of an on-car camera mode (2..7) on the
// viewed car's class.
void camOnCarOffsets(int32_t mode, int32_t offsets[3], BinaryAngle* pitch);

// ---- gathering a step (replay_record.cpp) ----
void replayGatherStep(ReplayStepInput* in);

#endif
