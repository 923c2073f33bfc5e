// The game-state file: a race saved in the middle goes on step for step after a restore, a
// damaged, cut or overlong file is refused with the game as it was, a save before the race
// has run two laps holds only the session's first modules, which lie in the file's order,
// and every failed save or restore tells the player in the error box the shell installs.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "sound/spotter/spotter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeader = 16;

struct Frame {
    std::vector<uint8_t> cars;
    int32_t clock;
};

Frame frame(void) {
    Frame f;
    f.cars.assign(reinterpret_cast<const uint8_t*>(g_raceCars),
                  reinterpret_cast<const uint8_t*>(g_raceCars) + sizeof g_raceCars);
    f.clock = raceClockMs();
    return f;
}

// The first field where two frames differ, as "slot:offset". With all false the
// record's tail from 548 on is left out: skid marks and the body motion of the drawing,
// which start afresh on a restore and never feed back into the race.
std::string firstDifference(const Frame& a, const Frame& b, bool all = true) {
    if (a.clock != b.clock) return "clock";
    for (size_t i = 0; i < a.cars.size(); ++i) {
        if (!all && i % sizeof(RaceCar) >= 548) continue;
        if (a.cars[i] != b.cars[i])
            return std::to_string(i / sizeof(RaceCar)) + ":" + std::to_string(i % sizeof(RaceCar));
    }
    return "";
}

class StateFile : public RaceWorldTest {
protected:
    std::string privateHome;

    void SetUp() override {
        const char* kit = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(kit, nullptr);
        privateHome = raceFieldPrivateHome(kit, "CRESTON");
        ASSERT_FALSE(privateHome.empty());
        world.home = privateHome;
        RaceWorldTest::SetUp();
        RaceFieldOptions o;
        o.laps = 30;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        stateFileNameSet();
    }
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
        raceFieldPrivateHomeRemove(privateHome);
    }

    std::filesystem::path file() const {
        return std::filesystem::path(privateHome) / "TRACKS" / "CRESTON" / stateFileName();
    }
    std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string& b) const {
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << b;
    }

    // Into the race far enough that a save holds the race world.
    void raceOn(void) {
        for (int i = 0; i < 6000 && raceOrderHead()->lapsCompleted < 3; ++i) raceStep();
        ASSERT_GE(raceOrderHead()->lapsCompleted, 3);
    }
};

// The random generator's state is the program's, not the saved game's: both runs start from
// the same seed.
TEST_F(StateFile, RestoredRaceGoesOnStepForStep) {
    raceOn();
    ASSERT_EQ(stateFileSave(), STATE_GO_ON);
    const uint32_t seed = 4242;
    randomSeed(seed);
    std::vector<Frame> first;
    for (int i = 0; i < 900; ++i) {
        raceStep();
        first.push_back(frame());
    }
    ASSERT_EQ(stateFileRestore(), STATE_GO_ON);
    randomSeed(seed);
    for (int i = 0; i < 900; ++i) {
        raceStep();
        const std::string d = firstDifference(first[i], frame(), false);
        ASSERT_EQ(d, "") << "step " << i;
    }
}

// The field drives in the saved weather's wind, whatever weather came in between.
TEST_F(StateFile, RestoredWeatherGivesTheFieldItsWind) {
    raceOn();
    const BinaryAngle angle = g_ai.windAngle;
    const int32_t speed = g_ai.windSpeed;
    ASSERT_EQ(stateFileSave(), STATE_GO_ON);
    g_weather.windSpeed += 120;
    g_weather.windDirection += 0x20000000u;
    aiWindSet();
    ASSERT_NE(g_ai.windSpeed, speed);
    ASSERT_EQ(stateFileRestore(), STATE_GO_ON);
    EXPECT_EQ(g_ai.windSpeed, speed);
    EXPECT_EQ(g_ai.windAngle, angle);
}

// A word of a save, put at a byte offset.
std::string with(std::string file, size_t at, int32_t value) {
    if (at + 4 <= file.size()) std::memcpy(&file[at], &value, 4);
    return file;
}
int32_t wordAt(const std::string& file, size_t at) {
    int32_t v = 0;
    if (at + 4 <= file.size()) std::memcpy(&v, &file[at], 4);
    return v;
}
// The file with its header's check made to match its damage, as a writer that got it wrong
// would leave it: what refuses it then is the restore's reading of the blocks themselves.
std::string sealed(std::string file) {
    stateFileSeal(reinterpret_cast<uint8_t*>(file.data()), file.size());
    return file;
}
std::string flipped(std::string file, size_t at, int bit) {
    if (at < file.size()) file[at] = static_cast<char>(file[at] ^ (1 << bit));
    return file;
}

// Damaged copies of a real save: each is refused with a box that names the file, leaves the
// file as it was and the game as it was; the good one, and one from before the header's
// check, are raced on.
TEST_F(StateFile, DamagedCutOrLongFilesChangeNothing) {
    static std::vector<std::string> boxes;
    raceSetErrorBox([](const char* message) { boxes.push_back(message); });
    raceOn();
    ASSERT_EQ(stateFileSave(), STATE_GO_ON);
    const std::string good = bytes();
    ASSERT_GT(good.size(), kHeader + 20724);
    // Where each module's blocks, the weather's record and a computer car's record lie.
    std::vector<uint8_t> image;
    std::vector<size_t> starts;
    stateImageTake(&image, &starts);
    ASSERT_EQ(starts.size(), 13u);
    const size_t weather = kHeader + starts[3], world = kHeader + starts[5];
    constexpr int32_t kCar = 2;
    ASSERT_TRUE(carCategoryIs(&g_raceCars[kCar], CAT_COMPUTER));
    const size_t car = world + 472 + kCar * WORLD_SAVE_CAR_BYTES;
    // Record fields at their places in the saved record: the distance (104), the laps to go
    // (108), the side clearance (168), the speed (232), the downforce divisor (264) and the
    // total speed (344); the lateral offset (36).
    const size_t distance = car + 59, lapsToGo = car + 59 + (108 - 104), clearance = car + 91,
                 speed = car + 91 + (232 - 168), downforce = car + 91 + (264 - 168),
                 totalSpeed = car + 223 + (344 - 308), lateral = car + (36 - 32);
    ASSERT_EQ(wordAt(good, totalSpeed), g_raceCars[kCar].totalSpeed);
    ASSERT_EQ(wordAt(good, lapsToGo), g_raceCars[kCar].lapsToGo);
    ASSERT_EQ(wordAt(good, distance), g_raceCars[kCar].distance);
    ASSERT_EQ(wordAt(good, lateral), g_raceCars[kCar].lateral);
    ASSERT_EQ(wordAt(good, weather + 16), g_weather.windSpeed);
    // The session's field size and the world's save count.
    const size_t fieldSize = kHeader + starts[1] + 4, saveCount = world + 40;
    ASSERT_EQ(wordAt(good, fieldSize), rosterFieldSize());

    raceFieldSteps(50); // the game moves on from the saved one
    const Frame before = frame();
    const int32_t windSpeed = g_ai.windSpeed;
    const BinaryAngle windAngle = g_ai.windAngle;

    struct Case {
        std::string what;
        std::string file;
    };
    std::vector<Case> cases;
    const auto add = [&](const std::string& what, const std::string& file, bool seal = false) {
        cases.push_back({what, file});
        if (seal) cases.push_back({what + ", sealed", sealed(file)});
    };
    std::string zeroed = good;
    std::fill(zeroed.begin() + kHeader, zeroed.end(), '\0');
    add("zeroed after the header", zeroed, true);
    std::string early = good.substr(0, kHeader + starts[4]);
    std::fill(early.begin() + kHeader, early.end(), '\0');
    add("zeroed after the header, as long as an early save", early, true);
    for (size_t at = kHeader; at < good.size(); at += good.size() / 23) {
        std::string f = good;
        for (size_t i = at; i < at + 40 && i < f.size(); ++i) f[i] = '\xff';
        add("40 bytes of 0xFF at " + std::to_string(at), f);
    }
    for (const size_t n : {1, 40, 4096})
        add(std::to_string(n) + " bytes appended", good + std::string(n, '\x5a'), true);
    add("cut in its header", good.substr(0, 10));
    add("cut by one byte", good.substr(0, good.size() - 1), true);
    add("empty", "");
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] != starts[i - 1])
            add("cut before module " + std::to_string(i), good.substr(0, kHeader + starts[i]),
                true);
    for (const int bit : {0, 3, 7})
        for (const size_t at : {car, distance, lapsToGo + 1, speed + 2, world + 472 + 100})
            add("bit " + std::to_string(bit) + " of car record byte " + std::to_string(at - world),
                flipped(good, at, bit));
    for (const size_t at : {fieldSize, saveCount, world + 4, size_t{kHeader}})
        add("bit 0 of the count at " + std::to_string(at), flipped(good, at, 0));
    add("version 302", with(good, 4, 302), true);
    // Values the blocks' own checks refuse, each in a file whose check matches.
    std::string fast = good;
    fast[totalSpeed + 2] = fast[totalSpeed + 3] = '\x7f';
    add("a car's total speed far out of range", sealed(fast));
    add("a car's speed far out of range", sealed(with(good, speed, 0x7F7F0000)));
    add("a car's downforce divisor of 1", sealed(with(good, downforce, 1)));
    add("a car's side clearance far out of range", sealed(with(good, clearance, 0x7F000000)));
    // The drivers' race progress multiplies it by the lap's length.
    add("a car's laps to go far out of range", sealed(with(good, lapsToGo, 1952805638)));
    add("a huge wind speed", sealed(with(good, weather + 16, 0x7FFF0000)));
    add("a huge temperature", sealed(with(good, weather, 0x7FFF0000)));
    add("a huge wind across", sealed(with(good, weather + 4, INT32_MIN)));
    // A sound weather block before a refused race world: the put-back has to undo it too.
    const std::string windy = with(good, weather + 16, g_weather.windSpeed + 400);
    add("new wind, then a car out of range", sealed(with(windy, speed, -0x7F7F0000)));
    add("a field of one car", sealed(with(good, fieldSize, 1)));
    add("a race of no laps", sealed(with(good, kHeader + offsetof(RaceOptions, raceLength), 0)));
    // Worlds each record of which is in range, but no race has.
    add("a car past the finish line", sealed(with(good, distance, trackLength() + 1000)));
    add("a car a mile off the track", sealed(with(good, lateral, 10000000)));
    add("a car with 500 laps to go", sealed(with(good, lapsToGo, 500)));

    for (const Case& c : cases) {
        put(c.file);
        boxes.clear();
        EXPECT_EQ(stateFileRestore(), STATE_ERROR) << c.what;
        EXPECT_EQ(bytes(), c.file) << c.what;
        EXPECT_EQ(boxes.size(), 1u) << c.what;
        const std::string box = boxes.empty() ? "" : boxes[0];
        EXPECT_EQ(box.rfind("Cannot restore game.", 0), 0u) << c.what << ": " << box;
        EXPECT_NE(box.find(file().string() + "\""), std::string::npos) << c.what << ": " << box;
        EXPECT_EQ(firstDifference(before, frame()), "") << c.what;
        EXPECT_EQ(g_ai.windSpeed, windSpeed) << c.what;
        EXPECT_EQ(g_ai.windAngle, windAngle) << c.what;
    }
    // Weather at the edges of what the options and the tracks give is raced on.
    const std::vector<Case> accepted = {
        {"the good file", good},
        {"a file from before the header's check", with(with(good, 8, 0), 12, 0)},
        {"a strong wind", sealed(windy)},
        {"a hot day", sealed(with(good, weather, 1400))},
        {"a cold day", sealed(with(good, weather, -400))},
    };
    for (const Case& c : accepted) {
        put(c.file);
        boxes.clear();
        EXPECT_EQ(stateFileRestore(), STATE_GO_ON) << c.what;
        EXPECT_TRUE(boxes.empty()) << c.what;
        char why[160] = "";
        EXPECT_TRUE(raceWorldSound(why, sizeof why)) << c.what << ": " << why;
        EXPECT_NE(firstDifference(before, frame()), "") << c.what;
        raceFieldSteps(30);
    }
    raceSetErrorBox(nullptr);
}

TEST_F(StateFile, EarlySaveHoldsTheSessionOnly) {
    raceFieldSteps(30);
    ASSERT_LT(raceOrderHead()->lapsCompleted, 2);
    ASSERT_EQ(stateFileSave(), STATE_END);
    const std::string early = bytes();
    raceOn();
    ASSERT_EQ(stateFileSave(), STATE_GO_ON);
    EXPECT_GT(bytes().size(), early.size() + 20724);
    put(early);
    EXPECT_EQ(stateFileRestore(), STATE_END);
}

// The modules' order is the file's format: the shell's wiring puts the spotter's, the
// cockpit's and the spotter messages' modules in their places among the race's own. An
// installation that lacks one is refused and leaves the list as it was.
TEST_F(StateFile, ModulesLieInTheFilesOrder) {
    const std::vector<StateModule> expected = {
        raceoptsStateIO,       sessionStateIO,     setupStateIO,   weatherStateIO,
        sessionStateContinue,  raceWorldStateIO,   spotterStateIO, playerPhysicsStateIO,
        cockpitStateIO,        flagDisplayStateIO, pitStateIO,     flagsStateIO,
        spotterMessagesStateIO};
    auto installed = [] {
        std::vector<StateModule> list;
        for (const StateModule* m = stateModules(); *m; ++m) list.push_back(*m);
        return list;
    };
    EXPECT_EQ(installed(), expected);
    stateModulesInstall({spotterStateIO, nullptr, spotterMessagesStateIO});
    EXPECT_EQ(installed(), expected);
}

// Each failed save or restore shows the error box once, with its text, which names the file
// and the reason where there is one; one that works shows nothing.
TEST_F(StateFile, FailuresShowTheErrorBoxOnce) {
    static std::vector<std::string> boxes;
    raceSetErrorBox([](const char* message) { boxes.push_back(message); });
    raceFieldSteps(30);
    ASSERT_NE(stateFileSave(), STATE_ERROR);
    const std::string good = bytes();
    const std::filesystem::path track = file().parent_path();
    const std::filesystem::path away = track.string() + ".away";
    // Runs a save or a restore with the track's folder gone.
    const auto withoutTrack = [&](int32_t (*run)(void)) {
        std::filesystem::rename(track, away);
        const int32_t r = run();
        std::filesystem::rename(away, track);
        return r;
    };
    const auto diskFull = [&] {
        vxFaultSet(VX_FAULT_WRITE, stateFileName(), ENOSPC, -1);
        const int32_t r = stateFileSave();
        vxFaultClear();
        return r;
    };
    const std::string named = " \"" + file().string() + "\"";
    struct Case {
        const char* what;
        std::function<int32_t()> run;
        std::string box; // empty: none, and the call works
    };
    const std::vector<Case> cases = {
        {"a save", [] { return stateFileSave(); }, ""},
        {"a restore", [&] { return put(good), stateFileRestore(); }, ""},
        {"a cut file", [&] { return put(good.substr(0, 10)), stateFileRestore(); },
         "Cannot restore game.\n\nThe saved race" + named +
             " is damaged and was not restored; it is left as it is."},
        {"no file", [&] { return std::filesystem::remove(file()), stateFileRestore(); },
         "Cannot restore game.\n\nThe saved race" + named + " could not be opened."},
        {"a full disk", diskFull,
         "Cannot save game.\n\nThe race could not be saved to" + named + ": the disk is full."},
        {"a save without the track's folder", [&] { return withoutTrack(stateFileSave); },
         "Cannot save game."},
        {"a restore without the track's folder", [&] { return withoutTrack(stateFileRestore); },
         "Cannot restore game."},
    };
    for (const Case& c : cases) {
        boxes.clear();
        const int32_t r = c.run();
        if (!c.box.empty()) {
            EXPECT_EQ(r, STATE_ERROR) << c.what;
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
        } else {
            EXPECT_NE(r, STATE_ERROR) << c.what;
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
    }
    raceSetErrorBox(nullptr);
}

TEST_F(StateFile, SaveReplacesTheFileWholeAndDeleteRemovesIt) {
    EXPECT_FALSE(stateFileExists());
    ASSERT_NE(stateFileSave(), STATE_ERROR);
    EXPECT_TRUE(stateFileExists());
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
    EXPECT_TRUE(stateFileDelete());
    EXPECT_FALSE(stateFileExists());
    EXPECT_FALSE(stateFileDelete());
}

} // namespace
