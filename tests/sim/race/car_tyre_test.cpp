// Tyres and surfaces: the surface handlers, the rubber build-up, wear, blow-outs and the
// grip terms of the player's tyres.
#include "tests/sim/race/phys_fresh.h"

#include <gtest/gtest.h>

namespace {

// The tests write wheel fields straight into the shared g_phys, call one handler or stage, and
// read the results back from the same struct. physicsFresh runs before each test, so a value set
// in one test does not carry into the next.
class Tyres : public ::testing::Test {
protected:
    void SetUp() override { physicsFresh(); }
    struct Result {
        int32_t value, bump, drag, offTrack;
    };
    // The handler takes d and l first and the wheel last, and reports bump, drag and offTrack
    // through pointers. The zeroed Result means an output the handler leaves unwritten reads as 0.
    Result surface(SurfaceHandler h, int32_t wheel = 0, int32_t d = 0, int32_t l = 0) {
        Result r{};
        r.value = h(d, l, &r.bump, &r.drag, &r.offTrack, wheel);
        return r;
    }
};

TEST_F(Tyres, LengthEstimate) {
    EXPECT_EQ(physLength(0, 0), 0);
    EXPECT_EQ(physLength(3, 4), 5);
    // The squares add up to 2,500,000,000, more than a signed 32-bit integer holds, so this case
    // fails if the sum is kept in int32_t.
    EXPECT_EQ(physLength(-30000, 40000), 50000);
    EXPECT_EQ(physLength(0, -700), 700);
    EXPECT_NEAR(physLength(1000, 1), 1000, 1);
}

TEST_F(Tyres, SurfaceClassesSelectTheirHandlers) {
    // The cases are the two ends of each band of classes: 0 to 7, then bands of four up to 27.
    // Values outside them, 28 and -1, fall back to surfaceTrack0.
    const struct {
        int32_t cls;
        SurfaceHandler handler;
    } cases[] = {{0, surfaceOffTrack3},  {7, surfaceOffTrack3}, {8, surfaceOffTrack4},
                 {11, surfaceOffTrack4}, {12, surfaceTrack2},   {15, surfaceTrack2},
                 {16, surfaceTrack1},    {19, surfaceTrack1},   {20, surfaceTrack0},
                 {23, surfaceTrack0},    {24, surfaceTrack2},   {27, surfaceTrack2},
                 {28, surfaceTrack0},    {-1, surfaceTrack0}};
    for (const auto& c : cases) EXPECT_EQ(surfaceHandlerOf(c.cls), c.handler) << c.cls;
}

// The handlers compare their own surface with the surfaceState left by the previous call, so the
// order of the calls matters. A change of surface gives an edge bump and a higher drag for one
// call; staying on it gives the steady values.
TEST_F(Tyres, SurfaceTransitions) {
    PhysWheel& w = g_phys.wheel[1];
    w.surfaceState = 0;
    Result r = surface(surfaceOffTrack3, 1, 4096 * 5, 1024 * 7);
    EXPECT_EQ(r.value, 13107);
    EXPECT_EQ(r.bump, -2000);
    EXPECT_EQ(r.drag, 3000);
    EXPECT_EQ(r.offTrack, 1);
    EXPECT_EQ(w.surfaceState, 3);
    r = surface(surfaceOffTrack3, 1, 2048 * 5, 1024 * 7);
    EXPECT_EQ(r.value, 32767);
    // The steady bump comes from the table: d counts in steps of 2048 and l in steps of 1024, so
    // 10240 and 7168 give index 5 + 7 = 12.
    EXPECT_EQ(r.bump, surfaceBumpAt(5 + 7));
    EXPECT_EQ(r.drag, 1500);

    r = surface(surfaceTrack0, 1);
    EXPECT_EQ(r.bump, 2000);
    EXPECT_EQ(r.drag, 3000);
    EXPECT_EQ(r.offTrack, 0);
    r = surface(surfaceTrack0, 1);
    EXPECT_EQ(r.bump, 0);
    EXPECT_EQ(r.drag, 0);

    r = surface(surfaceOffTrack4, 1);
    EXPECT_EQ(r.drag, 12000);
    EXPECT_EQ(r.value, 13107);
    r = surface(surfaceOffTrack4, 1);
    EXPECT_EQ(r.drag, 6000);
    EXPECT_EQ(r.value, 45000);
    r = surface(surfaceTrack1, 1); // from state 4: no bump
    EXPECT_EQ(r.bump, 0);
    // State 3 is forced again because the previous call has already moved the wheel onto the
    // track. Coming back through surfaceTrack1 or surfaceTrack2 bumps 800, against 2000 through
    // surfaceTrack0.
    w.surfaceState = 3;
    r = surface(surfaceTrack1, 1);
    EXPECT_EQ(r.bump, 800);
    w.surfaceState = 3;
    r = surface(surfaceTrack2, 1);
    EXPECT_EQ(r.bump, 800);
    EXPECT_EQ(r.value, 57000);
}

TEST_F(Tyres, BumpTableStaysInRange) {
    const int32_t head[8] = {60, 46, 178, -10, -25, -117, 67, -40};
    for (int i = 0; i < 8; i++) EXPECT_EQ(surfaceBumpAt(i), head[i]);
    int32_t lo = 0, hi = 0;
    for (int i = 0; i < 256; i++) {
        lo = std::min(lo, surfaceBumpAt(i));
        hi = std::max(hi, surfaceBumpAt(i));
    }
    EXPECT_EQ(lo, -850);
    EXPECT_EQ(hi, 877);
    // The index wraps over the 256 entries, so -1 reads the last one instead of memory before the
    // table.
    EXPECT_EQ(surfaceBumpAt(-1), surfaceBumpAt(255));
}

TEST_F(Tyres, RubberBuildUpFallsOffTrackAndGrowsBack) {
    PhysWheel& w = g_phys.wheel[2];
    w.buildUp = 0xFFFF;
    w.trackGrip = 62258;
    // A zone holds (degrees F + 459) * 32. This one is 21091; the handler first cools it by 3 to
    // 21088, which is exactly 200 degrees, and the loss is 4 * 200 = 800.
    w.zone[1] = (200 + 459) * 32 + 3; // 200 degrees F once cooled: 800 a step
    w.surfaceState = 3;
    surface(surfaceOffTrack3, 2);
    EXPECT_EQ(w.buildUp, 0xFFFF - 800);
    EXPECT_EQ(w.trackGrip, 62258 - 800);
    for (int i = 0; i < 100; i++) surface(surfaceOffTrack3, 2);
    // The loss stops once buildUp is at or below 49551. The last step may overshoot that floor,
    // but by less than one step of 800, hence the two bounds.
    EXPECT_LE(w.buildUp, 49551);
    EXPECT_GT(w.buildUp, 49551 - 800);
    int32_t held = w.buildUp;
    surface(surfaceOffTrack3, 2);
    EXPECT_EQ(w.buildUp, held);

    // On the track the rubber grows by 128 times wearMagnitude, here 1280 a step, until buildUp
    // reaches 0xFFFF and trackGrip is back at 62258.
    w.wearMagnitude = 10;
    Result r = surface(surfaceTrack0, 2);
    EXPECT_EQ(w.buildUp, held + 1280);
    EXPECT_EQ(r.value, w.buildUp);
    for (int i = 0; i < 100; i++) r = surface(surfaceTrack1, 2);
    EXPECT_EQ(w.buildUp, 0xFFFF);
    EXPECT_EQ(w.trackGrip, 62258);
    EXPECT_EQ(r.value, 62258);
}

TEST_F(Tyres, OffTrackCoolsOnlyHotTread) {
    PhysWheel& w = g_phys.wheel[0];
    w.zone[0] = 18553;
    w.zone[1] = 20000;
    w.zone[2] = 19000;
    w.buildUp = 0; // no rubber to lose
    surface(surfaceOffTrack3, 0);
    EXPECT_EQ(w.zone[0], 18553);
    // The zones cool at different rates, the middle one by 3 and zone 2 by 4, while 18553 in zone
    // 0 is already too cool to lose anything.
    EXPECT_EQ(w.zone[1], 19997);
    EXPECT_EQ(w.zone[2], 18996);
}

TEST_F(Tyres, BlowOutCallsTheCrewOnce) {
    PhysWheel& w = g_phys.wheel[3];
    w.life = 10;
    w.slipWork = 40000000;
    w.tempCount = 1;
    tyreTempStage();
    EXPECT_TRUE(g_phys.flags & (1u << 3));
    EXPECT_EQ(g_phys.lostTyre[1], 1);
    EXPECT_EQ(g_phys.rumble, 127);
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(g_phys.lastCrewCall, 0);
    // The count is put back to 1 so the second call starts as the first did; the tyre is already
    // flagged lost, and the crew is not called again.
    w.tempCount = 1;
    tyreTempStage();
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(tireWearPercent(0), 0); // row 0 is wheel 3
    // Starting from -1 shows that the zeros below are written by playerTireTemps and not left
    // over.
    int32_t a = -1, b = -1, c = -1;
    playerTireTemps(0, &a, &b, &c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    // A new tyre.
    tyreFit3();
    EXPECT_FALSE(g_phys.flags & (1u << 3));
    EXPECT_EQ(g_phys.lostTyre[1], 0);
    EXPECT_EQ(tireWearPercent(0), 100);
    playerTireTemps(0, &a, &b, &c);
    EXPECT_EQ(b, 120);
}

TEST_F(Tyres, WheelFailureOnlyForThePlayersCar) {
    RaceCar other{};
    wheelFail1(&other);
    EXPECT_EQ(g_phys.flags, 0u);
    RaceCar mine{};
    g_playerCar = &mine;
    wheelFail1(&mine);
    // The second failure of the same wheel must not add a crew call.
    wheelFail1(&mine);
    EXPECT_TRUE(g_phys.flags & 2u);
    EXPECT_EQ(g_phys.crewCalls, 1);
    EXPECT_EQ(g_phys.lastCrewCall, 1);
    EXPECT_EQ(g_phys.wheel[1].life, 0);
    // mine is a local, so the global pointer is cleared before it goes out of scope.
    g_playerCar = nullptr;
}

TEST_F(Tyres, WornTyreKeepsTwoThirdsOfItsGrip) {
    PhysWheel& w = g_phys.wheel[0];
    EXPECT_EQ(tyreWearGrip(w), 65535);
    w.life = 0;
    // Full wear takes 22000 off 65535, leaving 43535. The tolerance covers the rounding of the
    // integer divisor.
    EXPECT_NEAR(tyreWearGrip(w), 43535, 100);
    // A small capacity would make the divisor zero: the same curve without it.
    for (int32_t capacity : {100 << 16, 147 << 16, 1 << 16, 0}) {
        w.capacity = capacity;
        int64_t cap = capacity >> 16;
        // With 147, cap * cap is 21609 and the division by 22000 gives 0, as it does for the other
        // capacities here. A capacity of 0 has no wear to measure and keeps full grip.
        w.wearDivisor = static_cast<int32_t>(cap * cap / 22000);
        w.life = capacity;
        EXPECT_EQ(tyreWearGrip(w), 65535) << capacity;
        w.life = 0;
        EXPECT_NEAR(tyreWearGrip(w), capacity ? 43535 : 65535, 1) << capacity;
    }
}

TEST_F(Tyres, LoadFactorFallsWithLoad) {
    // 8492 and 8493 are the two sides of the point where the factor reaches 0; 20000 shows it is
    // held there and does not go negative.
    const struct {
        int32_t load, factor;
    } cases[] = {{0, 65535}, {2385, 58026}, {8492, 23}, {8493, 0}, {20000, 0}};
    for (const auto& c : cases) {
        for (PhysWheel& w : g_phys.wheel) w.load = c.load;
        loadsAeroStage();
        EXPECT_EQ(g_phys.wheel[0].loadFactor, c.factor) << c.load;
        EXPECT_EQ(g_phys.wheel[0].gripFactor, c.factor) << c.load;
    }
}

TEST_F(Tyres, PressingIntoTheTrackLoadsTheTyres) {
    // The last movement (previous minus new position) against the track's up vector.
    const Fixed30 one = 1 << 30, s20 = 367240806, c20 = 1008982308; // sin and cos of 20 degrees
    const struct {
        int32_t dx, dz;
        Fixed30 upX, upZ;
        int32_t loadSign, pushSign;
    } cases[] = {
        {0, 6000, 0, one, 1, 0},     // sank a foot: heavier
        {0, -6000, 0, one, -1, 0},   // rose a foot: lighter
        {6000, 0, s20, c20, 1, 1},   // slid into a banked surface: heavier, pushed back out
        {-6000, 0, s20, c20, -1, 0}, // slid away from it: lighter, the motion kept
    };
    for (const auto& c : cases) {
        PlayerPhysics& p = g_phys;
        p.x = p.y = p.z = 0;
        // The new position is 0, so the previous one is the movement itself. Its dot product with
        // up decides the sign: 6000 * sin 20 is about 2052, into the surface.
        p.prevX = c.dx;
        p.prevY = 0;
        p.prevZ = c.dz;
        p.up[0] = c.upX;
        p.up[1] = 0;
        p.up[2] = c.upZ;
        p.vel16X = p.vel16Y = 0;
        loadsAeroStage();
        const int32_t weight = (p.totalWeight * 55) >> 7;
        EXPECT_EQ(p.totalLoad > weight, c.loadSign > 0) << c.dx << " " << c.dz;
        EXPECT_EQ(p.totalLoad < weight, c.loadSign < 0) << c.dx << " " << c.dz;
        EXPECT_EQ(p.vel16X > 0, c.pushSign > 0) << c.dx << " " << c.dz;
        EXPECT_EQ(p.vel16Y, 0);
    }
}

TEST_F(Tyres, FrontTyreWorksAlikeSlidingEitherWay) {
    for (int32_t side : {1, -1}) {
        // Fresh physics for the second side, so that slipWork and the rest do not start from the
        // first side's results.
        physicsFresh();
        PhysWheel& w = g_phys.wheel[2];
        w.latSlip = 800 * side;
        w.forceLat = -1500 * side;
        w.forceLong = -300;
        w.load = 2000;
        w.longVel = 5000;
        w.resistance = 2400;
        wheelDamageStage();
        // This is 9600000 >> 16 = 146. The friction sum is then 1200000 + 446 * 800 + 1460000 =
        // 3016800, and >> 13 gives 368 for both sides.
        const int32_t drag = (2 * 2400 * 2000) >> 16;
        EXPECT_EQ(w.slipWork, 300u * 800 + 800u * 1500) << side;
        EXPECT_EQ(w.frictionPower, (800 * 1500 + (300 + drag) * 800 + drag * 5000 * 2) >> 13)
            << side;
    }
}

TEST_F(Tyres, GripCurves) {
    tyreCurvesSelect(false);
    EXPECT_EQ(tyreGripCurveValue(0, 0), 0);
    EXPECT_EQ(tyreGripCurveValue(0, 256), 16196);
    // 256 is one table step, so 128 lies halfway and gives half of 16196: the curve is
    // interpolated linearly.
    EXPECT_EQ(tyreGripCurveValue(0, 128), 8098);
    EXPECT_EQ(tyreGripCurveValue(2, 9 * 256), 65414);
    EXPECT_EQ(tyreGripCurveValue(2, 16384), 48856);
    tyreCurvesSelect(true);
    EXPECT_EQ(tyreGripCurveValue(0, 6 * 256), 49150);
    EXPECT_EQ(tyreGripCurveValue(0, 10 * 256), 48000);
    EXPECT_EQ(tyreGripCurveValue(0, 40 * 256), 35000);
    EXPECT_EQ(tyreGripCurveValue(2, 11 * 256), 46500);
    EXPECT_EQ(tyreGripCurveValue(2, 40 * 256), 30000);
    // The selected curve set is put back so that it does not stay switched for code that runs
    // later.
    tyreCurvesSelect(false);
}

TEST_F(Tyres, TractionCircleOfComputerCars) {
    // 913 * 913 * 49 >> 16 is 623, and 66158 - 623 = 65535, so at zero the result is just under 1
    // << 30.
    EXPECT_EQ(tractionCircle(0), (66158 - ((913 * 913 * 49) >> 16)) << 14);
    EXPECT_EQ(tractionCircle(4000000), 0);
    EXPECT_GT(tractionCircleArcade(4000000), 0);
    // The arcade curve levels off above zero by 200000, where the normal one goes down to 0 for
    // large input.
    EXPECT_EQ(tractionCircleArcade(4000000), tractionCircleArcade(200000));
    EXPECT_GT(tractionCircle(2000), tractionCircle(3000));
}

} // namespace
