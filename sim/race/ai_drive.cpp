// Line following: a computer car steers towards its line a few steps ahead with the lateral
// grip it has, and speeds up or brakes towards its target speed within its grip, engine and
// traffic limits. The racing state's tick chooses the lane first.
#include "sim/race/ai_local.h"

#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <cstdlib>

namespace {

// Half a car's width: how near its centre comes to a wall.
constexpr int32_t kHalfWidth = 17000;

// The sideways speed (20 mph) at which a car outside its lateral limits comes back in.
constexpr int32_t kBackInSpeed = 11740;
// Below this total speed a car is at rest (1.5 mph).
constexpr int32_t kRestSpeed = 880;

int32_t clamp32(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

int64_t mul30(int64_t a, Fixed30 b) {
    return (a * b) >> 30;
}

bool onOrToPitLine(const RaceCar* car) {
    return car->currentLine == LINE_PIT ||
           ((car->driverFlags & AIF_LINE_CHANGE) && car->lineChangeLine == LINE_PIT);
}

// Near pit road: outside the stretch from pit exit + 600000 round to pit entry - 600000.
bool nearPitRoad(const RaceCar* car) {
    const PitRoad& r = carPitRoad(car);
    const int32_t from = aiWrap(int64_t{r.exit} + 600000), to = aiWrap(int64_t{r.entry} - 600000);
    return !pitInForward(aiWrap(car->distance), from, to);
}

int32_t targetSpeed(RaceCar* car, int32_t lineSpeed) {
    if (car->speedCap != AI_NO_CAP) return car->speedCap;
    const bool cautionLine = cautionActive() && car->cautionValue == 0;
    if (cautionLine || (onOrToPitLine(car) && nearPitRoad(car))) {
        if (car != g_world.paceCar || paceCarLightsState() != 0) return lineSpeed;
    } else if (car != g_world.paceCar || paceCarLightsState() != 0) {
        return aiTargetSpeed(car, lineSpeed);
    }
    // The pace car under its lights: the caution speed, and the ramp up to the flag stand
    // on the way to a green flag.
    const TrackDescription& t = trackDesc();
    int64_t target = aiCautionSpeed(car);
    if (t.paceAccelSpeed != 0) {
        int32_t to = trackDeltaSigned(aiWrap(car->distance), aiWrap(t.flagStandDistance));
        if (to < 0) to = 0;
        if (g_ai.paceRamp <= 0) g_ai.paceRamp = t.paceAccelRamp > 0 ? t.paceAccelRamp : to;
        const int32_t ramp = g_ai.paceRamp;
        if (ramp > 0) {
            if (to > ramp) to = ramp;
            target += int64_t{t.paceAccelSpeed} * (ramp - to) / ramp;
        }
    }
    return static_cast<int32_t>(target);
}

// Pitch and roll for drawing from how the car's velocity changes in world axes.
void bodyMotion(RaceCar* car) {
    const BinaryAngle track = static_cast<BinaryAngle>(car->pose[3]);
    const int64_t ct = fixCos(track), st = fixSin(track);
    const int64_t vx =
        mul30(3 * int64_t{car->speed}, ct) - mul30(3 * int64_t{car->lateralSpeed}, st);
    const int64_t vy =
        mul30(3 * int64_t{car->speed}, st) + mul30(3 * int64_t{car->lateralSpeed}, ct);
    const int64_t dx = vx - car->prevVelX, dy = vy - car->prevVelY;
    car->prevVelX = static_cast<int32_t>(vx);
    car->prevVelY = static_cast<int32_t>(vy);
    const BinaryAngle h = track + car->heading;
    const int64_t ch = fixCos(h), sh = fixSin(h);
    const int64_t along = mul30(dx, ch) + mul30(dy, sh);
    const int64_t across = mul30(dy, ch) - mul30(dx, sh);
    car->pitchInput =
        static_cast<int32_t>(mul30(along, fixCos(static_cast<BinaryAngle>(car->pose[5]))));
    car->rollInput =
        static_cast<int32_t>(mul30(across, fixCos(static_cast<BinaryAngle>(car->pose[4]))));
}

// Sparks from a wheel rim on the track, dust where a wheel runs off it.
void effects(RaceCar* car) {
    if (car->totalSpeed <= 5860) return;
    static const int32_t kCorners[4] = {0, 2, 3, 4};
    static const int32_t kParts[4] = {2, 3, 5, 4};
    const int32_t chassis = rosterChassis(linkOf(car));
    const BinaryAngle travel = fixAtan2(car->speed, car->lateralSpeed);
    int32_t slip = std::abs(static_cast<int32_t>(travel - car->heading));
    if (slip > 0x40000000) slip = 0x40000000;
    for (int i = 0; i < 4; ++i) {
        int32_t x, y;
        carCornerXY(kCorners[i], chassis, car->distance, car->lateral, car->heading, &x, &y);
        const int32_t surface = trackSurfaceAt(x, y);
        if (surface > 11) {
            if (carDamagePart(car, kParts[i]) == 3)
                raceEmit(&RaceEvents::onSparks, x, y, 1000, car->speed, car->lateralSpeed, 15000);
            continue;
        }
        const int64_t n = int64_t{0xBFFF} * slip / 429496729;
        const int64_t m = clamp32(int64_t{256} * (car->totalSpeed - 2930) / 46880, 0, 256);
        const int64_t q = m * (n + 0x4000);
        const int32_t strength =
            q <= 0x3FFFFF ? 0x4000 : (q < 0x1000000 ? static_cast<int32_t>(q >> 8) : 0xFFFF);
        raceEmit(&RaceEvents::onDust, x, y, car->speed, car->lateralSpeed, strength, 40, 0);
    }
}

} // namespace

void aiLineTarget(RaceCar* car, int32_t steps, int32_t* lateral, int32_t* lateralSpeed,
                  int32_t* speed) {
    const int64_t v = car->speed;
    int64_t ahead = 0;
    if (steps == 1) {
        ahead = ((int64_t{car->ratioDrift} * v) >> 12) / 2 + ((int64_t{car->pathRatio} * v) >> 12);
    } else if (steps > 1) {
        const int64_t n = 4096 * int64_t{steps};
        ahead = (((((int64_t{car->ratioDrift} * v) >> 12) * n) >> 13) +
                 ((int64_t{car->pathRatio} * v) >> 12)) *
                    n >>
                12;
    }
    const int32_t x = aiWrap(int64_t{car->distance} + ahead);
    const bool changing = car->driverFlags & AIF_LINE_CHANGE;
    const int32_t line = changing ? car->lineChangeLine : car->currentLine;
    const int32_t l = line >= 0 && line < LINE_COUNT ? line : LINE_RACE;
    const int32_t oldLine =
        car->currentLine >= 0 && car->currentLine < LINE_COUNT ? car->currentLine : LINE_RACE;
    if (changing) {
        const int64_t p = car->lineChangeProgress > 4096 ? 4096 : car->lineChangeProgress;
        *lateral = static_cast<int32_t>(lineLateralAt(l, x) +
                                        int64_t{car->lineChangeOldOffset} * (4096 - p) / 4096 +
                                        int64_t{car->lineChangeOffset} * p / 4096);
        *lateralSpeed = lineLatSpeedAt(l, x);
        *speed = static_cast<int32_t>(
            (int64_t{lineSpeedAt(oldLine, x)} * (4096 - p) + int64_t{lineSpeedAt(l, x)} * p) /
            4096);
    } else {
        *lateral = lineLateralAt(l, x) + car->lineOffset;
        *lateralSpeed = lineLatSpeedAt(l, x);
        *speed = lineSpeedAt(l, x);
    }
    if (car->speedCap != AI_NO_CAP && *speed > car->speedCap) *speed = car->speedCap;
}

void aiLateralLimits(RaceCar* car, int32_t* min, int32_t* max) {
    const int32_t d = aiWrap(car->distance);
    if (car->inPitArea) {
        int32_t offset;
        aiPitLaneBounds(car, &offset, min, max);
        return;
    }
    *min = lineLateralAt(LINE_MINPANIC, d);
    *max = lineLateralAt(LINE_MAXPANIC, d);
    for (int32_t r = 0; r < pitRoadCount(); ++r) {
        const PitRoad& p = pitRoad(r);
        const int32_t from = aiWrap(int64_t{p.approachZoneStart} - 360000);
        const int32_t to = aiWrap(int64_t{p.approachZoneEnd} + 360000);
        if (!pitInForward(d, from, to)) continue;
        // Where a pit wall stands between the track and the stalls, the wall is the bound
        // until the car has passed its end.
        TrackWalls w;
        const bool walled = trackWallsAt(&w, d, car->lateral);
        if (pitSideNegative()) {
            *min = p.stallLateral;
            if (walled && w.leftLateral + kHalfWidth > *min) *min = w.leftLateral + kHalfWidth;
        } else {
            *max = p.stallLateral;
            if (walled && w.rightLateral - kHalfWidth < *max) *max = w.rightLateral - kHalfWidth;
        }
        return;
    }
}

void aiDrive(RaceCar* car) {
    // 1. The line change under way.
    if (car->driverFlags & AIF_LINE_CHANGE) {
        car->lineChangeProgress += car->lineChangeStep;
        if (car->lineChangeProgress > 4096) {
            car->currentLine = car->lineChangeLine;
            car->lineOffset = car->lineChangeOffset;
            car->lineChangeProgress = car->lineChangeStep = 0;
            car->driverFlags &= ~AIF_LINE_CHANGE;
        }
    }
    const int64_t grip = car->grip > 1 ? car->grip : 1;
    const bool approach = car->driverFlags & AIF_STALL_APPROACH;
    const int64_t kinematic = (int64_t{car->totalSpeed} * 163) >> 12;

    // 2., 3. Steering towards the line three steps ahead with the grip beside what the turn
    // and the banking ask.
    const int64_t G = approach ? grip : (kinematic < grip ? kinematic : grip);
    const int64_t bound = approach ? grip / 2 : kinematic;
    const int64_t demand = clamp32(car->lateralDemand, -bound, bound);
    int32_t x3, w3, s3;
    aiLineTarget(car, 3, &x3, &w3, &s3);
    const int64_t ls = car->lateralSpeed;
    int64_t command = (w3 - ls) * 4 / 33 + (int64_t{x3} - 3 * ls - car->lateral) * 2 / 11;
    command = clamp32(command, demand - G, demand + G);
    const int64_t extra = command - demand;
    car->lateralError = static_cast<int32_t>(extra);

    // 4. The target speed.
    int32_t x0, w0, s0;
    aiLineTarget(car, 0, &x0, &w0, &s0);
    const int64_t target = targetSpeed(car, s0);

    // 5. What the engine, the brakes and the traffic allow.
    const int64_t k = trackOnSpeedway() ? 105 : 140;
    int64_t scrub = (k * std::abs(extra)) >> 12;
    if (car->speed < 0) scrub = -scrub;
    const int64_t lon = car->longitudinal;
    int64_t upper = clamp32(car->drive, -grip, grip) + lon - scrub;
    int64_t lower = lon - clamp32(car->brakeCopy, -grip, grip) - scrub;
    const int64_t t = car->trafficLimit;
    const bool crawling = car->totalSpeed < 1174 && t < 0;
    const int64_t tp = lon + (crawling ? t / 16 : t);
    upper = upper < (lower > tp ? lower : tp) ? upper : (lower > tp ? lower : tp);
    lower = lower < upper ? lower : upper;
    if (crawling) lower /= 16;

    const bool onLine = std::abs(int64_t{car->lateral} - x0) < 2813 ||
                        std::abs(extra) * 4096 / grip < 3892 ||
                        (car->driverFlags & AIF_LINE_CHANGE);
    int64_t accel;
    if (onLine) {
        // 6. On the line: brake or speed up with what cornering leaves of the grip.
        car->lateralAccel = static_cast<int32_t>(command);
        const int64_t left =
            extra < grip && extra > -grip
                ? fixSqrtDiffSq(static_cast<int32_t>(grip), static_cast<int32_t>(extra))
                : 0;
        accel = clamp32(target - car->speed, lon - left, lon + left);
        accel = clamp32(accel, std::abs(lon) - car->brakeCopy, car->drive - std::abs(lon));
        accel = clamp32(accel, lower, upper);
        const int32_t patience = ((linkOf(car) & 7) + 15) * 15;
        if (car->stillCount > patience && accel <= 0) {
            accel = (target - car->speed) / 4;
            accel = accel < 1 ? 1 : (accel > 3000 ? 3000 : accel);
        }
    } else {
        // 7. Off the line: back towards it, slowing.
        // Either way across: a car spun round resumes with its lateral speed reversed.
        if (std::abs(car->lateralSpeed) > 58700) {
            _Error("Latspeed > 100MPH - set to 0.\n");
            car->lateralSpeed = 0;
        }
        if (std::abs(int64_t{car->lateral} - x0) > 1875000) {
            _Error("Car %d way the heck off line!  Slowing immensely!\n",
                   rosterCarNumber(linkOf(car)));
            car->speed = 11740;
        }
        car->lateralAccel = static_cast<int32_t>(command);
        accel = lon - 639;
        if (car->speed >= 0 && std::abs(int64_t{car->speed} + accel) < 17610) accel = 0;
    }
    if (car->speed + accel < 0 && car->speed >= 0) accel = -car->speed;
    car->accel = static_cast<int32_t>(accel);

    // 8. The car points along its travel, turned in by the grip it uses. A car that does not
    // roll (no faster along its way than a car at rest) keeps its heading: edging sideways in
    // a queue, its travel pointed across the lane and turned it broadside there.
    if (car->totalSpeed > 10 && std::abs(car->speed) >= kRestSpeed) {
        const int64_t travel =
            static_cast<int32_t>(fixAtan2(car->speed, car->lateralSpeed) - car->heading);
        car->yawRate = static_cast<int32_t>((travel + extra * 97612893 / grip) / 3);
    } else {
        car->yawRate = 0;
    }

    // 9. A car that has come to rest stays there.
    if (!carStateIs(car, 4) && car->totalSpeed < kRestSpeed &&
        accel < (int64_t{car->drive} * 409 >> 12)) {
        carHaltTick(car);
        return;
    }

    // 10. Never past the lateral limits.
    int32_t lo, hi;
    aiLateralLimits(car, &lo, &hi);
    const int64_t p = int64_t{car->lateral} + car->lateralAccel / 2 + car->lateralSpeed;
    // A car far outside its limits (slid past them in a spin, or its limits moved) comes back
    // at a sideways speed a car can have, not all the way in one step.
    if (p < lo) {
        car->lateralSpeed = clamp32(lo - p + 400, -kBackInSpeed, kBackInSpeed);
        car->lateralAccel = 0;
    } else if (p > hi) {
        car->lateralSpeed = clamp32(hi - p - 400, -kBackInSpeed, kBackInSpeed);
        car->lateralAccel = 0;
    }

    // 11.-13. Wheels, smoke, dust and sparks, and the body's motion for drawing.
    car->wheelSpeed = static_cast<int32_t>(int64_t{car->advance} * 15019 / 117333);
    if (car->smokeStrength > 0 && car != g_world.paceCar) carFailureSmokeTick(car);
    effects(car);
    bodyMotion(car);
}

void aiRacingTick(RaceCar* car) {
    static const int32_t kLanes[3] = {LINE_RACE, LINE_PASS1, LINE_PASS2};
    static const int32_t kOffsets[3] = {0, 0, 0};
    const int32_t d = aiWrap(car->distance);
    int32_t a = lineLateralAt(LINE_MINRACE, d), b = lineLateralAt(LINE_MAXRACE, d);
    if (car->driverFlags & AIF_OFF_GROOVE) {
        if (car->lateral >= a && car->lateral <= b) {
            car->driverFlags &= ~AIF_OFF_GROOVE;
            if (cautionActive() && cautionTwoLines() && car != g_world.paceCar &&
                carStateIs(car, 5) && car->lapsBehind > 0)
                cautionLineToSecond(car);
        } else {
            a = lineLateralAt(LINE_MINPANIC, d);
            b = lineLateralAt(LINE_MAXPANIC, d);
        }
    }
    aiBoundsSet(car, a, b);
    aiLanesClear(car, 0, 3);
    aiLanesEvaluate(car, 0, 3, kLanes, kOffsets);
    int32_t c = aiLaneBest(car, true, 3, kLanes);

    // The race line while it is open and nothing close blocks it.
    const LaneBounds& bounds = *aiBounds();
    const LaneCandidate& race = *aiLane(0);
    const int32_t x = race.lateral + race.offset;
    const bool open = x >= bounds.aMin && x <= bounds.aMax && x >= bounds.bMin && x <= bounds.bMax;
    const bool near =
        std::abs(int64_t{car->lateral} - race.lateral) < 56250 && std::abs(car->lateralError) < 255;
    const bool blocked = race.blocking > 0 && race.block[0].distance < 360000;
    if (open && (near || car->currentLine == LINE_RACE) && !blocked) c = 0;
    aiLaneApply(car, 3, kLanes, kOffsets, c);
}
