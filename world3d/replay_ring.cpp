// The replay ring: one variable-size record per simulation step, written ahead of the oldest
// frames, which are dropped (their state changes folded into the start state) as the writer
// comes round to them. Every frame ends with its length so that the player steps back in
// constant time; every count and length is checked against the bytes it lies in.
#include "world3d/replay_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"

#include <string.h>

#include <new>

// O is the start of the oldest frame, N of the newest, P of the one being played, and W is where
// the next frame goes. E ends the piece that starts at O.
ReplayRing g_replay;

namespace {

// Whether the held data lies in two pieces: [O, E) at the ring's end, then [0, W).
bool s_split = false;

// Read byte by byte, lowest first, because variable-size frames leave the words unaligned. The
// result does not depend on the host's byte order.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
int16_t get16s(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
// Laps remaining are kept as a signed 11-bit value.
int32_t laps11(int32_t v) {
    // Bit 10 is moved up to the sign bit and back down, so 5 stays 5, 1024 becomes -1024 and 2047
    // becomes -1.
    return int32_t(uint32_t(v) << 21) >> 21;
}

// Byte 0 of the state is the flag byte, then come 20 bytes a slot, so slot 2 starts at 41. Within
// a slot, damage is at 0, crossing time at 4, best lap at 8, last lap at 12, laps to go at 16 and
// position at 19.
uint8_t* carBase(ReplayState& s, int32_t slot) {
    return s.b + 20 * slot + 1;
}
const uint8_t* carBase(const ReplayState& s, int32_t slot) {
    return s.b + 20 * slot + 1;
}
bool slotOk(int32_t slot) {
    return slot >= 0 && slot < REPLAY_SLOTS;
}

// Forward takes the new value of a record, backward the old one. Kind 0 is the flag byte, 1 a
// position, 2 damage, and 0xC0 plus the slot a line crossing. Unknown kinds change nothing.
void applyRecord(ReplayState* s, const uint8_t* r, bool forward) {
    const int32_t kind = r[0];
    if (kind == 0) {
        s->b[0] = forward ? r[1] : r[2];
    } else if (kind == 1) {
        // The slot is a raw byte from the ring or a loaded file, so it is checked before it
        // becomes an offset.
        if (slotOk(r[1])) carBase(*s, r[1])[19] = forward ? r[2] : r[3];
    } else if (kind == 2) {
        if (slotOk(r[1])) memcpy(carBase(*s, r[1]), r + (forward ? 2 : 6), 4);
    } else if (kind >= 0xC0 && kind < 0xC0 + REPLAY_SLOTS) {
        uint8_t* c = carBase(*s, kind - 0xC0);
        // A crossing record has no old lap count, so going back adds one: a recorded 7 is 7
        // forward and 8 backward.
        const int32_t laps = laps11(int32_t(get32(r + 1))) + (forward ? 0 : 1);
        const int32_t lap = int32_t(get32(r + 5) & 0x1FFFFFFFu);
        put16(c + 16, laps);
        memcpy(c + 4, r + 9, 4);
        put32(c + 12, uint32_t(lap));
        const int32_t best = int32_t(get32(c + 8));
        // A best lap of 0 means that none has been set, so the first lap is taken whatever its
        // time.
        if (best == 0 || lap < best) put32(c + 8, uint32_t(lap));
    }
}

int32_t writeCar(uint8_t* p, const ReplayStepCar& c) {
    // The low 8 bits of the distance give way to the failed bit and the 7-bit slot. Distance 1000,
    // slot 5 and failed give 0x300 | 10 | 1 = 0x30B, which decodes to distance 768.
    const uint32_t word =
        (c.failed ? 1u : 0u) | uint32_t(c.slot & 0x7F) << 1 | (uint32_t(c.distance) & 0xFFFFFF00u);
    put32(p, word);
    // Clamped, since a lateral beyond 16 bits would otherwise wrap to the other side of the track.
    put16(p + 4, clampTo(c.lateral >> 8, -32768, 32767));
    put16(p + 6, int32_t(c.heading) >> 16);
    p[8] = uint8_t(c.wheelAngle >> 24);
    p[9] = uint8_t(int8_t(clampTo(c.pitch >> 20, -128, 127)));
    p[10] = uint8_t(int8_t(clampTo(c.roll >> 20, -128, 127)));
    return REPLAY_CAR_BYTES;
}

// Encodes one step at out (at least REPLAY_MAX_FRAME bytes free) and keeps cur, the state
// after the newest frame, up to date; the frame's length.
int32_t encodeFrame(uint8_t* out, const ReplayStepInput& in, ReplayState* cur, bool small) {
    uint8_t* p = out;
    // Each count is clamped to the limit that replayParseFrame enforces; a larger one would make
    // the frame unreadable.
    const int32_t cars = clampTo(in.orderCount, 0, REPLAY_SLOTS);
    *p++ = uint8_t(cars);
    for (int32_t i = 0; i < cars; ++i) p += writeCar(p, in.order[i]);

    // A small replay leaves out particles, sounds and skids but still writes their zero counts, so
    // both kinds of frame parse the same way.
    const int32_t particles = small ? 0 : clampTo(in.particleCount, 0, 255);
    *p++ = uint8_t(particles);
    if (particles) memcpy(p, in.particles, size_t(particles) * REPLAY_PARTICLE_RECORD);
    p += particles * REPLAY_PARTICLE_RECORD;

    const int32_t sounds = small ? 0 : clampTo(in.soundCount, 0, 9);
    *p++ = uint8_t(sounds);
    if (sounds) memcpy(p, in.sounds, size_t(sounds) * REPLAY_SOUND_BYTES);
    p += sounds * REPLAY_SOUND_BYTES;

    const int32_t skids = small ? 0 : clampTo(in.skidCount, 0, REPLAY_SKIDS_PER_STEP);
    *p++ = uint8_t(skids);
    if (skids) memcpy(p, in.skids, size_t(skids) * REPLAY_SKID_BYTES);
    p += skids * REPLAY_SKID_BYTES;

    // The state count is known only after the comparisons below, so its byte is reserved here and
    // filled in at the end.
    uint8_t* countAt = p++;
    int32_t n = 0;
    // Particles and car state records share a budget of 255: 200 particles leave 55 records. A
    // change that finds no room is not applied to cur, so it still differs and is tried again on
    // the next step.
    const int32_t limit = 255 - particles;
    auto emit = [&](uint8_t* r) {
        // Applying the record to cur makes the next step compare against what has been written.
        applyRecord(cur, r, true);
        p += REPLAY_STATE_BYTES;
        ++n;
    };
    const int32_t slots = clampTo(in.slots, 0, REPLAY_SLOTS);
    for (int32_t s = 0; s < slots; ++s) {
        const uint8_t* c = carBase(*cur, s);
        if (n < limit && get32(c) != in.damage[s]) {
            memset(p, 0, REPLAY_STATE_BYTES);
            p[0] = 2;
            p[1] = uint8_t(s);
            put32(p + 2, in.damage[s]);
            // The old damage has to be copied before emit, which overwrites it through the same
            // state bytes.
            memcpy(p + 6, c, 4);
            emit(p);
        }
        // Both sides are 11-bit values, so a count beyond that range does not look changed on
        // every step.
        if (n < limit && get16s(c + 16) != laps11(in.lapsToGo[s])) {
            p[0] = uint8_t(0xC0 + s);
            put32(p + 1, uint32_t(in.lapsToGo[s]) & 0x7FFu);
            // The lap time is the difference of two crossings: 5000 and 3200 give 1800. Unsigned
            // arithmetic lets the subtraction wrap without overflow.
            put32(p + 5, (uint32_t(in.crossTime[s]) - uint32_t(in.prevCrossTime[s])) & 0x1FFFFFFFu);
            put32(p + 9, uint32_t(in.crossTime[s]));
            emit(p);
        }
        if (n < limit && c[19] != uint8_t(in.position[s])) {
            memset(p, 0, REPLAY_STATE_BYTES);
            p[0] = 1;
            p[1] = uint8_t(s);
            p[2] = uint8_t(in.position[s]);
            p[3] = c[19];
            emit(p);
        }
    }
    if (cur->b[0] != in.flagByte) {
        memset(p, 0, REPLAY_STATE_BYTES);
        p[0] = 0;
        p[1] = in.flagByte;
        p[2] = cur->b[0];
        emit(p);
    }
    *countAt = uint8_t(n);
    // The length counts its own 4 bytes. A frame with five zero counts is 9 bytes, the smallest
    // there is.
    const int32_t length = int32_t(p - out) + 4;
    put32(p, uint32_t(length));
    return length;
}

void clearMarks(void) {
    g_replay.markA = g_replay.markB = -1;
}

// Drops frame O: its state goes into the start state and O moves past it.
void dropOldest(void) {
    ReplayRing& r = g_replay;
    ReplaySections f;
    // An unreadable oldest frame empties the ring, which also ends the loops in makeRoom.
    if (r.frames <= 0 || !replayFrameAt(r.O, &f)) {
        r.frames = 0;
        return;
    }
    // Losing either marked frame clears both marks, so no range is left with one end.
    if (r.O == r.markA || r.O == r.markB) clearMarks();
    // Folding the changes in here lets replayStateBefore rebuild any later state from the start
    // state.
    replayStateApply(&r.header.startState, f, true);
    // Tested before O moves, since the comparison fails afterwards.
    const bool followed = r.P == r.O;
    r.O += f.length;
    --r.frames;
    ++r.header.firstFrame;
    // The tail piece is used up, so the oldest frame is now at the ring's start and the data is
    // one piece again.
    if (s_split && r.O >= r.E) {
        r.O = 0;
        s_split = false;
    }
    if (r.frames == 0) r.O = r.W;
    // Playback stood on the dropped frame and moves to the new oldest one. The race state is
    // rebuilt as the start state plus that frame's own changes, because it describes the race
    // after the frame at P.
    if (followed) {
        r.P = r.O;
        r.frameCounter = r.header.firstFrame;
        g_replayRaceState = r.header.startState;
        ReplaySections g;
        if (r.frames > 0 && replayFrameAt(r.P, &g)) replayStateApply(&g_replayRaceState, g, true);
    }
}

// Leaves at least REPLAY_MAX_FRAME bytes free at W. encodeFrame does no bounds check of its own
// and depends on this.
void makeRoom(void) {
    ReplayRing& r = g_replay;
    const int32_t R = REPLAY_MAX_FRAME;
    if (r.frames == 0) {
        r.W = r.O = r.E = r.N = r.P = 0;
        s_split = false;
    }
    // The writer has to wrap. Any tail from the previous wrap is dropped first, because E is about
    // to mark the end of a new one.
    if (r.W + R >= r.size - 1) {
        while (s_split && r.frames > 0) dropOldest();
        r.E = r.W;
        r.W = 0;
        r.wrapped = true;
        // The frames held so far become the tail. Those within R bytes of the start are dropped,
        // which keeps W below O while split; replayFrameAt tells the pieces apart by that.
        s_split = r.frames > 0;
        while (s_split && r.frames > 0 && R >= r.O) dropOldest();
        if (r.frames == 0) {
            r.W = r.O = r.E = r.P = 0;
            s_split = false;
        }
    } else if (s_split) {
        while (s_split && r.frames > 0 && r.W + R >= r.O) dropOldest();
    }
}

} // namespace

// This and the readers below return 0 for a slot outside the table, which a caller cannot tell
// from a stored 0.
uint32_t replayStateDamage(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? get32(carBase(s, slot)) : 0;
}
int32_t replayStateCrossTime(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? int32_t(get32(carBase(s, slot) + 4)) : 0;
}
int32_t replayStateBestLap(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? int32_t(get32(carBase(s, slot) + 8)) : 0;
}
int32_t replayStateLastLap(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? int32_t(get32(carBase(s, slot) + 12)) : 0;
}
int32_t replayStateLapsToGo(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? get16s(carBase(s, slot) + 16) : 0;
}
int32_t replayStatePosition(const ReplayState& s, int32_t slot) {
    return slotOk(slot) ? carBase(s, slot)[19] : 0;
}

// Walks the sections in the order encodeFrame writes them. On false, out may be partly filled and
// must not be used. The pointers lead into p and last only as long as those bytes.
bool replayParseFrame(const uint8_t* p, int32_t room, ReplaySections* out) {
    int32_t at = 0;
    // One section: its count (at most max) and count records of size bytes.
    auto section = [&](int32_t size, int32_t max, int32_t* count, const uint8_t** records) {
        if (at + 1 > room) return false;
        *count = p[at++];
        // The count is checked before the records are stepped over, so a damaged count cannot lead
        // outside room.
        if (*count > max || at + *count * size > room) return false;
        *records = p + at;
        at += *count * size;
        return true;
    };
    if (!section(REPLAY_CAR_BYTES, REPLAY_SLOTS, &out->carCount, &out->cars) ||
        !section(REPLAY_PARTICLE_RECORD, 255, &out->particleCount, &out->particles) ||
        !section(REPLAY_SOUND_BYTES, 9, &out->soundCount, &out->sounds) ||
        !section(REPLAY_SKID_BYTES, REPLAY_SKIDS_PER_STEP, &out->skidCount, &out->skids) ||
        !section(REPLAY_STATE_BYTES, 255, &out->stateCount, &out->states))
        return false;
    if (at + 4 > room || at + 4 > REPLAY_MAX_FRAME) return false;
    out->length = at + 4;
    // The stored length has to match the length walked, which rejects most positions that are not
    // the start of a frame.
    return get32(p + at) == uint32_t(out->length);
}

bool replayFrameAt(int32_t pos, ReplaySections* out) {
    const ReplayRing& r = g_replay;
    if (!r.data || pos < 0 || pos >= r.size) return false;
    // A frame never runs past the end of its piece of the held data.
    const int32_t end = (s_split && pos >= r.O) ? r.E : r.W;
    if (pos >= end) return false;
    return replayParseFrame(r.data + pos, end - pos, out);
}

void replayStateApply(ReplayState* s, const ReplaySections& f, bool forward) {
    // The same order serves both directions, since encodeFrame writes at most one record per field
    // and slot in a frame.
    for (int32_t i = 0; i < f.stateCount; ++i)
        applyRecord(s, f.states + i * REPLAY_STATE_BYTES, forward);
}

void replayDecodeCars(const ReplaySections& f, ReplayDecoded* out) {
    memset(out, 0, sizeof *out);
    const int32_t carCount = g_replay.header.carCount;
    for (int32_t i = 0; i < f.carCount; ++i) {
        const uint8_t* c = f.cars + i * REPLAY_CAR_BYTES;
        const uint32_t word = get32(c);
        const int32_t slot = int32_t(word >> 1 & 0x7F);
        // A slot outside the field ends the section.
        if (slot >= REPLAY_SLOTS || slot >= carCount) break;
        const int16_t lateral = get16s(c + 4);
        // A parked car in slot 0 is left out, so its present flag stays 0.
        if (slot == 0 && uint16_t(lateral) == REPLAY_PARKED) continue;
        ReplayCar& car = out->car[slot];
        car.distance = int32_t(word & 0xFFFFFF00u);
        // Multiplied rather than shifted, because the value can be negative.
        car.lateral = int32_t(lateral) * 256;
        car.heading = BinaryAngle(uint32_t(uint16_t(get16s(c + 6))) << 16);
        car.wheelAngle = BinaryAngle(uint32_t(c[8]) << 24);
        car.pitch = int32_t(int8_t(c[9])) * (1 << 20);
        car.roll = int32_t(int8_t(c[10])) * (1 << 20);
        car.failed = word & 1;
        out->present[slot] = 1;
        // The check matters when a frame names a slot twice: order has room for REPLAY_SLOTS
        // entries.
        if (out->count < REPLAY_SLOTS) out->order[out->count++] = uint8_t(slot);
    }
}

// Gives -1 at the newest frame, in an empty ring and at an unreadable position. A tail frame that
// ends at E is followed by the one at 0.
int32_t replayNextFrame(int32_t pos) {
    const ReplayRing& r = g_replay;
    if (pos == r.N || r.frames == 0) return -1;
    ReplaySections f;
    if (!replayFrameAt(pos, &f)) return -1;
    int32_t next = pos + f.length;
    if (s_split && pos >= r.O && next >= r.E) next = 0;
    return next;
}

// Reads the length stored just before pos. With pos 160 and a stored 60, the previous frame starts
// at 100. Passing W gives the newest frame.
int32_t replayPrevFrame(int32_t pos) {
    const ReplayRing& r = g_replay;
    if (pos == r.O || r.frames == 0) return -1;
    int32_t end = pos, lower = r.O;
    if (s_split) {
        if (pos == 0)
            end = r.E; // back over the ring's end into the tail
        else if (pos < r.O)
            lower = 0; // inside the head piece
    }
    if (end - 4 < lower) return -1;
    const uint32_t length = get32(r.data + end - 4);
    // Less than 9 cannot be a frame, and more than end - lower would reach out of this piece.
    if (length < 9 || length > uint32_t(end - lower)) return -1;
    const int32_t start = end - int32_t(length);
    ReplaySections f;
    // The frame found is parsed forward as well, and both lengths have to agree.
    if (!replayFrameAt(start, &f) || f.length != int32_t(length)) return -1;
    return start;
}

// Counts steps from a to b, giving 0 when they are equal and -1 when b is not reached. From the
// newest frame to W counts as one step.
int32_t replayFramesBetween(int32_t a, int32_t b) {
    int32_t n = 0;
    for (int32_t p = a; p != b; ++n) {
        // Bounds the walk, so a position that is never met cannot keep it going.
        if (p < 0 || n > g_replay.frames) return -1;
        p = replayNextFrame(p);
        // The write position comes after the newest frame.
        if (p < 0) return b == g_replay.W ? n + 1 : -1;
    }
    return n;
}

void replayStateBefore(int32_t pos, ReplayState* out) {
    *out = g_replay.header.startState;
    ReplaySections f;
    // Replays every frame from the oldest up to pos, so the cost grows with the distance. For the
    // oldest frame the result is the start state itself.
    for (int32_t p = g_replay.O; p >= 0 && p != pos && replayFrameAt(p, &f); p = replayNextFrame(p))
        replayStateApply(out, f, true);
}

bool replayRingAllocate(int32_t bytes) {
    ReplayRing& r = g_replay;
    delete[] r.data;
    r.data = nullptr;
    r.size = 0;
    if (bytes < REPLAY_MIN_RING) return false;
    // The nothrow form gives null on failure, so the caller gets false instead of an exception.
    r.data = new (std::nothrow) uint8_t[size_t(bytes)];
    if (!r.data) return false;
    r.size = bytes;
    r.W = r.O = r.N = r.E = r.P = 0;
    r.frames = 0;
    s_split = false;
    r.wrapped = false;
    r.recording = true;
    r.present = false;
    return true;
}

void replayRingReset(const ReplayStepInput& in) {
    ReplayRing& r = g_replay;
    r.W = r.O = r.N = r.E = r.P = 0;
    r.frames = 0;
    s_split = false;
    r.wrapped = false;
    r.header.firstFrame = 0;
    r.frameCounter = 0;
    clearMarks();
    ReplayState& s = r.header.currentState;
    // Crossing, best and last lap times start at zero. Damage, laps and positions are seeded
    // below, so the first frame holds only real changes.
    memset(&s, 0, sizeof s);
    s.b[0] = in.flagByte;
    const int32_t slots = clampTo(in.slots, 0, REPLAY_SLOTS);
    for (int32_t i = 0; i < slots; ++i) {
        uint8_t* c = carBase(s, i);
        put32(c, in.damage[i]);
        put16(c + 16, laps11(in.lapsToGo[i]));
        c[19] = uint8_t(in.position[i]);
    }
    // With no frames held, the start state, the writer's state and the playback state are the
    // same.
    r.header.startState = s;
    g_replayRaceState = s;
    memset(&r.prev, 0, sizeof r.prev);
    memset(&r.cur, 0, sizeof r.cur);
}

void replayRingRecord(const ReplayStepInput& in) {
    ReplayRing& r = g_replay;
    if (!r.data) return;
    makeRoom();
    // Taken after makeRoom, which may move both. A playback position on the oldest frame stays on
    // the oldest.
    const bool pOnO = r.P == r.O;
    r.N = r.W;
    if (r.frames == 0) r.O = r.P = r.W;
    // W moves past the frame only after N has taken its start.
    r.W += encodeFrame(r.data + r.W, in, &r.header.currentState, g_prefs.smallReplay != 0);
    ++r.frames;
    // While split, E marks the end of the tail and must not follow the writer.
    if (!s_split) r.E = r.W;
    if (pOnO) r.P = r.O;
    r.present = true;
}

// The loaded file's frames lie from the ring start; the caller has checked each of them.
void replayRingLoaded(int32_t end, int32_t newest, int32_t frames) {
    ReplayRing& r = g_replay;
    // Playback starts on the oldest frame, and the data is one piece from 0 to end.
    r.O = r.P = 0;
    r.W = r.E = end;
    r.N = newest;
    r.frames = frames;
    r.wrapped = false;
    s_split = false;
}

bool replayRingSplit(void) {
    return s_split;
}
