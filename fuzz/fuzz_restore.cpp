// The whole game-state restore, every module of the file read over a race under way. Each
// input is sealed as a save would seal it, so that its blocks are read rather than refused by
// the header's check. A file the restore refuses must leave the game as it was; one it
// accepts must give a world a race can reach, and is raced on for a few steps, so that
// whatever it let through meets the physics, the drivers and the rules.
#include "fuzz/fuzz.h"
#include "tests/fixtures/race_field.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/race.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStepsAfter = 6;

std::string g_home;
std::string g_file;          // the state file's path in the track's folder
std::vector<uint8_t> g_race; // the race saved after its second lap: restored before each input

void removeHome() {
    raceFieldPrivateHomeRemove(g_home);
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void putFile(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", g_file.c_str());
        std::abort();
    }
}

// What a refused restore must leave as it found: every module's saved image, the car records
// whole, and the drivers' wind, which is worked out from the weather.
struct Game {
    std::vector<uint8_t> image;
    std::vector<uint8_t> cars;
    int32_t windSpeed;
    BinaryAngle windAngle;

    static Game now() {
        Game g;
        stateImageTake(&g.image);
        const uint8_t* c = reinterpret_cast<const uint8_t*>(g_raceCars);
        g.cars.assign(c, c + sizeof g_raceCars);
        g.windSpeed = g_ai.windSpeed;
        g.windAngle = g_ai.windAngle;
        return g;
    }
    bool operator==(const Game& o) const {
        return image == o.image && cars == o.cars && windSpeed == o.windSpeed &&
               windAngle == o.windAngle;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* kit = std::getenv("SORVIK_FUZZ_SEEDHOME");
    if (!kit || !*kit) {
        std::fprintf(stderr, "fuzz_restore: SORVIK_FUZZ_SEEDHOME names no data kit home\n");
        std::exit(1);
    }
    g_home = raceFieldPrivateHome(kit, "CRESTON");
    if (g_home.empty()) std::exit(1);
    std::atexit(removeHome);
    static RaceWorldHome world;
    world.home = g_home;
    if (!raceWorldHomeBegin(&world)) {
        std::fprintf(stderr, "fuzz_restore: %s\n", world.error.c_str());
        std::exit(1);
    }
    errEnd(); // no log file: the restore's messages are not what the fuzzer looks for
    RaceFieldOptions o;
    o.laps = 8;
    o.playerRaces = true;
    o.yellows = true;
    if (!raceFieldStart(&world, o)) {
        std::fprintf(stderr, "fuzz_restore: %s\n", world.error.c_str());
        std::exit(1);
    }
    stateFileNameSet();
    g_file = g_home + "/TRACKS/CRESTON/" + stateFileName();
    // A save before the race has run two laps holds the session only.
    raceFieldSteps(20);
    const bool early = stateFileSave() == STATE_END;
    const std::vector<uint8_t> first = slurp(g_file);
    for (int i = 0; i < 6000 && raceOrderHead()->lapsCompleted < 2; ++i) raceStep();
    if (!early || stateFileSave() != STATE_GO_ON) {
        std::fprintf(stderr, "fuzz_restore: the race could not be saved\n");
        std::exit(1);
    }
    g_race = slurp(g_file);
    if (const char* out = fuzz::seedFolder()) {
        for (const auto& [name, bytes] : {std::pair{"early.biw", first}, {"race.biw", g_race}}) {
            std::ofstream(std::string(out) + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The race as saved; a refused file left it so (that is checked), so only an accepted
    // one has to be undone.
    static bool asSaved = false;
    static Game before;
    if (!asSaved) {
        putFile(g_race.data(), g_race.size());
        if (stateFileRestore() != STATE_GO_ON) std::abort();
        before = Game::now();
        asSaved = true;
    }
    randomSeed(1);
    std::vector<uint8_t> file(data, data + size);
    stateFileSeal(file.data(), file.size());
    putFile(file.data(), file.size());
    const int32_t result = stateFileRestore();
    if (result == STATE_ERROR) {
        if (!(Game::now() == before)) {
            std::fprintf(stderr, "fuzz_restore: a refused file changed the game\n");
            std::abort();
        }
        return 0;
    }
    asSaved = false;
    char why[160];
    if (result == STATE_GO_ON && !raceWorldSound(why, sizeof why)) {
        std::fprintf(stderr, "fuzz_restore: an accepted file gave a world no race has: %s\n", why);
        std::abort();
    }
    raceFieldSteps(kStepsAfter);
    return 0;
}
