// The pace car: its light bar, pulling off and going back out, leading the field on the pace
// line at the caution speed (slowing for a field that has not caught up), and the computer
// cars' racing enter operation.
#include "sim/race/pace_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// The five words of the race world's save block, in this order.
enum { LIGHTS, PULLED_OFF, OUT, SLOW_ARMED, CAUTION_LAPS };
// The state shared by the whole pace car, kept as a plain array because paceSaveWords hands it out
// for the save block, so the order and number of the words are part of the saved format. LIGHTS
// steers the rest: 0 keeps the car on the pace line and calls it out of its stall, while 1 or 2
// lets it turn into pit road.
int32_t s_pace[PACE_SAVE_WORDS] = {1, 1, 0, 0, 0};

constexpr int32_t PACE_LANES = 5;
constexpr int32_t LANE_SPACING = 56250;

// Returns at least 1, so that the remainder in wrap cannot divide by zero when there is no track
// length.
int32_t lapLength(void) {
    return trackLength() > 0 ? trackLength() : 1;
}

// True when d lies on the stretch from `from` forward to `to`.
bool within(int32_t from, int32_t to, int32_t d) {
    // Both distances are measured from the same point, so a stretch across the finish line needs
    // no special case. The end point itself is outside.
    return trackDeltaForward(from, d) < trackDeltaForward(from, to);
}

// Takes 64 bits so that callers can add or subtract before wrapping without overflow. The
// remainder keeps the sign, hence the correction: with a lap of 1000, -300 becomes 700.
int32_t wrap(int64_t d) {
    const int32_t length = lapLength();
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

// Falls back to the first road when the car has no stall, or when its stall names a second road
// the track does not have.
const PitRoad& pitRoadOf(const RaceCar* car) {
    const PitStall* stall = carPitStall(car);
    const TrackDescription& t = trackDesc();
    return stall && stall->road == 1 && t.hasPit2 ? t.pit[1] : t.pit[0];
}

bool changingToPitLine(const RaceCar* p) {
    return (p->driverFlags & AIF_LINE_CHANGE) && p->lineChangeLine == LINE_PIT;
}

// The cars behind have not closed up: the walk behind the pace car finds a car that is
// neither its caution-line follower nor behind it in caution order before the follower, or
// the follower is still far back.
bool fieldStrungOut(RaceCar* p) {
    RaceCar* follower = carLink(p->cautionBehind);
    RaceCar* q = carLink(p->trackBehind);
    const int32_t count = raceCarCount();
    // The count bounds the walk should the links not lead back to p. Reaching the end without
    // meeting the follower, or having no follower at all, counts as strung out.
    for (int32_t n = 0; q && q != p && n < count; ++n, q = carLink(q->trackBehind)) {
        if (q->cautionValue == 1) continue; // left the caution line
        if (q == follower) {
            if (trackDeltaForward(q->distance, p->distance) <= 1800000) return false;
            return true;
        }
        if (!carIsAhead(p, q)) return true;
    }
    return true;
}

// Leads the field on the pace line: the caution speed, the lane nearest the pace line that
// the traffic leaves open.
void paceLineDrive(RaceCar* p) {
    const TrackDescription& t = trackDesc();
    int32_t cap = aiCautionSpeed(p);
    // The slowdown ends for good once the field has closed up: the cap is two fifths (100000
    // becomes 40000) until the first step that finds it together, then full until paceCautionEnter
    // arms it again.
    if (t.slowField && s_pace[SLOW_ARMED]) {
        if (fieldStrungOut(p))
            cap = cap * 2 / 5;
        else
            s_pace[SLOW_ARMED] = 0;
    }
    p->speedCap = cap;
    const int32_t drive = p->drive;
    // Halved only for the driving calls below and put back at the end, or it would shrink further
    // with every step.
    p->drive /= 2;
    RaceCar* ahead = carAheadInBand(p);
    // A car close ahead that still belongs in front in the caution line is handled by the ordinary
    // racing tick, and no pace lane is chosen.
    if (ahead && ahead->cautionValue == 0 &&
        trackDeltaForward(p->distance, ahead->distance) < 600000 && cautionLineAheadBy(p, ahead)) {
        aiRacingTick(p);
    } else {
        aiBoundsSet(p, lineLateralAt(LINE_MINPANIC, p->distance),
                    lineLateralAt(LINE_MAXPANIC, p->distance));
        // The first candidate is the pace line itself; the others lie one and two spacings to
        // either side of where the car is now. With own at 20000 the offsets are 0, 76250, -36250,
        // 132500 and -92500.
        const int32_t own = p->lateral - lineLateralAt(LINE_PACE, p->distance);
        int32_t lanes[PACE_LANES], offsets[PACE_LANES];
        lanes[0] = LINE_PACE;
        offsets[0] = 0;
        for (int32_t k = 1; k <= (PACE_LANES - 1) / 2; ++k) {
            lanes[2 * k - 1] = lanes[2 * k] = LINE_PACE;
            offsets[2 * k - 1] = own + LANE_SPACING * k;
            offsets[2 * k] = own - LANE_SPACING * k;
        }
        aiLanesClear(p, 0, PACE_LANES);
        aiLanesEvaluate(p, 0, PACE_LANES, lanes, offsets);
        const LaneBounds& b = *aiBounds();
        int32_t choice = -1;
        // Every candidate must fit the outer limits, and one off the pace line the b limits too.
        // The smallest offset wins and a tie goes to the earlier lane; if none fits, -1 is passed
        // on.
        for (int32_t i = 0; i < PACE_LANES; ++i) {
            const int32_t lat = aiLane(i)->lateral + offsets[i];
            if (lat < b.aMin || lat > b.aMax) continue;
            if (offsets[i] != 0 && (lat < b.bMin || lat > b.bMax)) continue;
            if (choice < 0 || iabs(offsets[i]) < iabs(offsets[choice])) choice = i;
        }
        aiLaneApply(p, PACE_LANES, lanes, offsets, choice);
    }
    p->drive = drive;
    s_pace[PULLED_OFF] = 0;
}

} // namespace

void paceCarOff(void) {
    s_pace[LIGHTS] = 0;
    if (RaceCar* p = paceCarRecord()) p->fuelLapsLeft = 100;
}

void paceCarOn(void) {
    s_pace[LIGHTS] = 1;
    if (RaceCar* p = paceCarRecord()) p->fuelLapsLeft = 0;
}

bool paceCarPulledOff(void) {
    return s_pace[PULLED_OFF] != 0;
}

int32_t paceCarLightsState(void) {
    return s_pace[LIGHTS];
}

// A value outside 0 to 2 is ignored and the old state stays.
void paceCarLightsSet(int32_t state) {
    if (state >= 0 && state <= 2) s_pace[LIGHTS] = state;
}

int32_t paceCarCautionLaps(void) {
    return s_pace[CAUTION_LAPS];
}

int32_t* paceSaveWords(void) {
    return s_pace;
}

void paceCarSessionReset(void) {
    s_pace[LIGHTS] = 1;
    s_pace[PULLED_OFF] = 1;
    s_pace[OUT] = 0;
    s_pace[SLOW_ARMED] = 0;
    s_pace[CAUTION_LAPS] = 0;
}

bool paceCarLeading(void) {
    const RaceCar* p = paceCarRecord();
    return p && carCategoryIs(p, CAT_PACE) && (carStateIs(p, 1) || carStateIs(p, 5)) &&
           !s_pace[PULLED_OFF];
}

bool paceCarPitWatch(void) {
    return s_pace[LIGHTS] == 1 && paceCarLeading();
}

void paceCarEnterPitRoad(void) {
    if (RaceCar* p = paceCarRecord()) p->driverFlags |= AIF_PIT_APPROACH;
}

// A leader with negative laps to go forces state 1 even under caution. Otherwise green running
// gives 2, and a caution turns only that 2 into 0, so a state 1 set during the caution survives.
void paceCarLightsUpdate(void) {
    const RaceCar* leader = raceOrderHead();
    if (leader && carRaceLapsToGo(leader) < 0)
        s_pace[LIGHTS] = 1;
    else if (!cautionActive())
        s_pace[LIGHTS] = 2;
    else if (s_pace[LIGHTS] == 2)
        s_pace[LIGHTS] = 0;
}

void aiRacingEnter(RaceCar* car) {
    aiRacingGapsSet(car);
    car->driverFlags |= AIF_RACING_GAPS;
}

void paceOutEnter(RaceCar*) {
    s_pace[OUT] = 1;
    s_pace[PULLED_OFF] = 0;
    s_pace[LIGHTS] = 0;
    s_pace[SLOW_ARMED] = 0;
}

// Only tracks marked slowField arm the slowdown that paceLineDrive applies.
void paceCautionEnter(RaceCar*) {
    if (trackDesc().slowField) s_pace[SLOW_ARMED] = 1;
}

void paceCautionTick(RaceCar* car) {
    paceTick(car);
}

void paceStallEnter(RaceCar* car) {
    car->driverFlags &= ~AIF_PIT_APPROACH;
    s_pace[PULLED_OFF] = 1;
    car->speedCap = -1;
}

void paceStallTick(RaceCar* car) {
    s_pace[PULLED_OFF] = 1;
    car->driverFlags &= ~(AIF_STALL_APPROACH | AIF_PIT_APPROACH);
    // Either nonzero state holds the car in its stall.
    if (s_pace[LIGHTS] != 0) {
        car->currentLine = LINE_PIT;
        car->driverFlags &= ~AIF_LINE_CHANGE;
        aiPitStopHold(car);
        return;
    }
    // A caution has begun: out at once.
    carSetState(car, CAT_PACE, 4);
    carTickRun(car);
}

void paceLeaveEnter(RaceCar* car) {
    car->driverFlags &= ~AIF_LINE_CHANGE;
    car->currentLine = LINE_PIT;
    car->lineOffset = 0;
    s_pace[PULLED_OFF] = 0;
    s_pace[LIGHTS] = 0;
    s_pace[OUT] = 0;
}

void paceLeaveTick(RaceCar* car) {
    s_pace[PULLED_OFF] = 0;
    // Three quarters of the pace line's speed, at most 41090: 40000 gives 30000, while 60000 would
    // give 45000 and is cut to 41090.
    const int32_t cap = lineSpeedAt(LINE_PACE, car->distance) * 3 / 4;
    car->speedCap = cap < 41090 ? cap : 41090;
    aiLeavePitTick(car);
}

void paceTick(RaceCar* p) {
    // The network master holds the pace car still while the start countdown runs.
    if (netRole() == NET_MASTER && raceNetStartCountdown() != 0) {
        carHaltTick(p);
        return;
    }
    const int32_t length = lapLength(), half = length / 2;
    p->driverFlags &= ~AIF_CAUTION_PLACE;
    // Half a lap on the pace line is one caution lap of the race statistics.
    const int32_t before = wrap(static_cast<int64_t>(p->distance) - p->advance);
    // Counts the step that reaches or crosses the half-lap point. With a lap of 1000, going from
    // 490 to 510 covers 20 where 10 were needed, so it counts; the next step starts past 500 and
    // does not.
    if (p->advance > 0 && before < half &&
        trackDeltaForward(before, p->distance) >= trackDeltaForward(before, half))
        s_pace[CAUTION_LAPS]++;
    const PitRoad& road = pitRoadOf(p);
    // Once past the exit and before the next entry, the missed turn-in is forgotten and the car
    // may pit again.
    if (within(road.exit, road.entry, p->distance)) p->driverFlags &= ~AIF_PAST_TURN_IN;

    const int32_t grooveLow = lineLateralAt(LINE_MINRACE, p->distance);
    const int32_t grooveHigh = lineLateralAt(LINE_MAXRACE, p->distance);
    // The turn-in window runs from h, the lead distance before the entry point, up to g.
    const int32_t g = aiPitEntryPoint(p);
    const int32_t h = wrap(static_cast<int64_t>(g) - aiPitEntryLead(p));
    const bool toPitLine = changingToPitLine(p);
    const bool turningIn = toPitLine && within(g, road.entry, p->distance);

    bool pitRoad = (p->driverFlags & AIF_STALL_APPROACH) != 0;
    if (!pitRoad) {
        const PitStall* stall = carPitStall(p);
        const bool onRoad = within(road.entry, road.exit, p->distance) ||
                            (stall && within(road.entry, stall->end, p->distance));
        if (p->currentLine == LINE_PIT && onRoad) {
            pitRoad = true;
        } else {
            // The car stays out unless it is turning in, committed by AIF_PIT_APPROACH or inside
            // the window. A passed turn-in or light state 0 keeps it out whatever the rest says.
            const bool stay = ((!toPitLine || !turningIn) && !(p->driverFlags & AIF_PIT_APPROACH) &&
                               !within(h, g, p->distance)) ||
                              (p->driverFlags & AIF_PAST_TURN_IN) || s_pace[LIGHTS] == 0;
            pitRoad = !stay;
        }
    }
    if (!pitRoad) {
        paceLineDrive(p);
        return;
    }

    p->driverFlags |= AIF_PIT_APPROACH;
    const bool approaching = p->currentLine == LINE_PIT && (p->driverFlags & AIF_STALL_APPROACH);
    // With state 0 only a car already on pit road or heading for its stall gets this far, since
    // the test above keeps the others out.
    if (s_pace[LIGHTS] == 0 && !approaching && !turningIn) {
        // A caution runs: back out instead of stopping.
        p->driverFlags &= ~AIF_STALL_APPROACH;
        carSetState(p, CAT_PACE, 4);
        carTickRun(p);
        return;
    }
    aiPitRoadTick(p);
    p->driverFlags &= ~AIF_CAUTION_PLACE;
    // Under state 0 the car never counts as pulled off here. Otherwise it does once it is outside
    // the racing groove within 1200000 past the flag stand; elsewhere the flag keeps its value.
    if (s_pace[LIGHTS] == 0) {
        s_pace[PULLED_OFF] = 0;
    } else if ((p->lateral < grooveLow || p->lateral > grooveHigh) &&
               trackDeltaForward(trackDesc().flagStandDistance, p->distance) < 1200000) {
        s_pace[PULLED_OFF] = 1;
    }
}
