// The player's car held into the walls, as a new player drives it: full throttle with the
// wheel straight or at full lock either way, from the grid and from the pit stall, on every
// sample track. Whatever it hits (the outer wall, the inner wall, the pit wall, the end of
// the pit wall), its centre never stands beyond a wall, and the car is where the track says.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "screens/drive/drive_frame.h"
#include "ui/ui.h"
#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// From the grid, from the pit stall in practice, and in practice from pit road's entry
// straight at the end of the pit wall.
enum class Start { Grid, Stall, WallEnd };

struct WallDriveCase {
    const char* track;
    Start start;
    int32_t steer; // -1024 full left .. 1024 full right
};

std::string caseName(const ::testing::TestParamInfo<WallDriveCase>& i) {
    std::string n = i.param.track;
    n += i.param.start == Start::Grid ? "_grid"
                                      : (i.param.start == Start::Stall ? "_stall" : "_wallend");
    n += i.param.steer == 0 ? "_straight" : (i.param.steer < 0 ? "_left" : "_right");
    return n;
}

// How far a car's centre may stand beyond the line of a wall (its body leans on it).
constexpr int32_t kWallTolerance = 3000;

class WallDrive : public RaceWorldTest, public ::testing::WithParamInterface<WallDriveCase> {
protected:
    const char* trackName() const override { return GetParam().track; }

    bool beginSession(void) {
        // As the quick race's START RACE does it: the collision bodies are made before any
        // session has given the world its cars.
        raceWorldBegin(0);
        if (!crashBegin()) return false;
        // As the weekend's screens load the track: its texts, then the full load with the
        // default setup of the player's car, and the car's classes as the driving screen sets
        // them.
        if (!trackTextRead(trackName())) return false;
        linesFree();
        if (!TrackLoadIn(trackName())) return false;
        const int32_t chassis = rosterChassis(playerCarSlot());
        setupBodyClassSet(chassis);
        setupEngineClassSet(chassis);
        if (GetParam().start == Start::Grid) {
            RaceFieldOptions o;
            o.paceLap = true;
            o.yellows = true;
            o.playerRaces = true;
            o.laps = 20;
            o.seed = 7;
            if (!raceFieldStart(&world, o)) return false;
        } else {
            sessionModeSet(1);
            sessionGoTo(1);
            if (sessionCurKind() != 2) return false;
        }
        if (GetParam().start == Start::WallEnd && !aimAtTheWallEnd()) return false;
        playerPhysicsInit();
        return g_playerCar != nullptr;
    }

    // The player's car on pit road's entry, 60 feet before the pit wall starts, in line with the
    // middle of the wall and headed along the track.
    static bool aimAtTheWallEnd(void) {
        const PitRoad& r = trackDesc().pit[0];
        const int32_t stall = r.stallLateral, track = lineLateralAt(LINE_RACE, r.entry);
        for (int32_t d = r.entry, n = 0; n < 3000; d = aiWrap(int64_t{d} + 3000), ++n) {
            TrackWalls w;
            trackWallsAt(&w, d, track);
            if (stall <= w.rightLateral && stall >= w.leftLateral) continue;
            // The wall's band: from the track's run to the lane's.
            TrackWalls lane;
            trackWallsAt(&lane, d, stall);
            const int32_t a = stall > w.rightLateral ? w.rightLateral : w.leftLateral;
            const int32_t b = stall > w.rightLateral ? lane.leftLateral : lane.rightLateral;
            RaceCar* p = g_playerCar;
            carPlaceAt(p, aiWrap(int64_t{d} - 360000), (a + b) / 2);
            carRingReposition(p);
            return true;
        }
        return false;
    }

    void TearDown() override {
        kbdReset();
        trackUnload();
        crashEnd();
        RaceWorldTest::TearDown();
    }

    // Where the car's centre stands against the walls at its own place, and against the walls
    // of the run it stood in before the step (a step may not carry it through a thin wall
    // into the run beyond). Empty when it stands inside.
    std::string wallFault(int32_t prevDistance, int32_t prevLateral) const {
        const RaceCar* p = g_playerCar;
        char text[240];
        TrackWalls w;
        trackWallsAt(&w, p->distance, p->lateral);
        if (p->lateral < w.leftLateral - kWallTolerance ||
            p->lateral > w.rightLateral + kWallTolerance) {
            std::snprintf(text, sizeof text, "centre %d,%d beyond the walls %d..%d", p->distance,
                          p->lateral, w.leftLateral, w.rightLateral);
            return text;
        }
        TrackWalls from;
        trackWallsAt(&from, p->distance, prevLateral);
        if (p->lateral < from.leftLateral - kWallTolerance ||
            p->lateral > from.rightLateral + kWallTolerance) {
            std::snprintf(text, sizeof text,
                          "centre %d,%d went from %d,%d through a wall of its run %d..%d",
                          p->distance, p->lateral, prevDistance, prevLateral, from.leftLateral,
                          from.rightLateral);
            return text;
        }
        // The physics' world position is the track position's.
        TrackPose pose;
        DtoXYZ(&pose, g_phys.distance, g_phys.lateral);
        const double off = std::hypot(double(pose.x) - g_phys.x, double(pose.y) - g_phys.y);
        if (off > 12000) {
            std::snprintf(text, sizeof text,
                          "world position %d,%d is %.0f from the track position %d,%d", g_phys.x,
                          g_phys.y, off, g_phys.distance, g_phys.lateral);
            return text;
        }
        return "";
    }
};

TEST_P(WallDrive, HeldIntoTheWallStaysInside) {
    kbdReset();
    ASSERT_TRUE(controlsKeyboardFallback());
    ASSERT_TRUE(beginSession());
    RaceCar* p = g_playerCar;
    int32_t fastest = 0, faults = 0;
    std::string first;
    // A minute of it: long enough to reach a wall from either start and to lean on it.
    for (int32_t step = 0; step < 60 * 15; ++step) {
        const int32_t d0 = p->distance, l0 = p->lateral;
        // The keys held, read by the controls as the driving frame reads them.
        const ControlAssignment* keys = g_controls.control;
        kbdReset();
        kbdKeyDown(keys[CONTROL_ACCEL].code, 0);
        if (GetParam().steer < 0) kbdKeyDown(keys[CONTROL_STEER].code, 0);
        if (GetParam().steer > 0) kbdKeyDown(keys[CONTROL_STEER].code2, 0);
        controlsRead();
        raceStep();
        fastest = std::max(fastest, p->speed);
        const std::string f = wallFault(d0, l0);
        if (!f.empty()) {
            if (!faults) first = "step " + std::to_string(step) + ": " + f;
            ++faults;
        }
        if (std::getenv("WALL_TRACE") && step % std::atoi(std::getenv("WALL_TRACE")) == 0) {
            TrackWalls w;
            trackWallsAt(&w, p->distance, p->lateral);
            std::printf("step %d d %d lat %d walls %d %d v %d phys %d,%d h %x\n", step, p->distance,
                        p->lateral, w.leftLateral, w.rightLateral, p->speed, g_phys.distance,
                        g_phys.lateral, p->heading);
        }
    }
    EXPECT_EQ(faults, 0) << faults << " steps beyond a wall, the first at " << first << "; fastest "
                         << fastest * 100 / 58667 << " mph";
}

std::vector<WallDriveCase> allCases(void) {
    std::vector<WallDriveCase> out;
    for (const char* t : {"MILLBROK", "CRESTON", "TALLMOOR", "HARLOWRG"})
        for (Start s : {Start::Grid, Start::Stall, Start::WallEnd})
            for (int32_t steer : {0, -1024, 1024}) out.push_back({t, s, steer});
    return out;
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, WallDrive, ::testing::ValuesIn(allCases()), caseName);

} // namespace
