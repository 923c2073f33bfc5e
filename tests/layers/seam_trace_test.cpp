// The guard over the seams between the race and the modules above it: one short weekend on
// the half-mile oval (practice, qualifying with the player's timed run, warm-up, and a race
// with a spin that brings out the caution, a failing car that comes in, cars pitting under
// the caution), run with the driving frame's work after each step (particles, the drawn
// poses, the replay frame). Every call across a seam is recorded with its step and
// arguments; after every step the race world's checksum, the random draws and the stream's
// state; twice in the race the bytes of a save and of the replay. The whole trace must be
// the recorded one, byte for byte: work that moves code between modules keeps what the race
// tells the rest of the game, in the same order, in the same step.
//
// A change of behaviour meant as such is recorded again with
//   SEAM_TRACE_UPDATE=1 ctest --test-dir build -R seam_trace
// and the new tests/layers/seam_trace.ref goes in with the change. A step whose folded calls
// differ: SEAM_TRACE_FULL=1 writes the trace with every call listed (seam_trace.actual), to be
// compared with the same from the commit before.
#include "tests/layers/seam_trace.h"

#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "world3d/world3d.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

uint32_t real_randomNext() __asm__("__real__Z10randomNextv");

namespace {

constexpr int32_t kRaceLaps = 6;
// A caution on the short track holds the field for over three minutes: once it has been out
// this long (the field lined up, the pits opened and the stops made) the official advances
// it, as a dedicated host's official may.
constexpr int32_t kCautionSteps = 300;

// The random stream's state, read without a draw counted and without moving it on.
uint32_t randomState(void) {
    const uint32_t m = 1664525u;
    uint32_t inverse = m;
    for (int i = 0; i < 5; ++i) inverse *= 2u - m * inverse;
    const uint32_t state = real_randomNext() * inverse;
    randomSeed(state);
    return state;
}

int32_t slotOf(const RaceCar* c) {
    return c ? static_cast<int32_t>(c - g_raceCars) : -1;
}

// The race world: every car's record, and the world record with its two car pointers as slots.
void stepLine(void) {
    const uint32_t cars = seamtrace::crc32(g_raceCars, sizeof g_raceCars);
    RaceWorld w = g_world;
    const int32_t pace = slotOf(w.paceCar), leader = slotOf(w.paceLeader);
    w.paceCar = w.paceLeader = nullptr;
    uint32_t world = seamtrace::crc32(&w, sizeof w);
    world = seamtrace::crc32(&pace, sizeof pace, world);
    world = seamtrace::crc32(&leader, sizeof leader, world);
    const uint32_t draws = seamtrace::randomDrawsTake();
    char text[160];
    std::snprintf(text, sizeof text,
                  "step session %d draws %u random %08x cars %08x world %08x "
                  "folded %s",
                  sessionCurKind(), draws, randomState(), cars, world,
                  seamtrace::foldedTake().c_str());
    seamtrace::note(text);
}

// The bytes of a file, by the game's own file functions, in the folder it stands in now.
bool fileBytes(const char* name, std::vector<uint8_t>* out) {
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) return false;
    const int32_t size = libfileSize(f);
    out->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
    const bool ok = size >= 0 && libfileReadExact(f, out->data(), static_cast<uint32_t>(size));
    libfileClose(f);
    return ok;
}

void bytesLine(const char* what, bool ok, const std::vector<uint8_t>& bytes) {
    char text[120];
    if (ok)
        std::snprintf(text, sizeof text, "%s %zu bytes %08x", what, bytes.size(),
                      seamtrace::crc32(bytes.data(), bytes.size()));
    else
        std::snprintf(text, sizeof text, "%s not written", what);
    seamtrace::note(text);
}

// A save and the replay so far, as the player would save them.
void checkpoint(const char* tag) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::vector<uint8_t> bytes;
    const bool saved =
        stateFileSave() == STATE_GO_ON && trackChDir() && fileBytes(stateFileName(), &bytes);
    bytesLine((std::string(tag) + " state file").c_str(), saved, bytes);
    const bool kept =
        replaySave("SEAMTRC.RPL") && replayChDir() && fileBytes("SEAMTRC.RPL", &bytes);
    bytesLine((std::string(tag) + " replay").c_str(), kept, bytes);
    std::filesystem::current_path(here);
}

int32_t leaderLaps(void) {
    const RaceCar* leader = raceOrderHead();
    return leader ? rulesLapsCompleted(leader) : 0;
}

// What the driving frame does after a step, then the step's line and the checkpoints.
struct Frame {
    bool replay = false;
    bool midRace = false, endRace = false;
    int32_t cautionSteps = 0;
    bool advanced = false;
    void operator()() {
        if (!replay) replay = replayAllocate(1);
        particlesUpdate();
        raceFrameInterpolate();
        particlesHalfStep();
        raceFrameRecord();
        if (sessionIsRace() && cautionActive() && !advanced && ++cautionSteps >= kCautionSteps) {
            advanced = true;
            sessionAdvanceByOfficial();
        }
        stepLine();
        if (sessionIsRace() && !midRace && leaderLaps() >= 3) {
            midRace = true;
            checkpoint("mid-race");
        }
        if (sessionIsRace() && !endRace && leaderLaps() >= kRaceLaps) {
            endRace = true;
            checkpoint("chequered flag");
        }
        seamtrace::stepEnd();
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The first lines where two traces part, with a few before for the context.
std::string firstDifference(const std::vector<std::string>& want,
                            const std::vector<std::string>& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    std::string out = "the traces part at line " + std::to_string(i + 1) + " (of " +
                      std::to_string(want.size()) + " recorded, " + std::to_string(got.size()) +
                      " now)\n";
    for (size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) out += "    " + want[k] + "\n";
    for (size_t k = i; k < i + 6 && k < want.size(); ++k) out += "  - " + want[k] + "\n";
    for (size_t k = i; k < i + 6 && k < got.size(); ++k) out += "  + " + got[k] + "\n";
    return out;
}

TEST(SeamTrace, WeekendCrossesTheSeamsAsRecorded) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    WeekendPlan plan;
    plan.track = "MILLBROK";
    plan.raceLaps = kRaceLaps;
    plan.spinLap = 2;
    plan.playerRaces = true;
    plan.saveLap = 0;
    plan.sessionMs[0] = 10000; // practice
    plan.sessionMs[1] = 20000; // qualifying: the player's run goes on to its end
    plan.sessionMs[2] = 4000;  // warm-up
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());
    Frame frame;
    plan.afterStep = [&frame] { frame(); };
    plan.particles = false; // the frame's own work

    seamtrace::start();
    const WeekendLog log = weekendRun(plan);
    seamtrace::stop();
    replayFree();
    raceFieldPrivateHomeRemove(plan.home);
    ASSERT_EQ(log.error, "");
    const std::vector<std::string>& lines = seamtrace::lines();

    // The weekend has what the trace is for, and every kind of seam was crossed: a wrap that
    // stopped working (a call moved into the object file of its callee) shows here first.
    EXPECT_TRUE(frame.replay) << "the replay ring";
    EXPECT_TRUE(frame.midRace && frame.endRace) << "both checkpoints";
    EXPECT_TRUE(frame.advanced) << "the caution";
    EXPECT_GE(log.cautionsSeen, 1);
    EXPECT_GE(log.stopsUnderCaution, 1);
    EXPECT_GE(log.restarts, 1);
    for (const char* name : {"crashSoundPlay", "soundEventsBeginStep", "spotterCautionPassCall",
                             "skidmarkAdd", "carSetFailure", "multiQueueCarUpdate"})
        EXPECT_GT(seamtrace::callCount(name), 0u) << name << " never called";

    const std::string trace = joined(lines);
    std::ofstream(std::filesystem::current_path() / "seam_trace.actual", std::ios::binary) << trace;
    if (seamtrace::full()) {
        std::printf("the trace with nothing folded is in seam_trace.actual\n");
        GTEST_SKIP() << "SEAM_TRACE_FULL: not compared";
    }
    if (std::getenv("SEAM_TRACE_UPDATE")) {
        std::ofstream(SEAM_TRACE_REF, std::ios::binary) << trace;
        std::printf("recorded %zu lines into %s\n", lines.size(), SEAM_TRACE_REF);
        return;
    }
    std::ifstream in(SEAM_TRACE_REF, std::ios::binary);
    ASSERT_TRUE(in) << "no recorded trace at " << SEAM_TRACE_REF
                    << " (SEAM_TRACE_UPDATE=1 records one)";
    std::stringstream want;
    want << in.rdbuf();
    if (want.str() != trace) {
        ADD_FAILURE() << firstDifference(split(want.str()), lines)
                      << "the whole trace is in seam_trace.actual of the test's folder";
    }
}

} // namespace
