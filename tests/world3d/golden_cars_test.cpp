// Golden frames of the cars on the sample 1.5-mile oval through libvexsoft.so at 640 x 480:
// a pack from the chase camera, a damaged car trailing smoke, the pace car with its light
// bar lit, and the three mirrors and the wide mirror of the cockpit view. Each frame is
// saved as a PNG beside the test for a person to look at and compared with its stored hash
// (tests/world3d/golden.txt); SORVIK_UPDATE_GOLDEN=1 stores the hashes of this run instead.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/pit_local.h"
#include "sim/race/race.h"
#include "tests/world3d/w3d_cars.h"
#include "tests/world3d/w3d_golden.h"
#include "tests/world3d/w3d_scene.h"

#include <cstdlib>
#include <vector>

namespace {

using w3dcars::PlacedCar;

constexpr int32_t FOOT = 6000;

int32_t wrap(int64_t d) {
    const int64_t L = g_track.length;
    return int32_t(((d % L) + L) % L);
}

class CarFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::string error;
        g_gameOptions.drawAhead = 3;
        world3dWireRace(); // the failure's smoke reaches the effects as a race event
        s_ok = s_scene.Begin(home, 640, "CRESTON", &error) && w3dcars::begin(&error);
        ASSERT_TRUE(s_ok) << error;
    }
    static void TearDownTestSuite() {
        w3dcars::end();
        s_scene.End();
    }
    void SetUp() override {
        ASSERT_TRUE(s_ok);
        g_gameOptions.detail[7] = 1;
        g_gameOptions.viewMode = 1;
        mirrorsSetActive(false);
        effectsReset();
    }

    void Check(const char* name) { w3dgolden::check(name, s_scene); }
    void Mirrors(int16_t mode, const char* name);

    // A chase camera behind a car running at speed along the track.
    CameraRecord chaseBehind(const PlacedCar& car, int32_t speed) {
        TrackPose a{}, b{};
        DtoXYZ(&a, car.entry.distance, car.entry.lateral);
        DtoXYZ(&b, wrap(int64_t(car.entry.distance) + speed), car.entry.lateral);
        ChaseInput in{car.pose[0],
                      car.pose[1],
                      car.pose[2],
                      BinaryAngle(car.pose[3]),
                      b.x - a.x,
                      b.y - a.y,
                      0};
        for (int i = 0; i < 30; ++i) chaseViewUpdateFrom(in);
        chaseViewSavePrevious();
        chaseViewRestorePrevious();
        chaseViewApply();
        int32_t chase = 0;
        return *chaseViewCamera(&chase);
    }

    static w3dscene::Scene s_scene;
    static bool s_ok;
};

w3dscene::Scene CarFrames::s_scene;
bool CarFrames::s_ok = false;

TEST_F(CarFrames, PackFromTheChaseCamera) {
    // Three abreast and two abreast through the front straight, the player's car last.
    std::vector<PlacedCar> cars(12);
    const int32_t start = wrap(-900 * FOOT);
    const int32_t lanes[3] = {-9 * FOOT, 0, 9 * FOOT};
    for (int i = 0; i < 12; ++i) {
        const int32_t row = i / 2, lane = i % 2;
        const int32_t d = wrap(int64_t(start) + (11 - row) * 24 * FOOT + (lane ? 9 * FOOT : 0));
        w3dcars::place(&cars[i], i + 1, d, lanes[lane + (row % 2)] - 3 * FOOT, 0, 0, 40000,
                       BinaryAngle(i * 0x13579BDu));
    }
    const CameraRecord cam = chaseBehind(cars[11], 5600);
    s_scene.DrawFrom(cam, [&] {
        for (PlacedCar& c : cars) w3dcars::queue(&c);
    });
    Check("cars_pack");
}

TEST_F(CarFrames, DamagedCarTrailingSmoke) {
    randomSeed(2718);
    // A car with its nose, hood and right front fender hit, an engine let go, running slowly
    // down the straight in its own smoke.
    RaceCar* car = raceCarAt(5);
    ASSERT_NE(car, nullptr);
    carDamageClear(car);
    for (const auto& [part, level] :
         {std::pair{8, 2}, {6, 2}, {7, 1}, {11, 3}, {3, 3}, {9, 2}, {16, 2}, {12, 2}, {14, 1}})
        carDamageRaise(car, part, level);
    carSetFailure(car);
    car->smokeSteps = -1;
    car->lateral = -6 * FOOT;
    car->lateralSpeed = 0;
    car->advance = 2400;
    car->distance = wrap(-700 * FOOT);
    for (int step = 0; step < 40; ++step) {
        car->distance = wrap(int64_t(car->distance) + car->advance);
        carFailureSmokeTick(car);
        particlesUpdate();
    }
    particlesSnapshot();
    PlacedCar placed;
    w3dcars::place(&placed, 5, car->distance, car->lateral, 0, car->damage, 2400);
    TrackPose eye{};
    DtoXYZ(&eye, wrap(int64_t(car->distance) - 26 * FOOT), 10 * FOOT);
    TrackPose trail{};
    DtoXYZ(&trail, wrap(int64_t(car->distance) - 8 * FOOT), car->lateral);
    CameraRecord cam{eye.x, eye.y, eye.z + 7 * FOOT, 0, 0, 0, 0};
    camAimAt(&cam, trail.x - cam.x, trail.y - cam.y, trail.z + 2 * FOOT - cam.z, 80000);
    s_scene.DrawFrom(cam, [&] {
        w3dcars::queue(&placed);
        particlesQueueDraw();
    });
    Check("cars_damaged_smoke");
    carDamageClear(car);
}

TEST_F(CarFrames, PaceCarWithItsLightsOn) {
    // The pace car leading the field two by two under the caution, one side of its bar lit.
    std::vector<PlacedCar> cars(7);
    const int32_t d0 = wrap(-500 * FOOT);
    w3dcars::place(&cars[0], paceCarSlot(), d0, 3 * FOOT, 0, 0, 1200);
    for (int i = 1; i < 7; ++i)
        w3dcars::place(&cars[i], i, wrap(int64_t(d0) - (1 + (i - 1) / 2) * 32 * FOOT),
                       (i % 2 ? 9 : -3) * FOOT, 0, 0, 1200);
    do paceCarLightsStep(0);
    while (paceCarLightsShown() != 1);
    TrackPose eye{};
    DtoXYZ(&eye, wrap(int64_t(d0) + 28 * FOOT), -10 * FOOT);
    CameraRecord cam{eye.x, eye.y, eye.z + 10 * FOOT, 0, 0, 0, 0};
    camAimAt(&cam, cars[0].pose[0] - cam.x, cars[0].pose[1] - cam.y, cars[0].pose[2] - cam.z,
             60000);
    s_scene.DrawFrom(cam, [&] {
        for (PlacedCar& c : cars) w3dcars::queue(&c);
    });
    Check("cars_pacecar");
    paceCarLightsStep(1);
}

// The player's stall on pit road with its crew, the sign and the box painted round it, the
// car stopped in it, seen from the track side as the track's pieces draw them; then the
// stop going on, the crew gone round to the car's other side for its left tyres.
TEST_F(CarFrames, ThePlayersPitStallAndAStopInProgress) {
    ASSERT_TRUE(pitBegin());
    pitStallsLayout();
    const int32_t slot = playerCarSlot() > 0 ? playerCarSlot() : 1;
    const PitStall* stall = pitStallAt(slot);
    ASSERT_NE(stall, nullptr);
    const int32_t lateral = stallLateral(stall);
    pitModelsPlace(stall->centre, lateral);
    ASSERT_NE(pitCrewObject(), nullptr);
    PlacedCar car;
    w3dcars::place(&car, slot, stall->centre, lateral, 0);
    // Across pit road from the track's side of the pit wall, a little ahead of the stall.
    const int32_t towardTrack = pitSideNegative() ? 1 : -1;
    TrackPose eye{}, box{};
    DtoXYZ(&eye, wrap(int64_t(stall->centre) + 34 * FOOT), lateral + towardTrack * 40 * FOOT);
    DtoXYZ(&box, stall->centre, lateral);
    CameraRecord cam{eye.x, eye.y, eye.z + 15 * FOOT, 0, 0, 0, 0};
    camAimAt(&cam, box.x - cam.x, box.y - cam.y, box.z + 3 * FOOT - cam.z, 200000);
    for (const char* name : {"pits_stall", "pits_stop"}) {
        s_scene.DrawFrom(cam, [&] { w3dcars::queue(&car); });
        Check(name);
        for (int step = 0; step < 60; ++step) pitCrewAnimSet(pitCrewObject(), 16);
    }
    pitEnd();
}

// The cockpit view of the player's car with cars ahead and behind; the mirror widget across
// the top of the screen draws those behind.
void CarFrames::Mirrors(int16_t mode, const char* name) {
    {
        g_gameOptions.mirrorMode = mode;
        g_gameOptions.viewMode = 0;
        const int32_t left[4] = {146, 6, 246, 78}, centre[4] = {270, 6, 370, 78},
                      right[4] = {394, 6, 494, 78};
        mirrorListLayout(left, centre, right);
        std::vector<PlacedCar> cars(9);
        const int32_t d0 = wrap(-650 * FOOT);
        w3dcars::place(&cars[0], playerCarSlot(), d0, 0, 0, 0, 40000);
        const int32_t at[8][2] = {{60, -9},  {140, 6},   {-45, -9}, {-50, 9},
                                  {-110, 0}, {-170, -6}, {-240, 8}, {90, 10}};
        for (int i = 0; i < 8; ++i)
            w3dcars::place(&cars[i + 1], i + 2, wrap(int64_t(d0) + at[i][0] * FOOT),
                           at[i][1] * FOOT, 0, 0, 40000);
        // The driver's eye, looking down the track.
        TrackPose eye{};
        DtoXYZAbove(&eye, d0, 0, cars[0].entry.height + 4000);
        CameraRecord cam{eye.x, eye.y, eye.z, eye.heading, 0, 0, chaseViewFieldOfView()};
        mirrorsSetActive(true);
        Clipper mirror;
        Clipper::Init(&mirror);
        Bitmap* instance = nullptr;
        s_scene.DrawFrom(
            cam,
            [&] {
                for (PlacedCar& c : cars) w3dcars::queue(&c);
            },
            [&] {
                ASSERT_TRUE(bitmapInstanceAlloc(&instance, screenGetBackBuffer(), left[0], left[1],
                                                right[2] - left[0], left[3] - left[1]));
                Clipper::SetBitmap(&mirror, instance);
                mirrorListDraw(&mirror);
            });
        if (instance) bitmapInstanceFree(instance);
        mirrorsSetActive(false);
        Check(name);
    }
}

TEST_F(CarFrames, ThreeMirrors) {
    Mirrors(0, "cars_mirrors");
}

TEST_F(CarFrames, WideMirror) {
    Mirrors(1, "cars_mirror_wide");
}

} // namespace
