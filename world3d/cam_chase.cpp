// The driving view's chase camera: behind the player's car along a heading that lags the
// car's direction of travel by speed, moved once per simulation step and drawn halfway
// between two steps on the frame after a step.
#include "world3d/world3d.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

// back is negative to stand behind the car, up is the height above the track, and aim is the size
// camAimAt fits into the view. The zeros of mode 0 keep the table indexed by view mode.
struct ChaseOffsets {
    int32_t back, up, aim;
};
const ChaseOffsets kOffsets[3] = {{0, 0, 0}, {-120000, 48000, 108000}, {-210000, 90000, 156000}};

constexpr int32_t FULL_TURN_SPEED = 17579;
constexpr int32_t CRAWL_SPEED = 586;
constexpr BinaryAngle COCKPIT_FIELD = 0x37777777u;

// A step writes current, chaseViewSavePrevious keeps the step before it, chaseViewInterpolate
// blends both into drawing, and chaseViewApply copies that to rendered for the readers.
struct Chase {
    BinaryAngle lagged = 0;
    CameraRecord current{}, previous{}, drawing{}, rendered{};
    int32_t renderedChase = 0;
    bool reset = true;
} s;

int32_t viewMode(void) {
    const int32_t m = g_gameOptions.viewMode;
    return m >= 0 && m <= 2 ? m : 0;
}

// Unsigned steps wrap instead of overflowing, and the signed difference takes the short way round
// for angles: halfway from 0xFFFFFFF0 to 0x10 is 0.
int32_t halfway(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(int32_t(uint32_t(b) - uint32_t(a)) / 2));
}

} // namespace

// The field of view is twice the angle that size covers at the target's distance, so a distance
// equal to size gives 90 degrees. Distances are capped to fit a signed int.
void camAimAt(CameraRecord* c, int32_t dx, int32_t dy, int32_t dz, int32_t size) {
    const uint32_t h = fixHypot(dx, dy);
    const int32_t hh = h > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(h);
    c->heading = fixAtan2(dx, dy);
    c->pitch = fixAtan2(hh, dz);
    c->roll = 0;
    const uint32_t r = fixHypot(hh, dz);
    c->fieldOfView = 2 * fixAtan2(r > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(r), size);
}

BinaryAngle chaseViewFieldOfView(void) {
    const int32_t m = viewMode();
    if (m == 0) return COCKPIT_FIELD;
    const ChaseOffsets& o = kOffsets[m];
    return 2 * fixAtan2(int32_t(fixHypot(o.back, o.up)), o.aim);
}

bool chaseViewIsOn(void) {
    return viewMode() != 0;
}

void chaseViewReset(void) {
    s.lagged = playerPoseBlock()->heading;
    s.reset = true;
}

void chaseViewCycle(void) {
    g_gameOptions.viewMode = (viewMode() + 1) % 3;
    chaseViewReset();
}

void chaseViewUpdate(void) {
    const PlayerPoseBlock& car = *playerPoseBlock();
    ChaseInput in{
        car.x, car.y, car.z, car.heading, 0, 0, g_playerCar ? g_playerCar->sectionHint : 0};
    playerWorldVelocity(&in.vx, &in.vy);
    chaseViewUpdateFrom(in);
}

void chaseViewUpdateFrom(const ChaseInput& car) {
    const int32_t m = viewMode();
    if (m == 0) return;
    const uint32_t speed = fixHypot(car.vx, car.vy);
    BinaryAngle target = fixAtan2(car.vx, car.vy);
    int32_t percent = 100;
    if (speed <= uint32_t(FULL_TURN_SPEED)) {
        // Up to FULL_TURN_SPEED the heading closes only part of the gap each step: 10 percent at
        // rest, 40 at a speed of 5860.
        percent = int32_t(speed * 3 / CRAWL_SPEED) + 10;
        // At a crawl the direction of travel says little, so the car's own heading is followed.
        if (speed < uint32_t(CRAWL_SPEED)) target = car.heading;
    }
    // The signed difference turns the short way: from 350 to 10 degrees it is +20, not -340.
    s.lagged += BinaryAngle(fixMulDiv(int32_t(target - s.lagged), percent, 100));
    const ChaseOffsets& o = kOffsets[m];
    const int32_t dx = fixMul30(o.back, fixCos(s.lagged));
    const int32_t dy = fixMul30(o.back, fixSin(s.lagged));
    CameraRecord& c = s.current;
    c.x = car.x + dx;
    c.y = car.y + dy;
    TrackCoord at{};
    // The height is taken from the track beneath the camera itself, so it follows the road where
    // it stands, not where the car is.
    const int32_t section = XYZtoDSearch(car.section, &at, c.x, c.y, car.z);
    TrackPose under{};
    DtoXYZSection(section, &under, at.distance, at.lateral);
    c.z = under.z + o.up;
    camAimAt(&c, -dx, -dy, car.z - c.z, o.aim);
}

void chaseViewSavePrevious(void) {
    s.previous = s.current;
}

void chaseViewInterpolate(void) {
    // After a reset the previous record may belong to another view, so current is used unblended
    // once.
    if (s.reset) {
        s.drawing = s.current;
        s.reset = false;
        return;
    }
    const CameraRecord& a = s.previous;
    const CameraRecord& b = s.current;
    CameraRecord& d = s.drawing;
    d.x = halfway(a.x, b.x);
    d.y = halfway(a.y, b.y);
    d.z = halfway(a.z, b.z);
    d.heading = BinaryAngle(halfway(int32_t(a.heading), int32_t(b.heading)));
    d.pitch = BinaryAngle(halfway(int32_t(a.pitch), int32_t(b.pitch)));
    d.roll = BinaryAngle(halfway(int32_t(a.roll), int32_t(b.roll)));
    d.fieldOfView = BinaryAngle(halfway(int32_t(a.fieldOfView), int32_t(b.fieldOfView)));
}

void chaseViewRestorePrevious(void) {
    // Copies current, not previous: the view then shows the step's own camera without blending.
    s.drawing = s.current;
}

void chaseViewApply(void) {
    const int32_t m = viewMode();
    if (m != 0) {
        s.rendered = s.drawing;
        s.renderedChase = m;
    } else {
        s.renderedChase = 0;
    }
    s.rendered.fieldOfView = s.drawing.fieldOfView;
}

const CameraRecord* chaseViewCamera(int32_t* chase) {
    if (chase) *chase = s.renderedChase;
    return &s.rendered;
}
