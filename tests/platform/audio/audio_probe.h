// Renders the loopback output and measures it: levels per channel and the pitch of a tone.
#ifndef TESTS_PLATFORM_AUDIO_AUDIO_PROBE_H
#define TESTS_PLATFORM_AUDIO_AUDIO_PROBE_H

#include "platform/audio/audio.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace probe {

struct Stereo {
    std::vector<float> left, right;
};

inline Stereo render(uint32_t frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    Stereo s;
    if (!audioLoopbackRender(out.data(), frames)) return s;
    s.left.resize(frames);
    s.right.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        s.left[i] = out[2 * i];
        s.right[i] = out[2 * i + 1];
    }
    return s;
}

inline double rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += static_cast<double>(x) * x;
    return v.empty() ? 0 : std::sqrt(sum / v.size());
}

// The frequency of a steady tone from its rising zero crossings.
inline double frequency(const std::vector<float>& v, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            double t = (i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * rate / (last - first);
}

// A sine tone as unsigned 8-bit or signed 16-bit little-endian mono PCM.
inline std::vector<uint8_t> tone(double hz, uint32_t rate, uint32_t bits, uint32_t frames,
                                 double amplitude = 0.5) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < frames; ++i) {
        double s = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * s)));
        } else {
            auto v = static_cast<int16_t>(std::lround(32767 * s));
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    return out;
}

} // namespace probe

#endif
