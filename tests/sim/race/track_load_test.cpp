// Loading a track: everything a race needs loads without a 3D world, a track that fails
// half way leaves nothing loaded (also when a step of the shell's fails), the section fix of
// the tracks named "kestrel", and the texts of the track screens.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "raster/api/raster.h"
#include "sim/data/data.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class TrackLoad : public RaceWorldTest {
protected:
    std::string privateHome;

    void TearDown() override {
        trackUnload();
        RaceWorldTest::TearDown();
        raceFieldPrivateHomeRemove(privateHome);
    }
    // A home with a copy of the oval under another folder name.
    bool copyAs(const std::string& name) {
        const char* kit = std::getenv("SORVIK_TEST_HOME");
        privateHome = kit ? raceFieldPrivateHome(kit, "CRESTON", name) : "";
        if (privateHome.empty()) return false;
        raceWorldHomeEnd(&world);
        world = RaceWorldHome{};
        world.home = privateHome;
        return raceWorldHomeBegin(&world);
    }
    std::filesystem::path trackFile(const std::string& folder, const std::string& name) const {
        return std::filesystem::path(privateHome) / "TRACKS" / folder / name;
    }
};

TEST_F(TrackLoad, LoadsWithoutA3DWorldAndUnloads) {
    ASSERT_TRUE(TrackLoadIn("CRESTON"));
    EXPECT_EQ(trackLength(), world.length);
    EXPECT_GT(g_trackCams.tvCount, 0);
    EXPECT_TRUE(lineIsPresent(LINE_PIT));
    trackUnload();
    EXPECT_EQ(trackLength(), 0);
    EXPECT_EQ(g_trackCams.tvCount, 0);
    EXPECT_EQ(g_lines[LINE_RACE], nullptr);
}

TEST_F(TrackLoad, FailedLoadLeavesNothingLoaded) {
    ASSERT_TRUE(copyAs("NOCAMS"));
    std::filesystem::remove(trackFile("NOCAMS", "NOCAMS.cam"));
    EXPECT_FALSE(TrackLoadIn("NOCAMS"));
    EXPECT_EQ(trackLength(), 0);
    EXPECT_EQ(g_lines[LINE_RACE], nullptr);
    // Nor does a folder name that is not a plain name reach outside the tracks.
    EXPECT_FALSE(TrackLoadIn("../NOCAMS"));
    EXPECT_TRUE(TrackLoadIn("CRESTON"));
}

// The shell's steps of a load, in the order the load takes them; the one named fails.
struct ShellSteps {
    static inline std::string log, failing;
    static bool step(const char* name) {
        log += log.empty() ? name : std::string(" ") + name;
        return failing != name;
    }
    static TrackLoadHooks hooks() {
        TrackLoadHooks h{};
        h.palette = [] { step("palette"); };
        h.backdrop = [](bool) { return step("backdrop"); };
        h.model = [](const char*) { return step("model"); };
        h.scripts = [](const char*) { return step("scripts"); };
        h.flagger = [] { return step("flagger"); };
        h.camReset = [] { step("camReset"); };
        h.flaggerEnd = [] { step("flaggerEnd"); };
        h.scriptsFree = [] { step("scriptsFree"); };
        h.sceneryRelease = [] { step("sceneryRelease"); };
        return h;
    }
};

bool fakeRasterBegin(int32_t, int32_t, RasterStartBlock*) {
    return true;
}

TEST_F(TrackLoad, EachFailingShellStepLeavesNothingLoaded) {
    struct Case {
        const char* failing;
        bool loads;
        const char* load;   // the steps of TrackLoadIn, after its first release
        const char* unload; // the steps of the trackUnload after it
    } const cases[] = {
        {"", true, "palette backdrop model scripts flagger camReset",
         "flaggerEnd scriptsFree sceneryRelease"},
        {"backdrop", false, "palette backdrop sceneryRelease", "sceneryRelease"},
        {"model", false, "palette backdrop model sceneryRelease", "sceneryRelease"},
        {"scripts", false, "palette backdrop model scripts sceneryRelease", "sceneryRelease"},
        // The flagman is not needed: the load goes on without him.
        {"flagger", true, "palette backdrop model scripts flagger camReset",
         "scriptsFree sceneryRelease"},
    };
    // A bound rasteriser makes the load take the scenery.
    const auto keptBegin = g_rasterProcs.rasterBegin;
    g_rasterProcs.rasterBegin = fakeRasterBegin;
    trackLoadHooksInstall(ShellSteps::hooks());
    for (const Case& c : cases) {
        ShellSteps::failing = c.failing;
        ShellSteps::log.clear();
        EXPECT_EQ(TrackLoadIn("CRESTON"), c.loads) << c.failing;
        EXPECT_EQ(ShellSteps::log, std::string("sceneryRelease ") + c.load) << c.failing;
        EXPECT_EQ(trackLength() != 0, c.loads) << c.failing;
        ShellSteps::log.clear();
        trackUnload();
        EXPECT_EQ(ShellSteps::log, c.unload) << c.failing;
        EXPECT_EQ(g_lines[LINE_RACE], nullptr) << c.failing;
    }
    trackLoadHooksInstall(TrackLoadHooks{});
    g_rasterProcs.rasterBegin = keptBegin;
}

TEST_F(TrackLoad, KestrelTracksGetTheirSectionFix) {
    ASSERT_TRUE(copyAs("KESTREL1"));
    // Mark the values the fix moves: section 0's two and section 1's first.
    const std::filesystem::path trk = trackFile("KESTREL1", "KESTREL1.trk");
    std::fstream f(trk, std::ios::in | std::ios::out | std::ios::binary);
    TrkHeader h{};
    f.read(reinterpret_cast<char*>(&h), sizeof h);
    int32_t offsets[2];
    f.read(reinterpret_cast<char*>(offsets), sizeof offsets);
    const std::streamoff data =
        sizeof h + 4LL * h.sectionCount + 32LL * h.lineCount * h.sectionCount + h.bandBytes;
    const int32_t marks[3] = {111, 222, 333};
    f.seekp(data + offsets[0] + 56);
    f.write(reinterpret_cast<const char*>(&marks[0]), 8);
    f.seekp(data + offsets[1] + 56);
    f.write(reinterpret_cast<const char*>(&marks[2]), 4);
    f.close();

    struct Case {
        const char* name;
        int32_t s0b, s1a;
    } const cases[] = {{"KESTREL1", 111, 111}, {"kestrel1", 111, 111}, {"Kestrel1", 222, 333}};
    for (const Case& c : cases) {
        ASSERT_TRUE(TrackLoadIn(c.name)) << c.name;
        EXPECT_EQ(g_track.sections[0]->lineA, 111) << c.name;
        EXPECT_EQ(g_track.sections[0]->lineB, c.s0b) << c.name;
        EXPECT_EQ(g_track.sections[1]->lineA, c.s1a) << c.name;
    }
}

TEST_F(TrackLoad, TextsForTheScreens) {
    trackTextNamesClear();
    EXPECT_STREQ(trackFullName(), "");
    ASSERT_TRUE(trackTextRead("CRESTON"));
    EXPECT_STRNE(trackFullName(), "");
    EXPECT_STRNE(trackLengthText(), "");
    EXPECT_NE(std::strstr(trackLapsText(), "laps"), nullptr) << trackLapsText();
    EXPECT_FALSE(trackTextRead("NOSUCHTRACK"));
    EXPECT_STREQ(trackFullName(), "");
}

} // namespace
