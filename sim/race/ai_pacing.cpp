// The arcade pacing: with the arcade driving aids on, the computer cars' pace follows the
// player so that the field stays near the player's car through the race.
#include "sim/race/ai_local.h"

#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "sim/data/data.h"

#include <cstdlib>

namespace {

// Adjusts each computer car's pace to the player's position by moving an offset that aiTargetSpeed
// adds to the car's skill. aiArcadePacing walks the cars in track order and pace eases the offset
// towards a target; once a car has covered 7920 units, pace compares its gap to the player with
// the last one and sets a new target. Progress here is distance still to go, so it falls as a car
// advances and a positive gap puts the computer car ahead. Ranks are renewed after the walk, so
// pace reads those of the previous call.
constexpr int32_t kSegment = 7920;

int32_t segmentsPerLap(int32_t units) {
    const int32_t n = units / kSegment + 1;
    return n < AI_PACING_SEGMENTS ? n : AI_PACING_SEGMENTS;
}

bool outOfRace(const RaceCar* car) {
    return car->offTrack || car->status != CAR_RUNNING;
}

void ranksSet(void) {
    int32_t rank = 0;
    RaceCar* c = raceOrderHead();
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        // Skipped cars use up no rank and keep the one they last had.
        if (c != g_world.paceCar && !outOfRace(c)) c->pacingRank = ++rank;
        c = carLink(c->orderNext);
    }
}

void pace(RaceCar* c, const RaceCar* player, int32_t units, int32_t cars) {
    const int32_t slot = linkOf(c);
    int32_t* record = g_ai.pacingSpeed[slot];
    const int32_t P = aiRaceProgress(c), Pp = aiRaceProgress(player);
    const int32_t gap = Pp - P;
    const int32_t k = c->skill;
    const int64_t total = int64_t{units} * raceLaps();
    const int64_t window = (125 - g_raceOptions.oppStrength) * total / 75;
    const int32_t n = cars > 0 ? cars : 1;
    // The distance to go below which the player counts as late for rank r. With strength 100, 40
    // cars and a total of 3000, the window is 1000 and rank 10 gives 2000 * 10 / 40 + 1000 = 1500.
    auto W = [&](int32_t r) { return (total - window) * r / n + window; };
    const int32_t seg = aiPacingSegment(P, units);

    if (P > int64_t{raceLaps() + 1} * units - 63360) {
        // The car count cancels out, leaving an eighth of the skill, the same as the ceiling set
        // further down.
        c->pacing = c->pacingTarget = (n * (k / 4)) / (2 * n);
        record[seg] = record[seg] > c->speed ? record[seg] : c->speed;
        c->pacingStamp = P;
        c->pacingGap = gap;
        return;
    }
    if (c->pacingStamp - P < kSegment) {
        if (c->pacing < c->pacingTarget) {
            // A rise is spread over calls, with a least step so that it finishes; an overshoot is
            // put right by the other branch, which also takes a fall at once.
            const int32_t step = (c->pacingTarget - c->pacing) >> 3;
            c->pacing += step > (k >> 7) ? step : (k >> 7);
        } else {
            c->pacing = c->pacingTarget;
        }
        return;
    }

    c->pacing = c->pacingTarget;
    record[seg] = record[seg] > c->speed ? record[seg] : c->speed;
    const int32_t v = c->speed != 0 ? c->speed : 1;
    const int32_t segs = segmentsPerLap(units);
    const int32_t j = aiPacingSegment(Pp, units);
    const int64_t S =
        int64_t{record[(j + segs - 1) % segs]} + record[(j + 1) % segs] + 2 * int64_t{record[j]};
    const int64_t D = c->pacingStamp - P;
    c->pacingTrend = static_cast<int32_t>(
        (c->pacingGap - S * D / v - gap - P + c->pacingStamp + c->pacingTrend) >> 1);
    c->pacingGap = gap;

    const int32_t V = aiTargetSpeed(c, lineSpeedAt(LINE_RACE, aiWrap(player->distance)));
    const int32_t reach = units < 31680 ? units : 31680;
    // A slow player, or one more than a lap or 31680 units ahead, leaves the target alone; only
    // the measuring point moves on.
    if (player->speed < V - V / 4 || gap < -2 * (reach / 2)) {
        c->pacingStamp = P;
        return;
    }
    const int32_t M = k >> 4;
    const int32_t trend = c->pacingTrend;
    const int32_t rank = player->pacingRank, mine = c->pacingRank;
    int64_t delta = 0;
    const int64_t share = D > 0 ? int64_t{trend} * k / D : 0;
    if (gap < 1) {
        if (trend > 0) delta = share < M ? share : M;
        // Slow down only if the trend, carried over the player's remaining distance, would more
        // than close the gap: -100 per 8000 over 160000 gives -2000, which passes a gap of -1000.
        if (trend < 0 && D > 0 && int64_t{trend} * Pp / D < gap)
            delta = share > -(k >> 4) ? share : -(k >> 4);
    } else {
        if (trend > 0 && (rank == 1 || Pp >= W(rank))) delta = share < M ? share : M;
        if (trend < 0) delta = share > -(k >> 4) ? share : -(k >> 4);
    }
    int64_t target = c->pacingTarget + (delta >> 1);
    if (rank != 1 && rank > 1 && Pp < W(rank)) {
        if (mine < rank) {
            const int64_t cut = std::abs(target >> 1) * ((rank >> 2) + (mine >> 2)) / (rank >> 1);
            target -= cut > M ? cut : M;
        } else {
            target -= k >> 5;
        }
    }
    if (Pp > W(n > rank + 1 ? n : rank + 1)) {
        const int64_t lift = std::abs(target >> 2);
        target += lift > M ? lift : M;
    }
    if (target > (k >> 3)) target = k >> 3;
    const int32_t half = n >> 1 > 0 ? n >> 1 : 1;
    // Cars further back may be slowed more: with 40 cars and a skill of 4096, rank 8 stops at -307
    // and rank 40 at -512.
    const int64_t floor = int64_t{(mine >> 2) + (n >> 2)} * (-k >> 3) / half;
    if (target < floor) target = floor;
    c->pacingTarget = static_cast<int32_t>(target);
    c->pacingStamp = P;
}

} // namespace

// A lap segment of the table: the last one takes the end of a very long lap.
int32_t aiPacingSegment(int32_t progress, int32_t units) {
    const int32_t s = units > 0 ? (progress % units) / kSegment : 0;
    return s < AI_PACING_SEGMENTS ? (s < 0 ? 0 : s) : AI_PACING_SEGMENTS - 1;
}

void aiArcadePacing(void) {
    if (!arcadeModeActive()) {
        for (RaceCar& c : g_raceCars) c.pacingRank = 0;
        return;
    }
    const RaceCar* player = g_playerCar;
    const int32_t units = trackLength() / 500;
    if (player && !outOfRace(player) && units > 0) {
        const int32_t cars = g_world.carCount - 1;
        RaceCar* first = carLink(g_world.trackAnchor);
        RaceCar* c = first;
        for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
            if (carCategoryIs(c, CAT_COMPUTER) && !outOfRace(c)) pace(c, player, units, cars);
            c = carLink(c->trackBehind);
            if (c == first) break;
        }
    }
    ranksSet();
}
