// The computer drivers' set-up: the track's turn radii, wind and opponent strength, and each
// computer car's performance values drawn from its driver's ratings.
#include "sim/race/ai_local.h"

#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <algorithm>
#include <cstdint>

// Holds the computer drivers' shared state and turns track data, race options and driver ratings
// into the numbers the cars are driven by. aiTrackSetup has to run before aiCarSetup, which reads
// the opponent strength it stores; the practice and race set-ups then build on aiCarSetup. During
// a run the wear, fuel and warm-up updates change separate terms, which aiTargetSpeed adds to the
// skill or which go into the car's fuel term. Many values are fractions of 4096, and ratings run
// from 0 to 999 with 499 as the neutral middle.
AiWorld g_ai;

namespace {

// The model's values for a speedway and for every other track.
struct Vehicle {
    // ratingShare and warmUp are in 4096ths: 204 lets a rating move a value by about 5 percent,
    // 409 by about 10, and a warmUp of -370 takes about 9 percent off.
    int32_t power, drag, downforce, ratingShare, warmUp;
};
constexpr Vehicle kSpeedway = {620, 125000000, 339317655, 204, -370};
// The drag and downforce divisors below are halved when set up.
constexpr Vehicle kOther = {599, 66927564, 113105885, 409, -265};

const Vehicle& vehicle(void) {
    return trackOnSpeedway() ? kSpeedway : kOther;
}

// Racing gaps and caution-line gaps.
constexpr int32_t kRacingFollow = 139500, kRacingRear = 121500, kRacingSide = 60000,
                  kRacingMargin = 52500, kAggGapSpread = 9375;

// A computer driver's rating value of the track's kind: Road, Trac or Speed by the track
// type, any value on the ovals.
int32_t trackRatingValue(int32_t slot) {
    const CDriver* d = rosterDriver(slot);
    // A slot without a driver gets the neutral value and uses up no random number.
    if (!d) return 499;
    switch (trackDesc().trackType) {
    case 0: return aiUniformDraw(d->GetRoadMin(), d->GetRoadMax());
    case 3: return aiUniformDraw(d->GetTracMin(), d->GetTracMax());
    case 4: return aiUniformDraw(d->GetSpeedMin(), d->GetSpeedMax());
    default: return aiUniformDraw(0, 999);
    }
}

// A draw of [low, high] leaning towards the driver's value for this kind of track.
int32_t weightedDraw(int32_t slot, int32_t low, int32_t high) {
    int32_t t = trackRatingValue(slot);
    t = t < 0 ? 0 : (t > 999 ? 999 : t);
    // Chance and rating each supply about half of the 10000 scale. With t = 800, r = 2500 and a
    // range of 200 to 600, the result is 200 + 6500 * 400 / 10000 = 460.
    const int32_t r = static_cast<int32_t>((randomNext() & 0x7FFFFFFF) % 5000);
    return low + fixMulDiv(r + 5 * t, high - low, 10000);
}

int32_t aggDraw(int32_t slot) {
    const CDriver* d = rosterDriver(slot);
    return d ? weightedDraw(slot, d->GetAggMin(), d->GetAggMax()) : 499;
}

int32_t powerDraw(int32_t slot) {
    const CDriver* d = rosterDriver(slot);
    return d ? weightedDraw(slot, d->GetPowerMin(), d->GetPowerMax()) : 499;
}

int32_t aggGap(int32_t base, int32_t slot) {
    // A higher draw widens the gap: 250 takes 4678 off the base, while 999 adds 9393. Each call
    // draws afresh, so the gaps of one car vary independently.
    return base + (aggDraw(slot) - 499) * kAggGapSpread / 499;
}

// The files the field forms behind the pace car (PACEA value 1, 1..3).
int32_t paceFiles(void) {
    const int32_t n = trackDesc().paceCarsPerRow;
    return n < 1 ? 1 : (n > 3 ? 3 : n);
}

} // namespace

// Brings a distance into 0 up to, but not including, the track length. For a length of 1000, -2500
// leaves a remainder of -500 and becomes 500. Without a track length the distance is only narrowed
// to 32 bits.
int32_t aiWrap(int64_t d) {
    const int64_t length = trackLength();
    if (length <= 0) return static_cast<int32_t>(d);
    // Nearly every distance is within a lap of the track: spare the division.
    if (d >= 0 && d < length) return static_cast<int32_t>(d);
    if (d >= length && d < 2 * length) return static_cast<int32_t>(d - length);
    if (d < 0 && d >= -length) return static_cast<int32_t>(d + length);
    d %= length;
    if (d < 0) d += length;
    return static_cast<int32_t>(d);
}

int32_t aiSectionOf(RaceCar* car) {
    // The section found is kept as the starting hint for the car's next lookup.
    car->sectionHint = trackSectionIndexFor(car->sectionHint, aiWrap(car->distance));
    return car->sectionHint;
}

// The upper bound is left out of the draw. An empty or reversed range returns low without taking a
// random number, which matters to the sequence that later draws see.
int32_t aiUniformDraw(int32_t low, int32_t high) {
    if (low >= high) return low;
    return low + static_cast<int32_t>(((randomNext() >> 7) & 0xFFFFFF) %
                                      static_cast<uint32_t>(high - low));
}

// An equal pair of bounds gives the middle of the scale's one value rather than a division
// by an empty range.
int32_t aiRatingFactor(int32_t low, int32_t high) {
    int32_t v = low;
    if (high > low)
        v = static_cast<int32_t>((randomNext() & 0x7FFFFFFF) % static_cast<uint32_t>(high - low)) +
            low;
    // Maps the rating to about 4 percent either side of 4096: 0 gives 3924, 499 gives 4096 and 999
    // gives 4268.
    return (v - 499) * 172 / 499 + 4096;
}

// Worked out wide: a long race on a long track comes near the limit of 32 bits.
int32_t aiRaceProgress(const RaceCar* car) {
    // The result is the distance still to go, in 500ths of the track's units, so it falls as the
    // car drives. A length of 5000000, a distance of 2000000 and 3 laps to go give 6000 + 30000 =
    // 36000.
    const int64_t length = trackLength();
    const int64_t progress = (length - car->distance) / 500 + car->lapsToGo * (length / 500);
    return static_cast<int32_t>(std::clamp<int64_t>(progress, INT32_MIN, INT32_MAX));
}

int32_t aiLapsPerTank(void) {
    const int32_t n = trackDesc().speedwayWork[2];
    return n > 0 ? n : 20;
}

int32_t aiSkillSum(const RaceCar* car) {
    return car->skill + car->pacing;
}

void aiSkillAdjust(RaceCar* car, int32_t delta) {
    // Only the offset moves, so the drawn skill stays intact. With arcade pacing on, pace works on
    // this same field and pulls it back to its own target.
    car->pacing += delta;
}

int32_t aiTargetSpeed(const RaceCar* car, int32_t lineSpeed) {
    // The terms add up before they scale the line speed. At strength 100, a line speed of 10000
    // with skill 4096 and a warm-up of -370 gives 10000 * 3726 / 4096 = 9096.
    const int64_t factor =
        int64_t{car->skill} + car->pacing + car->warmUp + car->tyreWear + car->damageHandicap;
    return static_cast<int32_t>(int64_t{lineSpeed} * g_ai.strength / 100 * factor / 4096);
}

void aiRacingGapsSet(RaceCar* car) {
    const int32_t slot = linkOf(car);
    car->followGap = aggGap(kRacingFollow, slot);
    car->rearLook = aggGap(kRacingRear, slot);
    car->sideClearance = aggGap(kRacingSide, slot);
    car->sideMargin = aggGap(kRacingMargin, slot);
    car->driverFlags |= AIF_RACING_GAPS;
}

void aiWarmUpRestart(RaceCar* car) {
    car->warmUp = vehicle().warmUp;
    // Marks where the stint began, as distance to go.
    car->stintStart = aiRaceProgress(car);
}

void aiStintReset(RaceCar* car) {
    car->tyreWear = car->wearPeak = car->wornTyresKept = 0;
    aiWarmUpRestart(car);
}

void aiDamagePenaltyUpdate(RaceCar* car) {
    // A car in need of repair loses 819 of 4096, about a fifth of its target speed.
    car->damageHandicap = carNeedsRepair(car) ? -819 : 0;
}

// Rebuilds the car's values from the track and the driver. The order of the random draws,
// aggression, power, drag, skill and then the gaps, is part of what makes a seed repeatable, so
// moving one changes the draws after it.
void aiCarSetup(RaceCar* car) {
    const int32_t slot = linkOf(car);
    const TrackDescription& t = trackDesc();
    const bool speedway = trackOnSpeedway();
    const Vehicle& v = vehicle();

    car->yawRate = car->advance = car->speed = car->accel = 0;
    car->lateralError = car->lateralSpeed = car->lateralAccel = 0;
    car->pitchInput = car->rollInput = 0;
    car->smokeStrength = 0;
    car->pathRatio = car->pathScale = 4096;
    car->ratioDrift = 0;

    int32_t tyres = (t.tires[0][0] + t.tires[0][3]) / 2;
    // 32768 stands for a grip of one g and is the fallback when the track gives no usable tyre
    // value.
    if (tyres <= 0) tyres = 32768;
    car->nominalGrip = fixMulDiv(AI_ONE_G, tyres, 32768);
    if (speedway) car->nominalGrip = car->nominalGrip * 102 / 100;
    car->power = v.power;
    car->brakeValue = 4265;
    car->dragDivisor = v.drag;
    car->downforceDivisor = v.downforce;
    if (!speedway) {
        car->dragDivisor /= 2;
        car->downforceDivisor /= 2;
    } else if (g_raceOptions.driveMode) {
        car->downforceDivisor = car->downforceDivisor / 2 * 3;
        car->power = car->power * 95 / 100;
    }

    const int32_t s = g_ai.strength;
    if (s > 100) {
        // Strength 110 raises grip by 20 percent but power by only a third of the excess, about
        // 3.3 percent. Below 100 only speedway power drops, by an eighth of the shortfall: 90
        // costs 1.25 percent.
        car->nominalGrip = car->nominalGrip * (2 * s - 100) / 100;
        car->power = car->power * ((s * 100 - 10000) / 3 + 10000) / 10000;
    } else if (s < 100 && speedway) {
        car->power = car->power * ((s * 100 - 10000) / 8 + 10000) / 10000;
    }

    car->aggression = (aggDraw(slot) - 499) * 100 / 499;
    // The share is taken first, then scaled by the draw: a power of 599 with share 409 gives 59,
    // so the rating moves it by up to 59 either way.
    car->power += (car->power * v.ratingShare >> 12) * (powerDraw(slot) - 499) / 499;
    const CDriver* d = rosterDriver(slot);
    const int32_t drag = d ? aiUniformDraw(d->GetDragMin(), d->GetDragMax()) : 499;
    car->dragDivisor += static_cast<int32_t>((int64_t{car->dragDivisor} * v.ratingShare >> 12) *
                                             (drag - 499) / 499);

    car->skill = d ? aiRatingFactor(d->GetShortMin(), d->GetShortMax()) : 4096;
    car->pacing = 0;

    aiDamagePenaltyUpdate(car);
    // Has to precede the fuel update, which reads the warm-up value set here; the drive below in
    // turn needs the fuel term.
    aiStintReset(car);
    aiFuelPowerUpdate(car, 0);

    car->drive = car->fuelTerm + car->power;
    car->brakeCopy = car->brakeValue;
    car->dragCopy = car->dragDivisor;
    car->downforceCopy = car->downforceDivisor;
    car->draftGain = car->draftShare = car->pushGain = car->pushShare = 0;
    car->mistakePeriods = 0;

    if (arcadeModeActive()) {
        car->skill = car->skill * trackValueAstrn() / 100;
        car->nominalGrip *= 2;
        car->brakeValue *= 2;
        car->brakeCopy = car->brakeValue;
        car->power = car->power * trackValueApowr() / 100;
    }

    int32_t& phase = g_ai.words[AI_WORD_PHASE];
    // Counts down from 15 to 1 and starts again, so up to fifteen cars set up in a row get
    // different phases. The reference writes the count back for the next car.
    if (--phase < 1) phase = 15;
    car->phase = phase;

    car->currentLine = car->lineChangeLine = 0;
    car->lineOffset = car->lineChangeOffset = 0;
    car->lineChangeStep = car->lineChangeProgress = car->lineChangeOldOffset = 0;
    car->driverFlags &= ~AIF_LINE_CHANGE;
    car->countdown = 0;
    car->speedCap = AI_NO_CAP;

    if (sessionIsRace() && g_raceOptions.paceLap) {
        const bool oneLine = paceFiles() == 1;
        // The caution line must be linked by now, since the car directly behind the pace car gets
        // a longer gap than the rest.
        const bool behindPace = car->cautionAhead == g_world.paceSlot;
        car->followGap = behindPace ? (oneLine ? 405000 : 315000) : (oneLine ? 247500 : 135000);
        car->rearLook = 94500;
        car->sideClearance = 56250;
        car->sideMargin = 46875;
        car->driverFlags &= ~AIF_RACING_GAPS;
    } else {
        aiRacingGapsSet(car);
    }
    car->driverFlags &=
        ~(AIF_LINE_CHANGE | AIF_LANE_HOLD | AIF_STALL_APPROACH | AIF_ALONGSIDE_A | AIF_ALONGSIDE_B);
}

void aiCarSetupPractice(RaceCar* car) {
    aiCarSetup(car);
    // Gives a countdown of 1 to 2048 and fuel for 2 to 9 laps, so that the cars do not all act
    // together.
    car->countdown = static_cast<int32_t>(randomNext() & 0x7FF) + 1;
    car->fuelLapsLeft = static_cast<int32_t>(randomNext() & 7) + 2;
}

void aiCarSetupRace(RaceCar* car) {
    aiCarSetup(car);
    car->currentLine = LINE_PACE;
    // Keeps the car where it stands on the grid by storing its distance from the pace line, so its
    // lateral position must be set beforehand.
    car->lineOffset = car->lateral - lineLateralAt(LINE_PACE, aiWrap(car->distance));
    car->lineChangeStep = car->lineChangeProgress = 0;
    car->driverFlags &= ~AIF_LINE_CHANGE;
}

void trackTurnRadiiInit(void) {
    const TrackGeometry& g = g_track;
    const int32_t n = g.sectionCount < AI_SECTIONS_MAX ? g.sectionCount : AI_SECTIONS_MAX;
    g_ai.sectionCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const TrackSection* s = g.sections[i];
        // Straights, and arcs without cross-section data, get radius and sign 0.
        if (s->type != TRK_ARC || !g.sectionXs || !g.sectionXs[i]) {
            g_ai.turnRadius[i] = g_ai.turnSign[i] = 0;
            continue;
        }
        const int32_t v = g.sectionXs[i][0].v24 + g.lateral[0];
        g_ai.turnRadius[i] = v < 0 ? -v : v;
        g_ai.turnSign[i] = v >= 0 ? 1 : -1;
    }
    struct Fix {
        int32_t section, radius, length, from;
        const char* text;
    };
    static const Fix kFixes[] = {
        {9, 11968, 81, 8, "Fixing Marlow Park section 9 turn radius...\n"},
        {26, 134353, 38417, 27, "Fixing Kestrel Bay section 26 turn radius...\n"},
        {35, 88230, 7094, 36, "Fixing Kestrel Bay section 35 turn radius...\n"},
    };
    for (const Fix& f : kFixes) {
        if (f.section >= n || f.from >= n) continue;
        // Both the radius and the length must match exactly, so another track with the same
        // section number keeps its own value.
        if (g_ai.turnRadius[f.section] == f.radius && g.sections[f.section]->length == f.length) {
            _Error("%s", f.text);
            g_ai.turnRadius[f.section] = g_ai.turnRadius[f.from];
        }
    }
}

void pitBrakeFactorsSet(int32_t first, int32_t second) {
    // Turns percentages into 4096ths, so 50 becomes 2048. The first factor serves braking for the
    // pit entry, the second the drive down pit road.
    g_ai.brakeFactor[0] = first * 4096 / 100;
    g_ai.brakeFactor[1] = second * 4096 / 100;
}

void aiWindSet(void) {
    const TrackDescription& t = trackDesc();
    // The constant adds a quarter turn; the sum wraps round at a full turn.
    g_ai.windAngle = static_cast<BinaryAngle>(t.wind[0][0]) + g_weather.windDirection + 0x40000000u;
    g_ai.windSpeed = g_weather.windSpeed * 587 / 10;
}

void aiTrackSetup(void) {
    const TrackDescription& t = trackDesc();
    aiWindSet();
    trackTurnRadiiInit();
    g_ai.strength = fixMulDiv(g_raceOptions.oppStrength, trackValueRels(), 100);
    pitBrakeFactorsSet(t.brakeFactors[0], t.brakeFactors[1]);
    g_ai.paceRamp = 0;
    g_ai.words[AI_WORD_PHASE] = 0;
}

// Every session staggers its cars' checks the same way from the same start, so the same
// seed gives the same race.
void aiSessionReset(void) {
    g_ai.words[AI_WORD_START] = g_ai.words[AI_WORD_GAPS] = 0;
    g_ai.words[AI_WORD_PHASE] = 0;
    g_ai.paceRamp = 0;
    aiDriverFlagsClear();
}

void aiDriverFlagsClear(void) {
    for (RaceCar& c : g_raceCars) c.driverFlags &= ~AIF_UNUSED_LOW;
}

bool carIsAI(const RaceCar* car) {
    return carCategoryIs(car, CAT_COMPUTER);
}

int32_t* aiStateSaveWords(void) {
    return g_ai.words;
}

RaceCar** aiSavePointers(void) {
    return g_ai.draft;
}

// ---- per lap ----

void aiFuelPowerUpdate(RaceCar* car, int32_t w) {
    int64_t base = 0;
    if (w < 4096) {
        // A full fuel load costs 75/4096 of the power, fading to nothing as w reaches 4096. For a
        // power of 599 that is -10 at w = 0 and -5 at w = 2048.
        base = int64_t{car->power} * -75 / 4096;
        if (w > 0) base = base * (4096 - w) / 4096;
    }
    int64_t fuel = base - carBodyRepairTime(car);
    // Fuel and damage together are held to half the power. The warm-up share is added afterwards
    // and lies outside this limit.
    if (car->power > 0 && (fuel < 0 ? -fuel : fuel) * 4096 / car->power > 2048)
        fuel = fuel < 0 ? -(car->power / 2) : car->power / 2;
    fuel += int64_t{car->power} * car->warmUp / 4096;
    car->fuelTerm = static_cast<int32_t>(fuel);
}

void aiTyreWearUpdate(RaceCar* car) {
    const int32_t n = aiLapsPerTank();
    // The used share of a tank's laps, in 4096ths. With 10 of 20 laps left c is 2048, which costs
    // 44 on a speedway and 57 elsewhere; the first tenth costs nothing.
    int32_t c = 4096 - static_cast<int32_t>(int64_t{4096} * car->fuelLapsLeft / n);
    if (c > car->wearPeak) car->wearPeak = c;
    // Tyres kept through a refuel carry their earlier peak: after a full run, a peak of 4096 gives
    // the greatest wear from the first lap.
    if (car->wornTyresKept) c += car->wearPeak;
    const int32_t k = trackOnSpeedway() ? 100 : 130;
    if (c < 409)
        car->tyreWear = 0;
    else if (c < 4096)
        car->tyreWear = -k * (c - 409) / 3687;
    else
        car->tyreWear = -k;
}
