// Setup files in a track's folder: ".stg" round trips, older 128-byte files, normalisation,
// the pointer files, the setup sheet and the fixed setup of network races.
#include "tests/sim/race/phys_fresh.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef SETUP_GOLDEN_DIR
#define SETUP_GOLDEN_DIR "."
#endif

namespace {

namespace fs = std::filesystem;

// Each test runs in its own temporary home with a single track, whose folder is made current so
// that plain setup names resolve there. The setup, its name, its comment and the fixed setup are
// global state shared by all tests in the process, so SetUp resets them and no test depends on the
// one before.
class SetupFiles : public ::testing::Test {
protected:
    fs::path home, track;

    void SetUp() override {
        // mkdtemp writes the unique suffix over the six X's in place, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/setup_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        track = home / "TRACKS" / "TESTTRK";
        fs::create_directories(track);
        write("TESTTRK.DAT", "");
        write("TESTTRK.txt", "TNAME Test Track\nFNAME Test Motor Speedway\nTTYPE 3\n");
        // setenv copies the string, so the local array may go out of scope. The final 1 replaces
        // the value an earlier test left behind.
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
        ASSERT_TRUE(trackListBuild());
        int index = trackFindByName("TESTTRK");
        ASSERT_GE(index, 0);
        trackSetCurrent(index);
        ASSERT_TRUE(trackChDir());
        ASSERT_TRUE(trackTextLoad("TESTTRK.txt"));
        physicsFresh();
        setupNameSet(nullptr);
        setupCommentSet(nullptr);
        fixedSetupForget();
    }

    void TearDown() override {
        // Taken down in the reverse of the order in SetUp; the folder goes last, once nothing
        // above it is still open.
        trackListFree();
        libfileEnd();
        fileEnd();
        errEnd();
        fs::remove_all(home);
    }

    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the code under test opens it. Binary mode and the string's own length keep zero bytes
        // intact.
        std::ofstream(track / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed size or content check.
    std::string read(const std::string& name) {
        std::ifstream f(track / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // A setup that normalises to itself on a track of type 3.
    void legalSetup() {
        // Wheel 1 is the right rear and wheel 2 the left rear: 38 and 30 here are what the stagger
        // below is worked out from, and the two must be changed together.
        const int32_t psi[4] = {42, 38, 30, 33};
        for (int r = 0; r < 4; r++) {
            setupSetTirePressure(r, psi[r]);
            // Gives 40, 45, 50 and 55. Normalising cuts shocks to steps of five, so values between
            // would not survive a save.
            setupSetShock(r, 40 + 5 * r);
        }
        setupSetCamber(0, -150);
        setupSetCamber(3, 220);
        setupSetGearRatio(1, 905);
        setupSetGearRatio(2, 650);
        setupSetGearRatio(3, 485);
        setupSetGearRatio(4, 390);
        setupSetSwayBar(0, 60);
        setupSetSwayBar(1, 35);
        setupSetSteeringLock(18);
        setupSetLeftWeight(1795);
        setupSetRearWeight(1705);
        setupSetCrossWeight(-115);
        setupSetAero(0, 350);
        // The left rear pressure comes first, then the right: 38 - 30 = 8, at 190 each, is 1520,
        // which is also the largest stagger normalising lets through.
        setupSetStagger(staggerFromPressures(30, 38));
        setupSetFuel(2200);
    }
};

TEST_F(SetupFiles, RoundTripKeepsValuesNameAndComment) {
    legalSetup();
    setupNameSet("fast.stg");
    EXPECT_STREQ(setupName(), "Fast");
    setupCommentSet("Quick on the high line");
    ASSERT_TRUE(setupSave("fast"));

    std::string bytes = read("fast.stg");
    // The magic, the data, the name field, the comment's length and the comment: 22 letters and a
    // closing zero. So the name starts at 128, the length at 140 and the text at 144.
    ASSERT_EQ(bytes.size(), 4u + 124 + 12 + 4 + 23);
    uint32_t magic;
    memcpy(&magic, bytes.data(), 4);
    EXPECT_EQ(magic, 0xCDEF0002u);
    EXPECT_EQ(bytes.substr(128, 5), std::string("Fast\0", 5));
    int32_t length;
    memcpy(&length, bytes.data() + 140, 4);
    EXPECT_EQ(length, 23);
    EXPECT_EQ(bytes.substr(144), std::string("Quick on the high line\0", 23));

    // Another setup in the car, then the file again, by either name.
    setupDefaults();
    // Cleared so that the name and comment checked below can only have come from the file.
    setupNameSet(nullptr);
    setupCommentSet(nullptr);
    for (const char* name : {"fast", "fast.stg"}) {
        ASSERT_TRUE(setupLoad(name)) << name;
        EXPECT_STREQ(setupName(), "Fast");
        ASSERT_NE(setupComment(), nullptr);
        EXPECT_STREQ(setupComment(), "Quick on the high line");
        EXPECT_EQ(setupTirePressure(0), 42);
        EXPECT_EQ(setupTirePressure(2), 30);
        EXPECT_EQ(setupCamber(0), -150);
        EXPECT_EQ(setupCamber(3), 220);
        EXPECT_EQ(setupGearRatio(3), 485);
        EXPECT_EQ(setupSwayBar(1), 35);
        EXPECT_EQ(setupSteeringLock(), 18);
        EXPECT_EQ(setupLeftWeight(), 1795);
        EXPECT_EQ(setupCrossWeight(), -115);
        EXPECT_EQ(setupShock(3), 55);
        EXPECT_EQ(setupStagger(), 1500); // the file's 1520, within the car's range
    }
}

TEST_F(SetupFiles, EmptyCommentIsNoComment) {
    legalSetup();
    setupCommentSet(nullptr);
    ASSERT_TRUE(setupSave("plain"));
    // With no comment the file ends right after the length word, at 144 bytes.
    EXPECT_EQ(read("plain.stg").size(), 4u + 124 + 12 + 4);
    setupCommentSet("left over");
    ASSERT_TRUE(setupLoad("plain"));
    EXPECT_EQ(setupComment(), nullptr);
}

TEST_F(SetupFiles, NormalisationOfTheData) {
    setupFromCar();
    // The difference is 15, which at 190 each would be 2850 and is held to 1520. Swapping the two
    // sides below gives the same limit with the sign turned.
    g_setupData.pressure[1] = 35; // right rear
    g_setupData.pressure[2] = 20; // left rear
    setupNormalise();
    EXPECT_EQ(g_setupData.stagger, 1520);
    g_setupData.pressure[1] = 20;
    g_setupData.pressure[2] = 35;
    setupNormalise();
    EXPECT_EQ(g_setupData.stagger, -1520);
    // Pressures of a damaged file, whose difference leaves 32 bits.
    g_setupData.pressure[1] = INT32_MIN;
    // The true difference is -4294967295. Wrapped to 32 bits it would become 1 and give a small
    // positive stagger, so the expected -1520 shows that the sign and the limit survive.
    g_setupData.pressure[2] = INT32_MAX;
    setupNormalise();
    EXPECT_EQ(g_setupData.stagger, -1520);
}

TEST_F(SetupFiles, SavedSetupsAreNormalised) {
    setupSetTirePressure(1, 35); // right rear
    setupSetTirePressure(2, 31); // left rear
    setupSetGearRatio(2, 647);
    setupSetCamber(1, 133);
    setupSetCamber(3, -127);
    setupSetShock(0, 43);
    setupSetFuel(1234);
    // Read back before the save, so the check at the end compares the car with itself and not with
    // the number passed to the setter.
    int32_t fuel = setupFuelSetting();
    ASSERT_TRUE(setupSave("raw"));
    std::string bytes = read("raw.stg");
    SetupData d;
    memcpy(&d, bytes.data() + 4, sizeof d);
    EXPECT_EQ(d.stagger, 4 * 190);
    EXPECT_EQ(d.aero[0], 350); // track type 3
    EXPECT_EQ(d.fuel, 2200);
    // The data counts gears from 0 and the setters from 1, so this is second gear: 647 comes down
    // to the step of five below it.
    EXPECT_EQ(d.gear[1], 645);
    EXPECT_EQ(d.camber[1], 0);
    // Cut towards zero to a multiple of ten; the nearest one would have been -130.
    EXPECT_EQ(d.camber[3], -120);
    EXPECT_EQ(d.shock[0], 40);
    EXPECT_EQ(d.compound[0], 1);
    EXPECT_EQ(d.compound[1], 1);
    EXPECT_EQ(d.compound[2], 0);
    EXPECT_EQ(d.compound[3], 0);
    EXPECT_EQ(d.gear[4], 0); // the car has four gears
    // The car keeps what it had.
    EXPECT_EQ(setupGearRatio(2), 647);
    EXPECT_EQ(setupFuelSetting(), fuel);
}

TEST_F(SetupFiles, OlderFilesAreTheSetupBlock) {
    SetupBlock b{};
    for (int r = 0; r < 4; r++) b.wheel[r] = {r < 2 ? 1 : 0, 40 + r};
    b.fuel = 1500;
    b.aero0 = 400;
    b.aero1 = 4500;
    b.camber[0] = -100;
    for (int r = 0; r < 4; r++) b.shock[r] = 50;
    b.gear[0] = 900;
    b.gear[1] = 700;
    b.gear[2] = 500;
    b.gear[3] = 400;
    // Two values share the word: the steering lock, 22, in the upper 16 bits and the front sway
    // bar, 70, in the lower.
    b.lockAndFrontBar = (22 << 16) | 70;
    b.rearBar = 30;
    b.leftWeight = 1800;
    b.crossWeight = 100;
    b.rearWeight = 1650;
    // The block is written bare, with no magic, name or comment. Loading it as "old" also shows
    // that the file is found whatever its letter case.
    write("Old.stg", std::string(reinterpret_cast<const char*>(&b), sizeof b));
    setupCommentSet("gone");
    ASSERT_TRUE(setupLoad("old"));
    EXPECT_STREQ(setupName(), "Old");
    EXPECT_EQ(setupComment(), nullptr);
    EXPECT_EQ(setupTirePressure(3), 43);
    EXPECT_EQ(setupSteeringLock(), 22);
    EXPECT_EQ(setupSwayBar(0), 70);
    EXPECT_EQ(setupSwayBar(1), 30);
    EXPECT_EQ(setupGearRatio(2), 700);
    EXPECT_EQ(setupRearWeight(), 1650);
    EXPECT_EQ(setupCamber(0), -100);
    EXPECT_EQ(setupFuelSetting(), 2200); // normalised
}

TEST_F(SetupFiles, DamagedFilesChangeNothing) {
    legalSetup();
    ASSERT_TRUE(setupSave("good"));
    std::string good = read("good.stg");
    // The good file holds 905, so a refused load that still touched the car would show in this
    // ratio.
    setupSetGearRatio(1, 1100);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"only the magic", good.substr(0, 4)},
        {"cut in the data", good.substr(0, 60)},
        {"no comment length", good.substr(0, 140)},
        {"comment longer than the file",
         good.substr(0, 140) + std::string("\xff\x00\x00\x00", 4) + "short"},
        {"negative comment length", good.substr(0, 140) + std::string("\x00\x00\x00\x80", 4)},
        {"old and short", std::string(100, 'x')},
    };
    for (const auto& c : cases) {
        write("bad.stg", c.bytes);
        setupCommentSet("kept");
        bool loaded = setupLoad("bad");
        if (std::string(c.what) == "negative comment length") {
            // Not a comment at all: read as none.
            EXPECT_TRUE(loaded);
            // This load succeeded and brought back 905, so the marker is set again for the next
            // case.
            setupSetGearRatio(1, 1100);
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(setupGearRatio(1), 1100) << c.what;
        ASSERT_NE(setupComment(), nullptr) << c.what;
        EXPECT_STREQ(setupComment(), "kept") << c.what;
    }
    EXPECT_FALSE(setupLoad("missing"));
}

TEST_F(SetupFiles, NamesArePlainFileNamesInTheTrackFolder) {
    for (const char* name : {"../escape", "/tmp/x", "a/b", "", ".."}) {
        EXPECT_FALSE(setupSave(name)) << name;
        EXPECT_FALSE(setupLoad(name)) << name;
        EXPECT_FALSE(setupExists(name)) << name;
        EXPECT_FALSE(setupWritePointer("race.st1", name)) << name;
    }
    // From the track's folder, "../escape" would have landed here.
    EXPECT_FALSE(fs::exists(home / "TRACKS" / "escape.stg"));
    // A name too long for the pointer record is refused rather than cut.
    EXPECT_FALSE(setupWritePointer("race.st1", "abcdefghijklm"));
    // Twelve letters and ".stg" fill the 16-byte record exactly, leaving no closing zero; a
    // thirteenth would need 17.
    EXPECT_TRUE(setupWritePointer("race.st1", "abcdefghijkl"));
    EXPECT_EQ(read("race.st1"), "abcdefghijkl.stg");
}

TEST_F(SetupFiles, PointerFiles) {
    char name[16];
    // No such file exists yet, and the read still succeeds with the default name.
    EXPECT_TRUE(setupReadPointer("qual.st1", name));
    EXPECT_STREQ(name, "default");
    legalSetup();
    ASSERT_TRUE(setupSave("RACEDAY"));
    ASSERT_TRUE(setupSetRaceName("RACEDAY"));
    EXPECT_EQ(read("race.st1"), std::string("RACEDAY.stg\0\0\0\0\0", 16));
    setupRaceName(name);
    EXPECT_STREQ(name, "Raceday");
    EXPECT_TRUE(setupExists("raceday"));

    // Loading the race setup takes the named file.
    setupDefaults();
    // The defaults were put in the car just before, so 485 can only come through race.st1 and the
    // file it names.
    setupLoadRace();
    EXPECT_EQ(setupGearRatio(3), 485);

    // Deleting the named setup points the race setup back at the default one.
    ASSERT_TRUE(setupDelete("Raceday"));
    EXPECT_FALSE(setupExists("raceday"));
    EXPECT_EQ(read("race.st1"), std::string("default.st1\0\0\0\0\0", 16));
    setupRaceName(name);
    EXPECT_STREQ(name, "Default");

    // An empty pointer file names nothing: the default setup is loaded.
    setupSetGearRatio(3, 485);
    ASSERT_TRUE(setupSaveDefault());
    setupSetGearRatio(3, 700);
    write("qual.st1", "");
    setupLoadQual();
    EXPECT_EQ(setupGearRatio(3), 485);
}

TEST_F(SetupFiles, SetupSheetMatchesTheGoldenFile) {
    legalSetup();
    setupNameSet("sheet");
    setupCommentSet("  Runs the high line in turns one and two, tight off four; a touch of wedge "
                    "helps the long run.\nCheck the right rear pressure after ten laps.");
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, "sheet.txt"));
    EXPECT_TRUE(setupExportText(f));
    // Closed before it is read back, so that no output is still held in a buffer.
    libfileClose(f);
    std::ifstream golden(SETUP_GOLDEN_DIR "/setup_sheet.txt", std::ios::binary);
    std::stringstream expected;
    expected << golden.rdbuf();
    std::string actual = read("sheet.txt");
    EXPECT_EQ(actual, expected.str());
    // What was written, to compare with the golden file by eye.
    if (actual != expected.str())
        std::ofstream("setup_sheet.actual.txt", std::ios::binary) << actual;
}

TEST_F(SetupFiles, CheckValueAndFixedSetup) {
    legalSetup();
    uint32_t a = setupChecksum();
    EXPECT_EQ(setupChecksum(), a);
    // The check value depends on the setup's values alone: 41 changes it, and going back to 38
    // restores it.
    setupSetTirePressure(1, 41);
    EXPECT_NE(setupChecksum(), a);
    setupSetTirePressure(1, 38);
    EXPECT_EQ(setupChecksum(), a);

    // A fixed setup from the host keeps the car's own steering lock.
    setupBlockBuild();
    // A copy, so the changes below leave the global block as it was built.
    SetupBlock fixed = g_setupBlock;
    fixed.gear[3] = 350;
    fixed.lockAndFrontBar = (9 << 16) | 20;
    // Set before the install and unlike the 9 in the block: the front bar from the same word is
    // taken over, the lock is not.
    setupSetSteeringLock(25);
    setupInstallFixed(&fixed);
    EXPECT_EQ(setupGearRatio(4), 350);
    EXPECT_EQ(setupSwayBar(0), 20);
    EXPECT_EQ(setupSteeringLock(), 25);
    // Moves the car away from the fixed setup, so the reinstall has to bring 350 back from the
    // copy kept at the install. Once that is forgotten, reinstalling reports false.
    setupSetGearRatio(4, 500);
    EXPECT_TRUE(setupReinstallFixed());
    EXPECT_EQ(setupGearRatio(4), 350);
    fixedSetupForget();
    EXPECT_FALSE(setupReinstallFixed());
    EXPECT_EQ(fixedFuel(), 2200);
    EXPECT_FALSE(fixedSetupActive()); // single player
    EXPECT_EQ(setupStateIO(0, 299), 1);
}

} // namespace
