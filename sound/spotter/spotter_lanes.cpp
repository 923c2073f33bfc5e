// Where trouble lies on the track: the places of the track's section table, the three lanes
// across the groove, how much a car ahead is in the way, and the safest lane to take.
#include "sound/spotter/spotter_local.h"

#include "core/core_session.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Cars ahead of the player become one piece of lane advice, and that advice becomes a clip.
// spotterSafeLane gets three sums from laneWeights, which places each car with trackLane and
// scales it with carHazard. The advice, 0 for no preferred lane or 1 to 3, goes to spotAcc, which
// sets it against the player's own lane and the last clip in g_spotAccident. Lateral offsets grow
// towards lane 1, so band position 3000 lies in lane 1 and 0 in lane 3.
constexpr uint32_t kSixthTurn = 0x2AAAAAAAu;
constexpr int32_t kSlow = 11720;
constexpr int32_t kStopped = 4000;

int32_t absAngle(BinaryAngle a) {
    const int32_t s = static_cast<int32_t>(a);
    return s == INT32_MIN ? INT32_MAX : std::abs(s);
}

bool bandAt(int32_t distance, int32_t* lo, int32_t* hi) {
    if (trackDesc().trackType == 4) {
        *lo = lineLateralAt(LINE_MINRACE, distance) - 75000;
        *hi = lineLateralAt(LINE_MAXRACE, distance) + 75000;
    } else {
        *lo = lineLateralAt(LINE_MINPANIC, distance) - 18750;
        *hi = lineLateralAt(LINE_SPOT, distance) + 18750;
    }
    return *hi > *lo;
}

struct Weights {
    int64_t w[4] = {0, 0, 0, 0}; // lanes 1 to 3
};

// Each car ahead within the range, on the track and inside the band, weighs on the lanes it
// covers by how much it is in the way.
Weights laneWeights(const RaceCar* p) {
    Weights out;
    const int32_t range = spotterRange();
    int32_t guard = RACE_CAR_SLOTS;
    for (const RaceCar* c = carRingAhead(p); c && c != p && guard-- > 0; c = carRingAhead(c)) {
        if (spotterGapAhead(p, c) >= range) break;
        int32_t b = -1;
        trackLane(c->distance, c->lateral, &b);
        if (spotterOnPitRoad(c) || b < 0) continue;
        const int64_t hazard = carHazard(c);
        const int64_t h = hazard * 1000;
        if (b > 2250) {
            out.w[1] += h;
        } else if (b > 1750) {
            // Around a lane boundary the load is shared: at b = 1900, k is 300, so 30 percent goes
            // to lane 1 and 70 percent to lane 2.
            const int64_t k = 2 * (b - 1750);
            out.w[1] += hazard * k;
            out.w[2] += hazard * (1000 - k);
        } else if (b > 1250) {
            out.w[2] += h;
        } else if (b > 750) {
            const int64_t k = 2 * (b - 750);
            out.w[2] += hazard * k;
            out.w[3] += hazard * (1000 - k);
        } else {
            out.w[3] += h;
        }
    }
    return out;
}

} // namespace

int32_t carPlace(const RaceCar* car) {
    const TrackDescription& d = trackDesc();
    const int32_t n = std::clamp(d.placeCount, 0, TRACK_PLACES_MAX);
    if (spotterOnPitRoad(car)) return n;
    for (int32_t i = 0; i < n; ++i)
        if (d.placeDistance[i] > car->distance) return i;
    // A car past the last mark has wrapped into section 0.
    return 0;
}

int32_t spotterPlaceNumber(int32_t place) {
    const TrackDescription& d = trackDesc();
    const int32_t n = std::clamp(d.placeCount, 0, TRACK_PLACES_MAX);
    // place == n is valid, since placeId holds one more entry, for the pits.
    if (place < 0 || place > n) return 0;
    return std::clamp(d.placeId[place], 0, TRACK_PLACE_PITS);
}

int32_t trackLane(int32_t distance, int32_t lateral, int32_t* bandPosition) {
    int32_t lo = 0, hi = 0;
    if (bandPosition) *bandPosition = -1;
    if (!bandAt(distance, &lo, &hi)) return 2;
    const int32_t third = (hi - lo) / 3;
    // Outside the band the position stays -1, yet a lane is still returned: below lo gives 3,
    // above hi gives 1. With lo 0 and hi 90000, lateral 75000 gives position 2500 and lane 1.
    if (bandPosition && lateral >= lo && lateral <= hi)
        *bandPosition = static_cast<int32_t>(int64_t{lateral - lo} * 3000 / (hi - lo));
    if (lateral < lo + third) return 3;
    if (lateral > hi - third) return 1;
    return 2;
}

int32_t carHazard(const RaceCar* car) {
    const RaceCar* p = spotterPlayerCar();
    const int32_t cls = carTroubleClass(car);
    // These cases come before the comparison with the player, so they count in full however slow
    // the player is.
    if (cls == 8 || (cls > 4 && netRole() != NET_SINGLE && sessionSeatHuman(car->slot)) ||
        car->speed <= kSlow || static_cast<uint32_t>(absAngle(car->heading)) > kSixthTurn)
        return kStopped;
    if (!p || int64_t{car->speed} * 110 > int64_t{p->speed} * 100) return 0;
    int64_t expected = lineSpeedAt(LINE_RACE, car->distance);
    if (spotterCaution() && !spotterInCautionLine(p))
        expected = std::min<int64_t>(int64_t{lineSpeedAt(LINE_PACE, car->distance)} * 3 / 4,
                                     trackDesc().paceSpeed);
    // Hazard rises as speed falls below 80 percent of the expected speed: with 100000 expected, f
    // is 80000 and a car at 60000 scores 250.
    const int64_t f = expected * 8 / 10;
    if (f <= 0 || car->speed >= f) return 0;
    return static_cast<int32_t>(
        std::clamp<int64_t>(1000 - int64_t{car->speed} * 1000 / f, 0, 1000));
}

bool spotterSafeLane(int32_t* advice) {
    const RaceCar* p = spotterPlayerCar();
    if (!p || spotterOnPitRoad(p)) return false;
    const Weights weights = laneWeights(p);
    const int64_t* W = weights.w;
    int32_t order[3] = {1, 2, 3};
    // The sort is stable, so equal weights keep the lower lane number first.
    std::stable_sort(order, order + 3, [W](int32_t a, int32_t b) { return W[a] < W[b]; });
    const int32_t safest = order[0], worst = order[2];
    // 500000 is what one moving car at half of carHazard's f puts on a lane it fully covers.
    if (W[worst] < 500000) return false;
    if (W[worst] - W[safest] < 500000) {
        *advice = 0;
        return true;
    }
    int32_t band = -1;
    const int32_t lane = trackLane(p->distance, p->lateral, &band);
    // With the middle worst, safest is 1 or 3, and a near tie between them goes first to the
    // player's own lane if that is an outer one. With an outer lane worst, the opposite outer lane
    // wins unless the middle is at least 300000 lighter: for worst 1, W[2] = 0 and W[3] = 200000
    // still give 3.
    if (worst == 2) {
        if (std::llabs(W[1] - W[3]) >= 500000) {
            *advice = safest;
        } else if (lane != 2) {
            *advice = lane;
        } else {
            // Trouble in the middle: go round the side it leans away from.
            int64_t high = 0, low = 0;
            const int32_t range = spotterRange();
            int32_t guard = RACE_CAR_SLOTS;
            for (const RaceCar* c = carRingAhead(p); c && c != p && guard-- > 0;
                 c = carRingAhead(c)) {
                if (spotterGapAhead(p, c) >= range) break;
                int32_t b = -1;
                trackLane(c->distance, c->lateral, &b);
                if (b < 1000 || b > 2000) continue;
                (c->lateral < p->lateral ? high : low) += int64_t{carHazard(c)} * 1000;
            }
            if (std::llabs(high - low) >= 200000)
                *advice = high <= low ? 3 : 1;
            else
                *advice = !spotterOnPitRoad(p) && band >= 1500 ? 3 : 1;
        }
    } else if (worst == 1) {
        *advice = std::llabs(W[2] - W[3]) < 300000 ? 3 : safest;
    } else {
        *advice = std::llabs(W[2] - W[1]) < 300000 ? 1 : safest;
    }
    return true;
}

SpotterClipId spotAcc(int32_t advice) {
    const RaceCar* p = spotterPlayerCar();
    const int32_t lane = p ? trackLane(p->distance, p->lateral, nullptr) : 2;
    const SpotterClipId last = g_spotAccident.lastClip;
    switch (advice) {
    case 0: return 68;
    case 1:
        if (lane != 1) return 199;
        // The draw comes before the test of last, so it is used up either way. After 201, the
        // chance of 201 again is 70 + 30 / 2 = 85 percent.
        if (spotterChance(70) && (last == 201 || last == 203)) return last;
        return spotterChance(50) ? 201 : 203;
    // 199 and 200 stand for a direction, not a lane: 199 towards lane 1, 200 towards lane 3. The
    // middle is therefore reached with 199 from lane 3 and with 200 from lane 1.
    case 2: return lane == 2 ? 68 : lane == 1 ? 200 : 199;
    case 3:
        if (lane != 3) return 200;
        if (spotterChance(70) && (last == 202 || last == 204)) return last;
        return spotterChance(50) ? 202 : 204;
    default: DebugPrintf("Improper lane in spotAcc.\n"); return SPCC_NONE;
    }
}
