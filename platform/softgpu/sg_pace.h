// When a frame drawn with the default worker count goes to the band threads. Kept out of
// softgpu_local.h, which every pixel loop source includes, for the thread header it needs.
#pragma once

#include <cstdint>
#include <thread>

namespace sg {

// Whether a frame left to the default worker count draws at once or in bands. Bands finish a
// frame sooner but cost more processor time in all (the bands' shared work, the wake-ups), which
// only pays while drawing holds the program up. A program that waits for its clock between
// frames (the game at its tick) draws at once. Measured over windows of kWindowNs: the drawing
// thread's processor time and the helpers' time in its bands, as a share of wall time (drawn at
// once, the helpers' part is nothing). The gap between the two thresholds covers what bands add,
// so that a frame does not go back and forth.
struct FramePace {
    static constexpr int64_t kWindowNs = 250'000'000;
    static constexpr double kBandsAbove = 0.5, kAtOnceBelow = 0.35;

    // Whether the window is over (or another thread draws now): time to decide again.
    bool due(int64_t wallNs, std::thread::id thread) const {
        return thread != thread_ || wallNs - wall_ >= kWindowNs;
    }
    // Decides from the clocks now (ns: wall, the thread's processor time, the helpers' summed
    // working time) and begins the next window. A new thread's first window only begins.
    void decide(int64_t wallNs, int64_t cpuNs, int64_t helperNs, std::thread::id thread) {
        if (thread == thread_ && wallNs > wall_) {
            const double busy = double(cpuNs - cpu_ + helperNs - helper_) / double(wallNs - wall_);
            if (atOnce_ ? busy > kBandsAbove : busy < kAtOnceBelow) atOnce_ = !atOnce_;
        }
        thread_ = thread;
        wall_ = wallNs;
        cpu_ = cpuNs;
        helper_ = helperNs;
    }
    bool atOnce() const { return atOnce_; }

private:
    std::thread::id thread_{};
    int64_t wall_ = 0, cpu_ = 0, helper_ = 0;
    bool atOnce_ = false; // bands until a window says otherwise
};

} // namespace sg
