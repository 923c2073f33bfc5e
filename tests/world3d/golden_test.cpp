// Golden frames of the sample 1.5-mile oval at 640 x 480 through libvexsoft.so and through
// libvexd3d.so, which is accelerated and so gets the 3D world's accelerated paths (highlights,
// coloured sprites): from the main straight, from pit road and of the flagman waving green.
// Each frame is saved as a PNG beside the test for a person to look at, and compared with its
// stored hash (tests/world3d/golden.txt); SORVIK_UPDATE_GOLDEN=1 stores the hashes of this run
// instead.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "tests/world3d/w3d_scene.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using w3dscene::Camera;

constexpr int32_t FOOT = 6000;

std::map<std::string, std::string> readGolden(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string name, hash;
    while (in >> name >> hash) out[name] = hash;
    return out;
}

std::string hex(uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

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

// The library's file and the suffix of its frames' names.
struct Library {
    const char* file;
    const char* suffix;
};

class GoldenFrames : public ::testing::TestWithParam<Library> {
protected:
    // The scene stays begun from one test to the next while the library is the same.
    void SetUp() override {
        if (s_library == GetParam().file) return;
        if (!s_library.empty()) s_scene.End();
        s_library = GetParam().file;
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::string error;
        g_gameOptions.drawAhead = 3;
        s_ok = s_scene.Begin(home, 1, "CRESTON", &error, GetParam().file);
        ASSERT_TRUE(s_ok) << error;
    }
    static void TearDownTestSuite() {
        s_scene.End();
        s_library.clear();
    }

    void Check(const char* base, const Camera& c) {
        ASSERT_TRUE(s_ok);
        const std::string name = std::string(base) + GetParam().suffix;
        s_scene.Draw(c);
        const std::vector<uint32_t> px = s_scene.Pixels();
        ASSERT_EQ(px.size(), size_t(640 * 480));
        EXPECT_TRUE(w3dscene::writePng(name + ".png", 640, 480, px));
        const std::string got = hex(w3dscene::frameHash(px));
        const std::string file = std::string(SORVIK_SOURCE_DIR) + "/tests/world3d/golden.txt";
        std::map<std::string, std::string> golden = readGolden(file);
        if (std::getenv("SORVIK_UPDATE_GOLDEN")) {
            golden[name] = got;
            std::ofstream out(file);
            for (auto& g : golden) out << g.first << ' ' << g.second << '\n';
            return;
        }
        EXPECT_EQ(golden[name], got) << name << ".png differs from its stored frame";
    }

    static w3dscene::Scene s_scene;
    static bool s_ok;
    static std::string s_library;
};

w3dscene::Scene GoldenFrames::s_scene;
bool GoldenFrames::s_ok = false;
std::string GoldenFrames::s_library;

TEST_P(GoldenFrames, MainStraight) {
    int32_t from, to;
    frontStraight(&from, &to);
    Camera c;
    c.distance = wrapDistance(from + (to - from) / 5);
    c.lateral = 0;
    c.heightFeet = 3.5;
    Check("oval_straight", c);
}

TEST_P(GoldenFrames, PitRoad) {
    const PitRoad& p = trackDesc().pit[0];
    Camera c;
    c.distance = wrapDistance(int64_t(p.firstStall) + 80 * FOOT);
    c.lateral = p.stallLateral;
    c.heightFeet = 3.5;
    Check("oval_pitroad", c);
}

TEST_P(GoldenFrames, FlagmanWavingGreen) {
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

INSTANTIATE_TEST_SUITE_P(Libraries, GoldenFrames,
                         ::testing::Values(Library{"libvexsoft.so", ""},
                                           Library{"libvexd3d.so", "_d3d"}),
                         [](const ::testing::TestParamInfo<Library>& i) {
                             return std::string(i.param.suffix).empty() ? "Vexsoft" : "Vexd3d";
                         });

} // namespace
