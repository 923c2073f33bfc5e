// Lane choice: the lanes a computer car may take, the room the cars around it leave, what
// the traffic ahead allows in each lane, and the choice that follows.
#include "sim/race/ai_local.h"

#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/data/data.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <initializer_list>

namespace {

// A car's collision body from nose to tail.
constexpr int32_t kBodyLength = 109500;

// A car directly in front overlaps the car's body when their laterals are this close.
constexpr int32_t kBodyWidth = 40000;

LaneCandidate s_lanes[AI_LANES_MAX];
LaneBounds s_bounds;
// The acceleration that keeps the car off the car straight in front of it, whatever lane it
// heads for.
int32_t s_ownPathLimit = AI_NO_TRAFFIC_LIMIT;

// The traffic limit of a lane, and of the car's own path while it is still behind a car.
int32_t withOwnPath(int32_t limit) {
    return s_ownPathLimit < limit ? s_ownPathLimit : limit;
}

bool usable(int32_t lane) {
    return lane == AI_LANE_HERE || (lane >= 0 && lane < LINE_COUNT && lineIsPresent(lane));
}

// Wide enough for the most negative value: a car turned right round heads 0x80000000.
int64_t iabs32(int32_t v) {
    return v < 0 ? -int64_t{v} : v;
}

// The lateral a lane asks for at a distance.
int32_t laneLateralAt(const RaceCar* car, int32_t lane, int32_t offset, int32_t distance) {
    if (lane == AI_LANE_HERE) return car->lateral + offset;
    return lineLateralAt(lane, aiWrap(distance)) + offset;
}

// A car close ahead or alongside closes the side it is on, allowing for how it moves across.
void narrowAlongside(const RaceCar* car, RaceCar* q) {
    LaneBounds& b = s_bounds;
    const int32_t d =
        static_cast<int32_t>(int64_t{26166} * (q->lateralSpeed - car->lateralSpeed) >> 12);
    if (q->lateral < car->lateral) {
        const int32_t lo = car->sideClearance + d + q->lateral;
        if (lo > b.aMin) {
            b.aMin = lo;
            b.aMinCar = q;
        }
    } else {
        const int32_t hi = d - car->sideClearance + q->lateral;
        if (hi < b.aMax) {
            b.aMax = hi;
            b.aMaxCar = q;
        }
    }
}

// How far ahead the car looks: farther in the first laps of a race, when the field is bunched.
int32_t lookAhead(const RaceCar* car) {
    const bool start = sessionIsRace() && g_world.raceClock < trackDesc().blap + 10000;
    const int64_t k = start ? 10 : 4;
    const int64_t reach = (car->speed * k + 30000) * 15;
    return static_cast<int32_t>(reach > INT32_MAX ? INT32_MAX : (reach < 0 ? 0 : reach));
}

// The acceleration that keeps the car off the cars ahead whose bodies overlap a lateral span
// of its path: a car beside that span is left to the lateral bounds, not followed.
int32_t pathLimit(RaceCar* car, int32_t from, int32_t to) {
    if (from > to) std::swap(from, to);
    int32_t limit = AI_NO_TRAFFIC_LIMIT;
    const int32_t reach = lookAhead(car);
    int64_t g = car->separation;
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && g < reach && n < RACE_CAR_SLOTS; ++n) {
        if (int64_t{q->lateral} > int64_t{from} - kBodyWidth &&
            int64_t{q->lateral} < int64_t{to} + kBodyWidth) {
            const int32_t f = aiFollowAccel(car, q, car->followGap);
            if (f < limit) limit = f;
        }
        g += q->separation;
        q = carLink(q->trackAhead);
    }
    return limit;
}

void blockRecord(const RaceCar* car, LaneCandidate& c, RaceCar* q, int32_t closing, int32_t g,
                 int32_t lateralClosing, int32_t miss) {
    LaneBlock& b = c.block[c.blocking];
    b.car = q;
    b.closing = closing;
    b.distance = g;
    b.wantedGap = car->followGap + 103500 * c.blocking;
    b.lateralClosing = lateralClosing;
    b.miss = miss;
    b.follow = aiFollowAccel(car, q, b.wantedGap);
    c.blocking++;
}

} // namespace

int32_t aiFollowAccel(const RaceCar* car, const RaceCar* ahead, int32_t wantedGap) {
    const int64_t v = car->speed, dv = int64_t{ahead->speed} - v;
    const int64_t kv = (135010 - v) / 4500 + 15;
    const int64_t gap = trackDeltaForward(aiWrap(car->distance), aiWrap(ahead->distance));
    int64_t a = 4 * dv / 135 + (5 * dv + kv * dv + (gap - wantedGap)) * 2 / 27;
    // At or beyond the wanted gap, matching the speed of the car ahead is enough: braking past
    // it makes each car in a line brake harder than the one in front, and the tail of a pack
    // coming out of a restart ends up crawling.
    if (gap >= wantedGap && dv < 0 && a < dv) a = dv;
    return static_cast<int32_t>(a);
}

LaneCandidate* aiLane(int32_t i) {
    return i >= 0 && i < AI_LANES_MAX ? &s_lanes[i] : nullptr;
}

LaneBounds* aiBounds(void) {
    return &s_bounds;
}

void aiBoundsSet(RaceCar*, int32_t min, int32_t max) {
    LaneBounds& b = s_bounds;
    b.staticMin = b.aMin = b.bMin = min;
    b.staticMax = b.aMax = b.bMax = max;
    b.aMinCar = b.aMaxCar = b.bMinCar = b.bMaxCar = nullptr;
}

void aiLanesClear(RaceCar*, int32_t first, int32_t end) {
    for (int32_t i = first < 0 ? 0 : first; i < end && i < AI_LANES_MAX; ++i) {
        LaneCandidate& c = s_lanes[i];
        c.blocking = 0;
        c.trafficLimit = AI_NO_TRAFFIC_LIMIT;
        c.limitCar = nullptr;
        c.draftTerm = c.lateralCost = 0;
    }
}

void aiLanesEvaluate(RaceCar* car, int32_t first, int32_t end, const int32_t* lanes,
                     const int32_t* offsets) {
    if (first < 0) first = 0;
    if (end > AI_LANES_MAX) end = AI_LANES_MAX;
    const int32_t d = aiWrap(car->distance), v = car->speed, L = car->lateral;
    for (int32_t i = first; i < end; ++i) {
        LaneCandidate& c = s_lanes[i];
        const bool here = lanes[i] == AI_LANE_HERE;
        c.lateral = here ? L : lineLateralAt(lanes[i], d);
        c.offset = offsets[i];
        c.speed = here ? -587000 : lineSpeedAt(lanes[i], d);
    }

    // The cars ahead: who narrows the room alongside and who blocks each lane.
    s_ownPathLimit = pathLimit(car, L, L);
    const int32_t reach = lookAhead(car);
    int64_t g = car->separation;
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && g < reach && n < RACE_CAR_SLOTS; ++n) {
        const int32_t gap = static_cast<int32_t>(g);
        const int32_t closing = q->speed - car->accel / 2 - v;
        const int32_t dir = q->lateral >= L ? 1 : -1;
        const int32_t lateralClosing = (car->lateralSpeed - q->lateralSpeed) * dir;
        if (gap < 90000 && iabs32(q->lateral - L) < 37500)
            car->driverFlags |= AIF_ALONGSIDE_A | AIF_ALONGSIDE_B;
        else
            car->driverFlags &= ~AIF_ALONGSIDE_A;
        // A car straight ahead, less than half a body to either side, is followed (the
        // own-path limit), not passed: closing its side as well would pin a car in a file
        // between it and the car in the next file, and a whole file behind a slower car then
        // lifts to a crawl.
        if ((gap < 90000 || int64_t{closing} * 16 + gap < car->followGap) &&
            iabs32(q->lateral - L) >= kBodyWidth / 2)
            narrowAlongside(car, q);
        const int32_t turned = static_cast<int32_t>(q->heading);
        const int32_t width =
            iabs32(turned) > 0x10000000 ? car->sideClearance * 3 / 2 : car->sideClearance;
        for (int32_t i = first; i < end; ++i) {
            LaneCandidate& c = s_lanes[i];
            if (c.blocking >= AI_LANE_BLOCKS || !usable(lanes[i])) continue;
            const int32_t miss = q->lateral - laneLateralAt(car, lanes[i], c.offset, q->distance);
            if (iabs32(miss) < width) blockRecord(car, c, q, closing, gap, lateralClosing, miss);
        }
        g += q->separation;
        q = carLink(q->trackAhead);
    }

    for (int32_t i = first; i < end; ++i) {
        LaneCandidate& c = s_lanes[i];
        if (!usable(lanes[i])) continue;
        const LaneBlock& b = c.block[0];
        c.draftTerm = 0;
        if (c.blocking > 0 && int64_t{b.distance} <= int64_t{8} * b.car->speed)
            c.draftTerm = static_cast<int32_t>(int64_t{b.car->speed} * 11000 /
                                               (b.distance > 90000 ? b.distance : 90000));
        c.lateralCost = 0;
        if (lanes[i] != car->currentLine && lanes[i] != AI_LANE_HERE && lanes[i] != LINE_RACE) {
            int64_t cost = iabs32(L - c.lateral - c.offset) >> 6;
            if (iabs32(v) < 29300) cost = cost * iabs32(v) / 29300;
            c.lateralCost = static_cast<int32_t>(cost);
        }
        for (int32_t k = 0; k < c.blocking; ++k) {
            if (c.block[k].follow < c.trafficLimit) {
                c.trafficLimit = c.block[k].follow;
                c.limitCar = c.block[k].car;
            }
        }
    }

    // The cars behind: a car coming up closes the side it is on.
    LaneBounds& bounds = s_bounds;
    // A car behind closes its side once it is as near as the driver's aggression allows,
    // and always once its nose is beside the car: the cars' bodies are longer than the
    // 90000 the aggression rule measures from.
    int32_t beside = 90000 - (car->aggression * 34 / 100 + 35) * 900;
    if (beside < kBodyLength) beside = kBodyLength;
    g = 0;
    q = carLink(car->trackBehind);
    for (int n = 0; q && q != car && g < 1800000 && n < RACE_CAR_SLOTS; ++n) {
        g += q->separation;
        const int64_t dv = int64_t{v} - q->speed;
        const bool coming = g < car->rearLook || (dv < -29350 && car != g_world.paceCar) ||
                            g + 30 * dv < car->rearLook;
        if (coming) {
            if (q->lateral < L) {
                if (q->lateral + car->sideMargin > bounds.bMin) {
                    bounds.bMin = q->lateral + car->sideMargin;
                    bounds.bMinCar = q;
                }
            } else if (q->lateral - car->sideMargin < bounds.bMax) {
                bounds.bMax = q->lateral - car->sideMargin;
                bounds.bMaxCar = q;
            }
        }
        if (g < beside) narrowAlongside(car, q);
        q = carLink(q->trackBehind);
    }

    for (int32_t i = first; i < end; ++i) s_lanes[i].score = aiLaneScore(car, i);
}

int32_t aiLaneScore(RaceCar* car, int32_t i) {
    const LaneCandidate& c = s_lanes[i];
    const int64_t along = int64_t{car->speedRatio} * c.speed >> 12;
    int64_t a = car->drive;
    int64_t draft = 0;
    if (c.blocking > 0) {
        a = c.trafficLimit < a ? c.trafficLimit : a;
        a = a > car->grip ? car->grip : (a < -car->grip ? -car->grip : a);
        const RaceCar* ahead = c.block[0].car;
        const bool free = c.block[0].distance > 360000 || ahead->lapsToGo == car->lapsToGo;
        draft = (free ? 1 : -3) * int64_t{c.draftTerm};
    }
    const int64_t score = along + draft + a * 6000 / 100 - c.lateralCost;
    return static_cast<int32_t>(score > INT32_MAX ? INT32_MAX
                                                  : (score < INT32_MIN ? INT32_MIN : score));
}

int32_t aiLaneBest(RaceCar* car, bool useBounds, int32_t count, const int32_t* lanes) {
    const LaneBounds& b = s_bounds;
    int32_t best = -1;
    bool eligible[AI_LANES_MAX] = {};
    for (int32_t i = 0; i < count && i < AI_LANES_MAX; ++i) {
        if (lanes[i] == AI_LANE_HERE || !usable(lanes[i])) continue;
        const int32_t x = s_lanes[i].lateral + s_lanes[i].offset;
        if (useBounds) {
            if (x < b.aMin || x > b.aMax) continue;
            if ((x < b.bMin || x > b.bMax) && lanes[i] != car->currentLine) continue;
        }
        eligible[i] = true;
        if (best < 0 || s_lanes[i].score > s_lanes[best].score) best = i;
    }
    if (best < 0 || !(car->driverFlags & AIF_MISTAKE)) return best;
    int32_t second = -1;
    for (int32_t i = 0; i < count && i < AI_LANES_MAX; ++i) {
        if (!eligible[i] || s_lanes[i].score >= s_lanes[best].score) continue;
        if (second < 0 || s_lanes[i].score > s_lanes[second].score) second = i;
    }
    return second >= 0 ? second : best;
}

void aiLanesSortByLateral(int32_t count, int32_t* lanes, int32_t* offsets) {
    if (count > AI_LANES_MAX) count = AI_LANES_MAX;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j) {
            const int32_t a = s_lanes[i].lateral + s_lanes[i].offset;
            const int32_t b = s_lanes[j].lateral + s_lanes[j].offset;
            if (b < a) {
                std::swap(lanes[i], lanes[j]);
                std::swap(offsets[i], offsets[j]);
                std::swap(s_lanes[i], s_lanes[j]);
            }
        }
}

namespace {

// The candidate (not the car's own lateral) whose lateral lies nearest a target.
int32_t nearestTo(int32_t count, const int32_t* lanes, int32_t target) {
    int32_t best = -1;
    int64_t bestMiss = 0;
    for (int32_t i = 0; i < count && i < AI_LANES_MAX; ++i) {
        if (lanes[i] == AI_LANE_HERE) continue;
        const int64_t miss = std::abs(int64_t{s_lanes[i].lateral} + s_lanes[i].offset - target);
        if (best < 0 || miss < bestMiss) {
            best = i;
            bestMiss = miss;
        }
    }
    return best;
}

// The traffic limit of a car held off its lane: the cars ahead across the span from where it
// is to where it holds and on to the lane it merges into, not the lane's own blockers alone.
int32_t heldLimit(RaceCar* car, int32_t lane, int32_t held) {
    return pathLimit(car, std::min({car->lateral, lane, held}),
                     std::max({car->lateral, lane, held}));
}

// Holds the car on the lane nearest a lateral, offset to reach it.
void holdAt(RaceCar* car, int32_t count, const int32_t* lanes, int32_t j, int32_t offset,
            int32_t limitLess, bool lift = false) {
    car->currentLine = lanes[j];
    car->lineOffset = offset;
    car->trafficLimit =
        withOwnPath(heldLimit(car, s_lanes[j].lateral, s_lanes[j].lateral + offset) - limitLess);
    if (lift) {
        // Drop in behind whichever of the two squeezing cars is ahead.
        for (const RaceCar* q : {s_bounds.aMinCar, s_bounds.aMaxCar}) {
            if (!q || trackDeltaSigned(aiWrap(car->distance), aiWrap(q->distance)) <= 0) continue;
            const int32_t f = aiFollowAccel(car, q, car->followGap);
            if (f < car->trafficLimit) car->trafficLimit = f;
        }
    }
    car->driverFlags &= ~AIF_LINE_CHANGE;
    car->driverFlags |= AIF_LANE_HOLD;
    car->lineChangeStep = car->lineChangeProgress = 0;
    (void)count;
    aiDrive(car);
}

} // namespace

void aiLaneApply(RaceCar* car, int32_t count, const int32_t* lanes, const int32_t* offsets,
                 int32_t choice) {
    const LaneBounds& b = s_bounds;
    const int32_t lane = choice >= 0 ? lanes[choice] : AI_LANE_HERE;
    if (b.aMax < b.aMin || choice < 0 || lane == AI_LANE_HERE) {
        aiLaneFallback(car, count, lanes, offsets);
        return;
    }
    if (car->lateral < b.aMin || car->lateral > b.aMax) {
        const int32_t target = car->lateral < b.aMin
                                   ? (b.aMin < b.staticMax ? b.aMin : b.staticMax)
                                   : (b.aMax > b.staticMin ? b.aMax : b.staticMin);
        const int32_t j = nearestTo(count, lanes, target);
        if (j >= 0) {
            holdAt(car, count, lanes, j, target - s_lanes[j].lateral, 0);
            return;
        }
    }
    const LaneCandidate& c = s_lanes[choice];
    if (car->driverFlags & AIF_LANE_HOLD) {
        aiLineChange(car, lane, c.lateral, offsets[choice], AI_AUTOMATIC);
        car->driverFlags &= ~AIF_LANE_HOLD;
    } else if (lane != car->currentLine || offsets[choice] != car->lineOffset) {
        const bool changing = car->driverFlags & AIF_LINE_CHANGE;
        const bool same =
            changing && car->lineChangeLine == lane && car->lineChangeOffset == offsets[choice];
        const bool toPit = changing && car->lineChangeLine == LINE_PIT && lane == LINE_PIT &&
                           car->lineChangeOffset != 0 && offsets[choice] != 0;
        if (!same && !toPit) aiLineChange(car, lane, c.lateral, offsets[choice], AI_AUTOMATIC);
    }
    car->trafficLimit = withOwnPath(c.trafficLimit);
    aiDrive(car);
}

void aiLaneFallback(RaceCar* car, int32_t count, const int32_t* lanes, const int32_t* offsets) {
    const LaneBounds& b = s_bounds;
    const int32_t lo = b.aMin, hi = b.aMax;
    int32_t target;
    if (hi < lo) {
        // Squeezed: a car whose body is beside the car's is kept clear of, the room being
        // taken from a car farther ahead or behind; between two cars beside, the middle.
        const auto beside = [car](const RaceCar* q) {
            return q && iabs32(trackDeltaSigned(aiWrap(car->distance), aiWrap(q->distance))) <
                            kBodyLength;
        };
        const bool low = beside(b.aMinCar), high = beside(b.aMaxCar);
        target = low == high ? static_cast<int32_t>((int64_t{lo} + hi) / 2) : (low ? lo : hi);
    } else {
        int32_t n = -1;
        for (const int32_t want : {LINE_RACE, LINE_PACE, LINE_PIT}) {
            for (int32_t i = count - 1; i >= 0 && n < 0; --i)
                if (lanes[i] == want && offsets[i] == 0) n = i;
            if (n >= 0) break;
        }
        if (n < 0) n = 0;
        const int32_t nLateral = s_lanes[n].lateral + s_lanes[n].offset;
        target = car->lateral >= lo && (car->lateral > hi || nLateral >= car->lateral) ? hi : lo;
    }
    const bool clamped = target < b.staticMin || target > b.staticMax;
    if (target > b.staticMax) target = b.staticMax;
    if (target < b.staticMin) target = b.staticMin;
    const int32_t j = nearestTo(count, lanes, target);
    if (j < 0) {
        aiDrive(car);
        return;
    }
    int32_t offset = static_cast<int32_t>(2 * (int64_t{car->lateral} - target) / 3) + target -
                     s_lanes[j].lateral;
    if (hi < lo && lanes[j] != AI_LANE_HERE) {
        // The car steers at the lane a few steps on: the hold is taken against the lane there,
        // or where the lane sweeps across (into a turn) the car follows the sweep into the car
        // beside it instead of keeping its gap.
        const int32_t on = aiWrap(int64_t{car->distance} + 3 * int64_t{car->speed});
        const int32_t sweep = lineLateralAt(lanes[j], on) - s_lanes[j].lateral;
        offset -= sweep;
    }
    // Squeezed between two cars the car lifts and drops back rather than holding its speed
    // between them.
    holdAt(car, count, lanes, j, offset, clamped ? 213 : 0, hi < lo);
}

void aiLineChange(RaceCar* car, int32_t line, int32_t laneLateral, int32_t offset, int32_t steps) {
    if (steps == AI_AUTOMATIC) {
        const int64_t d = std::abs(int64_t{car->lateral} - laneLateral - offset);
        const bool pace = car == g_world.paceCar;
        if (d > 37499)
            steps = static_cast<int32_t>(d * 1125 / 3750000) + (pace ? 0 : 30);
        else
            steps = pace ? 0 : 30;
    }
    steps = steps < 1 ? 1 : (steps > 105 ? 105 : steps);
    car->lineChangeLine = line;
    car->lineChangeOldOffset = car->lateral - laneLateral;
    car->lineChangeOffset = offset;
    car->lineChangeProgress = 0;
    car->lineChangeStep = 4096 / steps;
    car->driverFlags |= AIF_LINE_CHANGE;
}
