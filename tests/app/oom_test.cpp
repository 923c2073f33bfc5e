// Out of memory: the whole program's start-up, a track load and a replay load, each run in a
// child process of its own in which one allocation of the program's fails (this test's
// operator new). An allocation that may not fail ends the game with its box, its log line and
// exit code 3; one made to be refused (new (std::nothrow)) is refused, and the program goes
// on or ends in order. Never an abort, never an end that looks like a normal one.
#include "app/app_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "world3d/replay_local.h"
#include "world3d/world3d.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

// ---- the allocation hook: the program's operator new, failing the one asked for ----

namespace {

std::atomic<long> g_count{0};
// Allocations left before the one that fails; negative: none fails.
std::atomic<long> g_left{-1};

// Null for the allocation chosen to fail, and says so on standard error.
void* take(size_t n, bool refusable) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_left.load(std::memory_order_relaxed) >= 0 && g_left.fetch_sub(1) == 0) {
        static const char kThrowing[] = "oom hook: failing an allocation that may not fail\n";
        static const char kRefusable[] = "oom hook: failing an allocation made to be refused\n";
        const char* text = refusable ? kRefusable : kThrowing;
        if (write(2, text, strlen(text)) < 0) {
        }
        return nullptr;
    }
    return std::malloc(n ? n : 1);
}

void* mayNotFail(size_t n) {
    if (void* p = take(n, false)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t n) {
    return mayNotFail(n);
}
void* operator new[](size_t n) {
    return mayNotFail(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return take(n, true);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return take(n, true);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

const char kTrack[] = "CRESTON";

// ---- the child: the program, its screen loop in place of the screens ----

std::string s_phase;
long s_failAt = -1;
long s_counts[3] = {};

void arm(const char* phase, long* base) {
    *base = g_count.load();
    if (s_phase == phase) g_left = s_failAt;
}
void disarm(int index, long base) {
    s_counts[index] = g_count.load() - base;
    g_left = -1;
}

long s_startBase = 0;

// A few steps of four cars, saved as the replay the replay load reads.
bool replayMake(void) {
    if (!replayRingAllocate(300000)) return false;
    g_replay.header.carCount = 4;
    ReplayStepInput in{};
    in.slots = 4;
    replayRingReset(in);
    for (int32_t i = 0; i < 20; ++i) {
        in.orderCount = 4;
        for (int32_t c = 0; c < 4; ++c) {
            in.order[c].slot = 3 - c;
            in.order[c].distance = 10000 * i + 50000 * c;
            in.order[c].lateral = 256 * c;
            in.lapsToGo[c] = 10;
            in.position[c] = c + 1;
        }
        replayRingRecord(in);
    }
    return replaySave("oom.rpl");
}

// In place of the screens, on the main thread once the program has started: the track load
// as the quick race makes it, then the replay load as the replay screen makes it.
void phases(void) {
    disarm(0, s_startBase);
    gameLockEnter();
    long base = 0;
    arm("track", &base);
    trackSetCurrent(trackFindByName(kTrack));
    bool ok = raceCarsBegin() && trackTextRead(kTrack) && TrackLoadIn(kTrack);
    disarm(1, base);
    if (!ok) std::fprintf(stderr, "oom child: the track load was refused\n");
    if (s_phase == "prepare") {
        if (!replayMake()) std::fprintf(stderr, "oom child: no replay made\n");
    } else {
        arm("replay", &base);
        ok = replayRingAllocate(300000) && replayLoad("oom.rpl");
        disarm(2, base);
        if (!ok) std::fprintf(stderr, "oom child: the replay load was refused\n");
    }
    if (ok) replayEnter(-1);
    gameLockLeave();
}

TEST(OomChild, Run) {
    const char* phase = std::getenv("SORVIK_OOM_PHASE");
    if (!phase) GTEST_SKIP() << "run by the tests below";
    s_phase = phase;
    if (const char* at = std::getenv("SORVIK_OOM_FAIL_AT")) s_failAt = std::atol(at);
    g_appOps.screenLoop = phases;
    char name[] = "sorvik";
    char* words[] = {name, nullptr};
    arm("start", &s_startBase);
    const int rc = appRunFromArgs(1, words);
    g_left = -1;
    if (const char* counts = std::getenv("SORVIK_OOM_COUNTS"))
        std::ofstream(counts) << s_counts[0] << ' ' << s_counts[1] << ' ' << s_counts[2] << '\n';
    std::fflush(nullptr);
    _exit(rc); // the child's end is the program's
}

// ---- the parent ----

struct ChildRun {
    int status = 0;
    std::string out, log;
    bool exited() const { return WIFEXITED(status); }
    int code() const { return WEXITSTATUS(status); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutOfMemory : public ::testing::Test {
protected:
    static inline fs::path s_root;
    static inline fs::path s_replay;
    static inline long s_phaseCounts[3] = {};
    static inline int s_homes = 0;

    // A home of the child's own: every entry of the kit's linked, the log, the options and
    // the replays its own.
    static fs::path homeFor(const std::string& name) {
        const fs::path kit = std::getenv("SORVIK_TEST_HOME");
        const fs::path home = s_root / (name + std::to_string(s_homes++));
        fs::create_directories(home / "REPLAYS");
        for (const fs::directory_entry& e : fs::directory_iterator(kit)) {
            const std::string entry = e.path().filename().string();
            if (entry == "sorvik.log" || entry == "REPLAYS" || entry == "TRACKS" ||
                e.path().extension() == ".cfg")
                continue;
            fs::create_symlink(e.path(), home / entry);
        }
        // The track folders are entered and looked through; their files stay the kit's.
        fs::create_directories(home / "TRACKS");
        for (const fs::directory_entry& t : fs::directory_iterator(kit / "TRACKS")) {
            fs::create_directories(home / "TRACKS" / t.path().filename());
            for (const fs::directory_entry& f : fs::directory_iterator(t.path()))
                if (f.path().filename() != "racesave.biw" && f.path().filename() != "records.txt")
                    fs::create_symlink(f.path(),
                                       home / "TRACKS" / t.path().filename() / f.path().filename());
        }
        if (!s_replay.empty()) fs::copy_file(s_replay, home / "REPLAYS" / "oom.rpl");
        return home;
    }

    static ChildRun child(const std::string& phase, long failAt, const fs::path& counts = {}) {
        const fs::path home = homeFor(phase);
        const fs::path out = home / "child.txt";
        ChildRun r;
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SORVIK_HOME", home.c_str(), 1);
            setenv("SORVIK_OOM_PHASE", phase.c_str(), 1);
            setenv("SORVIK_OOM_FAIL_AT", std::to_string(failAt).c_str(), 1);
            if (!counts.empty()) setenv("SORVIK_OOM_COUNTS", counts.c_str(), 1);
            if (!std::freopen(out.c_str(), "w", stderr) || !std::freopen(out.c_str(), "a", stdout))
                _exit(120);
            execl("/proc/self/exe", "oom_test", "--gtest_filter=OomChild.Run",
                  "--gtest_catch_exceptions=0", static_cast<char*>(nullptr));
            _exit(121);
        }
        waitpid(pid, &r.status, 0);
        r.out = slurp(out);
        r.log = slurp(home / "sorvik.log");
        return r;
    }

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/oom_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        s_root = tmpl;
        // The replay the replay load reads, and how many allocations each phase makes when
        // none fails.
        const ChildRun made = child("prepare", -1);
        ASSERT_TRUE(made.exited() && made.code() == 0) << made.out;
        s_replay = s_root / "oom.rpl";
        fs::copy_file(s_root / "prepare0" / "REPLAYS" / "oom.rpl", s_replay);
        const fs::path counts = s_root / "counts.txt";
        const ChildRun whole = child("none", -1, counts);
        ASSERT_TRUE(whole.exited() && whole.code() == 0) << whole.out;
        std::ifstream(counts) >> s_phaseCounts[0] >> s_phaseCounts[1] >> s_phaseCounts[2];
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(s_root, ec);
    }

    // The phase with its nth allocation failing, at n spread over the phase.
    void failThrough(const char* phase, int index) {
        const long count = s_phaseCounts[index];
        ASSERT_GT(count, 10) << phase;
        // The tick thread's allocations fall among the phase's, so a count near the end
        // may lie past it in another run.
        for (const long n : {0L, 1L, count / 7, count / 3, count / 2, count * 4 / 5}) {
            const ChildRun r = child(phase, n);
            const std::string at = std::string(phase) + " allocation " + std::to_string(n) +
                                   " of " + std::to_string(count) + ":\n" + r.out;
            ASSERT_TRUE(r.exited()) << "ended by signal " << WTERMSIG(r.status) << " at " << at;
            if (r.out.find("oom hook: failing an allocation that may not fail") !=
                std::string::npos) {
                // Before the log is open (the first steps of the start) the line goes to
                // standard error alone.
                const std::string told = r.out + r.log;
                EXPECT_EQ(r.code(), APP_EXIT_OUT_OF_MEMORY) << at;
                EXPECT_NE(told.find("Out of memory: an allocation failed; the game stops."),
                          std::string::npos)
                    << at << r.log;
                if (!r.log.empty()) {
                    EXPECT_NE(r.log.find("Message box \"Out of memory\": Veldro Elderon ran out "
                                         "of memory and has to stop."),
                              std::string::npos)
                        << at << r.log;
                }
            } else if (r.out.find("oom hook: failing an allocation made to be refused") !=
                       std::string::npos) {
                // Refused: the program goes on, or ends with its start-up box; never as if
                // the desktop had closed it.
                EXPECT_TRUE(r.code() == 0 || r.code() == APP_EXIT_STARTUP_ERROR || r.code() >= 254)
                    << at;
                EXPECT_EQ(r.log.find("the desktop destroyed the window"), std::string::npos) << at;
            }
        }
    }
};

TEST_F(OutOfMemory, AtStartUp) {
    failThrough("start", 0);
}

TEST_F(OutOfMemory, InATrackLoad) {
    failThrough("track", 1);
}

TEST_F(OutOfMemory, InAReplayLoad) {
    failThrough("replay", 2);
}

} // namespace
