// The output's limiter: the mix delayed by a short look-ahead, its gain brought down smoothly
// ahead of a peak so that no sample passes the ceiling, and let back up over the release.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr double kLookAheadSeconds = 0.0025;
constexpr double kReleaseSeconds = 0.15;

} // namespace

void Limiter::configure(uint32_t rate, float ceiling) {
    ceiling_ = ceiling;
    look_ = std::max<uint32_t>(1, static_cast<uint32_t>(rate * kLookAheadSeconds));
    release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
    delay_.assign(2 * static_cast<size_t>(look_), 0.0f);
    held_.assign(look_, 1.0f);
    heldSum_ = look_;
    hold_ = 1.0f;
    needs_.clear();
    frame_ = 0;
}

void Limiter::process(float* stereo, uint32_t frames) {
    if (look_ == 0) return;
    for (uint32_t i = 0; i < frames; ++i, ++frame_) {
        float* x = stereo + 2 * static_cast<size_t>(i);
        const float peak = std::max(std::fabs(x[0]), std::fabs(x[1]));
        const float need = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        // The least gain any frame of the last look-ahead (and this one) needs.
        while (!needs_.empty() && needs_.back().second >= need) needs_.pop_back();
        needs_.emplace_back(frame_, need);
        while (needs_.front().first + look_ < frame_) needs_.pop_front();
        // Back towards 1 over the release, never above what the window needs.
        float h = hold_ + (1.0f - hold_) * release_;
        if (h > 0.9995f) h = 1.0f;
        hold_ = std::min(needs_.front().second, h);
        // The gain is the mean of the last look-ahead's holds: each of them is at most what the
        // frame leaving the delay now needs, so their mean is too.
        const size_t slot = frame_ % look_;
        heldSum_ += static_cast<double>(hold_) - held_[slot];
        held_[slot] = hold_;
        if (slot == 0) {
            heldSum_ = 0;
            for (float v : held_) heldSum_ += v;
        }
        const float gain = static_cast<float>(heldSum_ / look_);
        float* d = &delay_[2 * slot];
        const float out[2] = {d[0] * gain, d[1] * gain};
        d[0] = x[0];
        d[1] = x[1];
        x[0] = out[0];
        x[1] = out[1];
    }
}

} // namespace audio
