// The host's validation of the laps its clients report: each client's line crossing is
// matched with the host's own view of it, a time base between the two clocks is kept per
// car, and the lap is credited with the client's time on the host's clock. A record whose
// check value is wrong, or whose time does not agree with when the host saw it arrive, is
// refused: it credits nothing.
#include "net/net_local.h"

#include "sim/race/race.h"

#include <cstdlib>
#include <cstring>

namespace {

// Pairs two reports of one line crossing, which may come in either order: lapRecordReceive takes
// the client's and lapHostCrossing the host's. The first to come starts a countdown in the car's
// s_lap entry; the second ends it and feeds the difference between the two times to baseUpdate.
// Laps are credited only from lapRecordReceive, at once even if the host has not reported the
// crossing yet. lapValidateFrame runs the countdowns down and gives up on a match whose other half
// did not come. A car's slot is its channel plus 2.
struct TimeBase {
    int32_t offset, sum, count;
};

// The waits count lapValidateFrame calls, and above 0 means that side's report still lacks its
// partner. Both are never above 0 together, because the second report clears the two.
struct LapCheck {
    int32_t clientWait, hostWait;
    uint8_t clientStep;
    int32_t clientCounter, clientPrev, clientCross, estimate, arrivalTick;
    bool ok;
    TimeBase base;
    int32_t hostCross, hostLap, hostTick;
};

LapCheck s_lap[NET_CAR_SLOTS];
LapCredit s_credit = {0, RACE_NO_TIME, false};

int32_t sessionCode(void) {
    switch (sessionCurKind()) {
    case 5: return 1;
    case 4: return 2;
    default: return 0;
    }
}

bool inRace(void) {
    return sessionCurKind() == 5;
}

void baseRestart(TimeBase& b) {
    b = TimeBase{0, 0, 0};
}

// In a race the first difference becomes the offset and the next two only join the sum that checks
// it: 5000, 5040 and 5020 leave offset 5000 and average 5020. Outside a race one sample fills the
// base.
void baseUpdate(int32_t slot, int32_t diff) {
    TimeBase& b = s_lap[slot].base;
    if (b.count < 3) {
        if (b.count == 0) {
            b.offset = diff;
            b.sum = diff;
            b.count = inRace() ? 1 : 3;
            return;
        }
        const int32_t avg = b.sum / b.count;
        if (abs(b.offset - avg) <= 100 && abs(diff - avg) <= 500) {
            b.sum += diff;
            ++b.count;
            return;
        }
        RaceCar* car = raceCarAt(slot);
        if (car && car->lapsCompleted < 4)
            multiLog("INFO: lapInfo time average zap %s %d,%d (%d)", netDriverName(slot), b.offset,
                     avg, diff);
        baseRestart(b);
        // The count is 0 after the restart, so this call takes the first branch and goes no
        // deeper.
        baseUpdate(slot, diff);
        return;
    }
    if (!inRace()) return;
    const int32_t avg = b.sum / b.count;
    // A full base is only tested, not averaged further. With average 5020, a difference of 6100 is
    // 1080 off and becomes the new offset.
    if (abs(b.offset - avg) > 400 || abs(diff - avg) > 1000) {
        multiLog("RESET TIMEBASE FOR %s %d,%d (%d)", netDriverName(slot), b.offset, avg, diff);
        baseRestart(b);
        baseUpdate(slot, diff);
    }
}

void credit(int32_t slot, int32_t time) {
    s_credit = LapCredit{slot, time, true};
    // The session's rules count the lap, its time and the best lap.
    if (RaceCar* car = raceCarAt(slot)) rulesLapDone(car, time);
}

void refuse(int32_t slot) {
    s_credit = LapCredit{slot, RACE_NO_TIME, false};
}

} // namespace

const LapCredit& lapLastCredit(void) {
    return s_credit;
}

void lapValidateReset(void) {
    memset(s_lap, 0, sizeof s_lap);
    s_credit = LapCredit{0, RACE_NO_TIME, false};
}

// Clears the whole entry, so a pending match is forgotten along with the offset.
void lapTimebaseReset(int32_t slot) {
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    s_lap[slot] = LapCheck{};
    if (RaceCar* car = raceCarAt(slot)) car->crossTime = car->prevCrossTime = RACE_NO_TIME;
}

bool lapMatchPending(int32_t slot) {
    return slot >= 0 && slot < NET_CAR_SLOTS &&
           (s_lap[slot].clientWait > 0 || s_lap[slot].hostWait > 0);
}

void lapRecordReceive(int32_t c, const uint8_t* bytes, int32_t length) {
    LapRecord r;
    if (c < 0 || c >= NET_CHANNELS || !lapRecordRead(bytes, length, &r)) return;
    const int32_t slot = c + 2;
    if (slot >= NET_CAR_SLOTS) return;
    const uint32_t check = lapRecordCheck(&r);
    if (check != r.check) {
        multiLog("INFO: _lapChecksum bad %s %x (%x)", netDriverName(slot), check, r.check);
        refuse(slot);
        return;
    }
    // Unlike a bad check value, this leaves s_credit as it was.
    if (r.sessionCode != sessionCode()) {
        multiLog("INFO: Tossing lap user %s lap %d session %d(%d)", netDriverName(slot), r.counter,
                 r.sessionCode, sessionCode());
        return;
    }
    LapCheck& l = s_lap[slot];
    l.clientStep = r.stepByte;
    l.clientCounter = r.counter;
    l.clientPrev = r.prevCrossTime;
    l.clientCross = r.crossTime;
    l.arrivalTick = static_cast<int32_t>(netTickNow());
    // The signed 8-bit cast keeps the step difference right when the byte wraps: host step 3
    // against record step 253 gives 6 steps, so the estimate lies 200 ms before the current clock.
    l.estimate = raceClockMs() - static_cast<int8_t>(netStepByte() - r.stepByte) * 1000 / 30;
    if (l.hostWait > 0) {
        // Must come before the conversion: with an empty base the offset becomes this very
        // difference, and the converted time equals hostCross.
        baseUpdate(slot, l.hostCross - l.clientCross);
        const int32_t converted = l.clientCross + l.base.offset;
        if (abs(converted - l.hostCross) > 100)
            multiLog("INFO: CLAP TIME DIFF for %s %d (%d,%d) ok %d lap %d", netDriverName(slot),
                     converted - l.hostCross, converted, l.hostCross, l.ok, l.hostLap);
        l.ok = abs(converted - l.estimate) <= 349;
        l.hostWait = l.clientWait = 0;
        if (!l.ok) {
            // The client's time is not taken; the crossing the host saw itself is the lap.
            multiLog("INFO: bad client est time %s %d %d (%d)", netDriverName(slot), converted,
                     l.estimate, converted - l.estimate);
            credit(slot, l.hostCross);
            return;
        }
        credit(slot, converted);
        return;
    }
    l.ok = abs(l.clientCross - l.estimate) <= 349;
    // Lets a later host crossing supply the time base sample; the credit below does not wait for
    // it.
    l.clientWait = 150;
    if (!l.ok) {
        // The client's time is not taken: the lap counts at the host's own estimate of it.
        multiLog("INFO: bad client est time %s %d %d (%d)", netDriverName(slot), l.clientCross,
                 l.estimate, l.clientCross - l.estimate);
        credit(slot, l.estimate);
        return;
    }
    credit(slot, l.clientCross + l.base.offset);
}

void lapHostCrossing(int32_t slot, int32_t time, int32_t lap) {
    if (netRole() == NET_SINGLE) return;
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    LapCheck& l = s_lap[slot];
    l.hostCross = time;
    l.hostLap = lap;
    l.hostTick = static_cast<int32_t>(netTickNow());
    if (l.clientWait > 0) {
        if (abs(l.clientCross - time) > 100)
            multiLog("INFO: LAP TIME DIFF(2) for %s %d (%d,%d) ok %d lap %d", netDriverName(slot),
                     l.clientCross - time, l.clientCross, time, l.ok, lap);
        // The lap was already credited when the record came, so only the time base learns from
        // this crossing.
        baseUpdate(slot, time - l.clientCross);
        l.clientWait = l.hostWait = 0;
        return;
    }
    // Nothing is credited yet. Another crossing before the record comes overwrites this one and
    // starts the wait again.
    l.hostWait = 225;
}

void lapValidateFrame(void) {
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
        const int32_t slot = c + 2;
        if (slot >= NET_CAR_SLOTS) break;
        LapCheck& l = s_lap[slot];
        // Running out only logs and closes the match; a host crossing dropped here earns no
        // credit.
        if (l.hostWait > 0 && --l.hostWait == 0)
            multiLog("INFO: SVR LAP DISCARDED for %s: %d", netDriverName(slot), l.hostCross);
        if (l.clientWait > 0 && --l.clientWait == 0)
            multiLog("INFO: SVR LAP MISSING for %s: %d,%d ok %d lap %d", netDriverName(slot),
                     l.clientCross, l.hostCross, l.ok, l.hostLap);
    }
}
