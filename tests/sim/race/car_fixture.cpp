/*
 * Drives the player's car round a track with scripted controls. Set-up starts the error, file and
 * library layers on a home folder, then writes and loads the oval and places the car; tear-down
 * closes the layers in reverse. driveRace() and driveAt() choose the pedals from the speed and
 * hand each single step to driveLine(), which steers for a point ahead and calls step(). The
 * steering correction in s_steerCommand outlives these calls, so placeCar() has to clear it for a
 * new run.
 */
#include "tests/sim/race/car_fixture.h"

#include "platform/vexcore/vexcore.h"

#include <cmath>
#include <cstdlib>

namespace {

// Sum of past yaw errors. It cannot be a local of driveLine(), because the other drivers call that
// for one step at a time and the sum would restart on each.
double s_steerCommand = 0;

// Finds the control input that gives a wanted steering angle, taking the angle to grow with the
// square of the input and to shrink with speed. At rest with a lock of 20, gain is 12000, so an
// angle of 100 gives h2 = 26214 and an input of -161. The sign flips because positive angles need
// negative input.
int32_t inputForAngle(double angle) {
    double lock = imax(setupSteeringLock(), g_phys.speedMag < 1200 ? 20 : 0);
    double gain = 86400000.0 / (imax(g_phys.speedMag, 0) + 9000) + 2400;
    double h2 = std::fabs(angle) * 15.0 / lock * 4194304.0 / gain;
    double h = std::min(1024.0, std::sqrt(h2));
    return static_cast<int32_t>(angle > 0 ? -h : h);
}

} // namespace

void CarOnOval::SetUp() {
    char tmpl[] = "/tmp/car_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    startHome(tmpl);
    // Marks the folder as one TearDown() may delete. Tests that call startHome() on an existing
    // folder leave this false and keep their files.
    ownHome = true;
    loadTrack();
}

void CarOnOval::startHome(const std::filesystem::path& folder) {
    appWireLayers(); // the race's events reach sound and the spotter, as in the program
    home = folder;
    setenv("SORVIK_HOME", home.c_str(), 1);
    ASSERT_TRUE(errBegin());
    ASSERT_TRUE(fileBegin());
    ASSERT_TRUE(libfileBegin(nullptr));
    g_weather = WeatherRecord{};
    g_weather.temperature = 800;
    arcadeModeSet(0);
    setupDefaults();
}

void CarOnOval::TearDown() {
    g_playerCar = nullptr;
    trackFreeTrk();
    libfileEnd();
    fileEnd();
    errEnd();
    if (ownHome) std::filesystem::remove_all(home);
}

void CarOnOval::loadTrack() {
    ASSERT_TRUE(writeOvalTrk((home / "oval.trk").string(), shape));
    ASSERT_TRUE(libfileSetDrive(homedrivenum));
    // The track is written by its full path but loaded by its bare name, so the current drive and
    // folder must point at the home first.
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(trackLoadTrk("oval.trk"));
    length = trackLength();
    placeCar(200000, 0);
}

void CarOnOval::placeCar(int32_t d, int32_t l) {
    car = RaceCar{};
    car.slot = 1;
    car.distance = d;
    car.lateral = l;
    car.rideHeight = 15427;
    // The position reaches the physics only through g_playerCar, so the car must be filled in and
    // pointed at before playerPhysicsInit().
    g_playerCar = &car;
    playerPhysicsInit();
    g_controlValues = ControlValues{};
    controls(0, 0, 0);
    s_steerCommand = 0;
}

void CarOnOval::controls(int32_t steer, int32_t throttle, int32_t brake) {
    ControlValues& cv = g_controlValues;
    cv.steerInput = steer;
    cv.throttleInput = throttle;
    cv.brakeInput = brake;
    cv.reverseInput = 0;
    cv.shiftUpInput = cv.shiftDownInput = -1;
    for (int32_t& g : cv.gearInput) g = -1;
}

void CarOnOval::step(int n) {
    for (int i = 0; i < n; i++) {
        playerPhysicsStep();
        car.distance = g_phys.distance;
        car.lateral = g_phys.lateral;
        car.heading = g_phys.relHeading;
        car.speed = playerForwardSpeed();
    }
}

int32_t CarOnOval::lateralAt(int32_t d, int32_t lat) const {
    if (followLine < 0 || length <= 0) return lat;
    d %= length;
    // The remainder of a negative distance is negative, so one length is added: with a length of
    // 1000, -100 becomes 900.
    return lineLateralAt(followLine, d < 0 ? d + length : d);
}

double CarOnOval::curvatureAt(int32_t d, int32_t lat) const {
    if (followLine >= 0) {
        // The line's own bend through three of its points, rows apart: a line's lookup
        // steps within each row.
        TrackPose p[3];
        for (int i = 0; i < 3; i++) {
            // Rounds down to the start of a row of 65536 units and takes points four rows before
            // and after it.
            const int32_t x = (d & ~0xFFFF) + (i - 1) * 4 * 65536;
            DtoXYZ(&p[i], x, lateralAt(x, lat));
        }
        const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y;
        const double bx = p[2].x - p[1].x, by = p[2].y - p[1].y;
        const double cross = ax * by - ay * bx;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        const double lc = std::hypot(p[2].x - p[0].x, p[2].y - p[0].y);
        // Twice the cross product over the three side lengths is the curvature of the circle
        // through the points, signed by the side it bends to. Coinciding points count as straight.
        return la > 0 && lb > 0 && lc > 0 ? 2 * cross / (la * lb * lc) : 0;
    }
    TrackPose a, b;
    DtoXYZ(&a, d - 30000, lat);
    DtoXYZ(&b, d + 30000, lat);
    // A full turn is 2^32, and the signed cast keeps the difference right where the heading wraps.
    // A change of 2^26, 1/64 turn, over 60000 units gives about 1.6e-6.
    return static_cast<int32_t>(b.heading - a.heading) / 4294967296.0 * 2 * M_PI / 60000.0;
}

double CarOnOval::cornerSpeedAt(int32_t d, int32_t lat) const {
    double k = std::fabs(curvatureAt(d, lat));
    TrackPose p;
    DtoXYZ(&p, d, lateralAt(d, lat));
    double bank = static_cast<int32_t>(p.bank) / 4294967296.0 * 2 * M_PI;
    // Tyres give about half a g without sliding; the banking adds its share of gravity.
    double lateral = 853.0 * (cornerGrip + std::fabs(std::sin(bank)));
    // From v * v * k = lateral acceleration. A nearly straight stretch gets a huge speed instead
    // of a division by zero.
    return k < 1e-9 ? 1e9 : std::sqrt(lateral / k);
}

void CarOnOval::driveLine(int32_t lat, int32_t throttle, int32_t brake, int n) {
    for (int i = 0; i < n; i++) {
        double v = std::max(speed(), 0);
        double look = followLine >= 0 ? std::max(200000.0, v * 10.0) : std::max(300000.0, v * 20.0);
        TrackPose target;
        const int32_t ahead = distance() + static_cast<int32_t>(look);
        DtoXYZ(&target, ahead, lateralAt(ahead, lat));
        double heading = g_phys.worldHeading / 4294967296.0 * 2 * M_PI;
        double alpha = std::atan2(target.y - g_phys.y, target.x - g_phys.x) - heading;
        alpha = std::remainder(alpha, 2 * M_PI);
        // Curvature of the arc that leaves along the car's heading and passes through the target
        // point.
        double k = 2 * std::sin(alpha) / look;
        double wantYaw = k * v * 65536.0 / (2 * M_PI);
        // Kinematic steering for the curvature, corrected for the car's own understeer.
        double kinematic = k * 61711.0 * 65536.0 / (2 * M_PI);
        double yawError = wantYaw - g_phys.prevYawRate;
        // The clamp keeps the sum from winding up while the car cannot follow.
        s_steerCommand = std::clamp(s_steerCommand + yawError * 0.05, -800.0, 800.0);
        double angle = std::clamp(kinematic + yawError * 0.8 + s_steerCommand, -1600.0, 1600.0);
        if (g_phys.speedMag < 1500) angle = kinematic;
        controls(inputForAngle(angle), throttle, brake);
        step();
    }
}

void CarOnOval::driveAt(int32_t lat, int32_t target, int n) {
    for (int i = 0; i < n; i++) {
        int32_t v = speed();
        int32_t throttle = std::clamp((target - v) / 4, 0, 1024);
        // Between the target and 3000 above it both pedals are released, so the car coasts instead
        // of switching between them.
        int32_t brake = v > target + 3000 ? std::clamp((v - target) / 8, 0, 1024) : 0;
        driveLine(lat, throttle, brake, 1);
    }
}

int32_t CarOnOval::raceSpeed(int32_t lat) const {
    double best = 1e9;
    for (int32_t x = 0; x <= 8000000; x += 200000) {
        double vmax = cornerSpeedAt(distance() + x, lat);
        // Highest speed now from which braking at brakeDecel still meets the limit x ahead. A
        // limit of 50000 at 2000000 units allows sqrt(2.5e9 + 1e9), about 59161.
        best = std::min(best, std::sqrt(vmax * vmax + 2.0 * brakeDecel * x));
    }
    return static_cast<int32_t>(std::min(best, 1e9));
}

void CarOnOval::driveRace(int32_t lat, int n) {
    for (int i = 0; i < n; i++) {
        int32_t v = speed(), target = raceSpeed(lat);
        int32_t throttle = v < target - 1500 ? 1024 : std::clamp((target - v) / 2, 0, 1024);
        // Ease off when the rear tyres slide.
        int32_t rearSlip = std::max(iabs(angle16(g_phys.wheel[0].slipAngle)),
                                    iabs(angle16(g_phys.wheel[1].slipAngle)));
        // Full throttle up to a slip of 600, half at 850, none from 1100.
        if (g_phys.speedMag > 1500) throttle = throttle * std::clamp(1100 - rearSlip, 0, 500) / 500;
        int32_t brake = v > target + 1500 ? std::clamp((v - target) / 4, 0, 1024) : 0;
        driveLine(lat, throttle, brake, 1);
    }
}
