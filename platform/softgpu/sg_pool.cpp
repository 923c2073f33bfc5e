// The worker threads that replay frames, and the worker-count setting. The threads start on
// first use and live until the program ends. A job is handed over through atomic words (no
// lock, no thread start): one wakes the threads, one shares out the job's pieces, one counts
// the pieces done. A job ends when its pieces are done, not when every thread has looked in, so
// a thread the system keeps waiting holds nothing up.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// A waiting thread looks again this many times before it sleeps (frames that follow each other
// closely find it awake, an idle program finds it asleep), and lets the system run another
// thread every kYieldEvery looks (a busy machine loses little to it).
constexpr int kSpins = 4000, kYieldEvery = 256;

// Spins, then sleeps, until `done(value)` holds for the atomic's value; returns that value.
template <class T, class Done> T waitFor(std::atomic<T>& word, Done done) {
    for (int spin = 0;; ++spin) {
        T v = word.load(std::memory_order_acquire);
        if (done(v)) return v;
        if (spin < kSpins) {
            if (spin % kYieldEvery == kYieldEvery - 1)
                std::this_thread::yield();
            else
                relax();
        } else {
            word.wait(v, std::memory_order_acquire);
        }
    }
}

// Set when the pool has gone with the program's statics: later jobs run on the caller.
std::atomic<bool> g_poolGone{false};

class Pool {
public:
    ~Pool() {
        g_poolGone.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> hold(run_);
            wake_.fetch_add(kStop, std::memory_order_release);
            wake_.notify_all();
        }
        for (std::thread& t : threads_) t.join();
    }

    void run(int count, int workers, void (*fn)(void*, int), void* context) {
        std::lock_guard<std::mutex> hold(run_);
        int helpers = std::min({workers - 1, count - 1, kSgMaxWorkers - 1});
        uint32_t wake = wake_.load(std::memory_order_relaxed);
        while (static_cast<int>(threads_.size()) < helpers) {
            int index = static_cast<int>(threads_.size());
            try {
                threads_.emplace_back([this, index, wake] { loop(index, wake); });
            } catch (const std::system_error&) {
                break; // the system has no more threads to give: share among those there are
            }
        }
        helpers = std::min(helpers, static_cast<int>(threads_.size()));
        if (helpers <= 0) {
            for (int i = 0; i < count; ++i) fn(context, i);
            return;
        }
        fn_ = fn;
        context_ = context;
        done_.store(0, std::memory_order_relaxed);
        wake = (wake & ~kWanted) + kGeneration + static_cast<uint32_t>(helpers);
        const uint64_t job = uint64_t{(wake / kGeneration) & 0xFFFF} << 48 |
                             uint64_t{static_cast<uint32_t>(count)} << 32;
        // The job's fields above are published by these stores.
        claim_.store(job, std::memory_order_release);
        wake_.store(wake, std::memory_order_release);
        wake_.notify_all();
        work(job >> 48);
        const uint32_t all = static_cast<uint32_t>(count);
        waitFor(done_, [all](uint32_t d) { return d == all; });
    }

private:
    // wake_: bits 0-7 the helpers a job wants, bit 8 stop, bits 9 up the job's generation.
    static constexpr uint32_t kWanted = 0xFF, kStop = 0x100, kGeneration = 0x200;

    // Takes pieces of job `gen` (the generation's low 16 bits) until none is left. claim_ holds
    // the job's generation (bits 48-63), its piece count (32-47) and the next piece (0-31).
    void work(uint64_t gen) {
        uint64_t c = claim_.load(std::memory_order_acquire);
        for (;;) {
            if (c >> 48 != gen) return; // a later job: this one is over
            uint32_t next = static_cast<uint32_t>(c),
                     count = static_cast<uint32_t>(c >> 32) & 0xFFFF;
            if (next >= count) return;
            if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                continue;
            fn_(context_, static_cast<int>(next));
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_.notify_one();
            c = claim_.load(std::memory_order_acquire);
        }
    }

    void loop(int index, uint32_t seen) {
        for (;;) {
            seen = waitFor(wake_, [seen](uint32_t w) { return w != seen; });
            if (seen & kStop) return;
            if (index < static_cast<int>(seen & kWanted)) work((seen / kGeneration) & 0xFFFF);
        }
    }

    std::mutex run_; // one job at a time
    std::vector<std::thread> threads_;
    std::atomic<uint32_t> wake_{0}, done_{0};
    std::atomic<uint64_t> claim_{0};
    void (*fn_)(void*, int) = nullptr;
    void* context_ = nullptr;
};

Pool& pool() {
    static Pool p;
    return p;
}

int defaultWorkers() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(n), 1, kSgDefaultWorkers);
}

std::atomic<int> g_workers{0}; // 0 until set or first asked for

} // namespace

void runParallel(int count, int workers, void (*fn)(void*, int), void* context) {
    if (count <= 0) return;
    if (workers <= 1 || count == 1 || g_poolGone.load(std::memory_order_relaxed)) {
        for (int i = 0; i < count; ++i) fn(context, i);
        return;
    }
    pool().run(std::min(count, 0xFFFF), workers, fn, context);
    for (int i = 0xFFFF; i < count; ++i) fn(context, i);
}

} // namespace sg

int sgSetWorkers(int count) {
    int n = count <= 0 ? sg::defaultWorkers() : std::min(count, kSgMaxWorkers);
    sg::g_workers.store(n, std::memory_order_relaxed);
    return n;
}

int sgWorkers() {
    int n = sg::g_workers.load(std::memory_order_relaxed);
    return n > 0 ? n : sgSetWorkers(0);
}
