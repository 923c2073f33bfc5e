// The body stages of the player's car: loads, slope gravity and aerodynamics; suspension and
// weight transfer; the body forces that change the velocity and the yaw rate.
#include "sim/race/race_local.h"

#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// Turns the motion, weight and airflow of the player's car into wheel loads, and wheel forces into
// changes of velocity and yaw rate, in integer fixed point on the shared g_phys and g_physSetup.
// loadsAeroStage gives each wheel a static load and leaves a roll and a pitch moment;
// suspensionStage adds the weight transfer and writes the final wheel loads. bodyForceStage sums
// the wheel forces into forceX and forceY, from which the next transfer is worked out. The stages
// feed each other from step to step, so their order decides which values are fresh and which are a
// step old.
int32_t mulShr(int64_t a, int64_t b, int n) {
    return static_cast<int32_t>((a * b) >> n);
}

// Dynamic pressure of an effective airspeed (16-bit units).
int32_t dynamicPressure(int32_t s) {
    int64_t sq = (static_cast<int64_t>(s) * s) >> 16;
    // 17184 is the ambient value at which the factor is one; a higher ambient gives less pressure.
    // For s = 4608 there, 4608 * 4608 >> 16 gives 324. An ambient of zero or less yields no
    // pressure instead of a division by zero.
    return g_phys.ambient > 0 ? static_cast<int32_t>(sq * 17184 / g_phys.ambient) : 0;
}

bool startCountdownRuns(void) {
    return netRole() != NET_SINGLE && raceNetStartCountdown() != 0;
}

// Falls with the square of the load: a load of 0 gives 66158 - 623 = 65535, the largest 16-bit
// value, and 8492 gives 23. The cut at 8493 comes before the difference could turn negative. Loads
// must not be negative, which suspensionStage ensures by clamping them at zero.
int32_t loadFactorOf(int32_t load) {
    if (load >= 8493) return 0;
    int64_t l = load + 913;
    return u16(66158 - ((l * l * 49) >> 16));
}

} // namespace

void loadsAeroStage(void) {
    PlayerPhysics& p = g_phys;
    const PhysSetup& s = g_physSetup;
    int32_t m = imax(p.totalWeight, 1);

    // The speed into the track along its up vector, from the last movement: positive when
    // the car presses into the surface (a landing, or the banking turning the car's path), so
    // the load grows and that part of the motion is taken out of the velocity.
    int64_t dot = static_cast<int64_t>(p.prevX - p.x) * p.up[0] +
                  static_cast<int64_t>(p.prevY - p.y) * p.up[1] +
                  static_cast<int64_t>(p.prevZ - p.z) * p.up[2];
    int32_t v = static_cast<int32_t>((dot >> 30) * 64 / 500);
    // A negative v, the car moving off the surface, still lowers the load here, but the velocity
    // is corrected for a positive v only.
    int32_t impact = mulShr(v, p.totalWeight, 8);
    if (v > 0) {
        p.vel16X += mulShr(p.up[0], v, 30);
        p.vel16Y -= mulShr(p.up[1], v, 30);
    }

    // Slope gravity along and across the car.
    int32_t gp = (sin14a(p.pitch) * 440) >> 16;
    int32_t gb = (sin14a(0u - p.bank) * 440) >> 16;
    // Gravity is held back during a networked start countdown; otherwise a car waiting on a slope
    // or banking would gain speed before the start.
    if (!startCountdownRuns()) {
        int32_t sh = sin14(p.heading16), ch = cos14(p.heading16);
        p.vel16Y += (sh * gp - ch * gb) >> 14;
        p.vel16X -= (sh * gb + ch * gp) >> 14;
    }

    p.totalLoad = impact + ((p.totalWeight * 55) >> 7);
    // The corner shares are fractions with 30 bits, so the four static loads split totalLoad
    // before any downforce is added.
    for (int i = 0; i < PHYS_WHEELS; i++)
        p.wheel[i].staticLoad = mulShr(p.totalLoad, s.cornerShare[i], 30);

    // Airflow against the wind; the draft of cars ahead and behind lowers the airspeed.
    int32_t ax = p.velX - g_weather.windX, ay = p.velY - g_weather.windY;
    BinaryAngle phi = fixAtan2(ax, ay);
    int32_t airspeed = static_cast<int32_t>(fixHypot(ax, ay));
    const RaceCar* car = physCar();
    int32_t r1 = car ? car->draftGain : 0;
    int32_t r2 = car ? car->pushGain : 0;
    // Each gain lowers the airspeed of one end: airS1 feeds the spoiler, airS2 the grille, airS12
    // the whole body. The clamp at zero matters because dynamicPressure squares its input, and a
    // negative airspeed would come out as real pressure. Example: 40000 with a draft gain of 4000
    // gives 36000 * 64 / 500 = 4608.
    p.airS1 = imax(0, airspeed - r1) * 64 / 500;
    p.airS2 = imax(0, airspeed - r2) * 64 / 500;
    p.airS12 = imax(0, airspeed - r1 - r2) * 64 / 500;

    BinaryAngle delta = p.worldHeading - phi;
    // Cosine between heading and airflow as a 16-bit fraction. It scales all downforce, which
    // fades as the car turns out of the airflow and is zero from a right angle on.
    int32_t cPlus = imax(0, fixCos(delta) >> 14);
    p.slideAngle = angle16(p.heading16 - p.travelDir);

    int32_t df = playerFrontRepairTime(), dr = playerRearRepairTime();
    int32_t drag = mulShr(dynamicPressure(p.airS12), s.dragCoef, 16);
    // Taken from the plain body drag, so this must stay ahead of the lines that add damage,
    // spoiler and grille to drag; they bring their own downforce or none.
    int32_t body = mulShr(drag * s.downPct / 100, cPlus, 16);
    p.totalLoad += body;
    int32_t bodyRear = static_cast<int32_t>(
        (static_cast<uint32_t>(body) * static_cast<uint32_t>(s.downSplit)) >> 16);
    p.wheel[0].staticLoad += bodyRear / 2;
    p.wheel[1].staticLoad += bodyRear / 2;
    p.wheel[2].staticLoad += (body - bodyRear) / 2;
    p.wheel[3].staticLoad += (body - bodyRear) / 2;
    // Repair times serve as the measure of damage. A front time of 60 adds 120 to the drag and
    // takes up to 60 off the grille term, which costs up to 720 of front downforce at twelve times
    // the grille.
    drag += 2 * (df + dr);

    int32_t spoiler = imax(0, mulShr(dynamicPressure(p.airS1), s.spoilerTerm, 16) - dr);
    drag += spoiler;
    int32_t spoilerDown = mulShr(spoiler * 400 / 100, cPlus, 16);
    p.totalLoad += spoilerDown;
    p.wheel[0].staticLoad += spoilerDown / 2;
    p.wheel[1].staticLoad += spoilerDown / 2;

    int32_t grille = imax(0, mulShr(dynamicPressure(p.airS2), s.grilleTerm, 16) - df);
    drag += grille;
    int32_t frontDown = mulShr(grille * 1200 / 100, cPlus, 16);
    p.totalLoad += frontDown;
    p.wheel[2].staticLoad += frontDown / 2;
    p.wheel[3].staticLoad += frontDown / 2;
    p.totalLoad16 = s16(p.totalLoad);

    p.drag = drag;
    int32_t sd = sin14a(delta), cd = cos14a(delta);
    // The side part of the drag pushes the yaw rate against the sign of delta, the angle between
    // the heading and the airflow.
    p.yawRate += static_cast<int32_t>(((-(static_cast<int64_t>(sd) * drag)) >> 14) * 125 / m);
    int32_t decel = (drag << 8) / m;
    p.vel16X -= (cos14a(phi) * decel) >> 14;
    p.vel16Y += (sin14a(phi) * decel) >> 14;

    int32_t sides = (s.sideATerm + s.sideBTerm) / 2;
    // Both moments wait for suspensionStage, which adds them to the transfer caused by the tyre
    // forces. A lever of zero gives no moment instead of a division by zero.
    p.pitchMoment = s.rearAxleTerm > 0 ? mulShr(drag, cd, 14) * 125 / s.rearAxleTerm : 0;
    p.rollMoment = sides > 0 ? mulShr(drag, sd, 14) * 125 / sides : 0;

    for (int i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        // w.load is what suspensionStage last wrote, so the factor lags behind the static loads
        // just computed. gripFactor starts again from it on each run.
        w.loadFactor = loadFactorOf(w.load);
        w.gripFactor = w.loadFactor;
    }
}

void suspensionStage(void) {
    PlayerPhysics& p = g_phys;
    const PhysSetup& s = g_physSetup;
    PhysWheel* w = p.wheel;
    int32_t kr = s.swayBar[1] + w[0].damping + w[1].damping;
    int32_t kf = s.swayBar[0] + w[2].damping + w[3].damping;
    int32_t k = imax(kr + kf, 1);
    int32_t t = imax(w[0].damping + w[1].damping + w[2].damping + w[3].damping, 1);

    int32_t ePrev = p.latTransfer[0] + p.latTransfer[1];
    // The transfer closes part of the gap to its target on each run, a little over half for a soft
    // car: with k = 2000 and a gap of 1000, 1000 * 17383 >> 15 moves it by 530. A stiffer car
    // reacts faster.
    int32_t e =
        ePrev + static_cast<int32_t>(
                    (static_cast<int64_t>(p.rollMoment + mulShr(p.forceY, 18415, 16) - ePrev) *
                     (k / 2 + 16383)) >>
                    15);
    int32_t f = mulShr(s.frontRollShare, e, 15);
    // Taken as the remainder, not through a second share, so that both ends add up to e exactly;
    // partB does the same for u.
    int32_t rearPart = e - f;
    p.rollFirst = static_cast<int32_t>(static_cast<int64_t>(e) * 2048 / k);
    p.rollOffset = s16(p.rollFirst + ((p.bumpSum[3] - p.bumpSum[2]) << 9) / (36863 - k));

    int32_t uPrev = p.longTransfer[0] + p.longTransfer[1];
    int32_t u = uPrev + static_cast<int32_t>((static_cast<int64_t>(mulShr(p.forceX, 10128, 16) +
                                                                   p.pitchMoment - uPrev) *
                                              (t / 2 + 16383)) >>
                                             15);
    int32_t partA = mulShr(s.sideAShare, u, 15);
    int32_t partB = u - partA;
    p.pitchFirst = static_cast<int32_t>(static_cast<int64_t>(u) * 4096 / t);
    // t is at least 1, so this divisor is negative and cannot be zero.
    p.pitchOffset = s16(p.pitchFirst + ((p.bumpSum[1] - p.bumpSum[0]) << 11) / (-t - 28673));

    // Wheels 0 and 1 are the rear pair, 2 and 3 the front; 0 and 2 share a side. The four changes
    // cancel out, so the transfer only moves load around, until a wheel reaches zero and the clamp
    // keeps it there.
    w[0].load = imax(0, w[0].staticLoad + rearPart + partA);
    w[1].load = imax(0, w[1].staticLoad + partB - rearPart);
    w[2].load = imax(0, w[2].staticLoad + f - partA);
    w[3].load = imax(0, w[3].staticLoad - partB - f);

    // Kept for the next run, where the sums of these pairs are ePrev and uPrev.
    p.latTransfer[0] = towardZero1(f);
    p.latTransfer[1] = towardZero1(rearPart);
    p.longTransfer[0] = towardZero1(partA);
    p.longTransfer[1] = towardZero1(partB);

    int32_t r = p.rollFirst, pf = p.pitchFirst;
    int32_t sag2 = (w[2].load - 1000) / 11, sag3 = (w[3].load - 1000) / 11;
    w[0].camber = w[1].camber = 0;
    // 256 is the middle, met at a load of 1000 without roll. With a load of 2100 on both and r =
    // 40, wheel 2 gets 256 - 20 - 100 = 136 and wheel 3 gets 176, before offset and setup term.
    w[2].camber = iclamp(256 - r / 2 - sag2, 0, 574) + p.rollOffset + s.camberTerm2[2];
    w[3].camber = iclamp(256 + r / 2 - sag3, 0, 574) - p.rollOffset + s.camberTerm2[3];
    p.camberDraw[0] = iclamp(256 - (r - pf) / 2 - sag2, 0, 574) >> 5;
    p.camberDraw[1] = iclamp((r + pf) / 2 - sag3 + 256, 0, 574) >> 5;
}

void bodyForceStage(void) {
    PlayerPhysics& p = g_phys;
    const PhysSetup& s = g_physSetup;
    PhysWheel* w = p.wheel;

    int32_t ss = sin14(p.steerAngle), cs = cos14(p.steerAngle);
    for (int i = 2; i < 4; i++) {
        // Both results need both old values, hence the copies. The front forces are turned from
        // the steered wheel into the car's axes in place, so they must be fresh on each run or
        // they would be turned twice.
        int32_t lat = w[i].forceLat, lon = w[i].forceLong;
        w[i].forceLat = static_cast<int32_t>(
            (static_cast<int64_t>(lat) * cs - static_cast<int64_t>(lon) * ss) >> 14);
        w[i].forceLong = static_cast<int32_t>(
            (static_cast<int64_t>(lat) * ss + static_cast<int64_t>(lon) * cs) >> 14);
    }
    int32_t longA = w[0].forceLong + w[2].forceLong;
    int32_t longB = w[1].forceLong + w[3].forceLong;
    int32_t latRear = w[0].forceLat + w[1].forceLat;
    int32_t latFront = w[2].forceLat + w[3].forceLat;
    int32_t X = longA + longB, Y = latRear + latFront;
    p.forceX = X;
    p.forceY = Y;

    if (p.launch <= 0) {
        p.slideYaw = towardZero1(p.slideYaw - p.slideYaw / 4);
    } else {
        p.launch--;
    }

    int32_t m = imax(p.totalWeight, 1);
    int32_t sh = sin14(p.heading16), ch = cos14(p.heading16);
    // The extra bit in the shift halves the force, and the 512 below makes up for it: the net
    // scale is 256 per weight, as for the drag in loadsAeroStage.
    int32_t xFromX = mulShr(ch, X, 15);
    int32_t xFromY = static_cast<int32_t>((static_cast<int64_t>(sh) * Y * 2) >> 16);
    int32_t yFromY = mulShr(ch, Y, 15);
    int32_t yFromX = -mulShr(sh, X, 15);
    bool arcade = arcadeHandling() && p.speedMag > 2500;
    if (arcade) {
        xFromY *= 2;
        yFromY *= 2;
        // Force along the car counts double only where it works against the motion, as in braking:
        // -300 against a positive velocity becomes -600. Zero is left out because it would pass
        // for a positive sign.
        if ((xFromX < 0) != (p.vel16X < 0) && xFromX != 0 && p.vel16X != 0) xFromX *= 2;
        if ((yFromX < 0) != (p.vel16Y < 0) && yFromX != 0 && p.vel16Y != 0) yFromX *= 2;
    }
    p.vel16X += (xFromX + xFromY) * 512 / m;
    p.vel16Y += (yFromY + yFromX) * 512 / m;

    int64_t moment = static_cast<int64_t>(latRear) * s.rearAxleTerm +
                     static_cast<int64_t>(longB) * s.sideBTerm -
                     static_cast<int64_t>(latFront) * s.frontAxleTerm -
                     static_cast<int64_t>(longA) * s.sideATerm;
    int32_t yaw = static_cast<int32_t>(moment / m);
    p.yawRate += arcade ? 2 * yaw : yaw;

    // During the launch phase a turned wheel builds up slideYaw. At speedMag 4800 and relHeading 0
    // a run adds 6000 / 60 * 250 / 128 = 195. The bound is tested before the step, so slideYaw can
    // end up one step past 2000.
    if (p.launch > 0 && iabs(p.steerAngle) > 200) {
        int32_t rel = static_cast<int32_t>(p.relHeading);
        int32_t relMag = rel < 0 ? -(rel >> 26) : (rel >> 26);
        int32_t v = (p.speedMag + 1200) / 60 * (relMag + 250) / 128;
        if (p.steerAngle < 0) {
            if (p.slideYaw >= -1999) p.slideYaw -= v;
        } else if (p.slideYaw < 2000) {
            p.slideYaw += v;
        }
    } else if (iabs(p.steerAngle) <= 200) {
        p.slideYaw -= p.slideYaw / 8;
    }
}
