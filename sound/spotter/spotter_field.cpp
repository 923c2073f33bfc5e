// The player among the field: running position reports, the position asked for with the
// key L, and the cars ahead and behind that the player races or laps.
#include "sound/spotter/spotter_local.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>

// Decides when the player hears about a new running position, about the race leader nearing and
// crossing the line after a request, or about cars close by on the track. The check functions test
// whether talk is allowed and queue clips in SLOT_POSITION, SLOT_REQUEST or SLOT_LAPPED; the
// matching Played functions then record what was really heard or move the request on. All of them
// share g_spotField, which spotterFieldReset has to prepare, since -1 and not zero stands for no
// car. The position and lapped checks also stay silent while g_spotFlags.penaltyCooldown is above
// zero.
SpotterFieldState g_spotField;

namespace {

// Any of the low six status bits blocks the automatic reports. A position asked for goes by
// requestAllowed() instead, which looks at neither these bits nor the penalty cooldown.
bool positionAllowed() {
    return spotterVerbosity() <= 1 && spotterIsRace() && g_spotFlags.penaltyCooldown == 0 &&
           (spotterPlayerStatus() & 0x3F) == 0 && spotterRunning() && spotterMayTalk();
}

int32_t fieldSize() {
    return std::max(rulesCarCount() - 1, 0);
}

// Places 1 to 5 have a class each, 0 to 4; places 6 to 10 share class 5 and 11 to 20 share class
// 6, but only in a big enough field. With rulesCarCount() at 16 the field is 15 and place 8 gives
// 7; one more car makes it 5. Invalid positions give 7 as well.
int32_t classOf(int32_t position) {
    const int32_t field = fieldSize();
    if (position >= 1 && position <= 5) return position - 1;
    if (position >= 6 && position <= 10) return field >= 16 ? 5 : 7;
    if (position >= 11 && position <= 20) return field >= 26 ? 6 : 7;
    return 7;
}

// The call of a class; B when the class was said before in this race.
SpotterClipId classClip(int32_t cls) {
    const bool b = g_spotField.classSaid[cls] != 0;
    switch (cls) {
    case 0:
        if (!b) return spotterChance(80) ? 34 : 32;
        {
            const int32_t r = spotterRandom(11);
            return r < 3 ? 32 : r < 6 ? 34 : 33;
        }
    case 1: return b && spotterChance(60) ? 31 : 30;
    case 2: return b && spotterChance(60) ? 29 : 28;
    case 3: return b && spotterChance(60) ? 27 : 26;
    case 4: return b && spotterChance(60) ? 25 : 24;
    case 5: return 23;
    case 6: return 22;
    case 7: return 62;
    default: DebugPrintf("Erroneous position in inXth.\n"); return SPCC_NONE;
    }
}

void positionCall(int32_t cls, int32_t priority, bool gained) {
    const SpotterClipId a = classClip(cls);
    if (a == SPCC_NONE) return;
    const SpotterClipId b = gained && spotterChance(15) ? 35 : SPCC_NONE;
    // Marked when queued, not when played, so a later call of this class may use the repeat
    // wording even if this one was dropped.
    g_spotField.classSaid[cls] = 1;
    spotterQueueClips(SLOT_POSITION, priority, a, b, SPCC_NONE);
}

// Laps between a car and the player by race distance: 0 on the player's lap, above 0 when
// the car is laps ahead.
int32_t lapDifference(const RaceCar* car, const RaceCar* p) {
    const int64_t length = std::max(trackLength(), 1);
    // Race distance is counted up towards zero at the finish, in 64 bits because laps times track
    // length can outgrow 32.
    const int64_t a = -int64_t{car->lapsToGo} * length + car->distance;
    const int64_t b = -int64_t{p->lapsToGo} * length + p->distance;
    const int64_t d = a - b + length / 2;
    // Half a lap was added above, so this rounds to the nearest lap, and the negative branch
    // rounds down where plain division would round towards zero. With a length of 1000, a car 200
    // ahead gives 700 / 1000 = 0 even if its lapsToGo differs; one 600 behind gives d = -100 and
    // so -1.
    return static_cast<int32_t>(d >= 0 ? d / length : -((-d + length - 1) / length));
}

RaceCar* nextBehindSameRoad(const RaceCar* p) {
    const int32_t range = spotterRange();
    int32_t guard = RACE_CAR_SLOTS;
    for (RaceCar* c = carRingBehind(p); c && c != p && guard-- > 0; c = carRingBehind(c)) {
        // The first car at or beyond the spotter's range ends the search, while the pace car,
        // parked cars and cars on another road are merely stepped over.
        if (spotterGapAhead(c, p) >= range) return nullptr;
        if (spotterIsPaceCar(c) || spotterCarParked(c) || !spotterSameRoad(p, c)) continue;
        return c;
    }
    return nullptr;
}

bool recentlyCalled(int32_t car, int32_t diff) {
    const SpotterFieldState& f = g_spotField;
    // Car and lap difference must both match, so a car already called can be called again once it
    // has gained or lost a lap on the player.
    for (int32_t i = 0; i < SPOTTER_LAPPED_HISTORY; ++i)
        if (f.lappedCar[i] == car && f.lappedDiff[i] == diff) return true;
    return false;
}

} // namespace

void spotterFieldReset() {
    SpotterFieldState& f = g_spotField;
    f = SpotterFieldState{};
    // Slot 0 is a valid car, so the zeroed history would otherwise read as a call already made
    // about it.
    for (int32_t i = 0; i < SPOTTER_LAPPED_HISTORY; ++i) f.lappedCar[i] = -1;
    f.lappedPendingCar = -1;
}

// ---- position ----

void spotterPositionCheck() {
    SpotterFieldState& f = g_spotField;
    RaceCar* p = spotterPlayerCar();
    if (!positionAllowed()) {
        spotterEmpty(SLOT_POSITION);
        return;
    }
    if (spotterCaution() && spotterInCautionLine(p)) {
        spotterEmpty(SLOT_POSITION);
        return;
    }
    // These cases return without emptying the slot: a call already queued stays there, but its
    // priority no longer rises.
    if (spotterOnPitRoad(p) || carTroubleClass(p) > 1 || p->lapsToGo <= 0) return;
    if (spotterPriority(SLOT_POSITION) != 0) spotterAddPriority(SLOT_POSITION, 25);
    const int32_t position = carRunningPosition(p);
    if (position <= 0) return;
    const int32_t cls = classOf(position);
    // The first valid reading is just the baseline; without it the starting position would be
    // announced as a change.
    if (!f.positionKnown) {
        f.positionKnown = 1;
        f.position = f.positionPending = position;
        f.positionClass = cls;
        return;
    }
    if (cls == f.positionClass) return;
    // Class 7 is not announced, nor is a drop into class 5 or 6. In a field of 30, falling from
    // 4th to 7th is silent, while climbing from 12th to 9th is called.
    const bool quiet = cls == 7 || ((cls == 5 || cls == 6) && f.positionClass < cls);
    // Measured against the position last heard or silently taken over, not the one of the previous
    // pass. If 3rd was heard and the player falls to 5th and regains 4th before another call
    // plays, 4 < 3 fails and no gain is claimed.
    const bool gained = position < f.position;
    f.positionClass = cls;
    if (quiet) {
        f.position = position;
        return;
    }
    f.positionPending = position;
    positionCall(cls, 100, gained);
}

void spotterPositionPlayed() {
    SpotterFieldState& f = g_spotField;
    const int32_t now = carRunningPosition(spotterPlayerCar());
    // The position may have changed while the call waited, so the present one is stored; the
    // queued one serves when no valid position can be read.
    f.position = now > 0 ? now : f.positionPending;
}

// ---- the position asked for ----

namespace {

bool requestAllowed() {
    return spotterVerbosity() <= 3 && spotterIsRace() && spotterRunning() && spotterMayTalk();
}

void requestEnd() {
    g_spotField.requestState = 0;
    spotterEmpty(SLOT_REQUEST);
    spotterClearPending(SLOT_REQUEST);
}

int32_t leaderToLine(const RaceCar* leader) {
    return trackDeltaForward(leader->distance, 0);
}

} // namespace

// Starts the request over at state 1 even when one is under way. A leading player has no leader to
// wait for, so the request ends at once with a plain position call.
void spotterRequestPosition() {
    RaceCar* p = spotterPlayerCar();
    if (!requestAllowed()) {
        requestEnd();
        return;
    }
    if (raceOrderHead() == p) {
        requestEnd();
        positionCall(classOf(carRunningPosition(p)), 1000000, false);
        return;
    }
    spotterQueueClip(SLOT_REQUEST, 1000000, 167);
    g_spotField.requestState = 1;
}

// States: 0 idle, 1 waiting for the leader to near the line, 2 clip 79 queued, 3 that clip played,
// 4 clip 80 queued. This function makes the steps 1 to 2 and 3 to 4; spotterRequestPlayed() makes
// 2 to 3 and ends the request after 4.
void spotterPositionRequestCheck() {
    SpotterFieldState& f = g_spotField;
    if (f.requestState == 0) return;
    const RaceCar* leader = raceOrderHead();
    if (!requestAllowed() || !leader) {
        requestEnd();
        return;
    }
    const int32_t range = spotterRange(), toLine = leaderToLine(leader);
    switch (f.requestState) {
    case 1:
        // With a range of 8000 the leader must be 1000 to 2000 short of the line, which leaves
        // time for the clip to play before the crossing.
        if (toLine >= range / 8 && toLine <= range / 4) {
            spotterQueueClip(SLOT_REQUEST, 1000000, 79);
            f.requestState = 2;
        }
        break;
    case 2:
        // Once the leader crosses, the forward distance to the line jumps to nearly a full lap.
        // Being still in state 2 then means the warning was not played in time, so the request is
        // given up.
        if (toLine > range / 4) requestEnd();
        break;
    case 3:
        // Just past the line: the player can take the time from here.
        if (trackDeltaForward(0, leader->distance) < range / 4) {
            spotterQueueClip(SLOT_REQUEST, 4000000, 80);
            f.requestState = 4;
        }
        break;
    default: break;
    }
}

void spotterRequestPlayed() {
    SpotterFieldState& f = g_spotField;
    if (f.requestState == 2) {
        f.requestState = 3;
        spotterSetPending(SLOT_REQUEST);
    } else if (f.requestState == 4) {
        requestEnd();
    }
}

// ---- cars around ----

void spotterLappedCheck() {
    SpotterFieldState& f = g_spotField;
    RaceCar* p = spotterPlayerCar();
    if (!(spotterVerbosity() <= 1 && spotterIsRace() && g_spotFlags.penaltyCooldown == 0 &&
          spotterRunning() && spotterMayTalk() && !spotterOnPitRoad(p) &&
          carTroubleClass(p) <= 1)) {
        spotterEmpty(SLOT_LAPPED);
        f.lappedPendingCar = -1;
        return;
    }
    const int32_t quarter = spotterRange() / 4;
    RaceCar* ahead = spotterNextAheadSameRoad(p, p);
    RaceCar* behind = nextBehindSameRoad(p);
    const RaceCar* leader = raceOrderHead();
    struct Candidate {
        int32_t type;
        RaceCar* car;
        int32_t diff;
    } found{0, nullptr, 0};
    // The first candidate to pass wins, so the order of the calls below is the order of
    // importance. A car called recently at the same lap difference is passed over, which lets a
    // less important candidate through.
    auto consider = [&](int32_t type, RaceCar* car, bool when) {
        if (found.type || !car || !when) return;
        const int32_t diff = lapDifference(car, p);
        if (recentlyCalled(car->slot, diff)) return;
        found = Candidate{type, car, diff};
    };
    if (behind) {
        const int32_t d = lapDifference(behind, p);
        consider(1, behind, behind == leader && behind->speed > p->speed && d != 0);
    }
    if (ahead) {
        const bool near = spotterGapAhead(p, ahead) < quarter;
        consider(2, ahead, near && lapDifference(ahead, p) == 0);
        if (behind)
            consider(3, behind,
                     spotterGapAhead(behind, p) < quarter && lapDifference(behind, p) == 0);
        consider(4, ahead, near && lapDifference(ahead, p) < 0);
    } else if (behind) {
        consider(3, behind, spotterGapAhead(behind, p) < quarter && lapDifference(behind, p) == 0);
    }
    if (!found.type) {
        spotterEmpty(SLOT_LAPPED);
        f.lappedPendingCar = -1;
        return;
    }
    // The same situation is still waiting to be spoken: raise its priority and keep the clip
    // already chosen instead of drawing a new one.
    if (spotterPriority(SLOT_LAPPED) != 0 && f.lappedPendingCar == found.car->slot &&
        f.lappedPendingDiff == found.diff) {
        spotterAddPriority(SLOT_LAPPED, 50);
        return;
    }
    const SpotterClipId car = spotterCarClip(found.car->slot);
    switch (found.type) {
    case 1: spotterQueueClip(SLOT_LAPPED, 300, 81); break;
    case 2: {
        if (found.car == leader) {
            spotterQueueClip(SLOT_LAPPED, 100, 82);
            break;
        }
        // How many cars in a row ahead run on the player's lap (counting three at most).
        int32_t inRow = 1;
        // Counting stops at the first car on another lap: two cars on the player's lap followed by
        // a lapped one give inRow = 2 and clip 76.
        for (RaceCar* c = spotterNextAheadSameRoad(p, found.car); c && inRow < 3;
             c = spotterNextAheadSameRoad(p, c)) {
            if (lapDifference(c, p) != 0) break;
            ++inRow;
        }
        if (inRow < 2 || spotterChance(67)) {
            const int32_t r = spotterRandom(16);
            if (r < 4)
                spotterQueueClip(SLOT_LAPPED, 100, 72);
            else if (r < 7)
                spotterQueueClip(SLOT_LAPPED, 100, 74);
            else
                spotterQueueClips(SLOT_LAPPED, 100, 12, car, SPCC_NONE);
        } else if (inRow == 2 || inRow == 3) {
            spotterQueueClip(SLOT_LAPPED, 100, inRow == 2 ? 76 : 77);
        } else {
            DebugPrintf("Unusable cars ahead in lapped system.\n");
            return;
        }
        break;
    }
    case 3: spotterQueueClip(SLOT_LAPPED, 100, spotterRandom(11) < 6 ? 73 : 75); break;
    case 4:
        if (spotterChance(85))
            spotterQueueClips(SLOT_LAPPED, 100, car, 13, SPCC_NONE);
        else
            spotterQueueClip(SLOT_LAPPED, 100, 83);
        break;
    default: DebugPrintf("Improper callType in lapCarSetClips.\n"); return;
    }
    f.lappedPendingCar = found.car->slot;
    f.lappedPendingDiff = found.diff;
}

void spotterLappedPlayed() {
    SpotterFieldState& f = g_spotField;
    // History is written here and not when queueing, so a call that was dropped unheard can be
    // made again. The oldest entry is overwritten once the history is full.
    if (f.lappedPendingCar < 0) return;
    f.lappedCar[f.lappedNext] = f.lappedPendingCar;
    f.lappedDiff[f.lappedNext] = f.lappedPendingDiff;
    f.lappedNext = (f.lappedNext + 1) % SPOTTER_LAPPED_HISTORY;
    f.lappedPendingCar = -1;
}
