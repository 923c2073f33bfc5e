// The arcade driving aids: one switch for friendlier tyres, a softer rev limiter, stronger
// yaw, tighter spin detection, softer collisions, and the steering filter that helps a
// digital steering input along the race line.
#include "sim/race/race_local.h"

#include "core/core_session.h"
#include "core/core_text.h"
#include "sim/data/data.h"

namespace {

struct ArcadeFlags {
    int16_t master;
    int16_t a, b, c, d, e;
    int16_t plainFailure;
};
ArcadeFlags s_arcade = {0, 0, 0, 0, 0, 0, 1};

bool masterAnd(int16_t flag) {
    return s_arcade.master != 0 && flag != 0;
}

} // namespace

void arcadeModeSet(int32_t on) {
    int16_t v = on ? 1 : 0;
    s_arcade.master = static_cast<int16_t>(on);
    s_arcade.a = s_arcade.b = s_arcade.c = s_arcade.d = s_arcade.e = v;
    s_arcade.plainFailure = static_cast<int16_t>(1 - v);
}

bool arcadeModeActive(void) {
    return masterAnd(s_arcade.c) && netRole() == NET_SINGLE;
}

int32_t arcadeBodyBlend(void) {
    return masterAnd(s_arcade.a) ? 90 : 75;
}

int32_t arcadeYawImpulse(int32_t impulse, int32_t lever) {
    bool aids = masterAnd(s_arcade.b);
    int64_t limit = aids ? 21787 : 31125;
    int64_t divisor = aids ? 462 : 231;
    int64_t square = limit * limit;
    int64_t coarse = static_cast<int64_t>(impulse >> 8) * (lever >> 8);
    if ((coarse < 0 ? -coarse : coarse) > (square >> 16)) {
        bool negative = (impulse < 0) != (lever < 0);
        return static_cast<int32_t>(negative ? -square : square);
    }
    return static_cast<int32_t>(static_cast<int64_t>(impulse) * 256 * lever / divisor);
}

BinaryAngle arcadeSpinAngle(void) {
    return masterAnd(s_arcade.b) ? 119304647u : 178956970u;
}

bool arcadeFailureCheck(void) {
    return (randomNext() >> 8) % 1800000 <= 50;
}

bool arcadeHandling(void) {
    return masterAnd(s_arcade.d);
}

bool arcadeRevLimiter(void) {
    return s_arcade.e != 0;
}

bool steerClamp(int32_t* angle) {
    if (*angle > 1600) {
        *angle = 1600;
        return true;
    }
    if (*angle < -1600) {
        *angle = -1600;
        return true;
    }
    return false;
}

int32_t steeringAssist(int32_t angle, int32_t input, int32_t rate, int32_t returnFactor) {
    int32_t d = g_phys.distance;
    const RaceCar* car = physCar();
    int32_t carLatSpeed = car ? car->lateralSpeed : 0;
    int32_t e = carLatSpeed - lineLatSpeedAt(LINE_RACE, d);
    int32_t f = iabs(e);
    int32_t g = g_phys.lateral - lineLateralAt(LINE_RACE, d);
    int32_t m = iabs(g);

    int32_t help = f < 5000 ? (5000 - f) * 25 / 5000 : 0;
    if (m < 60000)
        help += (60000 - m) * 25 / 60000;
    else if ((input < 0 && g > 0) || (input > 0 && g < 0))
        help += 25;
    // A negative input steers toward positive laterals.
    if ((input < 0 && e > 0) || (input > 0 && e < 0))
        help += f <= 10000 ? (500000 - 50 * f) / 10000 : 50;

    int32_t c =
        input != 0 ? static_cast<int32_t>(static_cast<int64_t>(rate) * (help + 150) / 250) : 0;
    if (input < 0)
        angle += c;
    else if (input > 0)
        angle -= c;

    int32_t pull = static_cast<int32_t>(static_cast<int64_t>(returnFactor) *
                                        ((f < 60000 ? 100 : 0) + (m < 60000 ? 350 : 300)) / 450);
    if (c > 0) pull = imin(pull, c - 200);
    // A held key's push (a pull below zero) turns the wheel toward the key's side. Taken
    // away from the centre it would hold a wheel that is still on the other side there,
    // and at low speed (a small step) the opposite key could never bring it back.
    const bool otherSide = (input < 0 && angle <= 0) || (input > 0 && angle >= 0);
    if (pull < 0 && otherSide) {
        angle += input < 0 ? -pull : pull;
        return imax(-1600, imin(angle, 1600));
    }
    int32_t magnitude = iabs(angle) - pull;
    if (magnitude < 0) return 0;
    magnitude = imin(magnitude, 1600);
    return angle < 0 ? -magnitude : magnitude;
}
