// The cameras: the chase camera's lag by speed and its halfway pose; the twelve replay modes
// pointed at a car running round the kit's oval; camera scripts read from files, their
// stretches over the start line, the modes they allow and the files they refuse.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "tests/fixtures/trk_oval.h"
#include "tests/world3d/w3d_files.h"
#include "world3d/cam_local.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t angleDiff(BinaryAngle a, BinaryAngle b) {
    return int32_t(a - b);
}

bool near(BinaryAngle a, BinaryAngle b) {
    const int32_t d = angleDiff(a, b);
    return (d < 0 ? -d : d) < 0x00100000;
}

// Whether a world point lies in a camera's view, within a margin of the edges.
bool inView(const CameraRecord& c, int32_t x, int32_t y, int32_t z) {
    const int32_t dx = x - c.x, dy = y - c.y, dz = z - c.z;
    const int32_t h = int32_t(fixHypot(dx, dy));
    const int64_t half = int64_t(uint32_t(c.fieldOfView) / 2) + 0x02000000;
    const int64_t across = angleDiff(fixAtan2(dx, dy), c.heading);
    const int64_t up = angleDiff(fixAtan2(h, dz), c.pitch);
    return (across < 0 ? -across : across) < half && (up < 0 ? -up : up) < half;
}

class ChaseCamera : public ::testing::Test {
protected:
    void SetUp() override {
        OvalShape shape;
        ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", shape));
        ASSERT_TRUE(trackLoadTrk("oval.trk"));
        DtoXYZAbove(&pose, 1000000, 0, 15427);
        g_gameOptions.viewMode = 1;
        chaseViewReset();
    }
    void TearDown() override {
        trackFreeTrk();
        g_gameOptions.viewMode = 0;
    }
    ChaseInput Car(int32_t vx, int32_t vy, BinaryAngle heading) const {
        return ChaseInput{pose.x, pose.y, pose.z, heading, vx, vy, 0};
    }
    const CameraRecord& Current() {
        chaseViewSavePrevious();
        chaseViewRestorePrevious();
        chaseViewApply();
        return *chaseViewCamera(nullptr);
    }
    w3dtest::Folder folder;
    TrackPose pose{};
};

TEST_F(ChaseCamera, ItLagsByTheCarsSpeed) {
    // Standing: it swings to the car's heading a tenth of the way a step.
    chaseViewUpdateFrom(Car(0, 0, 0x40000000u));
    EXPECT_TRUE(near(Current().heading, BinaryAngle(fixMulDiv(0x40000000, 10, 100))));
    // Fast: straight behind the direction of travel, without lag.
    chaseViewUpdateFrom(Car(-20000, 0, 0));
    const CameraRecord& c = Current();
    EXPECT_EQ(c.heading, 0x80000000u);
    EXPECT_EQ(c.x, pose.x + 120000);
    EXPECT_EQ(c.y, pose.y);
    EXPECT_GT(c.z, pose.z) << "above the car, looking down at it";
    EXPECT_LT(int32_t(c.pitch), 0);
    // Between: a share of the way that grows with the speed (586 a step: 13 percent).
    chaseViewUpdateFrom(Car(0, 586, 0));
    EXPECT_TRUE(
        near(Current().heading,
             0x80000000u + BinaryAngle(fixMulDiv(int32_t(0x40000000u - 0x80000000u), 13, 100))));
}

TEST_F(ChaseCamera, TheFrameBetweenStepsDrawsHalfway) {
    chaseViewUpdateFrom(Car(30000, 0, 0));
    chaseViewSavePrevious();
    chaseViewInterpolate();
    chaseViewApply();
    const CameraRecord first = *chaseViewCamera(nullptr); // after a reset: no blend
    DtoXYZAbove(&pose, 1030000, 0, 15427);
    chaseViewUpdateFrom(Car(30000, 0, 0));
    chaseViewInterpolate();
    chaseViewApply();
    const CameraRecord mid = *chaseViewCamera(nullptr);
    chaseViewRestorePrevious();
    chaseViewApply();
    const CameraRecord now = *chaseViewCamera(nullptr);
    EXPECT_EQ(mid.x, first.x + (now.x - first.x) / 2);
    EXPECT_EQ(mid.y, first.y + (now.y - first.y) / 2);
    EXPECT_NE(now.x, first.x);
    int32_t chase = -1;
    chaseViewCamera(&chase);
    EXPECT_EQ(chase, 1);
    // Three view changes from the cockpit come back to it, stored in the options.
    g_gameOptions.viewMode = 0;
    for (int i = 0; i < 3; ++i) chaseViewCycle();
    const int32_t stored = g_gameOptions.viewMode;
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(chaseViewIsOn());
    chaseViewApply();
    chaseViewCamera(&chase);
    EXPECT_EQ(chase, 0);
    EXPECT_EQ(chaseViewFieldOfView(), 0x37777777u);
}

// The replay cameras on the kit's oval with its camera list and scripts.
class ReplayCameras : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        ASSERT_TRUE(trackListBuild());
        trackSetCurrent(trackFindByName("CRESTON"));
        ASSERT_TRUE(trackChDir() && trackLoadTrk("CRESTON.trk") && trackTextLoad("CRESTON.txt") &&
                    trackCamsRead("CRESTON.cam") && camScriptsLoad("CRESTON.scr"));
        camReset();
    }
    void TearDown() override {
        camScriptsFree();
        trackCamsFree();
        trackFreeTrk();
    }
    // The target at a distance: a car at its height, with its world pose.
    void Target(int32_t d) {
        DtoXYZAbove(&at, d, 0, 15427);
        BinaryAngle o[3] = {0, 0, 0};
        trackPoseCompose(o, &at);
        pose[0] = at.x, pose[1] = at.y, pose[2] = at.z;
        pose[3] = int32_t(o[0]), pose[4] = int32_t(o[1]), pose[5] = int32_t(o[2]);
        camTargetSet(d, 0, 15427, 0, pose, 0, 0);
        camInitMode();
        camUpdate();
    }
    TrackPose at{};
    int32_t pose[6] = {};
};

TEST_F(ReplayCameras, EveryModeKeepsTheCarInView) {
    const int32_t L = trackLength();
    for (int32_t mode = 0; mode < CAM_MODES; ++mode) {
        camSetMode(mode);
        int32_t seen = 0, ticks = 0;
        for (int64_t d = 0; d < L; d += L / 90, ++ticks) {
            Target(int32_t(d));
            const CameraRecord& c = *camRecord();
            if (camOnCarMode(mode) && mode <= 7) {
                // Riding on the car: near it, turned with it.
                const int64_t dx = c.x - int64_t(at.x), dy = c.y - int64_t(at.y);
                EXPECT_LT(dx * dx + dy * dy, int64_t(60000) * 60000) << mode;
                const BinaryAngle turn = mode == 2   ? 0x80000000u
                                         : mode == 6 ? 0xC0000000u
                                         : mode == 7 ? 0x40000000u
                                                     : 0;
                const int32_t off = angleDiff(c.heading, BinaryAngle(pose[3]) + turn);
                EXPECT_LT(off < 0 ? -off : off, 0x01000000) << mode;
                ++seen;
                continue;
            }
            seen += inView(c, at.x, at.y, at.z) ? 1 : 0;
        }
        EXPECT_GT(ticks, 80);
        EXPECT_EQ(seen, ticks) << "mode " << mode << " lost the car";
    }
}

TEST_F(ReplayCameras, TheBlimpDriftsOnlyWhenTheCarIsFarAway) {
    camSetMode(11);
    Target(0);
    const CameraRecord start = *camRecord();
    EXPECT_EQ(start.z, 6000000);
    // A target within 1,800,000 of the blimp on both axes leaves it where it is.
    const int32_t bx = start.x, by = start.y;
    int32_t p[6] = {bx + 1700000, by - 1700000, 0, 0, 0, 0};
    camTargetSet(0, 0, 0, 0, p, 0, 0);
    camUpdate();
    EXPECT_EQ(camRecord()->x, bx);
    EXPECT_EQ(camRecord()->y, by);
    p[0] = bx + 1900000;
    camTargetSet(0, 0, 0, 0, p, 0, 0);
    camUpdate();
    EXPECT_EQ(camRecord()->x, bx + 12000);
    EXPECT_EQ(camRecord()->y, by);
}

// Scripts of a file of the test's own, over camera lists of its own.
class Scripts : public ::testing::Test {
protected:
    void SetUp() override {
        OvalShape shape;
        ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", shape));
        ASSERT_TRUE(trackLoadTrk("oval.trk"));
        trackCamsFree();
        g_trackCams.tvCount = 1;
        g_trackCams.tv = static_cast<TrackTvCamera*>(calloc(1, sizeof(TrackTvCamera)));
        g_trackCams.tv[0] =
            TrackTvCamera{100000, 0, 900000, 60000, 3000000, 400000, 100000, 200000, 400000};
        g_trackCams.fixedCount = 1;
        g_trackCams.fixed = static_cast<TrackFixedCamera*>(calloc(1, sizeof(TrackFixedCamera)));
        g_trackCams.fixed[0] = TrackFixedCamera{0, 0, 0, 0, 0, 0, 0, 0x03000000u, {}};
    }
    void TearDown() override {
        camScriptsFree();
        trackCamsFree();
        trackFreeTrk();
    }
    bool Write(const std::vector<uint32_t>& words) {
        std::string bytes;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(char(w >> (8 * i)));
        return folder.Write("t.scr", bytes);
    }
    w3dtest::Folder folder;
};

TEST_F(Scripts, AStretchOverTheLineAndTheModesOneScriptAllows) {
    // One script: a TV camera from 3,000,000 over the line to 200,000, then a fixed camera.
    ASSERT_TRUE(Write({1, 2, 6, 0, 3000000, 200000, 7, 0, 200001, 2999999}));
    ASSERT_TRUE(camScriptsLoad("t.scr"));
    camReset();
    camTargetSet(100000, 0, 0, 0, nullptr, 0, 0);
    camInitMode();
    EXPECT_EQ(camAimState(), 2) << "just after the line is the TV camera's";
    EXPECT_EQ(camRecord()->x, 0);
    EXPECT_EQ(camRecord()->y, 900000);
    camTargetSet(1000000, 0, 0, 0, nullptr, 0, 0);
    camUpdate();
    EXPECT_EQ(camAimState(), 1);
    EXPECT_EQ(camRecord()->fieldOfView, 0x0E38E380u)
        << "a fixed camera's field is at least 20 degrees";
    // With one script, mode 1 is passed over both ways.
    camSetMode(0);
    camNextMode();
    EXPECT_EQ(camMode(), 2);
    camPrevMode();
    EXPECT_EQ(camMode(), 0);
    camPrevMode();
    EXPECT_EQ(camMode(), 11);
    camNextMode();
    EXPECT_EQ(camMode(), 0);
    camSetMode(1);
    EXPECT_EQ(camMode(), 2);
}

TEST_F(Scripts, TheFramingOfATvCameraAndStretchesOfNoLength) {
    // Start, abeam and end: the size moves from 400,000 to 100,000 and back.
    EXPECT_EQ(camTvFramingSize(0, 3000000), 400000);
    EXPECT_EQ(camTvFramingSize(0, 100000), 100000);
    EXPECT_EQ(camTvFramingSize(0, 150000), 250000);
    EXPECT_EQ(camTvFramingSize(0, 200000), 400000);
    // Abeam at the start and at the end: no division by a stretch of no length.
    g_trackCams.tv[0].abeam = g_trackCams.tv[0].start;
    EXPECT_EQ(camTvFramingSize(0, g_trackCams.tv[0].start), 100000);
    g_trackCams.tv[0].abeam = g_trackCams.tv[0].end;
    EXPECT_EQ(camTvFramingSize(0, g_trackCams.tv[0].end), 100000);
    EXPECT_EQ(camTvFramingSize(3, 0), 0) << "a camera the list lacks";
}

TEST_F(Scripts, FilesThatDoNotHoldWhatTheyCountAreRefused) {
    const std::vector<std::vector<uint32_t>> bad = {
        {},                                        // no count
        {2, 1},                                    // counts cut short
        {1, 0x10000001u, 6, 0, 0, 1},              // elements times 16 past 32 bits
        {2, 0x80000000u, 0x80000000u, 6, 0, 0, 1}, // counts that add up past 32 bits
        {1, 2, 6, 0, 0, 100},                      // one element of two
        {0x40000001u, 1},                          // scripts beyond the file
    };
    for (const auto& words : bad) {
        ASSERT_TRUE(Write(words));
        EXPECT_FALSE(camScriptsLoad("t.scr")) << words.size();
        EXPECT_EQ(camScriptCount(), 0);
    }
    EXPECT_FALSE(camScriptsLoad("missing.scr"));
    // A script naming a camera its list lacks shows nothing new, and no script at all keeps
    // the camera where it was.
    ASSERT_TRUE(Write({1, 1, 6, 7, 0, 0x7FFFFFFF}));
    ASSERT_TRUE(camScriptsLoad("t.scr"));
    camReset();
    camTargetSet(500000, 0, 0, 0, nullptr, 0, 0);
    camInitMode();
    EXPECT_EQ(camAimState(), 0);
    camScriptsFree();
    camReset();
    camInitMode();
    EXPECT_EQ(camAimState(), 0);
}

} // namespace
