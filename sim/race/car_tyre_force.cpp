// Wheel velocities and slip, the grip curves and the tyre effects (dust, sparks, smoke, skid
// marks, squeal) of the player's car.
#include "sim/race/race_local.h"
#include "sim/race/race_events.h"

#include "core/core_math.h"

namespace {

// Turns the motion of the player's car into slip, grip limits, sounds and visible effects for each
// wheel. tyreForceStage first finds each wheel's velocity and slip angle, then lets wheelEffects
// emit sparks, dust, smoke and skid marks from them. Next it sets the slip scale, which
// tyreGripCurve reads, so that order matters, and finally gathers squeal levels and steering
// rates. The curves have 66 entries because a folded angle of 90 degrees is 16384, or index 64,
// and interpolation reads one entry further. tyreSaturate and the traction circle functions supply
// further force limits to their callers.
typedef uint16_t GripCurve[66];

const GripCurve kNormalCurve = {
    0,     16196, 31741, 44176, 52992, 58736, 62225, 64175, 65117, 65414, 65305,
    64947, 64439, 63848, 63215, 62567, 61920, 61287, 60672, 60081, 59514, 58972,
    58456, 57965, 57497, 57052, 56629, 56227, 55844, 55479, 55131, 54800, 54483,
    54181, 53893, 53616, 53352, 53099, 52856, 52623, 52399, 52185, 51978, 51779,
    51588, 51404, 51226, 51054, 50889, 50729, 50575, 50425, 50281, 50141, 50006,
    49875, 49748, 49624, 49505, 49389, 49276, 49166, 49060, 48956, 48856, 48758,
};

struct ArcadeCurve {
    uint16_t v[66];
    // Front and rear share the first ten entries. From index 10 the front falls away to 30000,
    // while the rear settles at 35000.
    constexpr ArcadeCurve(bool front) : v() {
        const uint16_t head[10] = {0,     12000, 24000, 35250, 43500,
                                   48750, 49150, 49150, 49150, 49150};
        const uint16_t rear[11] = {48000, 47000, 45500, 45000, 42500, 41000,
                                   39500, 38700, 37700, 36800, 35900};
        const uint16_t fore[8] = {48000, 46500, 44250, 41250, 37500, 33750, 31500, 30750};
        for (int i = 0; i < 10; i++) v[i] = head[i];
        for (int i = 10; i < 66; i++) {
            int k = i - 10;
            if (front)
                v[i] = k < 8 ? fore[k] : 30000;
            else
                v[i] = k < 11 ? rear[k] : 35000;
        }
    }
};
constexpr ArcadeCurve kArcadeRear(false);
constexpr ArcadeCurve kArcadeFront(true);

const uint16_t* s_curve[2] = {kNormalCurve, kNormalCurve}; // rear, front
// Full scale until tyreForceStage lowers it for a heavily loaded car.
int32_t s_slipScale = 0xFFFF;

// Angles here are 16-bit, 65536 to the full circle, so 18 degrees is 3276.8, rounded up.
constexpr int32_t kDeg18 = 3277;
constexpr int32_t kDeg36 = 6554;

bool wheelGone(int32_t wheel) {
    static const int32_t kPart[4] = {4, 5, 2, 3};
    const RaceCar* car = physCar();
    // The damage word holds two bits per part, starting at part 2, and 3 means the wheel is gone.
    // Wheel 0 is part 4, so its bits are 4 and 5.
    return car && ((car->damage >> ((kPart[wheel] - 2) * 2)) & 3) == 3;
}

void effectVelocity(PhysWheel& w, int32_t yaw) {
    PlayerPhysics& p = g_phys;
    int32_t theta = w.armAngle + p.heading16;
    // Speed of the wheel about the car's centre, from yaw rate times arm; the next lines add it to
    // the car's own velocity along the turned axes.
    int32_t t = static_cast<int32_t>((static_cast<int64_t>(yaw) * w.arm) >> 16);
    int32_t vx = p.vel16X + ((cos14(theta) * t * 4) >> 16);
    int32_t vy = p.vel16Y - ((sin14(theta) * t * 4) >> 16);
    w.effectX = vx * 125 / 16;
    w.effectY = -vy * 125 / 16;
    w.effectSpeed = physLength(w.effectX, w.effectY);
}

void wheelEffects(int32_t i, uint32_t decay) {
    PlayerPhysics& p = g_phys;
    PhysWheel& w = p.wheel[i];
    bool rear = i < 2;
    bool gone = wheelGone(i);
    int32_t alpha = angleFold90(w.slipAngle);
    if (w.effectCount > 0) w.effectCount--;
    // Limits how often dust and smoke appear. Above 17600 they may come on each call. Otherwise
    // rearm sets a count that is lowered before this test, so 3 gives an emission on every third
    // call and 2 on every second.
    bool emitNow = w.effectSpeed > 17600 || w.effectCount == 0;
    auto rearm = [&w]() {
        if (w.effectSpeed <= 17600) w.effectCount = w.effectSpeed < 11701 ? 3 : 2;
    };

    if (w.frictionPower >= 65) {
        if (gone && !w.offTrack) {
            raceEmit(&RaceEvents::onSparks, w.contactDistance, w.contactLateral, 1000, w.effectX,
                     w.effectY, 15000);
        } else if (w.offTrack) {
            // Speed counts from 3000 and is full at 49800; the slip angle adds its full share at
            // 36 degrees. A speed of 26400 at that angle gives 128 * 65535 / 256, about half
            // strength.
            int32_t bySpeed = iclamp(256 * (w.effectSpeed - 3000) / 46800, 0, 256);
            int32_t strength =
                iclamp((bySpeed * (0xBFFF * alpha / kDeg36 + 0x4000)) >> 8, 0x4000, 0xFFFF);
            if (emitNow) {
                raceEmit(&RaceEvents::onDustEmit, w.worldX, w.worldY, w.effectX, w.effectY,
                         strength, 40, 0);
                rearm();
            }
        } else if (w.slipWork >= 2000000) {
            // These are fractions of 2^32: the rear wheels gain 1/60 of the excess work and the
            // front wheels 1/30. Work of 8000000 adds about 100000 at the rear.
            uint64_t gain = rear ? 0x4444444u : 0x8888888u;
            w.skidEnergy +=
                static_cast<uint32_t>((static_cast<uint64_t>(w.slipWork - 2000000) * gain) >> 32);
        }
    }
    // Runs whether or not the tyre did any work, so smoke and marks die out once the sliding ends.
    w.skidEnergy -= static_cast<uint32_t>((static_cast<uint64_t>(w.skidEnergy) * decay) >> 32);

    int32_t launchBoost = 0;
    // A launch lets the rear tyres smoke without any skid energy; from 4 upward the strength goes
    // straight to its ceiling.
    if (rear && p.launch > 0) launchBoost = p.launch <= 3 ? p.launch : 4;
    if (!w.offTrack && !gone && (w.skidEnergy >= 250000 || (rear && p.launch > 0))) {
        int64_t strength =
            imax(0x4000,
                 static_cast<int32_t>((static_cast<int64_t>(w.skidEnergy) - 250000) >> 5) + 0x4000);
        strength += launchBoost >= 4 ? 0xFFFF : launchBoost * 0x4000;
        if (strength > 0xFFFF) strength = 0xFFFF;
        if (emitNow) {
            raceEmit(&RaceEvents::onSmokeEmit, w.worldX, w.worldY, w.effectX, w.effectY, 0,
                     static_cast<int32_t>(strength), 60, 0);
            rearm();
        }
    }

    // The speed floor also protects the divisions by effectSpeed below.
    if (skidMarksOn() && !w.offTrack && !gone && w.effectSpeed >= 201) {
        int32_t across =
            iabs(static_cast<int32_t>((static_cast<int64_t>(w.effectY) * fixCos(p.worldHeading) -
                                       static_cast<int64_t>(w.effectX) * fixSin(p.worldHeading)) >>
                                      30));
        // The mark's half width goes from 1250 when the tyre rolls straight to about 2750 when it
        // slides fully sideways.
        int32_t half = 1250 + static_cast<int32_t>(1500LL * across / w.effectSpeed);
        // Across the way the tyre slides.
        int32_t nx = static_cast<int32_t>(-static_cast<int64_t>(w.effectY) * half / w.effectSpeed);
        int32_t ny = static_cast<int32_t>(static_cast<int64_t>(w.effectX) * half / w.effectSpeed);
        int32_t ends[4] = {w.worldX + nx, w.worldY + ny, w.worldX - nx, w.worldY - ny};
        // Marks begin to darken above 80000: an energy of 489600 gives level 100, and the cap is
        // 200.
        int32_t level =
            imax(0, static_cast<int32_t>((static_cast<int64_t>(w.skidEnergy) - 80000) >> 12));
        if (rear && p.launch > 0) level += launchBoost >= 4 ? 200 : 50 * launchBoost;
        level = imin(level, 200);
        // A skidLevel of -1 means no earlier end points are stored, so the first call after a
        // break only records them. Otherwise a mark would be drawn across the gap.
        if ((level > 0 || w.skidLevel > 0) && w.skidLevel != -1)
            raceEmit(&RaceEvents::onSkidmark, ends[0], ends[1], ends[2], ends[3], w.skidEnds[0],
                     w.skidEnds[1], w.skidEnds[2], w.skidEnds[3], level, w.skidLevel);
        // Stored even at level 0, so a mark that starts on the next call joins on at the right
        // place.
        for (int k = 0; k < 4; k++) w.skidEnds[k] = ends[k];
        w.skidLevel = level;
    } else {
        // Breaks the chain of marks when the wheel leaves the track, is lost or slows down.
        w.skidLevel = -1;
    }
}

} // namespace

void tyreCurvesSelect(bool arcade) {
    s_curve[0] = arcade ? kArcadeRear.v : kNormalCurve;
    s_curve[1] = arcade ? kArcadeFront.v : kNormalCurve;
}

void tyreSlipScaleSet(int32_t scale) {
    s_slipScale = scale;
}

int32_t tyreGripCurveValue(int32_t wheel, int32_t folded) {
    const uint16_t* curve = s_curve[wheel >= 2 ? 1 : 0];
    // The high bits choose the entry and the low eight blend towards the next. On the normal curve
    // 384 is index 1 plus a half: 16196 + 15545 / 2 gives 23968. The last entry is repeated past
    // the end.
    int32_t index = folded >> 8, frac = folded & 255;
    int32_t a = curve[index], b = curve[index + 1 < 66 ? index + 1 : 65];
    return a + (b - a) * frac / 256;
}

void tyreGripCurve(int32_t wheel, int32_t speed, int32_t slipAngle, int32_t* longLimit,
                   int32_t* latCapacity) {
    PhysWheel& w = g_phys.wheel[wheel];
    int32_t g = static_cast<int32_t>((static_cast<int64_t>(speed) * sin14(slipAngle)) >> 14);
    int32_t f = static_cast<int32_t>((static_cast<int64_t>(speed) * cos14(slipAngle)) >> 14);
    w.latSlip = g;
    w.longVel = f;
    // Slip speed in 16-bit force units. At full scale a slip of 128 already reaches 65535, so this
    // term limits the force only when the wheel barely slips; it lets the force fade to zero at
    // rest.
    int64_t o = (2LL * iabs(g) * s_slipScale) >> 8;
    int64_t u = (2LL * iabs(f) * s_slipScale) >> 8;
    if (o > 0xFFFF) o = 0xFFFF;
    if (u > 0xFFFF) u = 0xFFFF;

    int32_t alpha = angleFold90(slipAngle);
    // Squeal starts at 330, just under 2 degrees, and is full from 1092, about 6 degrees.
    w.squeal = alpha <= 329 ? 0 : (alpha < 1092 ? (alpha - 330) / 6 : 127);
    int32_t slide = alpha < 2730 ? 0 : (alpha < 13104 ? (alpha - 2730) / 57 : 127);
    // Slide noise fades in with speed: none up to 2000, half at 5000, all of it from 8000.
    if (speed <= 2000)
        slide = 0;
    else if (speed < 8000)
        slide = slide * (speed - 2000) / 6000;
    w.slide = slide;

    int32_t capacity = static_cast<int32_t>(
        (static_cast<int64_t>(w.gripMu) * tyreGripCurveValue(wheel, alpha)) >> 16);
    *latCapacity = static_cast<int32_t>(o < capacity ? o : capacity);
    *longLimit = static_cast<int32_t>(u < w.gripMu ? u : w.gripMu);
}

int32_t tyreSaturate(int32_t latSlip, int32_t longVel, int32_t* longShare, int32_t* latShare) {
    PlayerPhysics& p = g_phys;
    const int32_t k0 = 700, brakeCoefficient = 27428;
    int32_t divisor, g, f;
    // Drive takes precedence over braking; each has its own divisor and coefficient.
    if (p.driveTerm != 0) {
        divisor = g_tyreBrakeVB;
        g = k0;
        f = p.driveTerm;
    } else {
        divisor = g_tyreBrakeVA;
        g = (brakeCoefficient * g_tyreBrakeVA) >> 15;
        f = p.brakeOut;
    }
    int32_t b = iabs(longVel), a = iabs(latSlip);
    int32_t limit = static_cast<int32_t>((static_cast<int64_t>(g) * f) >> 16);
    int32_t pedal = (p.driveTerm | p.brakeOut) - 16385;
    // Outside this band of rolling speeds skidLevel keeps its previous value.
    if (b > 299 && b < 2000 && pedal >= 0) {
        if (limit < b / 4)
            p.skidLevel = (u16(static_cast<int64_t>(g) * f) / imax(b / 4, 1)) >> 9;
        else
            p.skidLevel = pedal >> 8;
    }
    // The floor of 700 keeps the lengthwise part above zero for a standing wheel, so there is a
    // length to divide by.
    int32_t m =
        imax(k0, static_cast<int32_t>(static_cast<int64_t>(b) * limit / 10 / imax(divisor, 1)));
    int32_t t = u16(m / 2);
    // Each share is its side of the triangle over the hypotenuse as a 16-bit fraction. Sides of
    // 300 and 400 with a length of 500 give 39321 and 52428.
    int32_t len = physLength(a, t);
    *longShare = t < len ? static_cast<int32_t>((static_cast<int64_t>(t) << 16) / len) : 0xFFFF;
    *latShare = a < len ? static_cast<int32_t>((static_cast<int64_t>(a) << 16) / len) : 0xFFFF;
    return limit;
}

int32_t tractionCircle(int32_t speed) {
    int64_t s = (static_cast<int64_t>(speed) * 144440) >> 16;
    // Just past this limit the parabola would go negative; at 8492 it still leaves 23. At rest it
    // gives 65535, which the shift turns into almost 2^30.
    if (s > 8492) return 0;
    return static_cast<int32_t>((66158 - (((s + 913) * (s + 913) * 49) >> 16)) << 14);
}

int32_t tractionCircleArcade(int32_t speed) {
    int64_t s = (static_cast<int64_t>(speed) * 144440) >> 16;
    // Holding the speed term at 4800 keeps at least 41755 of 65536, about 64 percent, where the
    // other version drops to zero.
    if (s > 4800) s = 4800;
    return static_cast<int32_t>((66158 - (((s + 913) * (s + 913) * 49) >> 16)) << 14);
}

void tyreForceStage(void) {
    PlayerPhysics& p = g_phys;
    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        int32_t theta = w.armAngle + p.heading16;
        int32_t t = static_cast<int32_t>((static_cast<int64_t>(p.yawRate) * w.arm) >> 16);
        int32_t vx = p.vel16X + ((cos14(theta) * t * 4) >> 16);
        int32_t vy = p.vel16Y - ((sin14(theta) * t * 4) >> 16);
        // Slip is the heading minus the direction of travel; the front wheels also turn with the
        // steering.
        int32_t slip = p.heading16 - static_cast<int32_t>(fixAtan2(vx, -vy) >> 16);
        if (i >= 2) slip += p.steerAngle;
        w.slipAngle = angle16(slip);
        w.wheelSpeed = physLength(vx, vy);
        // The effects include slideYaw, while the slip angle above uses the plain yaw rate.
        effectVelocity(w, p.yawRate + p.slideYaw);
    }

    // Within 18 degrees of slide three quarters of the skid energy goes on each call; beyond that
    // only a tenth, so smoke builds up in a spin.
    uint32_t decay = iabs(angle16(p.slideAngle)) <= kDeg18 ? 0xC0000000u : 0x19999998u;
    for (int32_t i = 0; i < PHYS_WHEELS; i++) wheelEffects(i, decay);

    int32_t scale = 0xFFFF;
    // Lowers the scale once twice the load exceeds half the weight. Weight 20000 with load 10000
    // gives 32768, half scale. The second test avoids a division by zero.
    if (p.totalWeight / 2 < 2 * p.totalLoad16 && p.totalLoad16 > 0)
        scale =
            static_cast<int32_t>((static_cast<int64_t>(p.totalWeight) << 15) / (2 * p.totalLoad16));
    tyreSlipScaleSet(scale);

    // Cleared first because the loops below add or OR into these values.
    p.squealBytes[0] = p.squealBytes[1] = p.squealBytes[2] = 0;
    p.squealPitch = 0x2000;
    int32_t launchSqueal = p.launch < 11 ? 11 * p.launch : 127;
    for (int i = 0; i < 2; i++)
        if (!p.wheel[i].offTrack) p.squealBytes[1] += launchSqueal / 2;

    for (int32_t i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        tyreGripCurve(i, w.wheelSpeed, w.slipAngle, &w.longLimit, &w.latCapacity);
        // Wheel 0 must roll at 600 before it is heard, the others at 300.
        int32_t rolling = iabs(w.longVel) - (i == 0 ? 300 : 0);
        if (!w.offTrack && rolling >= 300) {
            if (rolling < 1020) {
                w.squeal = w.squeal * rolling / 1024;
                w.slide = w.slide * rolling / 1024;
            }
            p.squealBytes[0] |= w.squeal;
            p.squealBytes[2] |= w.slide;
            // A wheel speed of 8192 leaves the pitch alone; slower wheels lower it and faster ones
            // raise it.
            p.squealPitch += (w.wheelSpeed >> 5) - 256;
        }
    }

    int32_t v = (p.wheel[2].wheelSpeed + p.wheel[3].wheelSpeed) / 2;
    // Both branches give 1200 at 2400, so the rate has no step there; above it, steering slows as
    // speed rises.
    p.steerRate = v < 2400 ? v / 2 : 7560000 / (v + 3900);
    p.steerReturn = 1617430 / (v + 8087) + p.steerRate;
    p.wheelSpeed = (p.wheel[0].longVel >> 1) + (p.wheel[1].longVel >> 1);
}

// Read-only: the normal (0), arcade rear (1) and arcade front (2) grip curves, 66 entries.
const uint16_t* tyreGripCurveTable(int32_t which) {
    // This order differs from s_curve, which is rear then front. playerPhysicsTables writes the
    // curves out by these numbers, so renumbering changes its bytes.
    if (which == 1) return kArcadeRear.v;
    if (which == 2) return kArcadeFront.v;
    return which == 0 ? kNormalCurve : nullptr;
}
