// The replay ring, player and files on scripted steps: what is played back forward and back
// equals what was recorded, a full ring folds its oldest frames into the start state, saves
// load back equal, and damaged or hostile files are refused without reading past their data.
// On a race world: the pace light's live phase is recorded and played back as it was.
#include "world3d/replay_local.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/race/pit_local.h"
#include "sim/race/race.h"
#include "sim/race/rules_local.h"
#include "tests/fixtures/race_world_test.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t CARS = 4;
constexpr int32_t STEPS = 2000;

// Car c at step i: moving along with its own lateral, heading, pitch and roll; the values are
// multiples of what a record keeps, so they come back exactly.
ReplayStepCar carAt(int32_t c, int32_t i) {
    ReplayStepCar r{};
    r.slot = c;
    r.distance = (100000 + i * 5000 + c * 40000) & ~0xFF;
    r.lateral = (c - 2) * 256 * 300 + i * 256;
    r.heading = BinaryAngle(uint32_t(i * 7 + c) << 16);
    r.wheelAngle = BinaryAngle(uint32_t(i & 0xFF) << 24);
    r.pitch = ((i % 9) - 4) * (1 << 20);
    r.roll = ((c % 3) - 1) * (1 << 20);
    return r;
}

// Step i of the script: car 1 loses a lap at step 50, car 2's damage is the step number.
ReplayStepInput stepAt(int32_t i) {
    ReplayStepInput in{};
    in.orderCount = CARS;
    for (int32_t c = 0; c < CARS; ++c) in.order[c] = carAt(CARS - 1 - c, i);
    in.slots = CARS;
    for (int32_t c = 0; c < CARS; ++c) {
        in.lapsToGo[c] = 12;
        in.position[c] = c + 1;
    }
    if (i >= 50) {
        in.lapsToGo[1] = 11;
        in.crossTime[1] = 61000;
        in.prevCrossTime[1] = 30000;
    }
    in.damage[2] = uint32_t(i);
    in.flagByte = i >= 20 ? 0x12 : 0x01;
    return in;
}

void expectCar(const ReplayDecoded& d, int32_t c, int32_t i) {
    const ReplayStepCar want = carAt(c, i);
    ASSERT_TRUE(d.present[c]) << "car " << c << " step " << i;
    const ReplayCar& got = d.car[c];
    EXPECT_EQ(got.distance, want.distance) << i;
    EXPECT_EQ(got.lateral, want.lateral) << i;
    EXPECT_EQ(got.heading, want.heading) << i;
    EXPECT_EQ(got.wheelAngle, want.wheelAngle) << i;
    EXPECT_EQ(got.pitch, want.pitch) << i;
    EXPECT_EQ(got.roll, want.roll) << i;
}

class Replay : public ::testing::Test {
protected:
    fs::path home;

    void SetUp() override {
        char tmpl[] = "/tmp/replay_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
        g_prefs.smallReplay = 0;
    }
    void TearDown() override {
        replayFree();
        libfileEnd();
        fileEnd();
        errEnd();
        fs::remove_all(home);
    }

    // A ring of bytes with steps first..last-1 recorded.
    static void record(int32_t bytes, int32_t steps) {
        ASSERT_TRUE(replayRingAllocate(bytes));
        g_replay.header.carCount = CARS;
        replayRingReset(stepAt(0));
        for (int32_t i = 0; i < steps; ++i) replayRingRecord(stepAt(i));
        // No race runs: the header stays as the test made it.
        g_replay.recording = false;
    }

    std::vector<uint8_t> read(const std::string& name) {
        std::ifstream f(home / "REPLAYS" / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::create_directories(home / "REPLAYS");
        std::ofstream f(home / "REPLAYS" / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(Replay, PlaysBackForwardAndBackwardWhatWasRecorded) {
    record(1000000, 100);
    ASSERT_FALSE(replayRingSplit());
    replayEnter(-1);
    EXPECT_EQ(replayFrameCounter(), 0);
    for (int32_t i = 0;; ++i) {
        for (int32_t c = 0; c < CARS; ++c) expectCar(g_replay.cur, c, i);
        EXPECT_EQ(replayStateDamage(g_replayRaceState, 2), uint32_t(i));
        EXPECT_EQ(replayStateLapsToGo(g_replayRaceState, 1), i >= 50 ? 11 : 12);
        if (!replayStepForward()) {
            EXPECT_EQ(i, 99);
            break;
        }
        for (int32_t c = 0; c < CARS; ++c) expectCar(g_replay.prev, c, i);
    }
    EXPECT_TRUE(replayAtEnd());
    EXPECT_EQ(replayStateLastLap(g_replayRaceState, 1), 31000);
    EXPECT_EQ(replayStateBestLap(g_replayRaceState, 1), 31000);
    for (int32_t i = 99; i > 0; --i) {
        ASSERT_TRUE(replayStepBack());
        for (int32_t c = 0; c < CARS; ++c) expectCar(g_replay.cur, c, i - 1);
        // Stepping back over the crossing gives the lap back.
        EXPECT_EQ(replayStateLapsToGo(g_replayRaceState, 1), i - 1 >= 50 ? 11 : 12) << i;
        EXPECT_EQ(replayStateDamage(g_replayRaceState, 2), uint32_t(i - 1));
        EXPECT_EQ(g_replayRaceState.b[0], i - 1 >= 20 ? 0x12 : 0x01);
    }
    EXPECT_FALSE(replayStepBack());
    EXPECT_EQ(replayFrameCounter(), 0);
}

TEST_F(Replay, FullRingDropsOldestFramesIntoTheStartState) {
    const int32_t steps = STEPS;
    record(REPLAY_MIN_RING * 3, steps);
    const ReplayRing& r = g_replay;
    EXPECT_TRUE(r.wrapped);
    const int32_t first = r.header.firstFrame;
    ASSERT_GT(first, 0);
    EXPECT_EQ(first + r.frames, steps);
    // The start state is the state after every dropped frame.
    EXPECT_EQ(replayStateDamage(r.header.startState, 2), uint32_t(first - 1));
    EXPECT_EQ(replayStateLapsToGo(r.header.startState, 1), 11);
    // The newest frame never runs into the oldest one or past the ring.
    if (replayRingSplit()) {
        EXPECT_LE(r.W, r.O);
    }
    EXPECT_LE(r.E, r.size);

    replayEnter(-1);
    EXPECT_EQ(replayFrameCounter(), first);
    int32_t i = first;
    do {
        for (int32_t c = 0; c < CARS; ++c) expectCar(g_replay.cur, c, i);
        EXPECT_EQ(replayStateDamage(g_replayRaceState, 2), uint32_t(i));
        ++i;
    } while (replayStepForward());
    EXPECT_EQ(i, steps);
    while (replayStepBack()) --i;
    EXPECT_EQ(i - 1, first);
    for (int32_t c = 0; c < CARS; ++c) expectCar(g_replay.cur, c, first);
}

TEST_F(Replay, SavesTheWholeStretchAndAMarkedRangeThatLoadBackEqual) {
    record(REPLAY_MIN_RING * 3, STEPS); // wrapped: the save goes over the ring's end
    ASSERT_TRUE(g_replay.wrapped);
    ASSERT_TRUE(replaySave("whole.rpl"));
    // Marks set in reverse order save in frame order.
    replayEnter(-1);
    for (int32_t k = 0; k < 30; ++k) ASSERT_TRUE(replayStepForward());
    EXPECT_EQ(replayMarkRange(), 0);
    EXPECT_EQ(replayMarkRange(), 1);
    for (int32_t k = 0; k < 10; ++k) ASSERT_TRUE(replayStepBack());
    const int32_t earlier = replayFrameCounter();
    EXPECT_EQ(replayMarkRange(), 2);
    ASSERT_TRUE(replaySaveRange("cut.rpl"));
    EXPECT_EQ(g_replay.markA, -1);
    const int32_t frames = g_replay.frames;

    struct Case {
        const char* name;
        int32_t first, count;
    };
    const int32_t oldest = STEPS - frames;
    for (const Case& c : {Case{"whole.rpl", oldest, frames}, Case{"cut.rpl", earlier, 10}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(replayLoad(c.name));
        EXPECT_FALSE(g_replay.recording);
        EXPECT_EQ(g_replay.frames, c.count);
        EXPECT_EQ(int32_t(g_replay.header.framesLessOne), c.count - 1);
        replayEnter(-1);
        EXPECT_EQ(replayFrameCounter(), c.first);
        int32_t i = c.first;
        do {
            for (int32_t k = 0; k < CARS; ++k) expectCar(g_replay.cur, k, i);
            EXPECT_EQ(replayStateDamage(g_replayRaceState, 2), uint32_t(i));
            EXPECT_EQ(replayStateLapsToGo(g_replayRaceState, 1), i >= 50 ? 11 : 12);
            ++i;
        } while (replayStepForward());
        EXPECT_EQ(i, c.first + c.count);
    }
    const std::vector<uint8_t> bytes = read("whole.rpl");
    ASSERT_GE(bytes.size(), size_t(REPLAY_HEADER_BYTES));
    ReplayHeader h;
    memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(int32_t(h.headerSize), REPLAY_HEADER_BYTES);
    EXPECT_EQ(int32_t(h.version), 4);
    EXPECT_EQ(bytes.size(), size_t(REPLAY_HEADER_BYTES) + h.frameBytes);
}

TEST_F(Replay, SavesGoIntoAReplaysFolderMadeWhenMissing) {
    record(1000000, 5);
    ASSERT_FALSE(fs::exists(home / "REPLAYS"));
    ASSERT_TRUE(replaySave("first.rpl"));
    EXPECT_TRUE(fs::exists(home / "REPLAYS" / "first.rpl"));
    EXPECT_FALSE(fs::exists(home / "first.rpl"));
    EXPECT_FALSE(replaySave("../escape.rpl"));
    EXPECT_FALSE(fs::exists(home / "escape.rpl"));
}

TEST_F(Replay, DamagedAndHostileFilesAreRefused) {
    record(1000000, 10);
    ASSERT_TRUE(replaySave("good.rpl"));
    const std::vector<uint8_t> good = read("good.rpl");
    ASSERT_GT(good.size(), size_t(REPLAY_HEADER_BYTES + 20));
    ReplayHeader h;
    memcpy(&h, good.data(), sizeof h);

    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>&);
        bool loads;
        int32_t frames;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false, 0},
        {"header cut short", [](std::vector<uint8_t>& b) { b.resize(100); }, false, 0},
        {"45 cars", [](std::vector<uint8_t>& b) { b[12] = 45; }, false, 0},
        {"negative cars", [](std::vector<uint8_t>& b) { memset(&b[12], 0xFF, 4); }, false, 0},
        {"frames cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, false, 0},
        {"frame length larger than the file",
         [](std::vector<uint8_t>& b) { memset(&b[4], 0x7F, 4); }, false, 0},
        {"first frame's car count past its length",
         [](std::vector<uint8_t>& b) { b[REPLAY_HEADER_BYTES] = 200; }, false, 0},
        {"trailing bytes",
         [](std::vector<uint8_t>& b) {
             b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7});
             uint32_t n;
             memcpy(&n, &b[4], 4);
             n += 7;
             memcpy(&b[4], &n, 4);
         },
         true, 10},
        {"last length word wrong", [](std::vector<uint8_t>& b) { b[b.size() - 4] ^= 0x40; }, true,
         9},
        {"car slot 44 in a frame",
         [](std::vector<uint8_t>& b) {
             b[REPLAY_HEADER_BYTES + 1] = uint8_t((b[REPLAY_HEADER_BYTES + 1] & 1) | 44 << 1);
         },
         true, 10},
        {"header-only layout",
         [](std::vector<uint8_t>& b) {
             std::vector<uint8_t> s(b.begin(), b.begin() + 16);
             memset(&s[0], 0, 4);
             s.insert(s.end(), b.begin() + REPLAY_HEADER_BYTES, b.end());
             b = s;
         },
         true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        write("bad.rpl", bytes);
        EXPECT_EQ(replayLoad("bad.rpl"), c.loads);
        EXPECT_EQ(replayPresent(), c.loads);
        if (!c.loads) continue;
        EXPECT_EQ(g_replay.frames, c.frames);
        replayEnter(-1);
        int32_t n = 1;
        while (replayStepForward()) ++n;
        EXPECT_EQ(n, c.frames);
        while (replayStepBack()) --n;
        EXPECT_EQ(n, 1);
    }
}

TEST_F(Replay, ListInfoKeepsToTheEntriesThereAre) {
    record(1000000, 3);
    strcpy(g_replay.header.cars[1].driver, "Dale Lane");
    strcpy(g_replay.header.track, "CRESTON");
    strcpy(g_replay.header.description, "Creston Speedway");
    ASSERT_TRUE(replaySave("info.rpl"));
    std::vector<uint8_t> bytes = read("info.rpl");
    bytes[12] = 0xFF; // a car count far beyond the 44 entries
    bytes[13] = 0x7F;
    write("info.rpl", bytes);
    ReplayInfo info;
    ASSERT_TRUE(replayReadInfo("info.rpl", &info));
    EXPECT_STREQ(info.drivers[1], "Dale Lane");
    EXPECT_STREQ(info.track, "CRESTON");
    EXPECT_STREQ(info.description, "Creston Speedway");
    EXPECT_EQ(info.framesLessOne, 2);
    EXPECT_FALSE(replayReadInfo("missing.rpl", &info));
}

TEST_F(Replay, HeldRewindSpeedsUpAndStopsAtTheOldestFrame) {
    record(2000000, 600);
    replayEnter(0);
    EXPECT_EQ(replayPlayState(), RP_LIVE);
    replayRewindStart();
    // The step grows by one each time the count passes the threshold: 15, 14, ... 3.
    int32_t ticks = 0, threshold = 15, size = 2;
    while (size < 6) {
        replayRewind();
        ++ticks;
        if (ticks > threshold) {
            ticks = 0;
            ++size;
            --threshold;
        }
        ASSERT_EQ(replayStepSize(), size);
    }
    // Without the key held the rewind pauses after its step.
    const int32_t before = replayFrameCounter();
    replayAdvance();
    EXPECT_EQ(replayFrameCounter(), before - (size - 1));
    EXPECT_EQ(replayPlayState(), RP_PAUSE);
    for (int32_t k = 0; k < 50; ++k) replayRewind();
    EXPECT_LE(replayStepSize(), 30);
    while (replayFrameCounter() > 0) {
        replayRewind();
        replayAdvance();
    }
    replayRewind();
    replayAdvance();
    EXPECT_EQ(replayFrameCounter(), 0);
    EXPECT_EQ(replayPlayState(), RP_PAUSE);
    EXPECT_EQ(replayStepSize(), 2);
}

} // namespace

namespace {

TEST(ReplayAllocate, ABogusLengthIsReportedAndStoredBackInRange) {
    g_gameOptions.replayBufferMb = 0;
    ASSERT_TRUE(replayAllocate(0));
    EXPECT_EQ(int32_t(g_gameOptions.replayBufferMb), 1);
    EXPECT_EQ(replayRingBytes(), 488000);
    EXPECT_TRUE(replayIsRecording());
    EXPECT_FALSE(replayPresent());
    // A preference for one frame's room is the least ring that holds one.
    ASSERT_TRUE(replayAllocate(2));
    EXPECT_EQ(replayRingBytes(), REPLAY_MIN_RING);
    replayFree();
    EXPECT_EQ(replayRingBytes(), 0);
}

} // namespace

namespace {

// The largest step there is: a full field, every particle, sound and skid record, a state
// change per car and the flag, into the least ring, again and again.
TEST(ReplayRingBounds, LargestFramesFitTheReserveOfTheLeastRing) {
    static uint8_t particles[255 * REPLAY_PARTICLE_RECORD], sounds[9 * 7], skids[200 * 16];
    memset(particles, 1, sizeof particles);
    memset(skids, 2, sizeof skids);
    ASSERT_TRUE(replayRingAllocate(REPLAY_MIN_RING));
    g_replay.header.carCount = 44;
    ReplayStepInput in{};
    in.slots = 44;
    replayRingReset(in);
    for (int32_t i = 0; i < 40; ++i) {
        in.orderCount = 44;
        for (int32_t c = 0; c < 44; ++c)
            in.order[c] = ReplayStepCar{c, i * 256, 0, 0, 0, 0, 0, false};
        in.particles = particles;
        in.particleCount = 255;
        in.sounds = sounds;
        in.soundCount = 9;
        in.skids = skids;
        in.skidCount = 200;
        for (int32_t c = 0; c < 44; ++c) in.damage[c] = uint32_t(i + c);
        in.flagByte = uint8_t(i + 1);
        replayRingRecord(in);
        ReplaySections f;
        ASSERT_TRUE(replayFrameAt(g_replay.N, &f));
        EXPECT_EQ(f.length, REPLAY_MAX_FRAME);
        EXPECT_LE(g_replay.W, g_replay.size);
        EXPECT_GE(g_replay.frames, 1);
    }
    replayEnter(-1);
    EXPECT_TRUE(g_replay.cur.present[43]);
    replayFree();
}

// The physics tables' check value: the CRC of their block from its seed, and the value this
// build's peers compare (a change to the tables changes it, and old peers are told apart).
TEST(ReplayStaticData, CheckValueCoversThePhysicsTables) {
    uint8_t block[PLAYER_PHYSICS_TABLE_BYTES];
    ASSERT_EQ(playerPhysicsTables(block, sizeof block), PLAYER_PHYSICS_TABLE_BYTES);
    EXPECT_EQ(staticDataCrc(), crc32Update(block, sizeof block, 1848));
    EXPECT_EQ(staticDataCrc(), 0x0b6224fcu);
}

// The flag byte's pace-light phase through the recorder and the player: off without a
// caution, off still until the leader is round, on while the pit road is closed, blinking
// off while it is open.
class ReplayPaceLight : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        g_sessionKind = 5; // a race with yellow flags
        g_raceOptions.yellows = 1;
    }
    void TearDown() override {
        replayFree();
        cautionClear();
        pitRoadOpenAll();
        flagDisplayReset();
        g_sessionKind = 0;
        g_raceOptions = g_raceOptionsDefaults;
        RaceWorldTest::TearDown();
    }
};

TEST_F(ReplayPaceLight, TheLivePhaseIsRecordedAndPlayedBack) {
    raceWorldGrid(&world);
    ASSERT_TRUE(replayAllocate(1));
    struct Case {
        const char* what;
        bool caution;
        int32_t leaderLaps;
        bool pitClosed;
        int32_t phase;
    } const cases[] = {
        {"green", false, 0, false, 0},
        {"caution, the leader not yet round", true, -1, true, 0},
        {"caution, pit road closed", true, 0, true, 1},
        {"caution, pit road open", true, 0, false, 2},
        {"closed again", true, 0, true, 1},
        {"green again", false, 0, false, 0},
    };
    RaceCar* leader = raceOrderHead();
    ASSERT_NE(leader, nullptr);
    for (const Case& c : cases) {
        if (c.caution && !cautionActive()) cautionStart();
        if (!c.caution) cautionClear();
        ASSERT_EQ(cautionActive(), c.caution) << c.what;
        leader->lapsCompleted = c.leaderLaps;
        if (c.pitClosed)
            pitRoadCloseFor(nullptr);
        else
            pitRoadOpenAll();
        paceLightPhase(false); // the flag display's live update
        ASSERT_EQ(paceLightPhaseNow(), c.phase) << c.what;
        replayRecordTick();
    }
    replayStopRecording();
    replayEnter(-1);
    for (const Case& c : cases) {
        replayPrepareFrame();
        replayPublishFrame();
        replayShowFlags();
        EXPECT_EQ(g_replayRaceState.b[0] >> 4 & 3, c.phase) << c.what;
        EXPECT_EQ(paceLightPhase(true), c.phase) << c.what << ": as the replay shows it";
        replayStepForward();
    }
}

// A replay saved while the camera follows another car still names the player who raced: the
// replay list's driver column, and the car its playback starts on.
TEST_F(ReplayPaceLight, ASavedReplayNamesThePlayerNotTheWatchedCar) {
    raceWorldGrid(&world);
    ASSERT_TRUE(replayAllocate(1));
    replayStartRecording();
    for (int32_t i = 0; i < 4; ++i) replayRecordTick();
    const int32_t player = playerCarSlot();
    const int32_t other = player == 2 ? 3 : 2;
    ASSERT_LT(other, raceCarCount());
    replaySetViewedCar(other);
    ASSERT_TRUE(replaySave("watched.rpl"));
    ReplayInfo info;
    ASSERT_TRUE(replayReadInfo("watched.rpl", &info));
    EXPECT_EQ(info.viewedCar, player);
    EXPECT_STREQ(info.drivers[info.viewedCar], rosterDriverName(player));
    EXPECT_EQ(replayViewedCar(), other) << "the camera stays where it was";
    replayStopRecording();
}

} // namespace
