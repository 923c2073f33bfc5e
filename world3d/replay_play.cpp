// Playback: the player walks the ring forward and back, keeping the decoded cars of two
// neighbouring frames and a race state block in step with the playback position, which is
// always the state after the frame at P.
#include "world3d/replay_local.h"

#include "core/core_math.h"
#include "core/core_session.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>

ReplayState g_replayRaceState;

namespace {

// Set by the replay screen, read by the advance; either may run on its own thread.
std::atomic<bool> g_tapeHeld{false};

// Gives the signed step from one track distance to another by the shorter way round. On a lap of
// 1000, from 950 to 30 is -920, which becomes 80. Only one lap is corrected, so both distances
// must lie within the same lap range. Without a track length the plain difference is returned.
int32_t wrapDelta(int32_t from, int32_t to) {
    const int32_t L = trackLength();
    if (L <= 0) return to - from;
    int64_t d = int64_t(to) - from;
    if (d > L / 2)
        d -= L;
    else if (d < -(L / 2))
        d += L;
    return int32_t(d);
}

// Names a frame's skid marks so that replayStepBack can remove what replayStepForward laid. The 1
// keeps the frame at offset 0 from getting the token 0.
intptr_t skidToken(int32_t pos) {
    return intptr_t(pos) + 1;
}

// The result is always a valid index into the slot arrays; a stored value out of range becomes 1.
int32_t viewedSlot(void) {
    const int32_t s = replayViewedLoad();
    return s >= 0 && s < REPLAY_SLOTS ? s : 1;
}

// A frame that cannot be read leaves no car present and a count of 0, instead of cars from an
// earlier frame.
void decodeAt(int32_t pos, ReplayDecoded* out) {
    ReplaySections f;
    if (replayFrameAt(pos, &f))
        replayDecodeCars(f, out);
    else
        memset(out, 0, sizeof *out);
}

// Whether a decoded car is parked out of the world.
bool parked(const ReplayCar& c) {
    // Read as a signed 16-bit value, REPLAY_PARKED is -11719, and times 256 this gives a lateral
    // of -3000064, the decoded form of the stored mark.
    return c.lateral == int32_t(int16_t(REPLAY_PARKED)) * 256;
}

// Counts rewind and fast-forward commands and speeds up as they go on. With the threshold at 15
// the sixteenth call raises the step from 2 to 3 and lowers the threshold to 14, so each rise
// comes sooner, until the step is 30 and the threshold 3.
void accelerate(void) {
    ReplayRing& r = g_replay;
    if (++r.accel > r.threshold) {
        r.accel = 0;
        r.stepSize = std::min(r.stepSize + 1, 30);
        r.threshold = std::max(r.threshold - 1, 3);
    }
}

void resetSteps(void) {
    ReplayRing& r = g_replay;
    r.stepSize = 2;
    r.threshold = 15;
    r.accel = 0;
}

} // namespace

// Moves P one frame on and brings cars, race state, skid marks and counter along together. When
// there is no further frame, only atEnd changes, and loops over this function end on its false.
bool replayStepForward(void) {
    ReplayRing& r = g_replay;
    if (!r.present || r.P == r.N) {
        r.atEnd = true;
        return false;
    }
    const int32_t next = replayNextFrame(r.P);
    ReplaySections f;
    if (next < 0 || !replayFrameAt(next, &f)) {
        r.atEnd = true;
        return false;
    }
    r.P = next;
    // The old frame must be kept before cur is decoded over it, since the speeds are measured
    // between the two.
    r.prev = r.cur;
    replayDecodeCars(f, &r.cur);
    replayStateApply(&g_replayRaceState, f, true);
    replaySkidsApply(f.skids, f.skidCount, skidToken(r.P));
    ++r.frameCounter;
    return true;
}

bool replayStepBack(void) {
    ReplayRing& r = g_replay;
    // The oldest frame is never undone: its records stay applied, as the race state is the one
    // after P.
    if (!r.present || r.P == r.O) return false;
    const int32_t back = replayPrevFrame(r.P);
    ReplaySections left;
    // The frame being left is parsed while P still points at it, because its records hold the old
    // values needed to undo it.
    if (back < 0 || !replayFrameAt(r.P, &left)) return false;
    // The frame being left is undone, so the state is again the one after the new P.
    replaySkidsRemove(skidToken(r.P));
    replayStateApply(&g_replayRaceState, left, false);
    r.P = back;
    // The frame before the new P is no longer held, so it is decoded again. At the oldest frame
    // prev becomes the same frame as cur, and speeds read 0 there.
    const int32_t before = replayPrevFrame(r.P);
    decodeAt(before >= 0 ? before : r.P, &r.prev);
    decodeAt(r.P, &r.cur);
    r.atEnd = false;
    --r.frameCounter;
    return true;
}

void replayToStart(void) {
    ReplayRing& r = g_replay;
    // The header's start state is the one before the oldest frame, so that frame is applied below
    // to reach the state after P.
    g_replayRaceState = r.header.startState;
    r.frameCounter = r.header.firstFrame;
    r.P = r.O;
    r.atEnd = false;
    skidmarksReset(1);
    ReplaySections f;
    if (r.present && replayFrameAt(r.P, &f)) {
        replayDecodeCars(f, &r.cur);
        r.prev = r.cur;
        replayStateApply(&g_replayRaceState, f, true);
        replaySkidsApply(f.skids, f.skidCount, skidToken(r.P));
    } else {
        memset(&r.cur, 0, sizeof r.cur);
        r.prev = r.cur;
    }
}

// A framesBack of -1 plays from the start, 0 goes to the newest frame and follows live, and a
// larger number plays from that many frames before the newest, or from the oldest if fewer are
// held.
void replayEnter(int32_t framesBack) {
    ReplayRing& r = g_replay;
    if (!r.present) {
        r.frameCounter = 0;
        return;
    }
    r.markA = r.markB = -1;
    resetSteps();
    camMarkChanged(1);
    replayToStart();
    if (framesBack != -1) {
        // The ring is walked rather than jumped, because the race state and the skid marks at the
        // end are the sum of each frame's changes.
        while (replayStepForward()) {
        }
        for (int32_t i = 0; i < framesBack && replayStepBack(); ++i) {
        }
    }
    r.state = framesBack != 0 ? RP_PLAY : RP_LIVE;
    r.lastAdvanceP = r.P;
    replayFollowFrame();
}

void replayResetView(void) {
    ReplayRing& r = g_replay;
    if (!r.present) return;
    r.markA = r.markB = -1;
    resetSteps();
    camMarkChanged(1);
}

void replayGoToStart(void) {
    g_replay.state = RP_START;
}
void replayRewind(void) {
    g_replay.state = RP_REWIND;
    accelerate();
}
// From any state but play this starts playing, so it also ends a rewind, a fast forward or live
// following.
void replayPlayPause(void) {
    g_replay.state = g_replay.state == RP_PLAY ? RP_PAUSE : RP_PLAY;
}
void replayFastForward(void) {
    g_replay.state = RP_FORWARD;
    accelerate();
}
void replayGoToEnd(void) {
    g_replay.state = RP_LIVE;
}
// Only the count toward the next speed rise restarts here; the step size reached so far stays
// until resetSteps.
void replayRewindStart(void) {
    g_replay.accel = 0;
}
void replayForwardStart(void) {
    g_replay.accel = 0;
}
int32_t replayPlayState(void) {
    return g_replay.state;
}
int32_t replayStepSize(void) {
    return g_replay.stepSize;
}

// One playback tick. The state at entry is kept in a local because the switch may change r.state,
// and the checks after it need to know what this tick actually did.
void replayAdvance(void) {
    ReplayRing& r = g_replay;
    if (!r.present) return;
    const int32_t state = r.state;
    switch (state) {
    case RP_START:
        replayToStart();
        r.state = RP_PAUSE;
        break;
    case RP_REWIND:
        // A step size of 2 moves one frame a tick, and the largest, 30, moves 29.
        for (int32_t i = 0; i < r.stepSize - 1 && replayStepBack(); ++i) {
        }
        break;
    case RP_FORWARD:
        for (int32_t i = 0; i < r.stepSize - 1 && replayStepForward(); ++i) {
        }
        break;
    case RP_PAUSE: break;
    case RP_LIVE:
        while (replayStepForward()) {
        }
        // Once recording has stopped or the race is over, nothing more will arrive to follow, so
        // live playback turns into plain play, and the check below pauses it when P stops moving.
        if (!(r.recording && !raceIsOver())) {
            r.state = RP_PLAY;
            replayStepForward();
        }
        break;
    default: replayStepForward(); break;
    }
    // Rewinding and fast forward last only while their key or button is held; live playback
    // follows the recorder even on ticks without a new frame.
    if ((state == RP_REWIND || state == RP_FORWARD) && !replayTapeHeld()) r.state = RP_PAUSE;
    // A tick that did not move means an end was reached or playback was already paused. Either way
    // the speed returns to 2, so the next rewind starts slowly.
    if (r.state != RP_LIVE && r.P == r.lastAdvanceP && state != RP_START) {
        resetSteps();
        r.state = RP_PAUSE;
    }
    r.lastAdvanceP = r.P;
    replayFollowFrame();
}

void replayTapeHeldSet(bool held) {
    g_tapeHeld = held;
}
bool replayTapeHeld(void) {
    return g_tapeHeld.load();
}

bool replayAtEnd(void) {
    return g_replay.atEnd;
}
int32_t replayFrameCounter(void) {
    return g_replay.frameCounter;
}
bool replayPresent(void) {
    return g_replay.present;
}

int32_t replayViewedCar(void) {
    return viewedSlot();
}
void replaySetViewedCar(int32_t slot) {
    if (slot >= 0 && slot < REPLAY_SLOTS) replayViewedStore(slot);
}

// Walks the cars in the order the current frame recorded them, backward for direction 2 and
// forward otherwise, skipping parked ones. A network slave is always put back on its own car. A
// viewed car missing from the frame makes the walk start beside the first record.
void replayCycleCar(int32_t direction) {
    ReplayRing& r = g_replay;
    if (netRole() == NET_SLAVE) {
        replayViewedStore(playerCarSlot());
        return;
    }
    const ReplayDecoded& d = r.cur;
    if (d.count == 0) return;
    int32_t at = 0;
    for (int32_t i = 0; i < d.count; ++i)
        if (d.order[i] == r.viewedCar) at = i;
    const int32_t step = direction == 2 ? -1 : 1;
    for (int32_t k = 1; k <= d.count; ++k) {
        // The second modulo keeps the index positive: from 0 one step back among 5 cars is -1,
        // which becomes 4.
        const int32_t i = ((at + step * k) % d.count + d.count) % d.count;
        if (!parked(d.car[d.order[i]])) {
            replayViewedStore(d.order[i]);
            return;
        }
    }
}

// Compares the laps to go in the race state after each step, so playback stops on the frame that
// changed the count, or at the end of the ring if none does.
void replayNextLap(void) {
    const int32_t slot = viewedSlot();
    const int32_t laps = replayStateLapsToGo(g_replayRaceState, slot);
    while (!g_replay.atEnd && replayStepForward())
        if (replayStateLapsToGo(g_replayRaceState, slot) != laps) break;
}

// Going back stops on the last frame that still had the earlier count, just before the current lap
// began.
void replayPrevLap(void) {
    const int32_t slot = viewedSlot();
    const int32_t laps = replayStateLapsToGo(g_replayRaceState, slot);
    while (replayStepBack())
        if (replayStateLapsToGo(g_replayRaceState, slot) != laps) break;
}

namespace {

constexpr uint32_t INCIDENT_HEADING = 0x2AAAAAAAu;

bool headingWide(const ReplayCar& c) {
    return uint32_t(abs(int32_t(c.heading))) > INCIDENT_HEADING;
}
// A car absent from the frame counts as not on the approach, so its stale position has no effect.
bool onApproach(int32_t slot) {
    const ReplayCar& c = g_replay.cur.car[slot];
    return g_replay.cur.present[slot] && onPitApproach(c.distance, c.lateral);
}

// Steps in one direction until the viewed car's damage changes, it comes onto the pit-road
// stretch or its heading turns beyond 60 degrees.
void seekIncident(bool forward) {
    const int32_t slot = viewedSlot();
    // The starting condition is noted so that a car already on the approach does not end the
    // search at once; it has to leave and come back.
    bool wasOnApproach = onApproach(slot);
    const bool wideAtStart = g_replay.cur.present[slot] && headingWide(g_replay.cur.car[slot]);
    uint32_t damage = replayStateDamage(g_replayRaceState, slot);
    for (bool first = true;; first = false) {
        if (forward && g_replay.atEnd) return;
        if (!(forward ? replayStepForward() : replayStepBack())) return;
        const uint32_t now = replayStateDamage(g_replayRaceState, slot);
        if (forward ? now != damage : now > damage) return;
        damage = now;
        // Without a position only the damage check above can end the search, and the approach flag
        // keeps its value from the last frame that had the car.
        if (!g_replay.cur.present[slot]) continue;
        const bool on = onApproach(slot);
        if (on && !wasOnApproach) return;
        wasOnApproach = on;
        if (headingWide(g_replay.cur.car[slot]) && !(first && wideAtStart)) return;
    }
}

} // namespace

void replayNextIncident(void) {
    seekIncident(true);
}
void replayPrevIncident(void) {
    seekIncident(false);
}

// Returns 0 when the start was marked, 1 when P is still on that mark and 2 when a range is ready.
// Marking again after that replaces the second mark.
int32_t replayMarkRange(void) {
    ReplayRing& r = g_replay;
    if (r.markA < 0) {
        r.markA = r.P;
        r.markAFrame = r.frameCounter;
        return 0;
    }
    if (r.P == r.markA) return 1;
    r.markB = r.P;
    // The marks are ordered by frame number, not offset, since after a wrap a later frame can lie
    // at a lower offset.
    if (r.frameCounter < r.markAFrame) {
        std::swap(r.markA, r.markB);
        r.markAFrame = r.frameCounter;
    }
    return 2;
}

int32_t replayCutMarkFrame(void) {
    return g_replay.markA < 0 ? -1 : g_replay.markAFrame;
}

// Fills one row for each car from slot 1 up, so rows needs space for 43. Key 1 sorts by last lap,
// 2 by best lap and anything else by position; equal cars stay in slot order.
int32_t replaySortCars(ReplaySortRow* rows, int32_t key) {
    const int32_t count = std::min<int32_t>(g_replay.header.carCount, REPLAY_SLOTS);
    int32_t n = 0;
    for (int32_t slot = 1; slot < count; ++slot) {
        const ReplayState& s = g_replayRaceState;
        ReplaySortRow& row = rows[n++];
        row.slot = slot;
        // A stored 0 means no position yet, and 100 puts such a car behind all 44 slots.
        row.position = replayStatePosition(s, slot) ? replayStatePosition(s, slot) : 100;
        row.lastCross = replayStateCrossTime(s, slot);
        row.lapsToGo = replayStateLapsToGo(s, slot);
        row.bestLap = replayStateBestLap(s, slot) ? replayStateBestLap(s, slot) : RACE_NO_TIME;
        row.lastLap = replayStateLastLap(s, slot) ? replayStateLastLap(s, slot) : RACE_NO_TIME;
    }
    auto keyOf = [key](const ReplaySortRow& a) {
        return key == 1 ? a.lastLap : key == 2 ? a.bestLap : a.position;
    };
    std::stable_sort(rows, rows + n, [&](const ReplaySortRow& a, const ReplaySortRow& b) {
        return keyOf(a) < keyOf(b);
    });
    return n;
}

// With 200 race laps in the header and 150 to go, the result is 50.
int32_t replayViewedCarLaps(void) {
    return g_replay.header.raceLaps - replayStateLapsToGo(g_replayRaceState, viewedSlot());
}

// The distance covered between the two decoded frames is the speed, taken across the finish line
// by wrapDelta. A car missing from either frame gives 0.
int32_t replayCarSpeed(int32_t slot) {
    const ReplayRing& r = g_replay;
    if (slot < 0 || slot >= REPLAY_SLOTS || !r.prev.present[slot] || !r.cur.present[slot]) return 0;
    const ReplayCar& c = r.cur.car[slot];
    return trackSpeedAtOffset(c.distance, c.lateral,
                              wrapDelta(r.prev.car[slot].distance, c.distance));
}

int32_t replayCarLateralStep(int32_t slot) {
    const ReplayRing& r = g_replay;
    if (slot < 0 || slot >= REPLAY_SLOTS || !r.prev.present[slot] || !r.cur.present[slot]) return 0;
    return r.cur.car[slot].lateral - r.prev.car[slot].lateral;
}

int32_t replayCarDistance(int32_t slot, int32_t distance, int32_t lateral) {
    if (slot < 0 || slot >= REPLAY_SLOTS) return 0;
    const ReplayCar& c = g_replay.cur.car[slot];
    const int32_t a = abs(wrapDelta(distance, c.distance));
    const int32_t b = abs(c.lateral - lateral);
    // An estimate without a square root: 400 along and 300 across give 400 + 150 = 550, where the
    // true distance is 500.
    return std::max(a, b) + std::min(a, b) / 2;
}

int32_t replayViewedCarSpeed(void) {
    const int32_t slot = viewedSlot();
    return int32_t(fixHypot(replayCarSpeed(slot), replayCarLateralStep(slot)));
}

const char* replayCamName(int32_t mode) {
    static const char* s_names[12];
    static bool s_taken = false;
    if (!s_taken) {
        // Modes 0 to 4 use messages 390 to 394 and modes 5 to 11 use 396 to 402; 395 is skipped.
        // The names are fetched once, so the texts must be available before the first call.
        for (int32_t m = 0; m < 12; ++m) s_names[m] = msgText(m < 5 ? 390 + m : 391 + m);
        s_taken = true;
    }
    return mode >= 0 && mode < 12 && s_names[mode] ? s_names[mode] : "";
}
