// Golden frame of the cockpit at a race's start through libvexsoft.so at 800 x 600: the
// player's car on the pole of the sample 1.5-mile oval with the field on the grid behind it,
// the windscreen's view and the rear-view mirrors drawn by the driving screen's own view
// widgets (their sprites set up as the screen sets them, their draws the screen's) from one
// drawn frame's hand-off. The mirrors show the cars behind. Saved as a PNG beside the test for
// a person to look at and compared with its stored hash (tests/world3d/golden.txt);
// SORVIK_UPDATE_GOLDEN=1 stores the hash of this run instead.
#include "tests/fixtures/race_field.h"
#include "tests/world3d/w3d_golden.h"
#include "tests/world3d/w3d_scene.h"

#include "app/app.h"
#include "screens/drive/drive_frame_local.h"
#include "screens/drive/drive_window.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "world3d/world3d_sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The driving screen's settings of its windscreen view (drive_window.cpp).
constexpr BinaryAngle COCKPIT_FIELD_OF_VIEW = 0x37777777u;
const int32_t kLightDirection[3] = {-0x5000, -0x4000, -0xE000};
// The layout's rectangles at 800 x 600 (the data kit's driving layouts).
constexpr int32_t VIEW_BOTTOM = 432;
constexpr int32_t MIRROR_BOX[4] = {236, 10, 328, 44};
const int32_t kMirrors[3][4] = {{236, 10, 340, 54}, {348, 10, 452, 54}, {460, 10, 564, 54}};

TEST(CockpitFrames, TheMirrorsShowTheFieldBehindAtTheStart) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(home, nullptr);
    appWireLayers();
    w3dscene::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.Begin(home, 800, "CRESTON", &error)) << error;
    RaceWorldHome world;
    world.home = home;
    ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
    ASSERT_TRUE(carsChDir());
    for (int32_t slot = 1; slot < world.cars; ++slot) {
        CDriver* d = rosterDriver(slot);
        ASSERT_TRUE(d && d->ReadCarFile()) << slot;
    }
    g_gameOptions.drawAhead = 3;
    g_gameOptions.viewMode = 0;
    g_gameOptions.mirrorMode = 0;
    ASSERT_TRUE(TrackLoadIn("CRESTON"));
    RaceFieldOptions o;
    o.playerRaces = true;
    o.playerQualTime = 1; // the pole
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    ASSERT_EQ(runningOrderSlots()[0], playerCarSlot());
    // One step hands the grid's poses to the drawing.
    raceFieldSteps(1);
    driveSessionBegin();
    mirrorsSetActive(true);
    mirrorListLayout(kMirrors[0], kMirrors[1], kMirrors[2]);
    {
        // The screen's two view widgets: the windscreen and the mirror box above it.
        TrackSprite inCar(0, 0, 800, VIEW_BOTTOM);
        inCar.SetCenter(0, 5);
        inCar.SetAngle(COCKPIT_FIELD_OF_VIEW);
        inCar.SetScale(screenAspectPercent());
        for (int32_t i = 0; i < 3; ++i) inCar.userWords[i] = kLightDirection[i];
        TrackSprite mirror(MIRROR_BOX[0], MIRROR_BOX[1], MIRROR_BOX[2], MIRROR_BOX[3]);
        DriveView3d view;
        DriveMirrors mirrors;
        inCar.SetCallback(&view, 0);
        mirror.SetCallback(&mirrors, 0);
        driveForegroundFrame();
        ASSERT_TRUE(lockBitmap());
        fillRect(screenGetBackBuffer(), 0, 0, 0, scene.width, scene.height);
        inCar.Draw();
        mirror.Draw();
        unlockBitmap();
    }
    w3dgolden::check("cockpit_start_mirrors", scene);
    mirrorsSetActive(false);
    driveSessionEnd();
    raceFieldEnd();
    for (int32_t slot = 1; slot < world.cars; ++slot)
        rosterDriver(slot)->SetCarObject(nullptr, false);
    raceWorldHomeEnd(&world);
    scene.End();
}

} // namespace
