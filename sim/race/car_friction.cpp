// Brakes, the friction circle that combines each wheel's demands with its grip, and the slip
// work, rolling drag and wheel-damage effects that follow.
#include "sim/race/race_local.h"

#include "core/core_player_sound.h"

#include <cmath>

int32_t g_tyreBrakeVA = 900;
int32_t g_tyreBrakeVB = 700;

// Below this rear-wheel speed (about 30 mph) the drive is a launch.
constexpr int32_t kLaunchSpeed = 2200;

namespace {

int32_t share16(int32_t part, int32_t length) {
    if (part >= length) return 0xFFFF;
    return static_cast<int32_t>((static_cast<int64_t>(part) << 16) / length);
}

// Levels go to the sound module as steps the mixer walks toward them.
void squealToSound(void) {
    PlayerPhysics& p = g_phys;
    int32_t squeal = imin(p.squealBytes[0], 127);
    int32_t slide = imin(p.squealBytes[2], 127 - squeal);
    p.squealBytes[0] = squeal;
    p.squealBytes[2] = slide;
    FieldSoundPlayer* out = &g_fieldSoundPlayer;
    const int32_t levels[3] = {squeal, imin(p.squealBytes[1] | imin(p.skidLevel, 127), 127), slide};
    for (int k = 0; k < 3; k++) {
        int32_t step = (levels[k] - out->tyreLevel[k] + 3) / 8;
        if (levels[k] == 0 && step == 0 && out->tyreLevel[k] != 0) step = 255;
        out->tyreStep[k] = static_cast<int8_t>(static_cast<uint8_t>(step));
    }
    out->tyrePitch = static_cast<int16_t>(p.squealPitch);
}

} // namespace

void brakeStage(void) {
    PlayerPhysics& p = g_phys;
    for (PhysWheel& w : p.wheel) {
        int32_t demand = 0;
        if (w.resistance < w.longLimit)
            demand = static_cast<int32_t>(
                (static_cast<int64_t>(p.brakeOut) * (w.longLimit - w.resistance)) >> 16);
        else
            w.resistance = w.longLimit;
        w.brake = demand;
    }
}

void frictionCircleStage(void) {
    PlayerPhysics& p = g_phys;
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        int32_t demand, sign = 1;
        w.gripFactor =
            static_cast<int32_t>((static_cast<int64_t>(w.gripFactor) * (w.gripMu >> 1)) >> 16);
        if (i < 2) {
            if (w.longVel < 0) {
                demand = w.drive + w.brake;
            } else {
                demand = iabs(w.drive - w.brake);
                if (w.brake > w.drive) sign = -1;
            }
            w.forceLimit = tyreSaturate(w.latSlip, w.longVel, &w.longShare, &w.latShare);
        } else {
            int32_t brakeForce =
                static_cast<int32_t>((static_cast<int64_t>(p.brakeOut) * g_tyreBrakeVA) >> 16);
            int32_t slip = iabs(w.latSlip);
            int32_t len = physLength(slip, brakeForce);
            w.longShare = share16(brakeForce, len);
            w.latShare = share16(slip, len);
            demand = w.brake;
            sign = w.longVel > 0 ? -1 : 1;
        }
        int32_t lat = w.latCapacity;
        int32_t g2 = 2 * w.gripFactor;
        if (physLength(lat >> 1, demand >> 1) > w.gripFactor) {
            const int32_t shareLat =
                imin(lat, static_cast<int32_t>((static_cast<int64_t>(w.latShare) * g2) >> 16));
            const int32_t shareDemand =
                imin(demand, static_cast<int32_t>((static_cast<int64_t>(w.longShare) * g2) >> 16));
            if (i < 2 && sign > 0 && w.longVel >= 0 && iabs(w.longVel) < 2 * kLaunchSpeed) {
                // Pulling away, the driven tyres keep their side grip and spin up with what is
                // left: split by the slip shares, the slow lateral slip of a crawl hands the
                // whole circle to the drive and the banking slews the tail round. Above the
                // launch speed the split fades into the shares, so the tail never lets go at
                // one speed.
                const int32_t keepLat = imin(lat, g2);
                const double room = double(g2) * g2 - double(keepLat) * keepLat;
                const int32_t keepDemand = imin(demand, static_cast<int32_t>(std::sqrt(room)));
                const int64_t fade = imax(0, iabs(w.longVel) - kLaunchSpeed); // 0..kLaunchSpeed
                lat = static_cast<int32_t>(keepLat + (shareLat - keepLat) * fade / kLaunchSpeed);
                demand = static_cast<int32_t>(keepDemand +
                                              (shareDemand - keepDemand) * fade / kLaunchSpeed);
            } else {
                lat = shareLat;
                demand = shareDemand;
            }
        }
        int32_t s = angle16(w.slipAngle) > 0 ? -1 : 1;
        w.forceLat = static_cast<int32_t>((static_cast<int64_t>(lat) * w.load) >> 15) * s;
        w.forceLong = static_cast<int32_t>((static_cast<int64_t>(w.load) * demand) >> 15) * sign;
    }
    squealToSound();
    if (p.clutchHold) p.wheel[0].forceLong = p.wheel[1].forceLong = -2400;
}

void wheelDamageStage(void) {
    PlayerPhysics& p = g_phys;
    static const int32_t kPart[4] = {4, 5, 2, 3};
    const RaceCar* car = physCar();
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        int64_t x = w.forceLong, y = w.forceLat;
        // A front tyre works by the size of its slip, whichever way it slides.
        int64_t c = i < 2 ? w.forceLimit : iabs(w.latSlip);
        int64_t h = iabs(w.latSlip);
        int64_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
        w.slipWork = static_cast<uint32_t>(ax * c + h * ay);
        int32_t drag = s16((2LL * w.resistance * w.load) >> 16);
        x = w.longVel < 0 ? x + drag : x - drag;
        ax = x < 0 ? -x : x;
        w.frictionPower = static_cast<int32_t>(
            (h * ay + ax * c + static_cast<int64_t>(drag) * iabs(w.longVel) * 2) >> 13);

        if (p.flags & (1u << i)) {
            int32_t level =
                car ? static_cast<int32_t>((car->damage >> ((kPart[i] - 2) * 2)) & 3) : 0;
            if (level > 1) {
                // The wheel is gone: the corner drags on the ground and the body sits down on it.
                int32_t m = imin(
                    500, static_cast<int32_t>(
                             (static_cast<int64_t>(p.totalWeight) * (w.wheelSpeed >> 2)) >> 8));
                x = -(m * cos14(w.slipAngle)) >> 14;
                y = -(m * sin14(w.slipAngle)) >> 14;
                p.pitchOffset += i < 2 ? 245 : -245;
                p.rollOffset += (i == 0 || i == 2) ? 245 : -245;
            } else {
                x /= 2;
                y /= 2;
            }
        }
        w.forceLong = static_cast<int32_t>(x);
        w.forceLat = static_cast<int32_t>(y);
    }
}
