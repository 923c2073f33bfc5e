// Golden frames of the sample 1.5-mile oval at 640 x 480 through libvexsoft.so, and through
// libvexd3d.so and libvexglide.so, which are accelerated and so get the 3D world's accelerated
// paths (highlights, coloured sprites): from the main straight, from pit road and of the
// flagman waving green.
// Each frame is saved as a PNG beside the test for a person to look at, and compared with its
// stored hash (tests/world3d/golden.txt); SORVIK_UPDATE_GOLDEN=1 stores the hashes of this run
// instead.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "tests/world3d/w3d_golden.h"
#include "tests/world3d/w3d_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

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

// The library's file, the suffix of its frames' names, and whether it is another library on
// the 3D world's accelerated paths, held against vexd3d's frames too.
struct Library {
    const char* file;
    const char* suffix;
    bool accelerated = false;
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
        s_ok = s_scene.Begin(home, 640, "CRESTON", &error, GetParam().file);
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
        s_frames[name] = px;
        if (GetParam().accelerated) NearTheDirect3DFrame(base, px);
        w3dgolden::check(name.c_str(), s_scene);
    }

    // Another library on the accelerated paths draws the frame as vexd3d does, but for its
    // own anti-aliased polygon edges and lines and texel centres: the means of 32 x 32 squares
    // lie within two 5-6-5 steps of vexd3d's in all but 2 of 100 squares, and within eight in
    // every square.
    static void NearTheDirect3DFrame(const char* base, const std::vector<uint32_t>& px) {
        const auto d3d = s_frames.find(std::string(base) + "_d3d");
        if (d3d == s_frames.end()) return; // not drawn in this run
        const auto steps = [](uint32_t c, int k) {
            return k == 0 ? int(c >> 19 & 31) : k == 1 ? int(c >> 10 & 63) : int(c >> 3 & 31);
        };
        int squares = 0, near = 0;
        double worst = 0;
        for (int by = 0; by + 32 <= 480; by += 32)
            for (int bx = 0; bx + 32 <= 640; bx += 32) {
                double d = 0;
                for (int k = 0; k < 3; ++k) {
                    double sum = 0;
                    for (int y = by; y < by + 32; ++y)
                        for (int x = bx; x < bx + 32; ++x)
                            sum += steps(px[size_t(y) * 640 + x], k) -
                                   steps(d3d->second[size_t(y) * 640 + x], k);
                    d = std::max(d, std::abs(sum) / (32 * 32));
                }
                ++squares;
                near += d <= 2;
                worst = std::max(worst, d);
            }
        EXPECT_GE(near * 100, squares * 98) << base << ": " << squares - near << " squares apart";
        EXPECT_LE(worst, 8) << base;
    }

    static w3dscene::Scene s_scene;
    static bool s_ok;
    static std::string s_library;
    static std::map<std::string, std::vector<uint32_t>> s_frames;
};
std::map<std::string, std::vector<uint32_t>> GoldenFrames::s_frames;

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

// The grandstands detail: on, the stands along the straight show their seats and crowd; off,
// the same stands stand there plain, in one colour (the fence before them aside).
TEST_P(GoldenFrames, GrandstandsOffDrawTheStandsPlain) {
    ASSERT_TRUE(s_ok);
    if (GetParam().suffix[0]) GTEST_SKIP() << "the software rasteriser's frames tell it";
    int32_t from, to;
    frontStraight(&from, &to);
    Camera c;
    c.distance = wrapDistance(from + (to - from) / 5);
    c.heightFeet = 3.5;
    const uint32_t flags = renderFlags, classes = renderClassMask;
    const uint8_t option = g_gameOptions.detail[3];
    // The stands' part of the frame (right of the straight, above the wall): the share of it
    // near (within 16 in each channel) its most common colour, and that colour.
    double share[2] = {};
    uint32_t common[2] = {};
    std::vector<uint32_t> frames[2];
    const auto near = [](uint32_t a, uint32_t b) {
        for (int k = 0; k < 24; k += 8)
            if (std::abs(int(a >> k & 255) - int(b >> k & 255)) > 16) return false;
        return true;
    };
    for (int level : {1, 0}) {
        g_gameOptions.detail[3] = uint8_t(level);
        gfxOptionsApply();
        gfxRaceScenery();
        s_scene.Draw(c);
        frames[level] = s_scene.Pixels();
        std::map<uint32_t, int> counts;
        for (int y = 40; y < 160; ++y)
            for (int x = 520; x < 640; ++x) ++counts[frames[level][size_t(y) * 640 + x]];
        int most = 0;
        for (const auto& [colour, n] : counts)
            if (n > most) most = n, common[level] = colour;
        int close = 0;
        for (const auto& [colour, n] : counts) close += near(colour, common[level]) ? n : 0;
        share[level] = close / (120.0 * 120.0);
    }
    g_gameOptions.detail[3] = option;
    renderFlags = flags;
    renderClassMask = classes;
    w3dscene::writePng(std::string(::testing::TempDir()) + "/grandstands_off.png", 640, 480,
                       frames[0]);
    EXPECT_LT(share[1], 0.5) << "seats and crowd with the grandstands on";
    EXPECT_GT(share[0], 0.8) << "plain stands with the grandstands off";
    // The stands are there still: not the sky of the frame's top corner.
    EXPECT_NE(common[0], frames[0][5 * 640 + 5]);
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
                                           Library{"libvexd3d.so", "_d3d"},
                                           Library{"libvexglide.so", "_glide", true}),
                         [](const ::testing::TestParamInfo<Library>& i) {
                             const std::string s = i.param.suffix;
                             return s.empty() ? "Vexsoft" : s == "_d3d" ? "Vexd3d" : "Vexglide";
                         });

} // namespace
