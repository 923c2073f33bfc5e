// The spotter's calls about the race's course: green and caution, the restart, laps to go,
// the finish, penalties, the tow, passing under caution, pit road open or closed, the pace
// car's place, the leader pitting, the qualifying lap, lap times and the player's driving.
#include "sound/spotter/spotter_local.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cstdlib>

// Turns the state of the race into spoken calls on flags, laps left, penalties, pit road and lap
// times. The Check functions compare the present state with what g_spotFlags remembers and queue a
// clip when something changes, while the Call functions answer a single event passed in by the
// caller. Most of them first test verbosity and permission to talk, and empty their slot when the
// test fails. spotterFlagsReset has to run before the checks, since several fields start at values
// other than zero. The penalty cooldown kept here also silences the position and lapped calls.
SpotterFlagState g_spotFlags;

namespace {

// Cooldowns are counted in units of five calls of spotterCooldownStep(), so 180 lasts 900 calls.
constexpr int32_t kCooldownAfterPenalty = 180;
constexpr int32_t kCooldownWhilePassing = 30;
constexpr int32_t kPassCallGap = 5500;
constexpr int32_t kPaceCallGap = 5000;
constexpr int32_t kLeaderPitGap = 100000;
constexpr int32_t kBackwardsSpeed = -11720;
constexpr int32_t kMoving = 11720;

RaceCar* paceCar() {
    return raceCarAt(paceCarSlot());
}

void improper() {
    DebugPrintf("Improper enum in spotter.\n");
}

// Forward distance from a car to the start-finish line.
int32_t toLine(const RaceCar* car) {
    return trackDeltaForward(car->distance, 0);
}

void sayGreen() {
    spotterQueueClip(SLOT_FLAG, 2000000, spotterChance(50) ? 171 : 172);
    SpotterFlagState& f = g_spotFlags;
    // Shared by the direct green call and the periodic check, so whichever comes first speaks and
    // the other stays quiet. Clearing the restart fields ends the sequence begun by
    // spotterGreenNextLapCall().
    f.greenSaid = 1;
    f.restartComing = 0;
    f.restartStage = 0;
}

bool talking(int32_t maxVerbosity) {
    return spotterVerbosity() <= maxVerbosity && spotterMayTalk() && spotterRunning();
}

} // namespace

void spotterFlagsReset() {
    SpotterFlagState& f = g_spotFlags;
    f = SpotterFlagState{};
    f.passCar = -1;
    f.pacePlace = -1;
    // One full gap in the past, so that the first pit stop of a leader can be called even at time
    // zero.
    f.leaderPitTime = -kLeaderPitGap;
    f.lapTimesOn = g_prefs.spotterLapTimes != 0;
    const RaceCar* p = spotterPlayerCar();
    // Starting from the present count keeps laps already completed from looking like a lap just
    // finished.
    f.lastLapCount = p ? p->lapsCompleted : 0;
}

void spotterCooldownStep() {
    SpotterFlagState& f = g_spotFlags;
    if (++f.cooldownDivider < 5) return;
    f.cooldownDivider = 0;
    if (f.penaltyCooldown > 0) --f.penaltyCooldown;
}

// ---- green and caution ----

void spotterGreenFlagCall() {
    if (!(spotterIsRace() && talking(2))) {
        spotterEmpty(SLOT_FLAG);
        return;
    }
    if (!g_spotFlags.greenSaid) sayGreen();
}

void spotterGreenNextLapCall() {
    if (!(spotterIsRace() && talking(3))) {
        spotterEmpty(SLOT_FLAG);
        return;
    }
    spotterQueueClip(SLOT_FLAG, 200000, 168);
    // Arms the two pace car stages in spotterGreenCautionCheck(), which otherwise stops before
    // them.
    g_spotFlags.restartComing = 1;
    g_spotFlags.restartStage = 0;
}

void spotterGreenCautionCheck() {
    SpotterFlagState& f = g_spotFlags;
    // Must come before the permission test: a queued clip 168 is left waiting even when that test
    // would empty the slot.
    if (spotterClip(SLOT_FLAG) == 168 && spotterPriority(SLOT_FLAG) != 0) return;
    if (!(spotterIsRace() && talking(2))) {
        spotterEmpty(SLOT_FLAG);
        return;
    }
    // One flag call at a time. Nothing is marked as handled before this return, so a caution that
    // begins while another call waits is picked up on a later pass.
    if (spotterPriority(SLOT_FLAG) != 0) return;
    RaceCar* p = spotterPlayerCar();
    const int32_t v = spotterVerbosity();
    if (!spotterCaution()) {
        f.cautionMarked = f.cautionSlowSaid = 0;
        if (!f.greenSaid) sayGreen();
        return;
    }
    const int32_t position = carRunningPosition(p);
    if (!f.cautionMarked) {
        f.cautionMarked = 1;
        f.cautionPosition = position;
        // A caution before the green (the pace laps) is not called.
        if (!f.greenSaid) return;
        // Allows the next green to be announced; the first pass without caution then calls
        // sayGreen().
        f.greenSaid = 0;
        spotterQueueClip(SLOT_FLAG, 2000000, 173);
        if (spotterHeld()) spotterDelay(SLOT_FLAG, 4000);
        return;
    }
    // The limit is the lower of the track's pace speed and three quarters of the pace line's speed
    // at the player's place. With 35000 and 40000 it is 30000.
    const int32_t paceSpeed =
        std::min(trackDesc().paceSpeed, lineSpeedAt(LINE_PACE, p->distance) * 3 / 4);
    if (!spotterInCautionLine(p) && p->speed > paceSpeed && !f.cautionSlowSaid && v <= 1) {
        f.cautionSlowSaid = 1;
        spotterQueueClip(SLOT_FLAG, 1000000, 175);
        return;
    }
    // Called when the player has lost places since the last recorded position. With 8 recorded,
    // dropping to 10 queues the clip and records 10; regaining 9 silently records 9 below, so a
    // second fall to 10 is called again.
    if (spotterInCautionLine(p) && !spotterHeld() && carTroubleClass(p) < 2 &&
        position > f.cautionPosition && v <= 1 && !spotterOnPitRoad(p)) {
        f.cautionPosition = position;
        spotterQueueClip(SLOT_FLAG, 100000, 174);
        return;
    }
    if (position > 0 && position < f.cautionPosition) f.cautionPosition = position;
    const RaceCar* pace = paceCar();
    if (!f.restartComing || !pace) return;
    if (f.restartStage == 0 && toLine(pace) < spotterRange() / 2) {
        // The stage advances even when verbosity keeps clip 169 from being queued, because the
        // second stage depends on it.
        f.restartStage = 1;
        if (v <= 1) spotterQueueClip(SLOT_FLAG, 100000, 169);
        return;
    }
    // The pace car counts as leaving once it is in the pit zone, on pit road or more than 150000
    // to the side of its line. Stage 2 has no further step, so clip 170 is queued once for each
    // restart announced.
    if (f.restartStage == 1 &&
        (spotterInPitZone(pace) || spotterOnPitRoad(pace) ||
         std::abs(pace->lateral - lineLateralAt(LINE_PACE, pace->distance)) > 150000)) {
        f.restartStage = 2;
        spotterQueueClip(SLOT_FLAG, 100000, 170);
    }
}

// ---- laps to go and the finish ----

void spotterLapsToGoCheck() {
    SpotterFlagState& f = g_spotFlags;
    if (!(spotterIsRace() && talking(2))) {
        spotterEmpty(SLOT_LAPS_TO_GO);
        return;
    }
    const RaceCar* leader = raceOrderHead();
    const RaceCar* p = spotterPlayerCar();
    if (!leader) return;
    const int32_t L = leader->lapsToGo, N = raceTotalLaps();
    // An odd stage means a call is queued, and spotterLapsToGoPlayed() makes it even. The tests
    // accept any lower stage, so a call that was missed or not yet played does not hold up the
    // next: stage 1 at 20 laps to go still moves to 3.
    int32_t& s = f.lapsStage;
    // Stage 12 closes the countdown; laps left again after that mean it has to start afresh.
    if (L > 1 && s == 12) s = 0;
    // In a race of 100 laps this holds from 50 laps to go.
    if (N >= 60 && L < N / 2 + 1 && s <= 0) {
        s = 1;
        const int32_t lap = carLastLapTime(leader);
        spotterQueueClip(SLOT_LAPS_TO_GO, 1000, 36);
        // Waits half of the leader's last lap, 20000 for a lap of 40000, or not at all when no
        // valid time exists.
        spotterDelay(SLOT_LAPS_TO_GO, lap > 0 && lap < RACE_NO_TIME ? lap / 2 : 0);
    } else if (L == 0) {
        s = 12;
        spotterEmpty(SLOT_LAPS_TO_GO);
    } else if (L == 1 && N > 1 && s <= 10 && spotterNow() > 10000) {
        s = 11;
        SpotterClipId clip = 192;
        // Clip 42 is for a leading player and 41 for one with the leader less than a third of the
        // range ahead; others get 192.
        if (leader == p)
            clip = 42;
        else if (spotterGapAhead(p, leader) < spotterRange() / 3)
            clip = 41;
        spotterQueueClip(SLOT_LAPS_TO_GO, 100000, clip);
    } else if (L == 2 && N >= 3 && s <= 8) {
        s = 9;
        spotterQueueClip(SLOT_LAPS_TO_GO, 10000, 40);
    } else if (L == 5 && N >= 8 && s <= 6) {
        s = 7;
        spotterQueueClip(SLOT_LAPS_TO_GO, 5000, 39);
    } else if (L == 10 && N >= 15 && s <= 4) {
        s = 5;
        spotterQueueClip(SLOT_LAPS_TO_GO, 1000, 38);
    } else if (L == 20 && N >= 30 && s <= 2) {
        s = 3;
        spotterQueueClip(SLOT_LAPS_TO_GO, 1000, 37);
    }
}

void spotterLapsToGoPlayed() {
    ++g_spotFlags.lapsStage;
}

void spotterNoFinishUnderCautionCall() {
    if (spotterIsRace() && talking(3))
        spotterQueueClip(SLOT_LAPS_TO_GO, 200000, 190);
    else
        spotterEmpty(SLOT_LAPS_TO_GO);
}

void spotterGreenWhiteCheckeredCall() {
    if (spotterIsRace() && talking(3))
        spotterQueueClip(SLOT_LAPS_TO_GO, 200000, 191);
    else
        spotterEmpty(SLOT_LAPS_TO_GO);
}

void spotterFinishCall(int32_t kind) {
    if (spotterVerbosity() > 3) return;
    if (kind == 0) {
        // Repeated entries weight the draw: 47 fills three of the six places, 44 two and 48 one.
        static const SpotterClipId kCheers[6] = {47, 47, 47, 44, 44, 48};
        const SpotterClipId a = spotterChance(60) ? 45 : 46;
        const SpotterClipId b = spotterChance(60) ? kCheers[spotterRandom(6)] : SPCC_NONE;
        spotterQueueClips(SLOT_FINISH, 100000, a, b, SPCC_NONE);
    } else if (kind == 1) {
        const int32_t field = std::max(rulesCarCount() - 1, 1);
        const int32_t position = carRunningPosition(spotterPlayerCar());
        // Doubling the position avoids rounding: in a field of 41, place 20 counts as the front
        // half (40 <= 41) and place 21 does not.
        const bool front = position > 0 && position * 2 <= field;
        spotterQueueClips(SLOT_FINISH, 100000, 194, front ? 43 : SPCC_NONE, SPCC_NONE);
    } else {
        DebugPrintf("Improper finishMessage enum.\n");
    }
}

// ---- penalties and incidents ----

void spotterBlackFlagCall(int32_t kind) {
    if (!spotterIsRace() || spotterVerbosity() > 3) {
        spotterEmpty(SLOT_PENALTY);
        return;
    }
    // Kinds 0, 1, 2 and 5 restart the cooldown and so silence the position and lapped calls for a
    // while; 3 and 6 leave it as it is.
    int32_t& cooldown = g_spotFlags.penaltyCooldown;
    switch (kind) {
    case 0:
        cooldown = kCooldownAfterPenalty;
        spotterQueueClip(SLOT_PENALTY, 500000, 181);
        break;
    case 1:
    case 2:
        cooldown = kCooldownAfterPenalty;
        spotterQueueClips(SLOT_PENALTY, 500000, 181, kind == 1 ? 184 : 183, SPCC_NONE);
        break;
    case 3: spotterQueueClip(SLOT_PENALTY, 1000000, 185); break;
    case 5:
        cooldown = kCooldownAfterPenalty;
        spotterQueueClip(SLOT_PENALTY, 1000000, 182);
        break;
    case 6: spotterQueueClip(SLOT_PENALTY, 100000, 186); break;
    default: improper(); break;
    }
}

void spotterTowCall(int32_t kind) {
    if (spotterVerbosity() > 3) {
        spotterEmpty(SLOT_TOW);
        return;
    }
    static const SpotterClipId kTow[3] = {147, 146, 148};
    if (kind < 0 || kind > 2) {
        improper();
        return;
    }
    spotterQueueClip(SLOT_TOW, 200000, kTow[kind]);
}

void spotterWaitingForFieldCall(int32_t kind) {
    if (spotterVerbosity() > 3) {
        spotterEmpty(SLOT_WAITING);
        return;
    }
    if (kind == 0) {
        // Said once until the next reset. Kind 6 withdraws a waiting call but does not clear this
        // mark.
        if (g_spotFlags.waitingSaid) return;
        g_spotFlags.waitingSaid = 1;
        spotterQueueClip(SLOT_WAITING, 200000, 14);
        spotterDelay(SLOT_WAITING, 4000);
    } else if (kind == 6) {
        spotterEmpty(SLOT_WAITING);
    } else {
        improper();
    }
}

void spotterHoldAfterContact() {
    g_spotFlags.contactTime = std::max(spotterNow(), 1);
}

void spotterCollisionRemark() {
    SpotterClipId clip = 188;
    // The second draw is made only if the first fails, so 188 remains when both do.
    if (spotterChance(65))
        clip = 187;
    else if (spotterChance(65))
        clip = 189;
    spotterQueueClip(SLOT_REMARK, 1000000, clip);
    spotterDelay(SLOT_REMARK, 250);
}

void spotterBackwardsCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* p = spotterPlayerCar();
    if (!talking(2) || !p || p->speed >= kBackwardsSpeed) {
        f.backwardsCount = 0;
        return;
    }
    // Testing for equality gives one remark per spell of driving backwards, on the 46th pass in a
    // row. A single pass at or above the speed limit starts the count again.
    if (++f.backwardsCount == 46)
        spotterQueueClip(SLOT_REMARK, 100000, spotterChance(75) ? 188 : 189);
}

// ---- passing under caution ----

namespace {

bool mayCallPassing() {
    return spotterVerbosity() <= 3 && spotterCaution() && spotterMayTalk() && spotterRunning() &&
           !spotterInPitZone(spotterPlayerCar());
}

} // namespace

void spotterCautionPassCall(int32_t kind, int32_t slot) {
    SpotterFlagState& f = g_spotFlags;
    const int32_t now = spotterNow();
    // passTime 0 means that no call was made yet; after one, further calls are dropped until the
    // gap has passed.
    if (!mayCallPassing() || (f.passTime != 0 && now - f.passTime < kPassCallGap)) return;
    const SpotterClipId car = spotterCarClip(slot);
    if (kind == 1) {
        // The larger value is kept, so a longer cooldown from a penalty is not cut short.
        f.penaltyCooldown = std::max(f.penaltyCooldown, kCooldownWhilePassing);
        spotterQueueClips(SLOT_CAUTION_PASS, 100000, 11, car, SPCC_NONE);
    } else if (kind == 0 && (slot != f.passCar || f.passLastKind == 1)) {
        f.penaltyCooldown = std::max(f.penaltyCooldown, kCooldownWhilePassing);
        spotterQueueClips(SLOT_CAUTION_PASS, 100000, 10, car, SPCC_NONE);
        f.passCount = 0;
    } else if (kind == 0) {
        // The same car still: counts 0 to 15 give sixteen reminders, count 16 gives one last
        // remark, and from 17 on the function returns without touching the time stamp.
        if (f.passCount < 16) {
            const RaceCar* p = spotterPlayerCar();
            if (p && p->speed < 11721) {
                const bool repeat = spotterVerbosity() <= 1 ? spotterChance(10) : spotterChance(75);
                if (repeat)
                    spotterQueueClips(SLOT_CAUTION_PASS, 100000, 10, car, SPCC_NONE);
                else
                    spotterQueueClip(SLOT_CAUTION_PASS, 100000, 179);
            } else {
                spotterQueueClip(SLOT_CAUTION_PASS, 100000, spotterChance(84) ? 180 : 176);
            }
        } else if (f.passCount == 16) {
            spotterQueueClip(SLOT_CAUTION_PASS, 100000, spotterChance(20) ? 189 : 188);
        } else {
            return;
        }
        ++f.passCount;
    } else {
        improper();
        return;
    }
    f.passLastKind = kind;
    f.passCar = slot;
    // Kept at 1 or more because 0 stands for no call yet.
    f.passTime = std::max(now, 1);
}

void spotterCautionPassCheck() {
    if (!mayCallPassing()) spotterEmpty(SLOT_CAUTION_PASS);
}

// ---- pit road, the pace car and the leader ----

void spotterPitRoadCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* p = spotterPlayerCar();
    if (!(spotterIsRace() && spotterVerbosity() <= 3 && spotterMayTalk())) {
        spotterEmpty(SLOT_PIT_ROAD);
        return;
    }
    if (!pitRoadClosed()) {
        // Speaks on the change from closed to open. Both marks are cleared even if the player is
        // on pit road and hears nothing, so the opening is not announced late.
        if (f.pitsWereClosed && !spotterOnPitRoad(p)) spotterQueueClip(SLOT_PIT_ROAD, 30000, 178);
        f.pitsWereClosed = f.pitClosedSaid = 0;
        return;
    }
    f.pitsWereClosed = 1;
    // Said once per closure, when the player comes within half the range of the pit reference
    // point.
    if (!f.pitClosedSaid &&
        trackDeltaForward(p->distance, spotterPitReference()) < spotterRange() / 2) {
        f.pitClosedSaid = 1;
        spotterQueueClip(SLOT_PIT_ROAD, 30000, 177);
        spotterDelay(SLOT_PIT_ROAD, 750);
    }
}

void spotterPaceCarCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* p = spotterPlayerCar();
    const RaceCar* pace = paceCar();
    if (!pace || !p) return;
    const int32_t place = carPlace(pace);
    const bool watching = spotterIsRace() && spotterCaution() && spotterVerbosity() <= 2 &&
                          !spotterCarParked(pace) && !spotterOnPitRoad(pace) &&
                          spotterOnPitRoad(p) && p->speed <= trackDesc().pitSpeedLimit &&
                          talking(2);
    if (!watching) {
        spotterEmpty(SLOT_PACE);
        // Following the place while not watching makes the first call wait for a change seen from
        // pit road, instead of announcing where the pace car already was.
        f.pacePlace = place;
        return;
    }
    const int32_t now = spotterNow();
    // A change that comes too soon or too far away leaves pacePlace alone, so it can still be
    // called later if the place still differs.
    if (place != f.pacePlace && now - f.paceCallTime >= kPaceCallGap &&
        spotterGapAhead(pace, p) < spotterRange() * 3 / 2) {
        f.pacePlace = place;
        f.paceCallTime = now;
        spotterQueueClips(SLOT_PACE, 1000000, 49, SPCC_PLACE_BASE + spotterPlaceNumber(place),
                          SPCC_NONE);
    }
}

void spotterLeaderPitCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* leader = raceOrderHead();
    const RaceCar* p = spotterPlayerCar();
    if (!(spotterIsRace() && talking(2)) || !leader) {
        spotterEmpty(SLOT_LEADER_PIT);
        return;
    }
    const bool pitting = leader != p && (spotterInPitZone(leader) || spotterOnPitRoad(leader));
    if (!pitting) {
        f.leaderPitSaid = 0;
        return;
    }
    const int32_t now = spotterNow();
    // The gap outlasts leaderPitSaid, which is cleared as soon as the leader is not pitting.
    // Another leader coming in before 100000 has passed is thus not called, unless still there
    // when the gap ends.
    if (!f.leaderPitSaid && leader->lapsToGo > 0 && now - f.leaderPitTime >= kLeaderPitGap) {
        f.leaderPitSaid = 1;
        f.leaderPitTime = now;
        spotterQueueClip(SLOT_LEADER_PIT, 10000, 78);
    }
}

// ---- qualifying and lap times ----

void spotterQualifyingCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* p = spotterPlayerCar();
    if (!(spotterIsQualifying() && talking(1))) {
        spotterEmpty(SLOT_QUALIFYING);
        return;
    }
    const int32_t left = p->lapsToGo, n = qualLaps();
    // More laps left than the run begins with means a new run, so its three calls are allowed
    // again.
    if (left > n + 1) f.qualStage = 0;
    if (toLine(p) >= spotterRange() / 2 || p->speed <= kMoving) return;
    struct Call {
        bool when;
        int32_t bit;
        SpotterClipId clip;
    } calls[] = {{left == n + 1, 1, 21}, {left == 2 && n >= 2, 2, 41}, {left == 0, 4, 44}};
    for (const Call& c : calls) {
        if (!c.when || (f.qualStage & c.bit)) continue;
        f.qualStage |= c.bit;
        spotterQueueClip(SLOT_QUALIFYING, 600000, c.clip);
        return;
    }
}

void spotterToggleLapTimes() {
    SpotterFlagState& f = g_spotFlags;
    if (spotterVerbosity() <= 3 && spotterMayTalk() && spotterRunning()) {
        f.lapTimesOn = !f.lapTimesOn;
        spotterQueueClip(SLOT_LAP_TIME, 1000000, 167);
    } else {
        // A request made when talk is not allowed turns the readout off, whatever it was before.
        f.lapTimesOn = 0;
        spotterEmpty(SLOT_LAP_TIME);
    }
}

void spotterLapTimeCheck() {
    SpotterFlagState& f = g_spotFlags;
    const RaceCar* p = spotterPlayerCar();
    if (!p) return;
    const bool readout = spotterClip(SLOT_LAP_TIME) == SPCC_LAP_TIME;
    if (spotterCaution() || spotterOnPitRoad(p) || !spotterMayTalk() || spotterHeld()) {
        // Remembered until the next lap is completed, so a lap touched by caution, pit road or
        // enforced silence at any point gets no readout.
        f.skipLap = 1;
        // Drops a waiting lap time but leaves other clips in this slot, such as the answer to the
        // toggle.
        if (readout) spotterEmpty(SLOT_LAP_TIME);
    }
    if (p->lapsCompleted == f.lastLapCount) return;
    // Updated before the tests below, so a lap that is not read out is used up and not
    // reconsidered.
    f.lastLapCount = p->lapsCompleted;
    if (f.skipLap) {
        f.skipLap = 0;
        return;
    }
    const int32_t lap = carLastLapTime(p);
    if (!f.lapTimesOn || spotterVerbosity() > 3 || lap <= 0 || lap >= 120000) return;
    spotterQueueClip(SLOT_LAP_TIME, 1000, SPCC_LAP_TIME);
    // The value carries one digit less than the lap time: 45678 becomes 4567.
    spotterSetValue(SLOT_LAP_TIME, lap / 10);
    spotterDelay(SLOT_LAP_TIME, spotterRandom(1500));
}

void spotterPitGoCall() {
    if (!talking(3)) {
        spotterEmpty(SLOT_PIT_GO);
        return;
    }
    if (spotterIsRace())
        spotterQueueClip(SLOT_PIT_GO, 3000000, spotterChance(60) ? 119 : 118);
    else
        spotterQueueClip(SLOT_PIT_GO, 1000000, 70);
}
