// The computer cars' vehicle model: the turn at a car, its path along the track, the forces
// on it, what its tyres and engine give, the draft, and its advance in one step.
#include "sim/race/ai_local.h"

#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_session.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

namespace {

// Both are in 4096ths of a step, the unit stepsToReach returns; kFarSteps is 900 whole steps.
// kNever is the smaller number, so the two can't be ranked by size, but either exceeds one step
// and the callers here clamp it.
constexpr int32_t kNever = 1296000, kFarSteps = 3686400;

int64_t mul30(int64_t a, Fixed30 b) {
    return (a * b) >> 30;
}

const TrackSection* section(int32_t k) {
    return k >= 0 && k < g_track.sectionCount ? g_track.sections[k] : nullptr;
}

int32_t nextSection(int32_t k) {
    return k + 1 < g_track.sectionCount ? k + 1 : 0;
}

// A bad index gives the track length, so callers still have a boundary to compare with.
int32_t sectionEnd(int32_t k) {
    const TrackSection* s = section(k);
    return s ? s->start + s->length : trackLength();
}

// An index outside the table gives 0, which with a sign of 0 reads as a straight: turnRatioAt then
// returns a ratio of 4096 and no drift.
int32_t radiusOf(int32_t k) {
    return k >= 0 && k < g_ai.sectionCount ? g_ai.turnRadius[k] : 0;
}

int32_t signOf(int32_t k) {
    return k >= 0 && k < g_ai.sectionCount ? g_ai.turnSign[k] : 0;
}

// The path advance over a fraction f (4096ths) of a step.
int64_t pathAdvance(int32_t speed, int32_t ratio, int32_t drift, int32_t f) {
    // The ratio changes by the drift over a full step, so its mean over the fraction adds half the
    // change reached by then. Ratio 4096, speed 1000, no drift and f 2048 give an advance of 500.
    const int64_t base = (int64_t{ratio} * speed) >> 12;
    const int64_t change = (int64_t{drift} * speed) >> 12;
    if (f == 4096) return change / 2 + base;
    return (((change * f) >> 13) + base) * f >> 12;
}

// Turning the car's section while it moves: only the part inside the section, each
// boundary's remainder from the next section, a few sections at most.
int64_t turnAccel(int32_t x, int32_t l, int32_t v, int32_t w, int32_t k, int32_t r, int32_t c,
                  int32_t f, int depth) {
    const int32_t R = radiusOf(k), s = signOf(k);
    const int64_t v2 = int64_t{v} * v;
    // With no time to cover, the result is the momentary speed squared over the effective radius,
    // not a share of a step.
    if (f <= 0) {
        const int64_t rc = int64_t{R} - int64_t{s} * l;
        return rc > 0 && s != 0 ? -s * v2 / rc : 0;
    }
    const int64_t adv = pathAdvance(v, r, c, f);
    const int32_t end = sectionEnd(k);
    if (x + adv < end || depth >= 4) {
        // The radius is taken at the car's lateral at both ends of the movement and averaged.
        // Scaling by f / 4096 lets the parts from several sections add up to one step's mean. A
        // radius of zero or less, at or past the turn's centre, gives no acceleration.
        const int64_t rc1 = int64_t{R} - int64_t{s} * l;
        const int64_t rc2 = int64_t{R} - int64_t{s} * (l + int64_t{w} * f / 4096);
        if (s == 0 || rc1 <= 0 || rc2 <= 0) return 0;
        return -s * v2 / ((rc1 + rc2) / 2) * f / 4096;
    }
    // The time to the boundary splits the step; the clamp keeps the first part within the fraction
    // being worked on.
    int32_t t = stepsToReach(x, v, 0, r, c, end);
    if (t > f) t = f;
    const int64_t first = turnAccel(x, l, v, w, k, r, c, t, depth + 1);
    const int32_t k2 = nextSection(k);
    const int32_t l2 = static_cast<int32_t>(l + int64_t{w} * t / 4096);
    int32_t r2, s2, c2;
    turnRatioAt(l2, w, radiusOf(k2), signOf(k2), &r2, &s2, &c2);
    if (f - t <= 0) return first;
    const TrackSection* n = section(k2);
    // The remainder begins at the next section's own start, which also covers the lap end, with
    // the lateral carried forward to the crossing and the ratio worked out afresh there.
    return first + turnAccel(n ? n->start : 0, l2, v, w, k2, r2, c2, f - t, depth + 1);
}

int32_t clampTotal(int64_t v) {
    return static_cast<int32_t>(v > int64_t{AI_TOTAL_SPEED_MAX} ? int64_t{AI_TOTAL_SPEED_MAX} : v);
}

bool drivenByModel(const RaceCar* car) {
    return carCategoryIs(car, CAT_COMPUTER) || carCategoryIs(car, CAT_PACE);
}

// The grip the tyres give at the car's load.
void tractionSet(RaceCar* car) {
    // Nominal grip holds at a load of one g (853) and grows in proportion to the load, before the
    // traction circle's factor is applied.
    const int64_t base = fixMulDiv(car->nominalGrip, car->normalLoad, AI_ONE_G);
    const Fixed30 curve = arcadeModeActive() ? tractionCircleArcade(car->normalLoad)
                                             : tractionCircle(car->normalLoad);
    // A result of 17 or less, about 0.02 g, counts as broken input: it is logged with its causes
    // and replaced by one g so that the car keeps some grip.
    int64_t grip = mul30(base, curve);
    if (grip <= 17) {
        _Error("BAD Traction circle (%d)!\n", static_cast<int32_t>(grip));
        _Error("    ExtAccelN = %d\n", car->normalLoad);
        _Error("    Nominal   = %d\n", car->nominalGrip);
        grip = AI_ONE_G;
    }
    car->grip = static_cast<int32_t>(grip);
}

} // namespace

// The engine's acceleration at the car's speed, less what rolling and drag take. The power
// is the engine term at every speed, so the curve joins at its two break points and a car
// at rest can pull away (the brake value, 4265, in its place would leave a car at rest
// unable to move and one past the first break point with four g of drive).
void driveSet(RaceCar* car) {
    const bool speedway = trackOnSpeedway();
    const int64_t B = speedway ? 52830 : 83354, A = speedway ? 602 : 700, E = 29350;
    const int64_t e = car->totalSpeed, w = car->power, f = car->fuelTerm;
    const int64_t D = car->dragAccel, N = car->normalLoad;
    // Losses are about 24 percent of power and drag together, and rolling is about 8 percent of
    // the normal load.
    const int64_t losses = ((w + D) * 991) >> 12;
    const int64_t rolling = (327 * N) >> 12;
    int64_t drive;
    if (e < E) {
        // The power factor rises linearly from rest to full at E. On a speedway it is 85 percent
        // at rest, and at 14675, half of E, x is 301 and the factor about 93 percent.
        const int64_t x = (E - e) * A / E;
        drive = w * (4096 - x) / 4096 + f - losses - rolling;
    } else if (e < B) {
        drive = f + w - losses - rolling;
    } else {
        // Above B the drive falls as one over the speed, as constant power does. Speed 0 can't
        // reach this division because it takes the first branch.
        drive = B * (f + w - losses) / e - rolling;
    }
    car->drive = static_cast<int32_t>(drive);
}

namespace {

// Every 15 steps: the trouble roll, mistakes and the warm-up of fresh tyres.
void periodicChecks(RaceCar* car, const RaceCar* ahead) {
    if (--car->phase > 0) return;
    car->phase = 15;
    if (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 6)) aiTroubleCheck(car);
    // A mistake set to 3 periods is counted down by the next three checks, so it lasts 45 steps.
    if (car->driverFlags & AIF_MISTAKE) {
        if (--car->mistakePeriods <= 0) car->driverFlags &= ~AIF_MISTAKE;
    } else {
        const bool drafting = carStateIs(car, 6) && car->draftShare > 2457;
        // A drafting car starts a mistake on 100 of 50000 values, a car behind one already making
        // a mistake on 30000 of 150000. The field pass runs front to back, so the car ahead has
        // its flag up to date. The short-circuit tests decide how many random numbers are drawn,
        // so reordering them changes the random sequence.
        const bool start =
            (drafting && randomNext() % 50000 < 100) ||
            (ahead && (ahead->driverFlags & AIF_MISTAKE) && randomNext() % 150000 < 30000);
        if (start) {
            car->driverFlags |= AIF_MISTAKE;
            car->mistakePeriods = 3;
        }
    }
    const bool speedway = trackOnSpeedway();
    const int32_t L = speedway ? 79200 : 237600, K = speedway ? 370 : 265;
    int32_t j = car->stintStart - aiRaceProgress(car);
    if (j < 0) j = -j;
    // The handicap climbs from -K at the stint's start to 0 at distance L. On a speedway, 39600
    // units into the stint give 185 - 370 = -185.
    car->warmUp = j > L ? 0 : static_cast<int32_t>(int64_t{j} * K / L) - K;
}

// The caution place of a human driver's car: granted while its predecessor in the caution
// line is not ahead of it, or was granted its own.
void humanCautionPlace(RaceCar* car) {
    if (!(carCategoryIs(car, CAT_PLAYER) || carCategoryIs(car, CAT_REMOTE))) return;
    if (!cautionActive() || car->cautionValue != 0) return;
    const RaceCar* ahead = carLink(car->cautionAhead);
    // Without a predecessor there is nothing to judge by, so the flag stays as it was.
    if (!ahead) {
        char number[8];
        DebugPrintf("Whacked paceline for %d(%s) %s\n", linkOf(car),
                    carNumberText(number, rosterCarNumber(linkOf(car))),
                    rosterDriverName(linkOf(car)));
        return;
    }
    if (!carIsAhead(ahead, car) || (ahead->driverFlags & AIF_CAUTION_PLACE))
        car->driverFlags |= AIF_CAUTION_PLACE;
    else
        car->driverFlags &= ~AIF_CAUTION_PLACE;
}

void lineSpeedSet(RaceCar* car) {
    int32_t line = LINE_RACE;
    if (drivenByModel(car))
        line = car->currentLine;
    else if (car->inPitArea)
        line = LINE_PIT;
    const int32_t d = car->distance;
    // A line or distance out of range gives speed 0 instead of a table read, and the ratio below
    // then falls back to 4096, which avoids dividing by zero.
    car->lineSpeed =
        line >= 0 && line < LINE_COUNT && d >= 0 && d < trackLength() ? lineSpeedAt(line, d) : 0;
    car->speedRatio = car->lineSpeed != 0
                          ? static_cast<int32_t>(int64_t{car->speed} * 4096 / car->lineSpeed)
                          : 4096;
}

} // namespace

void turnRatioAt(int32_t lateral, int32_t lateralSpeed, int32_t radius, int32_t sign,
                 int32_t* ratio, int32_t* scale, int32_t* drift) {
    *ratio = *scale = 4096;
    *drift = 0;
    if (radius == 0 || sign == 0) return;
    // The effective radius shrinks as the car moves toward the turn's centre, so the same speed
    // covers more track distance. Radius 1000, lateral 200 and sign 1 give 800, hence a ratio of
    // 5120 and a scale of 3276. Drift is the ratio's change per step: a lateral speed of 8 gives
    // 51. Beyond a ratio of four, or at the centre, the values are held at 16384 and 1024 with no
    // drift.
    const int64_t rc = int64_t{radius} - int64_t{lateral} * sign;
    if (rc > 0 && int64_t{radius} * 4096 / rc <= 16384) {
        *ratio = static_cast<int32_t>(int64_t{radius} * 4096 / rc);
        *scale = static_cast<int32_t>(rc * 4096 / radius);
        *drift = lateralSpeed != 0
                     ? static_cast<int32_t>(int64_t{*ratio} * (int64_t{lateralSpeed} * sign) / rc)
                     : 0;
    } else {
        *ratio = 16384;
        *scale = 1024;
    }
}

int32_t stepsToReach(int32_t from, int32_t speed, int32_t accelerating, int32_t ratio, int32_t,
                     int32_t to) {
    const int64_t d = trackDeltaSigned(from, to);
    const int64_t c = (int64_t{ratio} * speed) >> 12;
    // Movement away from the target, or a path speed that rounds to zero, gives kNever. This comes
    // before the zero-distance test, so a standing car already on the target also gets kNever, not
    // 0.
    if ((speed == 0 && accelerating == 0) || (d > 0 && speed < 0) || (d < 0 && speed > 0) || c == 0)
        return kNever;
    if (d == 0) return 0;
    // The cap for forward movement keeps the division's result within 32 bits. A distance of 500
    // at a path speed of 1000 gives 2048, half a step.
    if (c * 900 < d) return kFarSteps;
    return static_cast<int32_t>(d * 4096 / c);
}

int32_t aiTurnAccel(int32_t distance, int32_t lateral, int32_t speed, int32_t lateralSpeed,
                    int32_t sectionIndex, int32_t ratio, int32_t drift, int32_t fraction) {
    const int64_t a =
        turnAccel(distance, lateral, speed, lateralSpeed, sectionIndex, ratio, drift, fraction, 0);
    return static_cast<int32_t>(a > INT32_MAX ? INT32_MAX : (a < INT32_MIN ? INT32_MIN : a));
}

int32_t trackSpeedAtOffset(int32_t distance, int32_t lateral, int32_t speed) {
    // The distance may lie before the start line or past the lap's end, since it is wrapped first.
    const int32_t k = trackSectionIndexFor(0, aiWrap(distance));
    int32_t ratio, scale, drift;
    turnRatioAt(lateral, 0, radiusOf(k), signOf(k), &ratio, &scale, &drift);
    return static_cast<int32_t>(int64_t{speed} * scale / 4096);
}

int32_t trackLengthAtOffset(int32_t lateral) {
    int64_t sum = 0;
    for (int32_t k = 0; k < g_track.sectionCount; ++k) {
        int32_t ratio, scale, drift;
        turnRatioAt(lateral, 0, radiusOf(k), signOf(k), &ratio, &scale, &drift);
        // Dividing by the ratio gives the length driven at this lateral: at a ratio of 5120 a
        // section of 1000 counts as 800, while a straight counts in full.
        sum += int64_t{g_track.sections[k]->length} * 4096 / ratio;
    }
    return static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
}

int32_t carPathAdvance(const RaceCar* car) {
    return static_cast<int32_t>(int64_t{car->advance} * car->pathScale / 4096);
}

int32_t carDraftGain(const RaceCar* car) {
    return car ? car->draftGain : 0;
}

int32_t carPushGain(const RaceCar* car) {
    return car ? car->pushGain : 0;
}

// The distance the car moves along the track this step; its speed then takes the step's
// acceleration (never below 0 moving forward, as the drive step ensures).
int32_t aiAdvance(RaceCar* car) {
    const int32_t v = car->speed, a = car->accel, r = car->pathRatio, c = car->ratioDrift;
    // Half of the drift and acceleration terms is added because both build up evenly over the
    // step. The ratio and drift must be the field pass's values for the car's present position.
    int64_t adv = ((int64_t{r} * v) >> 12) + ((((int64_t{c} * v) >> 12) + a) / 2);
    const int32_t k = aiSectionOf(car);
    const int32_t end = sectionEnd(k);
    if (car->distance + adv >= end && section(k)) {
        // The clamp turns the kNever and kFarSteps results into one full step, leaving no
        // remainder for the next section.
        int32_t t = stepsToReach(car->distance, v, a, r, c, end);
        t = t < 0 ? 0 : (t > 4096 ? 4096 : t);
        // Lateral, lateral speed and speed are carried to the moment of crossing, because the next
        // section's ratio depends on them. At t 2048 the lateral gains half the lateral speed and
        // an eighth of the lateral acceleration.
        const int64_t l2 = car->lateral + int64_t{car->lateralSpeed} * t / 4096 +
                           int64_t{car->lateralAccel} * t / 4096 * t / 4096 / 2;
        const int64_t w2 = car->lateralSpeed + int64_t{car->lateralAccel} * t / 4096;
        const int64_t v2 = v + int64_t{a} * t / 4096;
        const int32_t k2 = nextSection(k);
        int32_t r2, s2, c2;
        turnRatioAt(static_cast<int32_t>(l2), static_cast<int32_t>(w2), radiusOf(k2), signOf(k2),
                    &r2, &s2, &c2);
        const int64_t u = 4096 - t;
        // The shift by 24 removes the ratio's and the time's 4096 scales; 25 removes the squared
        // time's scale and halves. Ratio 4096, speed 1000 and u 2048 add 500.
        adv = (end - car->distance) + ((int64_t{r2} * v2 * u) >> 24) +
              (((((int64_t{c2} * v2) >> 12) + a) * u * u) >> 25);
    }
    // Speed is the only field written, after the distance has used the old value. A second call in
    // the same step would apply the acceleration twice; moving the car is left to the caller.
    car->speed = v + a;
    return static_cast<int32_t>(adv);
}

void aiForces(RaceCar* car) {
    const BinaryAngle pitch = static_cast<BinaryAngle>(car->pose[4]);
    const BinaryAngle bank = static_cast<BinaryAngle>(car->pose[5]);
    const int64_t cp = fixCos(pitch), sp = fixSin(pitch), cb = fixCos(bank), sb = fixSin(bank);
    const int64_t centripetal =
        aiTurnAccel(car->distance, car->lateral, car->speed, car->lateralSpeed, car->sectionHint,
                    car->pathRatio, car->ratioDrift, 4096);
    const BinaryAngle heading = static_cast<BinaryAngle>(car->pose[3]) + car->heading;
    // The draft and push gains were set by the draft pass that ended the previous field pass. Wind
    // along the heading lowers the air speed and wind against it raises it.
    const int64_t air = int64_t{car->totalSpeed} - car->pushGain - car->draftGain -
                        mul30(g_ai.windSpeed, fixCos(g_ai.windAngle - heading));
    // Drag keeps the air speed's sign, so a tailwind faster than the car pushes it. The copies are
    // divisors: a larger one means less force, and zero or less means none.
    const int64_t drag = car->dragCopy > 0 ? air * (air < 0 ? -air : air) / car->dragCopy : 0;
    const int64_t downforce = car->downforceCopy > 0 ? air * air / car->downforceCopy : 0;
    car->dragAccel = static_cast<int32_t>(drag);
    // Banking supplies part of the turning force through gravity, so the tyres have to provide
    // only the rest.
    car->lateralDemand = static_cast<int32_t>(mul30(centripetal, cb) - mul30(AI_ONE_G, sb));
    car->longitudinal = static_cast<int32_t>(-mul30(AI_ONE_G, sp) - drag);
    car->normalLoad =
        static_cast<int32_t>(mul30(mul30(AI_ONE_G, cp), cb) + downforce + mul30(centripetal, sb));
    // Below this speed a car on a slope or banking gets no pull from either force; its load and
    // drag stay as computed.
    if (car->totalSpeed < 2935) car->lateralDemand = car->longitudinal = 0;
}

void aiFieldPass(void) {
    RaceCar* first = carLink(g_world.trackAnchor);
    if (!first || trackLength() <= 0) return;
    const int32_t length = trackLength();
    // A network slave leaves the caution places of human drivers alone.
    const bool judge = netRole() != NET_SLAVE;
    RaceCar* p = nullptr;
    RaceCar* q = first;
    for (int n = 0; q && n < RACE_CAR_SLOTS; ++n) {
        const int32_t k = aiSectionOf(q);
        q->turnSign = signOf(k);
        q->turnRadius = radiusOf(k);
        q->radiusAtCar = q->turnRadius - q->turnSign * q->lateral;
        turnRatioAt(q->lateral, q->lateralSpeed, q->turnRadius, q->turnSign, &q->pathRatio,
                    &q->pathScale, &q->ratioDrift);
        if (p) {
            // Wrapping covers a pair on either side of the start line: on a track of 10000, cars
            // at 200 and 9700 are 500 apart. The mean path scale turns that into true length, so
            // the ratios above must be set first.
            int64_t gap = p->distance - q->distance;
            gap %= length;
            if (gap < 0) gap += length;
            gap = gap * ((p->pathScale + q->pathScale) / 2) >> 12;
            if (gap < 0) {
                _Error("SEP < 0: %d,%x %d,%x\n", linkOf(p), p->distance, linkOf(q), q->distance);
                gap = 0;
            }
            q->separation = static_cast<int32_t>(gap);
        }
        q->totalSpeed = clampTotal(fixHypot(q->lateralSpeed, q->speed));
        if (judge) humanCautionPlace(q);
        lineSpeedSet(q);
        if (drivenByModel(q)) {
            // The order matters: forces set the load and drag, grip needs the load, and the drive
            // needs both as well as the total speed set above.
            aiForces(q);
            tractionSet(q);
            driveSet(q);
            periodicChecks(q, p);
        }
        p = q;
        q = carLink(q->trackBehind);
        if (q == first) break;
    }
    // The first car's gap is to the last one, round the lap.
    if (p && p != first) {
        // This waits until the loop is done because the last car's path scale is needed. A car
        // alone on the track keeps its old separation.
        int64_t gap = p->distance - first->distance;
        gap %= length;
        if (gap < 0) gap += length;
        first->separation =
            static_cast<int32_t>(gap * ((p->pathScale + first->pathScale) / 2) >> 12);
    }
    // The draft needs the whole field's separations, the first car's included.
    draftPass();
}

void draftPass(void) {
    RaceCar* first = carLink(g_world.trackAnchor);
    if (!first) return;
    RaceCar* c = first;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        // The whole field is cleared before any pair is added, since draftApply adds to both the
        // follower and the leader.
        c->draftGain = c->draftShare = c->pushGain = c->pushShare = 0;
        c = carLink(c->trackBehind);
        if (c == first) break;
    }
    g_ai.draft[0] = first;
    if (netRole() == NET_MASTER && rulesSessionType() >= 2 && rulesSessionType() <= 4) return;
    const int32_t reach = trackOnSpeedway() ? 1800000 : 1350000;
    RaceCar* p = first;
    for (int n = 0; p && n < RACE_CAR_SLOTS; ++n) {
        // Adding each passed car's separation gives the gap to the next one ahead: 100000 and then
        // 200000 put the second car at 300000. Nearer cars come first and so fill the follower's
        // capped share first.
        int64_t g = p->separation;
        RaceCar* q = carLink(p->trackAhead);
        for (int m = 0; q && q != p && g < reach && m < RACE_CAR_SLOTS; ++m) {
            const int32_t a = q->lateral - p->lateral;
            if ((a < 0 ? -a : a) <= 37500)
                draftApply(p, q, a < 0 ? -a : a, static_cast<int32_t>(g));
            g += q->separation;
            q = carLink(q->trackAhead);
        }
        p = carLink(p->trackBehind);
        if (p == first) break;
    }
}

void draftApply(RaceCar* p, RaceCar* q, int32_t a, int32_t g) {
    if (p->draftShare >= 4915 && q->pushShare >= 614) return;
    if (trackOnSpeedway()) {
        // On a speedway gaps from 90000 to 135000 all count as 90000, the strongest point. Longer
        // ones are shortened by 45000, and what then exceeds 315000 counts a quarter: 400000
        // becomes 355000, then 325000.
        if (g > 135000) {
            g -= 45000;
            if (g > 315000) g = (g - 315000) / 4 + 315000;
        } else if (g > 90000) {
            g = 90000;
        }
    }
    int64_t v = q->advance;
    v = v > 176100 ? 176100 : (v < -176100 ? -176100 : v);
    // The reach grows with the square of the leader's advance, from 90000 at rest to about 1890000
    // at the limit.
    const int64_t reach = v * v / 17228 + 90000;
    if (g < 45000 || g > reach || a > 37500) return;
    int64_t f;
    if (g < 90000) {
        // The effect rises from nothing at 45000 to full at 90000, so 67500 gives 2048; past that
        // it falls off along a parabola.
        f = int64_t{g - 45000} * 4096 / 45000;
    } else {
        const int64_t r = reach >> 6, over = (g - 90000) >> 6;
        f = r > 0 ? (r * r - over * over) * 4096 / (r * r) : 0;
    }
    // The side factor is full straight behind and zero at 37500, where a >> 6 is 585, whose square
    // is 342225.
    const int64_t side = (342225 - int64_t{a >> 6} * (a >> 6)) * 4096 / 342225;
    f = f * side >> 12;
    if (f <= 0) return;
    if (p->draftShare < 4915) {
        // Shares from several leaders add up to at most 4915, 1.2 times a full draft. A full 4096
        // at an advance of 100000 gains 4687.
        const int64_t h = f < 4915 - p->draftShare ? f : 4915 - p->draftShare;
        p->draftShare += static_cast<int32_t>(h);
        p->draftGain += static_cast<int32_t>(v * 6 * h >> 19);
        g_ai.draft[1] = p;
    }
    if (q->pushShare < 614) {
        // The leader gets an eighth of the share, capped at 614, but four times the gain per unit:
        // in the same example 512 gives 2343, half the follower's gain.
        const int64_t h = (f >> 3) < 614 - q->pushShare ? (f >> 3) : 614 - q->pushShare;
        q->pushShare += static_cast<int32_t>(h);
        q->pushGain += static_cast<int32_t>(v * 6 * h >> 17);
    }
}
