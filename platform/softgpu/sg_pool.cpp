// The worker threads that replay frames, and the worker-count setting. The threads start on
// first use and live until the program ends; a job is handed over through one atomic word
// (no lock, no thread start), and the work inside it is shared out by an atomic counter.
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

// A woken thread looks for the next job this many times before it sleeps: frames that follow
// each other closely find it awake, an idle program finds it asleep.
constexpr int kSpins = 4000;

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> hold(run_);
            state_.fetch_add(kStop, std::memory_order_release);
            state_.notify_all();
        }
        for (std::thread& t : threads_) t.join();
    }

    void run(int count, int workers, void (*fn)(void*, int), void* context) {
        std::lock_guard<std::mutex> hold(run_);
        int helpers = std::min({workers - 1, count - 1, kSgMaxWorkers - 1});
        if (helpers <= 0) {
            for (int i = 0; i < count; ++i) fn(context, i);
            return;
        }
        uint32_t state = state_.load(std::memory_order_relaxed);
        while (static_cast<int>(threads_.size()) < helpers) {
            int index = static_cast<int>(threads_.size());
            try {
                threads_.emplace_back([this, index, state] { loop(index, state); });
            } catch (const std::system_error&) {
                break; // the system has no more threads to give: share out among those there are
            }
        }
        helpers = std::min(helpers, static_cast<int>(threads_.size()));
        if (helpers == 0) {
            for (int i = 0; i < count; ++i) fn(context, i);
            return;
        }
        fn_ = fn;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        active_.store(helpers, std::memory_order_relaxed);
        // The job's fields above are published by this store.
        state = (state & ~kWanted) + kGeneration + static_cast<uint32_t>(helpers);
        state_.store(state, std::memory_order_release);
        state_.notify_all();
        work();
        for (int spin = 0;; ++spin) {
            int left = active_.load(std::memory_order_acquire);
            if (left == 0) break;
            if (spin < kSpins)
                relax();
            else
                active_.wait(left, std::memory_order_acquire);
        }
    }

private:
    // state_: bits 0-7 the helpers a job wants, bit 8 stop, bits 9 up the job's generation.
    static constexpr uint32_t kWanted = 0xFF, kStop = 0x100, kGeneration = 0x200;

    void work() {
        for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) fn_(context_, i);
    }

    void loop(int index, uint32_t seen) {
        for (;;) {
            uint32_t state = seen;
            for (int spin = 0; state == seen; ++spin) {
                if (spin < kSpins) {
                    relax();
                } else {
                    state_.wait(seen, std::memory_order_acquire);
                }
                state = state_.load(std::memory_order_acquire);
            }
            seen = state;
            if (state & kStop) return;
            if (index < static_cast<int>(state & kWanted)) {
                work();
                if (active_.fetch_sub(1, std::memory_order_acq_rel) == 1) active_.notify_one();
            }
        }
    }

    std::mutex run_; // one job at a time
    std::vector<std::thread> threads_;
    std::atomic<uint32_t> state_{0};
    std::atomic<int> next_{0}, active_{0};
    void (*fn_)(void*, int) = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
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
    if (workers <= 1 || count == 1) {
        for (int i = 0; i < count; ++i) fn(context, i);
        return;
    }
    pool().run(count, workers, fn, context);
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
