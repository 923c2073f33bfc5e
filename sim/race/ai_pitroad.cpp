// Computer cars on pit road: turning in at the pit entry in time to brake, driving down the
// pit lane to the stall, and leaving it to merge back onto the track.
#include "sim/race/ai_local.h"

#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <cstdlib>

namespace {

// The gap a car keeps behind another on pit road: a car's length and a little.
constexpr int32_t kStallQueueGap = 130000;
// A car's collision body from nose to tail.
constexpr int32_t kBodyLength = 109500;
// The pace at which a car is moved in its stall (the stall hold's step).
constexpr int32_t kStallHoldPace = 6000;

bool onPitLine(const RaceCar* car) {
    return car->currentLine == LINE_PIT && !(car->driverFlags & AIF_LINE_CHANGE);
}

bool toPitLine(const RaceCar* car) {
    return (car->driverFlags & AIF_LINE_CHANGE) && car->lineChangeLine == LINE_PIT;
}

// On the pit line, or on the way to it (a change of lane within pit road included).
bool onOrToPitLine(const RaceCar* car) {
    return (car->currentLine == LINE_PIT && !(car->driverFlags & AIF_LINE_CHANGE)) ||
           toPitLine(car);
}

// Braking for pit road: the car's grip times a braking factor, never nothing.
int32_t pitBraking(const RaceCar* car, int32_t which) {
    const int32_t h = static_cast<int32_t>(int64_t{car->grip} * g_ai.brakeFactor[which] >> 12);
    return h > 0 ? h : 1;
}

// The distance to the stall centre in true length along the car's and the stall's paths.
int64_t toStall(const RaceCar* car, const PitStall* stall) {
    const int32_t k = trackSectionIndexFor(0, stall->centre);
    int32_t ratio, scale, drift;
    turnRatioAt(stallLateral(stall), 0, k < g_ai.sectionCount ? g_ai.turnRadius[k] : 0,
                k < g_ai.sectionCount ? g_ai.turnSign[k] : 0, &ratio, &scale, &drift);
    const int64_t d = trackDeltaForward(aiWrap(car->distance), stall->centre);
    return d * ((car->pathRatio + ratio) / 2) / 4096;
}

// Under caution in the caution line the car keeps its gap behind its predecessor.
int32_t cautionFollow(const RaceCar* car, int32_t otherwise) {
    const RaceCar* p = carLink(car->cautionAhead);
    if (!cautionActive() || car->cautionValue != 0 || !p || cautionLeadsToFlag(car))
        return otherwise;
    const int32_t f = aiFollowAccel(car, p, car->followGap);
    return f < otherwise ? f : otherwise;
}

// Back to racing, or to the caution line under caution.
void keepRacing(RaceCar* car) {
    if (cautionActive() && car->cautionValue == 0)
        aiCautionTick(car);
    else
        aiRacingTick(car);
}

bool insideBoth(const LaneCandidate& c) {
    const LaneBounds& b = *aiBounds();
    const int32_t x = c.lateral + c.offset;
    return x >= b.aMin && x <= b.aMax && x >= b.bMin && x <= b.bMax;
}

int32_t minLimit(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// The stall approach: 315000 before the stall centre, but never before the car is past the
// stall behind, so that it does not turn across a car standing there.
int32_t stallApproachLength(const PitStall* stall) {
    const int32_t spacing = trackDeltaForward(stall->start, stall->end) - kBodyLength;
    return spacing < 315000 ? (spacing > 0 ? spacing : 0) : 315000;
}

// The stall approach brakes with all the grip there is, but not into a car still in the
// way: one ahead on the car's way across to its stall line, or standing in the stall before.
// `room`: how far ahead the nearest of them is (INT32_MAX when none).
int32_t stallApproachTraffic(RaceCar* car, int32_t stallLat, int32_t* room) {
    int32_t limit = car->grip;
    *room = INT32_MAX;
    const int32_t low = car->lateral < stallLat ? car->lateral : stallLat;
    const int32_t high = car->lateral < stallLat ? stallLat : car->lateral;
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && n < RACE_CAR_SLOTS; ++n) {
        const int32_t ahead = trackDeltaForward(aiWrap(car->distance), aiWrap(q->distance));
        if (ahead > 315000) break;
        if (q->lateral > low - car->sideClearance && q->lateral < high + car->sideClearance) {
            limit = minLimit(limit, aiFollowAccel(car, q, kStallQueueGap));
            if (ahead < *room) *room = ahead;
        }
        q = carLink(q->trackAhead);
    }
    return limit;
}

// The track has a second pit road and x lies along the one the car is not bound for, where
// the single pit line leaves the track for that road's lane.
bool pitLineInOtherRoad(const RaceCar* car, int32_t x) {
    if (pitRoadCount() < 2) return false;
    const PitRoad& other = pitRoad(&carPitRoad(car) == &pitRoad(0) ? 1 : 0);
    return pitInForward(x, other.entry, other.exit);
}

// Before its own pit entry, on a track with a second pit road, a car heading for the pit line
// follows it only as far as the track's edge on the pit side: along the other road the line
// runs down that road's lane, behind its wall. The offset from the pit line that keeps it so.
int32_t pitLineOnTrackOffset(int32_t x) {
    if (pitRoadCount() < 2) return 0;
    const int32_t p = lineLateralAt(LINE_PIT, x);
    if (pitSideNegative()) {
        const int32_t e = lineLateralAt(LINE_MINPANIC, x);
        return p < e ? e - p : 0;
    }
    const int32_t e = lineLateralAt(LINE_MAXPANIC, x);
    return p > e ? e - p : 0;
}

// The pit wall stands between the car and its stall's lane: the car came along pit road on
// the track's side of the wall.
bool walledOff(const RaceCar* car, const PitStall* stall) {
    TrackWalls w;
    if (!trackWallsAt(&w, car->distance, car->lateral)) return false;
    const int32_t s = stallLateral(stall);
    return s < w.leftLateral || s > w.rightLateral;
}

} // namespace

int32_t aiStopDistance(int32_t v, int32_t h) {
    if (h <= 0) h = 1;
    const int64_t t = v / h + 1;
    const int64_t d = int64_t{v} * t - int64_t{h} * t * t / 2;
    return static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : d));
}

int32_t aiPitEntryLead(RaceCar* car) {
    const int64_t n = car == g_world.paceCar ? 90 : 45;
    return static_cast<int32_t>(int64_t{car->speed} * n * car->pathRatio >> 12);
}

int32_t aiPitEntryPoint(RaceCar* car) {
    const bool pace = car == g_world.paceCar;
    const PitRoad& road = carPitRoad(car);
    const int64_t ticks = pace ? trackValuePtick2() : trackValuePtick();
    const int64_t lengths = pace ? trackValuePcarl2() : trackValuePcarl();
    const int32_t base = aiWrap(road.entry - ticks * car->advance - lengths * 90000);
    const PitStall* stall = carPitStall(car);
    if (car->speed < 11740 || !stall) return base;
    const int32_t h = pitBraking(car, 0);
    int64_t reach = aiStopDistance(lineSpeedAt(LINE_PIT, aiWrap(road.entry)), h);
    const int64_t stallAfter = trackDeltaForward(aiWrap(road.entry), stall->centre);
    if (stallAfter < reach) reach = stallAfter;
    const int32_t ret = aiWrap(road.entry + reach - aiStopDistance(car->speed, h));
    return pitInForward(base, ret, stall->centre) ? ret : base;
}

void aiPitLaneBounds(RaceCar* car, int32_t* offset, int32_t* min, int32_t* max) {
    const PitRoad& road = carPitRoad(car);
    const PitStall* stall = carPitStall(car);
    const int32_t a = lineLateralAt(LINE_PIT, aiWrap(car->distance));
    const int32_t c = car->sideClearance;
    const int32_t s = stall ? stallLateral(stall) : road.stallLateral;
    const int32_t m = (car->driverFlags & AIF_STALL_APPROACH) ? 9375 : 56250;
    if (pitSideNegative()) {
        const int32_t o = s - a + c + 18750;
        *offset = o > -c - 37500 ? o : -c - 37500;
        *min = s - m;
        *max = a + 9375 > road.wallLateral ? a + 9375 : road.wallLateral;
    } else {
        const int32_t o = s - c - a - 18750;
        *offset = o < c + 37500 ? o : c + 37500;
        *min = a - 9375 < road.wallLateral ? a - 9375 : road.wallLateral;
        *max = s + m;
    }
}

void aiPitRoadTick(RaceCar* car) {
    const PitStall* stall = carPitStall(car);
    if (!stall) {
        keepRacing(car);
        return;
    }
    const PitRoad& road = carPitRoad(car);
    const int32_t x = aiWrap(car->distance);
    const int32_t a = aiPitEntryPoint(car);
    const int32_t b = aiWrap(int64_t{a} - aiPitEntryLead(car));
    const bool pace = car == g_world.paceCar;
    uint32_t& f = car->driverFlags;

    // Down pit road to its stall but shut out of it by the pit wall (kept on the track's side
    // of it by the traffic in the lane), a computer car cannot stop there: it gives the stop
    // up and races on, one lap to its next stop (as a car that a caution keeps out).
    if (!pace && carCategoryIs(car, CAT_COMPUTER) &&
        (onOrToPitLine(car) || (f & AIF_STALL_APPROACH)) &&
        pitInForward(x, road.entry, aiWrap(int64_t{stall->centre} + 90000)) &&
        walledOff(car, stall)) {
        car->fuelLapsLeft = 1;
        f &= ~(AIF_PIT_APPROACH | AIF_PAST_TURN_IN | AIF_STALL_APPROACH);
        carSetState(car, CAT_COMPUTER, 6);
        return;
    }

    // 1., 2. Leaving the caution line in the pit area; the turn-in watch on the track.
    if (cautionActive() && !pace && car->inPitArea) RemoveFromCautionLine(car);
    const bool inTurnIn = pitInForward(x, b, a) && x != a;
    if (pitInForward(x, road.exit, road.entry)) {
        const bool passed = pitInForward(x, a, road.entry);
        if ((f & AIF_PIT_APPROACH) && !(f & AIF_PAST_TURN_IN) && passed && !onPitLine(car) &&
            !toPitLine(car)) {
            f |= AIF_PAST_TURN_IN;
            f &= ~AIF_PIT_APPROACH;
        } else if (((f & AIF_PIT_APPROACH) || inTurnIn) && !(f & AIF_PAST_TURN_IN)) {
            f |= AIF_PIT_APPROACH;
        }
    } else {
        f &= ~(AIF_PIT_APPROACH | AIF_PAST_TURN_IN);
    }

    // 3. At the stall.
    if ((f & AIF_STALL_APPROACH) && pitInForward(x, stall->centre, aiWrap(stall->centre + 90000))) {
        carSetState(car, carCategory(car), 3);
        f &= ~AIF_STALL_APPROACH;
        carTickRun(car);
        return;
    }

    // 4. The stall approach: across to the stall line, slowing to a stop at its centre.
    const int32_t stallLat = stallLateral(stall);
    const int32_t pitLat = lineLateralAt(LINE_PIT, x);
    if ((onOrToPitLine(car) || (f & AIF_STALL_APPROACH)) &&
        pitInForward(x, aiWrap(stall->centre - stallApproachLength(stall)), stall->centre)) {
        if (!(f & AIF_STALL_APPROACH)) {
            car->currentLine = LINE_PIT;
            car->lineOffset = car->lateral - pitLat;
            aiLineChange(car, LINE_PIT, pitLat, stallLat - pitLat, 6);
            f |= AIF_STALL_APPROACH;
        }
        if (f & AIF_LINE_CHANGE)
            car->lineChangeOffset = stallLat - pitLat;
        else
            car->lineOffset = stallLat - pitLat;
        const int32_t before = trackDeltaForward(x, stall->centre);
        if (!pitInForward(x, aiWrap(stall->centre - 90000), stall->end))
            car->speedCap = 11740;
        else if (before == 0 || pitInForward(x, aiWrap(stall->centre + 1), stall->end))
            car->speedCap = before == 0 ? 2935 : 0;
        else
            car->speedCap = static_cast<int32_t>(int64_t{before} * 8805 / 90000) + 2935;
        int32_t room;
        car->trafficLimit = stallApproachTraffic(car, stallLat, &room);
        aiDrive(car);
        // A car that comes into the approach at a crawl (queued down a crowded pit lane) steers
        // across with all its grip and has none left to roll on: held still as a car at rest,
        // it stood level with its stall for good and the lane behind it stopped (and one that
        // edged across at rest was turned broadside by its own sideways speed). No faster than
        // a car is moved in its stall, it is taken in as a car at its stall is held: across at
        // that pace, heading straight, on towards the stall centre while the car ahead leaves
        // it room, and at its stall once the hold would move it on no further.
        if (car->speed <= kStallHoldPace) {
            if (before < kStallHoldPace) {
                carSetState(car, carCategory(car), 3);
                f &= ~AIF_STALL_APPROACH;
                carTickRun(car);
                return;
            }
            aiPitStopHold(car);
            if (room < kBodyLength + 2 * kStallHoldPace) car->speed = 0;
        }
        return;
    }

    // 5. Down pit road towards the stall.
    const bool onPitRoadNow = onOrToPitLine(car) && pitInForward(x, road.entry, stall->centre);
    const bool turningIn =
        toPitLine(car) && pitInForward(x, a, road.entry) && !pitLineInOtherRoad(car, x);
    if (onPitRoadNow || turningIn) {
        int32_t offset, lo, hi;
        aiPitLaneBounds(car, &offset, &lo, &hi);
        aiBoundsSet(car, lo, hi);
        const int32_t lanes[2] = {LINE_PIT, LINE_PIT};
        const int32_t offsets[2] = {offset, 0};
        aiLanesClear(car, 0, 2);
        aiLanesEvaluate(car, 0, 2, lanes, offsets);
        const int32_t h = pitBraking(car, 1);
        const int64_t left = toStall(car, stall);
        int32_t m = aiStopDistance(car->speed, h) < left ? h / 4 : -h;
        m = cautionFollow(car, minLimit(m, car->drive));
        LaneCandidate& l0 = *aiLane(0);
        LaneCandidate& l1 = *aiLane(1);
        l0.trafficLimit = minLimit(l0.trafficLimit, m);
        l1.trafficLimit = minLimit(l1.trafficLimit, m);
        int32_t choice = 0;
        if (!(car->speedRatio > 3071 && left < 2250000 && l0.trafficLimit >= -1108))
            choice = pitInForward(x, road.approachStart, road.exit) ? 1 : 0;
        aiLaneApply(car, 2, lanes, offsets, choice);
        return;
    }

    // 6. Not turning in: racing on, to come round again.
    const bool committed = ((f & AIF_PIT_APPROACH) || inTurnIn) && !(f & AIF_PAST_TURN_IN);
    const bool passedTurnIn = (f & AIF_PAST_TURN_IN) || pitInForward(x, a, road.entry);
    // Along the other pit road the pit line runs down that road's lane, behind its wall: a
    // car that has not yet committed races on there instead of heading for the pit line.
    if (!committed &&
        (pitLineInOtherRoad(car, x) || (!onPitLine(car) && !toPitLine(car) &&
                                        (trackDeltaForward(x, b) > 4050000 || passedTurnIn)))) {
        if (x == a) _Error("Lost in pit land...\n");
        keepRacing(car);
        return;
    }

    const int32_t drive = car->drive;
    const int32_t l = toStall(car, stall) < aiStopDistance(car->speed, pitBraking(car, 0))
                          ? -pitBraking(car, 0)
                          : car->grip;
    if (!onPitLine(car) && !toPitLine(car)) {
        // 7. Across to the pit lane through the gaps in the traffic.
        aiBoundsSet(car, lineLateralAt(LINE_MINPANIC, x), lineLateralAt(LINE_MAXPANIC, x));
        const int32_t k = pitLineOnTrackOffset(x);
        int32_t lanes[5] = {LINE_PIT, LINE_RACE, LINE_PASS1, LINE_PASS2, AI_LANE_HERE};
        int32_t offsets[5] = {k, 0, 0, 0, 0};
        aiLanesClear(car, 0, 5);
        aiLanesEvaluate(car, 0, 5, lanes, offsets);
        aiLanesSortByLateral(5, lanes, offsets);
        int32_t n = -1, o = -1;
        for (int32_t i = 0; i < 5; ++i) {
            if (lanes[i] == LINE_PIT) n = i;
            if (lanes[i] == AI_LANE_HERE && offsets[i] == 0) o = i;
        }
        const int32_t dir = n < o ? -1 : 1;
        // Along the other road the pit line is held on the track, so a car committed to its
        // turn-in there heads for it.
        const bool own = pitRoadCount() == 1 || pitLineInOtherRoad(car, x) ||
                         pitInForward(x, road.approachZoneStart, road.approachZoneEnd);
        if (!(committed && own)) {
            // Short of committing, the lane beside the pit lane.
            const int32_t towardsPits = pitSideNegative() ? -1 : 1;
            int32_t m = n + towardsPits;
            if (m >= 0 && m < 5 && lanes[m] == AI_LANE_HERE) m += towardsPits;
            if (m >= 0 && m < 5) n = m;
        }
        for (int32_t i = o + dir; o != n && i >= 0 && i < 5; i += dir) {
            if (lanes[i] != AI_LANE_HERE) {
                if (!insideBoth(*aiLane(i))) break;
                o = i;
            }
            if (i == n) break;
        }
        car->drive = cautionFollow(car, car->drive);
        if (lanes[o] == AI_LANE_HERE) {
            keepRacing(car);
            car->drive = drive;
            return;
        }
        const LaneCandidate& c = *aiLane(o);
        if (lanes[o] != car->currentLine &&
            !((f & AIF_LINE_CHANGE) && car->lineChangeLine == lanes[o]))
            aiLineChange(car, lanes[o], c.lateral, offsets[o], AI_AUTOMATIC);
        car->trafficLimit = minLimit(c.trafficLimit, l);
        aiDrive(car);
        car->drive = drive;
        return;
    }

    // 8. On the pit line before pit road.
    aiBoundsSet(car, lineLateralAt(LINE_MINPANIC, x), lineLateralAt(LINE_MAXPANIC, x));
    const int32_t k = pitLineOnTrackOffset(x);
    if (pitRoadCount() >= 2) {
        if (f & AIF_LINE_CHANGE)
            car->lineChangeOffset = k;
        else
            car->lineOffset = k;
    }
    const int32_t lanes[1] = {LINE_PIT};
    const int32_t offsets[1] = {k};
    aiLanesClear(car, 0, 1);
    aiLanesEvaluate(car, 0, 1, lanes, offsets);
    LaneCandidate& lane = *aiLane(0);
    lane.trafficLimit = minLimit(lane.trafficLimit, l);
    car->drive = cautionFollow(car, car->drive);
    // Through the lane machinery, so that a car beside it keeps its room.
    aiLaneApply(car, 1, lanes, offsets, 0);
    car->drive = drive;
}

void aiLeavePitEnter(RaceCar* car) {
    car->driverFlags &= ~(AIF_CAUTION_REJOIN | AIF_CAUTION_REJOINED);
}

void aiLeavePitExit(RaceCar* car) {
    car->speedCap = AI_NO_CAP;
}

void aiLeavePitTick(RaceCar* car) {
    const PitRoad& road = carPitRoad(car);
    const int32_t x = aiWrap(car->distance);
    const bool pace = car == g_world.paceCar;
    uint32_t& f = car->driverFlags;

    // 1. Back into the caution line once out of the pit area.
    if (cautionActive()) {
        if (!pace && !car->inPitArea && !(f & AIF_CAUTION_REJOIN)) {
            f |= AIF_CAUTION_REJOIN;
            if (cautionLineHead()) AddToCautionLine(car);
        }
        if (car->cautionValue == 0)
            f |= AIF_CAUTION_REJOINED;
        else
            f &= ~AIF_CAUTION_REJOINED;
    } else {
        f &= ~AIF_CAUTION_REJOINED;
    }

    // 2., 3. Down the pit lane to the merge.
    const bool quick = (pace && pitRoadCount() == 2) || cautionActive();
    if (pitInForward(x, road.entry, road.mergeEnd) &&
        !(quick && pitInForward(x, aiWrap(int64_t{road.exit} + 450000), road.mergeEnd))) {
        int32_t offset, lo, hi;
        aiPitLaneBounds(car, &offset, &lo, &hi);
        const bool nearStalls =
            onOrToPitLine(car) && pitInForward(x, road.firstStall, road.lastStall);
        if (!nearStalls) {
            // Away from the stalls the track's far edge bounds the way out too; the pit lane
            // itself lies beyond the near one.
            if (pitSideNegative()) {
                const int32_t b = lineLateralAt(LINE_MAXPANIC, x);
                hi = hi < b ? hi : b;
            } else {
                const int32_t a = lineLateralAt(LINE_MINPANIC, x);
                lo = lo > a ? lo : a;
            }
        }
        aiBoundsSet(car, lo, hi);
        const int32_t lanes[2] = {LINE_PIT, LINE_PIT};
        const int32_t offsets[2] = {offset, 0};
        const int32_t gap = car->followGap;
        if (car->inPitArea && car->speed < 1174) car->followGap = 90000;
        aiLanesClear(car, 0, 2);
        aiLanesEvaluate(car, 0, 2, lanes, offsets);
        car->followGap = gap;
        const LaneCandidate& l0 = *aiLane(0);
        const LaneCandidate& l1 = *aiLane(1);
        // Standing at its stall, a car waits for its way out; one that stopped further down the
        // lane (held by the traffic ahead) is on its way already. Taken for one at its stall,
        // it waited for the car behind it in the lane, which waited for it: cars on their way
        // out stood one behind another for good, the pace car behind them.
        const PitStall* own = carPitStall(car);
        const bool atStall = !own || pitInForward(x, own->start, own->end);
        const bool moving = !car->inPitArea || car->speed != 0 || car->countdown > 299 || !atStall;
        if (moving) {
            const bool pastStalls = !pitInForward(x, road.entry, road.lastStall);
            if (pastStalls && insideBoth(l1)) {
                if (!(car->currentLine == LINE_PIT && car->lineOffset == offsets[1]) &&
                    !((f & AIF_LINE_CHANGE) && car->lineChangeOffset == offsets[1]))
                    aiLineChange(car, LINE_PIT, l1.lateral, offsets[1], AI_AUTOMATIC);
                car->trafficLimit = l1.trafficLimit;
            } else {
                if (car->lineOffset == 0 && !(f & AIF_LINE_CHANGE))
                    aiLineChange(car, LINE_PIT, l0.lateral, offsets[0], AI_AUTOMATIC);
                car->trafficLimit = l0.trafficLimit;
            }
            if (carCategoryIs(car, CAT_COMPUTER)) {
                const RaceCar* p = carLink(car->cautionAhead);
                car->speedCap =
                    (f & AIF_CAUTION_REJOINED) && p && carIsAhead(car, p) && g_world.paceCar
                        ? g_world.paceCar->speed
                        : AI_NO_CAP;
            } else if (pace && !car->inPitArea) {
                car->speedCap = aiCautionSpeed(car);
            }
            aiDrive(car);
            return;
        }
        // Blocked by a car alongside or ahead, or by one coming down the pit lane behind.
        if (!insideBoth(l1)) {
            car->speed = car->accel = car->lateralSpeed = car->lateralAccel = 0;
            car->wheelSpeed = car->yawRate = 0;
            return;
        }
        car->currentLine = LINE_PIT;
        aiLineChange(car, LINE_PIT, l1.lateral, offsets[1], AI_AUTOMATIC);
        aiDrive(car);
        return;
    }

    // 4. The merge.
    aiLineChange(car, LINE_RACE, lineLateralAt(LINE_RACE, x), 0, AI_AUTOMATIC);
    f |= AIF_OFF_GROOVE;
    if (pace) {
        car->currentLine = LINE_PACE;
        carSetState(car, CAT_PACE, 5);
    } else if (carCategoryIs(car, CAT_COMPUTER)) {
        carSetState(car, CAT_COMPUTER, cautionActive() && (f & AIF_CAUTION_REJOINED) ? 5 : 6);
    } else {
        _Error("Unknown driver type in leave pit?\n");
        return;
    }
    carTickRun(car);
}
