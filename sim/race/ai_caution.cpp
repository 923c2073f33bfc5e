// Computer cars behind the pace car: the pace laps and the caution line in one, two or three
// files, and catching up to the caution line when a caution comes out.
#include "sim/race/ai_local.h"

#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <cstdlib>

namespace {

int32_t lineIndexOf(const RaceCar* car) {
    return static_cast<int32_t>((car->driverFlags & AIF_LINE_INDEX_MASK) >> AIF_LINE_INDEX_SHIFT);
}

// PACEA's number of files, 1..3: a value outside gives one file.
int32_t fileCount(void) {
    const int32_t n = trackDesc().paceCarsPerRow;
    return n >= 1 && n <= 3 ? n : 1;
}

// The lateral offset of the car's file from the pace line.
int32_t fileOffset(const RaceCar* car) {
    const TrackDescription& t = trackDesc();
    const int32_t files = fileCount();
    int32_t index = files == 1 ? 0 : lineIndexOf(car);
    if (index >= files) index = files - 1;
    return t.paceColumns[index];
}

int32_t speedGain(int32_t v) {
    return (135010 - v) / 4500 + 15;
}

// How far a car lies ahead of another along the track, 0..length.
int32_t aheadOf(const RaceCar* car, const RaceCar* other) {
    return trackDeltaForward(aiWrap(car->distance), aiWrap(other->distance));
}

// The acceleration that brings the car to a gap behind another (the pace laps' form).
int32_t paceFollow(const RaceCar* car, const RaceCar* p, int32_t gap) {
    const int64_t v = car->speed, dv = int64_t{p->speed} - v;
    return static_cast<int32_t>(
        (dv * 10 + aheadOf(car, p) - gap - (v - p->speed) * speedGain(car->speed)) * 2 / 102 +
        dv * 4 / 1020);
}

bool isPaceLeader(const RaceCar* car) {
    const RaceCar* leader = cautionPaceLeader(lineIndexOf(car));
    if (leader) return leader == car;
    const RaceCar* head = cautionLineHead();
    return head && car->cautionAhead == linkOf(head);
}

// The racing gaps come out on the last pace lap (or once PEEK says the field may see the
// green early).
bool racingGapsDue(void) {
    if (!g_raceOptions.paceLap) return false;
    if (g_ai.words[AI_WORD_GAPS]) return true;
    const RaceCar* head = cautionLineHead();
    return trackDesc().peek == 0 && paceCarLightsState() == 0 && head &&
           head->distance > trackLength() / 2;
}

// The leader has reached the flag stand: it lies in the half lap beyond it.
bool leaderAtFlagStand(const RaceCar* leader) {
    const int32_t past =
        trackDeltaForward(aiWrap(trackDesc().flagStandDistance), aiWrap(leader->distance));
    return past < trackLength() / 2;
}

bool insideBand(const RaceCar* q, int32_t low, int32_t high) {
    const int32_t d = aiWrap(q->distance);
    return q->lateral >= lineLateralAt(low, d) && q->lateral <= lineLateralAt(high, d);
}

} // namespace

int32_t aiCautionSpeed(const RaceCar* car) {
    const int32_t pace = trackDesc().paceSpeed;
    const int32_t line = lineSpeedAt(LINE_PACE, aiWrap(car->distance)) * 3 / 4;
    return pace < line ? pace : line;
}

RaceCar* carAheadInBand(RaceCar* car) {
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && n < RACE_CAR_SLOTS; ++n) {
        if (insideBand(q, LINE_MINPANIC, LINE_MAXPANIC)) return q;
        q = carLink(q->trackAhead);
    }
    return nullptr;
}

bool cautionLineAheadBy(const RaceCar* a, const RaceCar* b) {
    if (!a || !b) return false;
    const RaceCar* p = carLink(a->cautionAhead);
    for (int n = 0; p && n < RACE_CAR_SLOTS; ++n) {
        if (p == b)
            return (a->distance < b->distance ? 1 : 0) + b->lapsCompleted - a->lapsCompleted > 1;
        p = carLink(p->cautionAhead);
    }
    return carIsAhead(b, a);
}

void aiCautionGapsSet(RaceCar* car) {
    const bool two = cautionTwoLines();
    const bool behindPace = g_world.paceCar && car->cautionAhead == linkOf(g_world.paceCar);
    car->followGap = behindPace ? (two ? 315000 : 405000) : (two ? 135000 : 247500);
    car->rearLook = 94500;
    car->sideClearance = 56250;
    car->sideMargin = 46875;
    car->driverFlags &= ~AIF_RACING_GAPS;
}

void aiPaceExit(RaceCar* car) {
    aiRacingGapsSet(car);
    car->speedCap = AI_NO_CAP;
    aiWarmUpRestart(car);
}

void aiPaceTick(RaceCar* car) {
    if (netRole() == NET_MASTER && raceNetStartCountdown() > 0) {
        carHaltTick(car);
        return;
    }
    car->fileOffset = 0;
    const bool gapsDue = racingGapsDue();
    if (gapsDue) {
        if (!(car->driverFlags & AIF_RACING_GAPS)) aiRacingGapsSet(car);
        g_ai.words[AI_WORD_GAPS] = 1;
    }
    const bool leader = isPaceLeader(car);
    if (leader) {
        car->followGap = 540000;
        car->driverFlags &= ~AIF_RACING_GAPS;
    }

    // The green: once the pace car is off and the leader has brought the field to the flag
    // stand at the pace. A leader let go to gather speed on its own takes the field into the
    // first turn at racing speed still in the pace laps' tight files, and on a road course
    // the start is then given in the braking zone.
    const RaceCar* first = raceOrderHead();
    if (!g_ai.words[AI_WORD_START] && paceCarPulledOff() && first && leaderAtFlagStand(first))
        g_ai.words[AI_WORD_START] = 1;
    if (g_ai.words[AI_WORD_START]) {
        if (!(car->driverFlags & AIF_RACING_GAPS)) aiRacingGapsSet(car);
        carSetState(car, CAT_COMPUTER, 6);
        aiRacingTick(car);
        return;
    }

    const int32_t drive = car->drive;
    int64_t a = drive;
    const bool paceLeaving = paceCarPulledOff();
    if (g_raceOptions.paceLap && !gapsDue) a /= 2;
    const int32_t g = fileOffset(car);
    // The car it follows in its file: the pace car, or the first car ahead in the file.
    const RaceCar* follow = nullptr;
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && n < RACE_CAR_SLOTS; ++n) {
        if (q == g_world.paceCar && !paceLeaving) {
            follow = q;
            break;
        }
        if (q != g_world.paceCar &&
            std::abs(q->lateral - g - lineLateralAt(LINE_PACE, aiWrap(q->distance))) <
                car->sideClearance) {
            follow = q;
            break;
        }
        q = carLink(q->trackAhead);
    }
    // With the pace car gone the leader keeps the pace to the flag stand.
    car->speedCap = leader && paceLeaving ? aiCautionSpeed(car) : AI_NO_CAP;
    const RaceCar* p = carLink(car->cautionAhead);
    if (p && !(leader && paceLeaving)) {
        const int32_t o = paceFollow(car, p, car->followGap);
        if (o < a) a = o;
    }
    if (follow) {
        const int64_t v = car->speed, dv = int64_t{follow->speed} - v;
        const int64_t b = (dv * 2 + aheadOf(car, follow) - car->followGap -
                           speedGain(car->speed) * (v - follow->speed)) *
                              2 / 6 +
                          dv * 4 / 12;
        if (b < a) a = b;
    }
    car->trafficLimit = static_cast<int32_t>(a);
    car->currentLine = LINE_PACE;
    car->lineOffset = g + car->fileOffset;
    car->driverFlags &= ~AIF_LINE_CHANGE;
    aiDrive(car);
}

void aiCautionEnter(RaceCar* car) {
    car->catchUpCount = 0;
    car->driverFlags &= ~(AIF_CAUTION_PLACE | AIF_CATCH_UP);
    if (cautionLapValue() != 0) {
        const int32_t place = g_world.positions[linkOf(car)];
        car->catchUpCount = place < 10 ? 45 : (place < 20 ? 30 : (place < 30 ? 15 : 0));
    }
}

void aiCautionExit(RaceCar* car) {
    car->driverFlags &= ~(AIF_CAUTION_PLACE | AIF_CATCH_UP);
    car->speedCap = AI_NO_CAP;
    aiWarmUpRestart(car);
}

void aiCautionTick(RaceCar* car) {
    const int32_t d = aiWrap(car->distance);
    const int32_t pace = lineLateralAt(LINE_PACE, d);
    // The offset lane: towards the side away from the pits, inside the groove.
    int32_t e = pitSideNegative() ? -112500 : 112500;
    const int32_t low = lineLateralAt(LINE_MINRACE, d), high = lineLateralAt(LINE_MAXRACE, d);
    if (pace + e > high) e = high - pace;
    if (pace + e < low) e = low - pace;
    const int32_t lanes[2] = {LINE_PACE, LINE_PACE};
    const int32_t offsets[2] = {0, e};
    aiBoundsSet(car, lineLateralAt(LINE_MINPANIC, d), lineLateralAt(LINE_MAXPANIC, d));
    aiLanesClear(car, 0, 2);
    aiLanesEvaluate(car, 0, 2, lanes, offsets);

    if (cautionLeadsToFlag(car)) {
        if (!(car->driverFlags & AIF_RACING_GAPS)) aiRacingGapsSet(car);
        car->driverFlags &= ~(AIF_CAUTION_PLACE | AIF_CATCH_UP);
        car->speedCap = aiCautionSpeed(car);
        aiLaneApply(car, 2, lanes, offsets, 0);
        return;
    }
    RaceCar* p = carLink(car->cautionAhead);
    RaceCar* paceCar = g_world.paceCar;
    if (p && p == paceCar) {
        car->followGap = cautionTwoLines() && car->secondLine ? 450000 : 405000;
        car->driverFlags &= ~AIF_RACING_GAPS;
    } else if (!(car->driverFlags & AIF_RACING_GAPS)) {
        aiRacingGapsSet(car);
    }

    // The car to watch: the nearer of the car ahead in the groove (or the pace car on the
    // track) and the car behind in the groove.
    RaceCar* watch = nullptr;
    int32_t watchGap = 0;
    RaceCar* q = carLink(car->trackAhead);
    for (int n = 0; q && q != car && n < RACE_CAR_SLOTS; ++n) {
        if (insideBand(q, LINE_MINRACE, LINE_MAXRACE) ||
            (q == paceCar && insideBand(q, LINE_MINPANIC, LINE_MAXPANIC))) {
            watch = q;
            watchGap = aheadOf(car, q);
            break;
        }
        q = carLink(q->trackAhead);
    }
    q = carLink(car->trackBehind);
    for (int n = 0; q && q != car && n < RACE_CAR_SLOTS; ++n) {
        if (insideBand(q, LINE_MINRACE, LINE_MAXRACE)) {
            const int32_t behind = aheadOf(q, car);
            if (!watch || behind < watchGap) {
                watch = q;
                watchGap = behind;
            }
            break;
        }
        q = carLink(q->trackBehind);
    }

    car->speedCap = AI_NO_CAP;
    car->driverFlags &= ~(AIF_CAUTION_PLACE | AIF_CATCH_UP);
    const int32_t side = car->lateral - pace;
    if ((e < 0 && side < e + 37500) || (e > 0 && e - 37500 < side))
        car->driverFlags |= AIF_CATCH_UP;

    const int32_t drive = car->drive;
    const int64_t t = aiCautionSpeed(car);
    const bool predPlaced = p && (p->driverFlags & AIF_CAUTION_PLACE);
    const bool watchNear =
        watch && !(watch->driverFlags & AIF_CAUTION_PLACE) && (watch->driverFlags & AIF_CATCH_UP);
    const bool second = predPlaced && watchNear && watchGap < 180000;
    const bool mayPlace = (p && !carIsAhead(p, car)) || (predPlaced && watch == p) || second;
    const int32_t predAhead = p ? aheadOf(car, p) : 1200000;
    int32_t choice;
    if (mayPlace) {
        int64_t share = 80;
        if (car->catchUpCount <= 0 && p && carIsAhead(p, car) && predPlaced && watchNear &&
            watchGap < 360000)
            share = 60;
        const bool pastPace =
            carIsAhead(car, paceCar) || (watch == paceCar && p != paceCar && watchGap < 720000);
        if (pastPace)
            car->drive = t * 70 / 100 < car->totalSpeed ? -853 : 853;
        else
            car->drive = t * share / 100 < car->totalSpeed ? -213 : 853;
        car->driverFlags |= AIF_CAUTION_PLACE;
        choice = 1;
    } else {
        if (car->catchUpCount > 0) {
            car->catchUpCount--;
            if (car->catchUpCount > 14 || predAhead > 359999) {
                char number[8];
                DebugPrintf("CautionSpeedTime %s %d behind %d past sf %d MPH\n",
                            carNumberText(number, rosterCarNumber(linkOf(car))), predAhead / 6000,
                            car->distance / 6000, car->speed * 100 / 58667);
                aiRacingTick(car);
                return;
            }
        }
        if (watch && cautionLineAheadBy(car, watch)) {
            aiRacingTick(car);
            return;
        }
        const LaneCandidate& offsetLane = *aiLane(1);
        if (p && predAhead < 3600000) {
            const int64_t v = car->speed, dv = int64_t{p->speed} - v;
            const int64_t b = (-125 * int64_t{car->followGap} / 100 + dv * 10 + predAhead -
                               (v - p->speed) * speedGain(car->speed)) *
                                  2 / 102 +
                              dv * 4 / 1020;
            int64_t next = b < drive / 2 ? b : drive / 2;
            if ((car->driverFlags & AIF_CATCH_UP) && car->speed > 5869)
                next = (offsetLane.trafficLimit < b ? offsetLane.trafficLimit : b) - 106;
            car->drive = static_cast<int32_t>(next);
        } else if ((car->driverFlags & AIF_CATCH_UP) && car->speed > 5869) {
            car->drive = (offsetLane.trafficLimit < drive ? offsetLane.trafficLimit : drive) - 106;
        }
        choice = 0;
    }
    const LaneBounds& b = *aiBounds();
    const LaneCandidate& chosen = *aiLane(choice);
    const int32_t x = chosen.lateral + chosen.offset;
    if ((x < b.aMin || x > b.aMax) && chosen.trafficLimit < -(int64_t{3481} * car->grip >> 12))
        choice = -1;
    aiLaneApply(car, 2, lanes, offsets, choice);
    car->drive = drive;
}
