// Recording: the ring is allocated at race start, emptied at each session start and takes one
// frame after every simulation step while recording is on.
#include "world3d/replay_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/sound.h"

#include <string.h>

namespace {

// Shared by each gather in this file. Its particles, sounds and skids members are pointers rather
// than copies, so a gathered step has to be used before those sources change.
ReplayStepInput s_in;
uint8_t s_particles[255 * REPLAY_PARTICLE_RECORD];

// Bits 0-3 hold the flag state, 4-5 the pace light phase and 6-7 the lamp mode. State 3, phase 2
// and lamp mode 1 give 3 | 32 | 64 = 99, which replayShowFlags unpacks again.
uint8_t flagByteNow(void) {
    const int32_t flag = flagDisplayActive() ? (flagDisplayState() & 15) : 0;
    return uint8_t(flag | (paceLightPhaseNow() & 3) << 4 | (flagLampMode() & 3) << 6);
}

} // namespace

void replayGatherStep(ReplayStepInput* in) {
    memset(in, 0, sizeof *in);
    const int32_t count = raceCarCount() < REPLAY_SLOTS ? raceCarCount() : REPLAY_SLOTS;
    int32_t n = 0;
    // The list is followed for at most count cars, so a longer list cannot run past the order
    // array.
    for (RaceCar* c = raceOrderHead(); c && n < count; c = raceCarAt(c->orderNext)) {
        ReplayStepCar& r = in->order[n++];
        r.slot = raceCarSlot(c);
        r.distance = c->distance;
        r.lateral = c->lateral;
        r.heading = c->heading;
        r.wheelAngle = c->wheelAngle;
        r.pitch = c->pitch;
        r.roll = c->roll;
        // Out code 1 alone marks the car as failed; other codes record it as running.
        r.failed = carOutCode(c) == 1;
    }
    in->orderCount = n;
    in->particleCount = particlesReplayRecords(s_particles, 255);
    in->particles = s_particles;
    in->soundCount = soundEventCount();
    in->sounds = reinterpret_cast<const uint8_t*>(soundEventQueue());
    const uint8_t* skids = nullptr;
    in->skidCount = skidmarksStepRecords(&skids);
    in->skids = skids;
    in->slots = count;
    for (int32_t s = 0; s < count; ++s) {
        const RaceCar* c = raceCarAt(s);
        // A slot without a car keeps the zeros from the memset.
        if (!c) continue;
        in->damage[s] = c->damage;
        in->lapsToGo[s] = c->lapsToGo;
        in->crossTime[s] = c->crossTime;
        in->prevCrossTime[s] = c->prevCrossTime;
        in->position[s] = carRunningPosition(c);
    }
    in->flagByte = flagByteNow();
}

bool replayAllocate(int32_t preference) {
    ReplayRing& r = g_replay;
    DebugPrintf("maxFrameSize: %d   replayHeaderSize: %d car_tick %d\n", REPLAY_MAX_FRAME,
                REPLAY_HEADER_BYTES, REPLAY_CAR_BYTES);
    replayFree();
    int32_t mb = g_gameOptions.replayBufferMb;
    // A size outside 1 to 256 is reported, clamped and written back to the options: 0 becomes 1
    // and 300 becomes 256. The byte count below therefore fits in 32 bits.
    if (mb < 1 || mb > 256) {
        _Error("Bogus game_opts replayLength");
        mb = mb < 1 ? 1 : 256;
        g_gameOptions.replayBufferMb = mb;
    }
    int32_t size = mb * 1000000;
    DebugPrintf("Replay allocating %d bytes", size);
    // Preference 0 leaves 512000 bytes unused (4 MB gives 3488000), 1 caps the ring at 300000 and
    // 2 takes the minimum. Other values use the full size.
    if (preference == 0)
        size -= 512000;
    else if (preference == 1)
        size = size < 300000 ? size : 300000;
    else if (preference == 2)
        size = REPLAY_MIN_RING;
    if (size < REPLAY_MIN_RING) {
        _Error("not enough memory for one replay frame");
        return false;
    }
    // The old ring is already gone here, so a failure leaves no buffer and recording off.
    if (!replayRingAllocate(size)) {
        _Error("can't allocate free memory for replay");
        return false;
    }
    r.header.firstFrame = 0;
    // The reset seeds the start state from this step, so the gather has to come first.
    replayGatherStep(&s_in);
    replayRingReset(s_in);
    r.recording = true;
    r.present = false;
    return true;
}

void replayFree(void) {
    ReplayRing& r = g_replay;
    delete[] r.data;
    r.data = nullptr;
    r.size = 0;
    r.recording = r.present = false;
    r.W = r.O = r.N = r.E = r.P = 0;
    r.frames = 0;
    r.markA = r.markB = -1;
}

int32_t replayRingBytes(void) {
    return g_replay.size;
}

// Empties the ring but keeps its buffer and the recording flag.
void replayRestart(void) {
    ReplayRing& r = g_replay;
    if (!r.data) return;
    replayGatherStep(&s_in);
    replayRingReset(s_in);
    replayFillHeader();
}

void replayStartRecording(void) {
    ReplayRing& r = g_replay;
    // A call while recording is already on returns here, so it cannot wipe the frames held so far.
    if (r.recording || !r.data) return;
    r.viewedCar = playerCarSlot();
    replayGatherStep(&s_in);
    replayRingReset(s_in);
    r.present = false;
    replayFillHeader();
    r.recording = true;
}

void replayStopRecording(void) {
    g_replay.recording = false;
}

bool replayIsRecording(void) {
    return g_replay.recording;
}

void replayRecordTick(void) {
    ReplayRing& r = g_replay;
    if (!r.recording || !r.data || raceIsOver()) {
        // Skid records are dropped on steps that are not recorded too, or they would pile up into
        // the next recorded frame.
        skidmarksStepClear();
        return;
    }
    replayGatherStep(&s_in);
    replayRingRecord(s_in);
    // Cleared after the frame is written, because s_in points at these records.
    skidmarksStepClear();
    // replayDecodeCars stops at the first slot that is not below this count.
    r.header.carCount = raceCarCount() < REPLAY_SLOTS ? raceCarCount() : REPLAY_SLOTS;
}

uint32_t staticDataCrc(void) {
    uint8_t block[PLAYER_PHYSICS_TABLE_BYTES];
    const int32_t n = playerPhysicsTables(block, sizeof block);
    return crc32Update(block, uint32_t(n), STATIC_DATA_CRC_SEED);
}
