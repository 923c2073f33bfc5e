// The worker threads that replay frames, and the worker-count setting. The threads start on
// first use and live until the program ends. A job is handed over through atomic words (no
// lock, no thread start): one wakes the threads, one for each thread's run of the job's pieces
// (which the others take once done with their own), one counts the pieces done. A job ends
// when its pieces are done, not when every thread has looked in, so a thread the system keeps
// waiting holds nothing up. A thread takes half of what is left of a run at a time, so most
// pieces are drawn together with their neighbours (a band's triangles that go on into the
// next band are entered once for both) while the last ones are left small for the threads
// that finish first.
//
// Waiting costs next to no processor time: a worker sleeps in the kernel (a futex) as soon as a
// job has no pieces left for it, and is woken by the next job; only the thread that hands a job
// out looks at the count of pieces done for a short while before it sleeps too, since the last
// pieces of its own job are moments from done. A frame being recorded hands out one job whose
// pieces last until the frame is flushed (its stream: they sleep on the frame's own word while
// it has nothing for them); the next comes no sooner than the next frame, so a worker done
// with one sleeps at once. The thread that hands a job out wakes one sleeper only, and each
// woken thread the next.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sg {
namespace {

inline void relax() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Sleeps while the word holds `value` (or returns at once when it no longer does).
void sleepWhile(std::atomic<uint32_t>& word, uint32_t value) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
            nullptr, 0);
#else
    word.wait(value, std::memory_order_acquire);
#endif
}

// Wakes up to `count` threads sleeping on the word.
void wake(std::atomic<uint32_t>& word, int count) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
#else
    if (count == 1)
        word.notify_one();
    else
        word.notify_all();
#endif
}

// How long the owner of a job looks at the count of pieces done before it sleeps: about the
// time a last piece of a frame takes to finish on another thread.
constexpr auto kDoneSpin = std::chrono::microseconds(30);

// Set when the pool has gone with the program's statics: later jobs run on the caller.
std::atomic<bool> g_poolGone{false};

class Pool {
public:
    ~Pool() {
        // First, so that a frame's stream still open ends (its helpers look at this).
        g_poolGone.store(true, std::memory_order_relaxed);
        finishOwn();
        {
            std::lock_guard<std::mutex> hold(run_);
            wake_.fetch_or(kStop, std::memory_order_release);
            wake(wake_, INT32_MAX);
        }
        for (std::thread& t : threads_) t.join();
    }

    void run(int count, int threads, int workers, PiecesFn fn, void* context) {
        finishOwn();
        // Another thread's job may hold the helpers for as long as its frame is recorded: this
        // one is drawn here then, rather than waiting for that frame's end.
        std::unique_lock<std::mutex> hold(run_, std::try_to_lock);
        if (hold.owns_lock() &&
            hand(count, std::min(threads - 1, count - 1), workers, fn, context)) {
            finishJob();
            return;
        }
        runHere(count, workers, fn, context);
    }

    // Hands the job to `workers - 1` helpers and returns at once; false (nothing done) while
    // another job runs. The caller ends it with finishOwn() (or another job of its own).
    bool start(int count, int workers, PiecesFn fn, void* context) {
        finishOwn();
        if (!run_.try_lock()) return false;
        if (!hand(count, std::min(workers - 1, count), workers, fn, context)) {
            run_.unlock();
            return false;
        }
        asyncOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

    int64_t workedNs() const { return workedNs_.load(std::memory_order_relaxed); }
    int sleepers() const { return sleepers_.load(std::memory_order_relaxed); }

    void notWorked(int64_t ns) { workedNs_.fetch_sub(ns, std::memory_order_relaxed); }

    bool owns() const {
        return asyncOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Whether the caller's started job, if any, has no pieces left to draw.
    bool idle() const {
        if (asyncOwner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return true;
        return (done_.load(std::memory_order_acquire) & ~kAsleep) == jobCount_;
    }

    // Takes the caller's started job's last pieces, if any, and returns when all are done.
    void finishOwn() {
        if (asyncOwner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
        asyncOwner_.store(std::thread::id(), std::memory_order_relaxed);
        finishJob();
        run_.unlock();
    }

private:
    // Wakes up to `helpers` threads for the job (run_ held); false, with nothing done, when
    // there are none to wake. The pieces are cut
    // into runs for `workers` threads, the caller's first: each thread takes its own run
    // first, the same pieces job after job, so that a band's rows stay in its processor's
    // cache from frame to frame; then what is left of the others'.
    bool hand(int count, int helpers, int workers, PiecesFn fn, void* context) {
        helpers = std::min(helpers, kSgMaxWorkers - 1);
        while (static_cast<int>(threads_.size()) < helpers) {
            const uint32_t seen = wake_.load(std::memory_order_relaxed);
            const int slot = static_cast<int>(threads_.size()) + 1;
            try {
                threads_.emplace_back([this, seen, slot] { loop(seen, slot); });
            } catch (const std::system_error&) {
                break; // the system has no more threads to give: share among those there are
            }
        }
        helpers = std::min(helpers, static_cast<int>(threads_.size()));
        if (helpers <= 0) return false;
        fn_ = fn;
        context_ = context;
        done_.store(0, std::memory_order_relaxed);
        const uint32_t gen = (wake_.load(std::memory_order_relaxed) + kGeneration) & ~kStop;
        const uint64_t job = uint64_t{(gen / kGeneration) & 0xFFFF} << 48 |
                             uint64_t{static_cast<uint32_t>(count)} << 16;
        const int runs = runsFor(count, workers);
        runs_.store(runs, std::memory_order_relaxed);
        // The job's fields above are published by these stores, run 0's last.
        for (int r = runs - 1; r >= 0; --r) {
            const uint64_t first = runStart(count, runs, r), end = runStart(count, runs, r + 1);
            claims_[r].word.store(job | end << 32 | first, std::memory_order_release);
        }
        wake_.store(gen, std::memory_order_seq_cst);
        jobCount_ = static_cast<uint32_t>(count);
        jobGen_ = job >> 48;
        // Threads not woken sleep on; one still about to sleep sees the new word and joins, and
        // one still looking for it needs no waking (a sleeper counts itself before it sleeps).
        // The caller wakes one, and each thread woken two more: a wake is a system call and a
        // signal to another processor, which this thread (recording the frame, most often) is
        // spared for all but the first.
        toWake_.store(helpers - 1, std::memory_order_relaxed);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) wake(wake_, 1);
        return true;
    }

    // Takes pieces of the job handed out, then waits until all are done.
    void finishJob() {
        work(jobGen_, 0);
        const uint32_t all = jobCount_;
        const auto until = std::chrono::steady_clock::now() + kDoneSpin;
        bool spinning = true;
        for (int spin = 1;; ++spin) {
            uint32_t d = done_.load(std::memory_order_acquire);
            if ((d & ~kAsleep) == all) break;
            if (spinning && (spin % 64 || std::chrono::steady_clock::now() < until)) {
                relax();
                continue;
            }
            spinning = false;
            // Say so before sleeping, so that the thread finishing the last piece wakes us.
            if (!(d & kAsleep) &&
                !done_.compare_exchange_weak(d, d | kAsleep, std::memory_order_acq_rel))
                continue;
            sleepWhile(done_, d | kAsleep);
        }
    }

    // wake_: bit 0 stop, bits 1 up the job's generation.
    static constexpr uint32_t kStop = 1, kGeneration = 2;
    // done_: the pieces done, and whether the job's owner sleeps until they all are.
    static constexpr uint32_t kAsleep = 0x80000000u;

    // Takes pieces of job `gen` (the generation's low 16 bits) until none is left, from the
    // run of `slot` (0: the job's owner, 1 up: the helpers) first. A run's word holds the job's
    // generation (bits 48-63), the run's end (32-47), the job's piece count (16-31) and the
    // run's next piece (0-15).
    void work(uint64_t gen, int slot) {
        const uint64_t head = claims_[0].word.load(std::memory_order_acquire);
        if (head >> 48 != gen) return; // a later job: this one is over
        const uint32_t count = static_cast<uint32_t>(head >> 16) & 0xFFFF;
        const int runs = runs_.load(std::memory_order_relaxed);
        for (int k = 0; k < runs; ++k) {
            std::atomic<uint64_t>& claim = claims_[(slot + k) % runs].word;
            uint64_t c = claim.load(std::memory_order_acquire);
            for (;;) {
                if (c >> 48 != gen) return;
                const uint32_t next = static_cast<uint32_t>(c) & 0xFFFF,
                               end = static_cast<uint32_t>(c >> 32) & 0xFFFF;
                if (next >= end) break;
                const uint32_t n = claimSize(next, end);
                if (!claim.compare_exchange_weak(c, c + n, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                    continue;
                fn_(context_, static_cast<int>(next), static_cast<int>(n));
                const uint32_t d = done_.fetch_add(n, std::memory_order_acq_rel) + n;
                if ((d & ~kAsleep) == count && (d & kAsleep)) wake(done_, 1);
                c = claim.load(std::memory_order_acquire);
            }
        }
    }

    void loop(uint32_t seen, int slot) {
        for (;;) {
            const uint32_t w = wake_.load(std::memory_order_acquire);
            if (w == seen) {
                sleepers_.fetch_add(1, std::memory_order_seq_cst);
                sleepWhile(wake_, seen);
                sleepers_.fetch_sub(1, std::memory_order_relaxed);
                continue;
            }
            if (w & kStop) return;
            seen = w;
            // Passes the wake on to two more, so that the helpers are woken in a tree rather
            // than one after another (a thread of a later job's at worst, which wakes too many
            // or too few for it: the job's owner takes what no helper does).
            int left = toWake_.load(std::memory_order_relaxed);
            while (left > 0 && !toWake_.compare_exchange_weak(left, left - std::min(left, 2),
                                                              std::memory_order_relaxed)) {
            }
            if (left > 0 && sleepers_.load(std::memory_order_seq_cst) > 0)
                wake(wake_, std::min(left, 2));
            const auto began = std::chrono::steady_clock::now();
            work((w / kGeneration) & 0xFFFF, slot);
            workedNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - began)
                                    .count(),
                                std::memory_order_relaxed);
        }
    }

    std::mutex run_; // one job at a time
    std::vector<std::thread> threads_;
    std::atomic<uint32_t> wake_{0}, done_{0};
    std::atomic<int> sleepers_{0}; // workers asleep or about to sleep on wake_
    std::atomic<int> toWake_{0};   // threads still to be woken for the job handed out last
    struct alignas(64) Claim {
        std::atomic<uint64_t> word{0};
    };
    Claim claims_[kSgMaxWorkers]; // a run of the job's pieces for each thread
    std::atomic<int> runs_{1};
    std::atomic<int64_t> workedNs_{0}; // the helpers' time in work()
    PiecesFn fn_ = nullptr;
    void* context_ = nullptr;
    uint32_t jobCount_ = 0; // of the job handed out last
    uint64_t jobGen_ = 0;
    // The thread whose started job is under way (holding run_); no one when none is.
    std::atomic<std::thread::id> asyncOwner_{};
};

Pool& pool() {
    static Pool p;
    return p;
}

} // namespace

int runsFor(int count, int workers) {
    return std::clamp(workers, 1, std::clamp(count, 1, kSgMaxWorkers));
}

int runStart(int count, int runs, int r) {
    return static_cast<int>(int64_t{count} * r / runs);
}

void runHere(int count, int workers, PiecesFn fn, void* context) {
    const int runs = runsFor(count, workers);
    for (int r = 0; r < runs; ++r)
        for (int next = runStart(count, runs, r), end = runStart(count, runs, r + 1); next < end;) {
            const int n = static_cast<int>(claimSize(next, end));
            fn(context, next, n);
            next += n;
        }
}

namespace {

#if defined(__linux__)
// Processors the cgroup's quota allows (cgroup v2 "cpu.max": quota and period), 0 for none.
int quotaProcessors() {
    char line[512];
    FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (!f) return 0;
    std::string path;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "0::", 3) == 0) {
            line[std::strcspn(line, "\n")] = '\0';
            path = std::string("/sys/fs/cgroup") + (line + 3) + "/cpu.max";
        }
    std::fclose(f);
    if (path.empty() || !(f = std::fopen(path.c_str(), "r"))) return 0;
    char quota[32] = "";
    long period = 0;
    const bool read = std::fscanf(f, "%31s %ld", quota, &period) == 2;
    std::fclose(f);
    char* end = nullptr;
    const long q = read ? std::strtol(quota, &end, 10) : 0;
    if (!read || end == quota || q <= 0 || period <= 0) return 0; // "max": no quota
    return static_cast<int>(std::max(1L, (q + period - 1) / period));
}
#endif

// The processors this process may run on: its affinity mask, held to its cgroup's quota.
int usableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    if (const int q = quotaProcessors(); q > 0) n = std::min(n, q);
    return n;
#else
    return static_cast<int>(std::thread::hardware_concurrency());
#endif
}

// SORVIK_SOFTGPU_WORKERS, when it is a number from 1 to kSgMaxWorkers; else the processors
// the process may use, at most kSgDefaultWorkers, with `chosen` false.
int defaultWorkers(bool& chosen) {
    const char* v = std::getenv("SORVIK_SOFTGPU_WORKERS");
    char* end = nullptr;
    const long n = v ? std::strtol(v, &end, 10) : 0;
    chosen = v && end != v && *end == '\0' && n > 0 && n <= kSgMaxWorkers;
    if (chosen) return static_cast<int>(n);
    return std::clamp(usableProcessors(), 1, kSgDefaultWorkers);
}

std::atomic<int> g_workers{0}; // 0 until set or first asked for
std::atomic<bool> g_workersChosen{false};

} // namespace

int64_t helperWorkNs() {
    return g_poolGone.load(std::memory_order_relaxed) ? 0 : pool().workedNs();
}

int sleepingHelpers() {
    return g_poolGone.load(std::memory_order_relaxed) ? 0 : pool().sleepers();
}

bool workersChosen() {
    sgWorkers();
    return g_workersChosen.load(std::memory_order_relaxed);
}

bool startParallel(int count, int workers, PiecesFn fn, void* context) {
    if (count <= 1 || count > 0xFFFF || workers <= 1 || g_poolGone.load(std::memory_order_relaxed))
        return false;
    return pool().start(count, workers, fn, context);
}

bool ownsParallel() {
    return !g_poolGone.load(std::memory_order_relaxed) && pool().owns();
}

bool poolGone() {
    return g_poolGone.load(std::memory_order_relaxed);
}

void sleepOn(std::atomic<uint32_t>& word, uint32_t value, int timeoutUs) {
#if defined(__linux__)
    timespec t{timeoutUs / 1'000'000, (timeoutUs % 1'000'000) * 1000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, &t, nullptr,
            0);
#else
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
    while (word.load(std::memory_order_acquire) == value &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
#endif
}

void wakeOn(std::atomic<uint32_t>& word) {
    wake(word, INT32_MAX);
}

void notWorked(int64_t ns) {
    if (!g_poolGone.load(std::memory_order_relaxed)) pool().notWorked(ns);
}

void relaxOnce() {
    relax();
}

bool parallelIdle() {
    return g_poolGone.load(std::memory_order_relaxed) || pool().idle();
}

void finishParallel() {
    if (!g_poolGone.load(std::memory_order_relaxed)) pool().finishOwn();
}

void runParallel(int count, int threads, int workers, PiecesFn fn, void* context) {
    finishParallel();
    if (count <= 0) return;
    if (threads <= 1 || count == 1 || count > 0xFFFF ||
        g_poolGone.load(std::memory_order_relaxed)) {
        runHere(count, workers, fn, context);
        return;
    }
    pool().run(count, threads, workers, fn, context);
}

} // namespace sg

int sgSetWorkers(int count) {
    bool chosen = true;
    int n = count <= 0 ? sg::defaultWorkers(chosen) : std::min(count, kSgMaxWorkers);
    sg::g_workersChosen.store(chosen, std::memory_order_relaxed);
    sg::g_workers.store(n, std::memory_order_relaxed);
    return n;
}

int sgWorkers() {
    int n = sg::g_workers.load(std::memory_order_relaxed);
    return n > 0 ? n : sgSetWorkers(0);
}
