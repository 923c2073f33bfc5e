// The race world's block of the game-state save: a save restores the same world, and a
// damaged or cut-off block is refused with the world left as it was.
#include "tests/fixtures/race_world_test.h"

#include "platform/vexcore/vexcore.h"
#include "sim/race/crash_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A head of 30 words and two tables of 176 bytes makes 472 bytes; a 44-car save is then 472 + 44 *
// 471 = 21196 bytes. The offsets poked below rest on both sizes, so a change of layout must change
// them too.
constexpr size_t kHeadBytes = 30 * 4 + 2 * 176;
constexpr size_t kCarBytes = 471;

class WorldSave : public RaceWorldTest {
protected:
    std::filesystem::path dir, file;

    void SetUp() override {
        RaceWorldTest::SetUp();
        // mkdtemp writes the directory's name over the X's, so this has to be a writable array. A
        // directory for each test keeps parallel runs off each other's file.
        char tmpl[] = "/tmp/world_save_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir / "state.bin";
        // The grid comes first because it links the rings and the running order, which gives the
        // save real links to carry.
        raceWorldGrid(&world);
        // Something of every kind of field: motion, times, computer-driver values, links.
        for (int i = 0; i < world.cars; ++i) {
            // Most values differ by slot, so a record restored into the wrong car shows up as a
            // mismatch.
            RaceCar* c = car(i);
            c->speed = 40000 + i, c->lateralSpeed = -i, c->crossTime = 1000 * i;
            c->bestLap = 30000 + i, c->lapsToGo = 10 - i % 3, c->damage = 0x40u * i;
            c->skill = 4000 + i, c->pacingRank = i, c->clockStamp = 7 * i;
            c->cautionAhead = i > 1 ? i - 1 : CAR_NONE;
            c->lineChangeProgress = 100 + i, c->stillCount = 200 + i, c->catchUpCount = i;
            c->secondLine = i % 4 == 3;
        }
        // A caution in two lines.
        cautionTwoLinesSet(true);
        carSetState(car(7), CAT_COMPUTER, 6);
        g_world.raceClock = 123456;
        // A caution whose yellow flag is still to show.
        delayedYellowSet(17);
    }
    void TearDown() override {
        cautionTwoLinesClear();
        std::filesystem::remove_all(dir);
        RaceWorldTest::TearDown();
    }

    // Direction 0 creates the file and saves to it; any other value opens it and restores. A file
    // that will not open gives -1 before raceWorldStateIO is reached. The state file is unset
    // before the close so that no closed handle stays in use.
    int32_t io(int32_t direction, int32_t version) {
        file_tag* f = nullptr;
        const bool open =
            direction == 0 ? libfileCreate(&f, file.c_str()) : libfileOpenRead(&f, file.c_str());
        if (!open) return -1;
        stateFileUse(f);
        const int32_t r = raceWorldStateIO(direction, version);
        stateFileUse(nullptr);
        libfileClose(f);
        return r;
    }
    std::string bytes() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream truncates the old file and closes at the end of the statement, so io()
    // then reads exactly these bytes.
    void put(const std::string& b) const { std::ofstream(file, std::ios::binary) << b; }
    // Copied by memcpy because the odd record size leaves most words unaligned. The caller keeps
    // at + 4 within the string.
    static void poke(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
    // Field is a byte offset inside the car's record: carAt(3, 435) is 472 + 3 * 471 + 435 = 2320.
    static size_t carAt(int slot, size_t field) { return kHeadBytes + slot * kCarBytes + field; }
};

TEST_F(WorldSave, RestoreGivesBackTheSavedWorld) {
    ASSERT_EQ(io(0, 301), STATE_GO_ON);
    const std::string saved = bytes();
    ASSERT_EQ(saved.size(), kHeadBytes + 44 * kCarBytes);
    // The reserved bytes carry the line change's progress, the unnamed words at 492 and 496
    // the still and catch-up counts, so that nothing a race needs is left out.
    for (int i = 0; i < world.cars; ++i) {
        int32_t progress, still;
        std::memcpy(&progress, &saved[carAt(i, 287)], 4);
        std::memcpy(&still, &saved[carAt(i, 367 + 4)], 4);
        EXPECT_EQ(progress, 100 + i) << i;
        EXPECT_EQ(still, 200 + i) << i;
    }

    RaceCar before[RACE_CAR_SLOTS];
    std::memcpy(before, g_raceCars, sizeof before);
    // Taken before the fresh session below, which puts each car back in a ring of its own.
    const int32_t head = raceRingHead()->slot, leader = raceOrderHead()->slot;

    raceWorldBegin(world.cars); // a fresh session, then the saved race over it
    // Cleared by hand, so that the values expected after the restore can come only from the file.
    delayedYellowSet(0);
    cautionTwoLinesSet(false);
    for (RaceCar& c : g_raceCars) c.secondLine = 0;
    // Saved as version 301 and read as 300: the block is read the same way under both.
    ASSERT_EQ(io(1, 300), STATE_GO_ON);
    EXPECT_TRUE(cautionTwoLines());
    EXPECT_EQ(g_world.raceClock, 123456);
    EXPECT_EQ(delayedYellowSteps(), 17);
    EXPECT_EQ(g_world.pendingGreen, 0);
    EXPECT_EQ(raceRingHead()->slot, head);
    EXPECT_EQ(raceOrderHead()->slot, leader);
    for (int i = 0; i < world.cars; ++i) {
        const RaceCar& a = before[i];
        const RaceCar& b = g_raceCars[i];
        EXPECT_EQ(b.speed, a.speed) << i;
        EXPECT_EQ(b.distance, a.distance) << i;
        EXPECT_EQ(b.crossTime, a.crossTime) << i;
        EXPECT_EQ(b.bestLap, a.bestLap) << i;
        EXPECT_EQ(b.damage, a.damage) << i;
        EXPECT_EQ(b.skill, a.skill) << i;
        EXPECT_EQ(b.pacingRank, a.pacingRank) << i;
        EXPECT_EQ(b.clockStamp, a.clockStamp) << i;
        EXPECT_EQ(b.stateWord, a.stateWord) << i;
        EXPECT_EQ(b.tickCell, a.tickCell) << i;
        EXPECT_EQ(b.ringNext, a.ringNext) << i;
        EXPECT_EQ(b.ringPrev, a.ringPrev) << i;
        EXPECT_EQ(b.orderNext, a.orderNext) << i;
        EXPECT_EQ(b.cautionAhead, a.cautionAhead) << i;
        EXPECT_EQ(b.lineChangeProgress, a.lineChangeProgress) << i;
        EXPECT_EQ(b.stillCount, a.stillCount) << i;
        EXPECT_EQ(b.catchUpCount, a.catchUpCount) << i;
        EXPECT_EQ(b.secondLine, a.secondLine) << i;
    }
}

// The crash list comes back in the order its cars joined, with its removal delay and the
// order check's countdown as they were; a saved list that does not hold together is rebuilt
// from the cars' states, in slot order.
TEST_F(WorldSave, RestoredCrashListKeepsItsOrderAndTimers) {
    // Joined out of slot order on purpose: a kept list reads 9, 4, 12 and a rebuilt one 4, 9, 12,
    // so the two outcomes can be told apart.
    for (int slot : {9, 4, 12}) {
        carSetState(car(slot), CAT_COMPUTER, 7);
        crashListAdd(car(slot));
    }
    // Three values packed in one word: 37 in the low 15 bits, 90 in the next 15, and bit 30 set.
    const int32_t timers = 1 << 30 | 90 << 15 | 37;
    crashListTimersSet(timers);
    ASSERT_EQ(crashListTimersWord(), timers);
    g_world.orderCheckCountdown = 64;
    ASSERT_EQ(io(0, 301), STATE_GO_ON);
    const std::string good = bytes();

    // The player's car heads the list without being counted in it. The limit of 50 turns a looped
    // list into a failed comparison instead of an endless walk.
    auto list = [] {
        std::vector<int> slots;
        for (CarLink l = g_playerCar->crashLink; l != CAR_NONE && slots.size() < 50;
             l = g_raceCars[l].crashLink)
            slots.push_back(l);
        return slots;
    };
    struct Case {
        const char* what;
        int slot;     // whose saved link is changed; 0 none
        int32_t link; // slot + 1, 0 for none
        std::vector<int> order;
    };
    // The saved chain is 9, 4, 12. Writing 9 + 1 into car 12's link closes it into a loop, and
    // writing 0 into car 4's ends it early with car 12 left out.
    const Case cases[] = {
        {"the saved list", 0, 0, {9, 4, 12}},
        {"a link to a car not in the crash state", 4, 5 + 1, {4, 9, 12}},
        {"a loop", 12, 9 + 1, {4, 9, 12}},
        {"a crashed car left off the list", 4, 0, {4, 9, 12}},
        {"a link past the field", 4, 40 + 1, {4, 9, 12}},
    };
    for (const Case& k : cases) {
        std::string b = good;
        if (k.slot) poke(b, carAt(k.slot, 367 + 12), k.link);
        put(b);
        // Each case starts with a fresh session, so nothing of the previous case's list can pass
        // for a restored one.
        raceWorldBegin(world.cars);
        // A bad crash list does not refuse the save, as a bad ring link does: it can be rebuilt
        // from the car states, and the timers are still taken from the file.
        ASSERT_EQ(io(1, 301), STATE_GO_ON) << k.what;
        EXPECT_EQ(list(), k.order) << k.what;
        EXPECT_EQ(crashListTimersWord(), timers) << k.what;
        EXPECT_EQ(g_world.orderCheckCountdown, 64) << k.what;
        for (int slot : {9, 4, 12}) EXPECT_TRUE(crashListHas(car(slot))) << k.what;
        EXPECT_FALSE(crashListHas(car(5))) << k.what;
    }
}

TEST_F(WorldSave, DamagedBlocksAreRefusedAndChangeNothing) {
    ASSERT_EQ(io(0, 301), STATE_GO_ON);
    const std::string good = bytes();
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        size_t cut;
    };
    // A case either pokes value at an offset or, when cut is not 0, drops that many bytes from the
    // end. Slots run 0..43, so 44 is the first past them. Offset 120 is the first word after the
    // 30 head words and holds the leader's slot. The last cut leaves 200 bytes, less than the
    // head's 472.
    const Case cases[] = {
        {"a ring link to no car", carAt(3, 435), -1, 0},
        {"a ring link past the field", carAt(3, 435), 44, 0},
        {"a ring that does not close", carAt(3, 439), 9, 0},
        {"an order link past the slots", carAt(3, 443), 50, 0},
        {"a caution link past the slots", carAt(3, 427), 44, 0},
        {"the pace car leading the order", 120, 0, 0},
        {"a leader past the field", 120, 44, 0},
        {"a state word outside the table", carAt(3, 91 + 56), 0x6F, 0},
        {"no pace car", 16 * 4, -1, 0},
        {"cut off in the car records", 0, 0, 100},
        {"cut off in the head", 0, 0, good.size() - 200},
    };
    for (const Case& k : cases) {
        std::string b = good;
        if (k.cut)
            b.resize(b.size() - k.cut);
        else
            poke(b, k.at, k.value);
        put(b);
        RaceCar cars[RACE_CAR_SLOTS];
        // Snapshots of the live world just before the load. The byte comparisons below hold only
        // if the restore checks the whole block before it changes a car or the world.
        std::memcpy(cars, g_raceCars, sizeof cars);
        const ::RaceWorld w = g_world;
        EXPECT_EQ(io(1, 301), STATE_ERROR) << k.what;
        EXPECT_EQ(std::memcmp(cars, g_raceCars, sizeof cars), 0) << k.what;
        EXPECT_EQ(std::memcmp(&w, &g_world, sizeof w), 0) << k.what;
    }
    put(good);
    // The undamaged block is refused for its version alone, then accepted as 301, which shows that
    // the refusals above came from the damage.
    EXPECT_EQ(io(1, 302), STATE_ERROR);
    EXPECT_EQ(io(1, 301), STATE_GO_ON);
}

} // namespace
