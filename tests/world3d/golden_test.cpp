// Golden frames of the sample 1.5-mile oval through libvexsoft.so at 640 x 480: from the
// main straight, from pit road and of the flagman waving green. Each frame is saved as a PNG
// beside the test for a person to look at, and compared with its stored hash
// (tests/world3d/golden.txt); SORVIK_UPDATE_GOLDEN=1 stores the hashes of this run instead.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "tests/world3d/w3d_golden.h"
#include "tests/world3d/w3d_scene.h"

#include <cstdlib>

namespace {

using w3dscene::Camera;

constexpr int32_t FOOT = 6000;

// The front straight: the run of straight sections at the start line.
void frontStraight(int32_t* from, int32_t* to) {
    const int ns = g_track.sectionCount;
    int i = trackSectionIndexFor(0, 6000);
    int a = i, b = i;
    while (g_track.sections[(a - 1 + ns) % ns]->type == TRK_STRAIGHT && a != (i + 1) % ns)
        a = (a - 1 + ns) % ns;
    while (g_track.sections[(b + 1) % ns]->type == TRK_STRAIGHT && b != (i - 1 + ns) % ns)
        b = (b + 1) % ns;
    *from = g_track.sections[a]->start;
    *to = g_track.sections[b]->start + g_track.sections[b]->length;
    if (*from > 6000) *from -= g_track.length;
}

int32_t wrapDistance(int64_t d) {
    const int64_t L = g_track.length;
    return int32_t(((d % L) + L) % L);
}

class GoldenFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::string error;
        g_gameOptions.drawAhead = 3;
        s_ok = s_scene.Begin(home, 1, "CRESTON", &error);
        ASSERT_TRUE(s_ok) << error;
    }
    static void TearDownTestSuite() { s_scene.End(); }

    void Check(const char* name, const Camera& c) {
        ASSERT_TRUE(s_ok);
        s_scene.Draw(c);
        w3dgolden::check(name, s_scene);
    }

    static w3dscene::Scene s_scene;
    static bool s_ok;
};

w3dscene::Scene GoldenFrames::s_scene;
bool GoldenFrames::s_ok = false;

TEST_F(GoldenFrames, MainStraight) {
    int32_t from, to;
    frontStraight(&from, &to);
    Camera c;
    c.distance = wrapDistance(from + (to - from) / 5);
    c.lateral = 0;
    c.heightFeet = 3.5;
    Check("oval_straight", c);
}

TEST_F(GoldenFrames, PitRoad) {
    const PitRoad& p = trackDesc().pit[0];
    Camera c;
    c.distance = wrapDistance(int64_t(p.firstStall) + 80 * FOOT);
    c.lateral = p.stallLateral;
    c.heightFeet = 3.5;
    Check("oval_pitroad", c);
}

TEST_F(GoldenFrames, FlagmanWavingGreen) {
    flaggerShowFlag(1);
    which_flag = 1;
    flaganim_frame = 9;
    // From the track, 90 feet before the line, up at the flag stand over the outer wall.
    TrackWalls w;
    trackWallsAt(&w, 0, 0);
    const int32_t wall =
        std::abs(w.leftLateral) < std::abs(w.rightLateral) ? w.leftLateral : w.rightLateral;
    const int32_t inward = wall > 0 ? -1 : 1;
    TrackPose stand{};
    DtoXYZ(&stand, 0, wall + inward * 2 * FOOT);
    Camera c;
    c.distance = wrapDistance(-90 * FOOT);
    c.lateral = wall + inward * 22 * FOOT;
    c.heightFeet = 6;
    c.aim = true;
    c.target[0] = stand.x;
    c.target[1] = stand.y;
    c.target[2] = stand.z + 24 * FOOT;
    c.fieldOfView = 0x14000000u;
    Check("oval_flagman", c);
    flaggerShowFlag(0);
    which_flag = 0;
}

} // namespace
