// Sound synthesis for the data kit: engines built from their cylinders' exhaust pulses, tyre
// squeal and scrub, and effects mixed from noise bursts, metal partials, thuds and tones.
// Loops are rendered on a circle (filters run round it twice) so that they join without a
// click.
#include "tools/datakit/dk_sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace dksound {

namespace {

// Renders a recipe to samples by adding its elements one after another into a shared buffer.
// synthesise sizes that buffer, calls the generator that matches each element's kind, then filters
// out the offset and scales to the wanted peak. noise, ring, thud and tone place their sound
// through Mix::add at each start time that repeats hands them; engine and squeal fill the whole
// buffer. One Random runs through the elements in recipe order, so inserting or moving an element
// can change the random values that later ones draw.
constexpr double kPi = std::numbers::pi;

class Random {
public:
    // The xorshift below would stay at zero for ever, so the 1 added keeps seed 0 from giving a
    // zero state.
    explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [-1, 1).
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        // The top 53 bits divided by 2 to the 52nd lie in [0, 2), and a double holds them exactly.
        return static_cast<double>(s_ >> 11) / 4503599627370496.0 - 1.0;
    }

private:
    uint64_t s_;
};

// A second-order section (transposed direct form II).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

enum class Shape { Low, High, Band };

Biquad design(Shape shape, double f, double q, double rate) {
    f = std::clamp(f, 10.0, rate * 0.45);
    double w = 2 * kPi * f / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    double a0 = 1 + alpha;
    Biquad b;
    switch (shape) {
    case Shape::Low:
        b.b0 = b.b2 = (1 - c) / 2 / a0;
        b.b1 = (1 - c) / a0;
        break;
    case Shape::High:
        b.b0 = b.b2 = (1 + c) / 2 / a0;
        b.b1 = -(1 + c) / a0;
        break;
    case Shape::Band: // 0 dB at the centre
        b.b0 = alpha / a0;
        b.b1 = 0;
        b.b2 = -alpha / a0;
        break;
    }
    b.a1 = -2 * c / a0;
    b.a2 = (1 - alpha) / a0;
    return b;
}

// The filter comes by value, so a design starts from silence in each call. For a loop, the first
// pass throws its output away and keeps only the state, which makes the first sample follow on
// from the last.
void filter(std::vector<double>& x, Biquad f, bool circular) {
    if (circular)
        for (double v : x) f.run(v); // settle round the loop first
    for (double& v : x) v = f.run(v);
}

// The samples being mixed: a loop wraps what runs past its end to its start.
struct Mix {
    std::vector<double> buf;
    bool loop = false;
    double rate = 22050;
    void add(long n, double v) {
        long size = static_cast<long>(buf.size());
        // The % operator keeps the sign of n, so size is added for negative positions: with 100
        // samples, -3 lands on 97 and 105 on 5. The buffer must not be empty, which synthesise
        // ensures by giving it at least one sample.
        if (loop)
            buf[((n % size) + size) % size] += v;
        else if (n >= 0 && n < size)
            buf[n] += v;
    }
    size_t frames(double seconds) const {
        return static_cast<size_t>(std::max(seconds, 0.0) * rate);
    }
};

// Whole cycles in the loop, so that a modulation joins up.
double loopFrequency(double hz, const Mix& m) {
    double seconds = m.buf.size() / m.rate;
    // In a loop of 2 s, 6.3 Hz makes 12.6 cycles, which round to 13 and give 6.5 Hz. At least one
    // cycle is kept, so a slow modulation does not stop altogether.
    return std::max(1.0, std::round(hz * seconds)) / seconds;
}

// Calls fn(start seconds, gain) once, or for each repeat of an element.
void repeats(const Params& p, Random& rng, const std::function<void(double, double)>& fn) {
    int count = std::max(1, static_cast<int>(p.num("repeat", 1)));
    double every = p.num("every", 0), fade = p.num("fade", 1), jitter = p.num("jitter", 0);
    double gain = p.num("gain", 1);
    for (int i = 0; i < count; ++i) {
        // The first repeat is not jittered, and a start before zero is moved to zero. The gain
        // falls by fade each time: with fade 0.5, three repeats play at 1, 0.5 and 0.25 of gain.
        double t = p.num("at", 0) + i * every + (i > 0 ? jitter * rng.next() : 0);
        fn(std::max(t, 0.0), gain * std::pow(fade, i));
    }
}

// How long an exponential decay lasts before it is inaudible (80 dB down).
double decayLength(double decay) {
    return decay * 9.2;
}

void noise(Mix& m, const Params& p, Random& rng) {
    const double low = p.num("low", 20), high = p.num("high", m.rate * 0.45);
    const double attack = p.num("attack", 0.001), decay = p.num("decay", 0),
                 length = p.num("length", 0);
    const double am = p.num("am", 0), depth = p.num("amdepth", 0);
    repeats(p, rng, [&](double t0, double gain) {
        // In a loop, or with neither length nor decay, the noise fills the whole buffer. Otherwise
        // length sets the duration, and decay alone lasts until it has died away.
        bool whole = m.loop || (length <= 0 && decay <= 0);
        double seconds = whole ? m.buf.size() / m.rate : length > 0 ? length : decayLength(decay);
        std::vector<double> x(m.frames(seconds));
        for (double& v : x) v = rng.next();
        filter(x, design(Shape::High, low, 0.707, m.rate), m.loop);
        filter(x, design(Shape::Low, high, 0.707, m.rate), m.loop);
        double amHz = m.loop && am > 0 ? loopFrequency(am, m) : am;
        for (size_t n = 0; n < x.size(); ++n) {
            double t = n / m.rate;
            // A loop gets no attack, decay or end fade, since each would be heard as a dip at
            // every turn.
            double env = m.loop ? 1.0 : std::min(1.0, t / std::max(attack, 1e-4));
            if (decay > 0 && !m.loop) env *= std::exp(-t / decay);
            if (length > 0 && !m.loop) env *= std::min(1.0, (seconds - t) / 0.005);
            if (am > 0) env *= 1 - depth * (0.5 + 0.5 * std::cos(2 * kPi * amHz * t));
            m.add(static_cast<long>(t0 * m.rate) + static_cast<long>(n), gain * env * x[n]);
        }
    });
}

void ring(Mix& m, const Params& p, Random& rng) {
    const std::vector<double> partials = p.list("partials");
    const double decay = p.num("decay", 0.3);
    repeats(p, rng, [&](double t0, double gain) {
        for (size_t k = 0; k < partials.size(); ++k) {
            double f = partials[k] * (1 + 0.01 * rng.next()), phase = kPi * rng.next();
            // Later partials are weaker and die sooner: the third (k = 2) of a 0.3 s ring has
            // 1/2.2 of the gain and a decay of 0.3/1.7, about 0.18 s.
            double d = decay / (1 + 0.35 * k), a = gain / (1 + 0.6 * k);
            size_t frames = m.frames(decayLength(d));
            for (size_t n = 0; n < frames; ++n) {
                double t = n / m.rate;
                double env = std::min(1.0, t / 0.0005) * std::exp(-t / d);
                m.add(static_cast<long>(t0 * m.rate) + static_cast<long>(n),
                      a * env * std::sin(2 * kPi * f * t + phase));
            }
        }
    });
}

void thud(Mix& m, const Params& p, Random& rng) {
    const double freq = p.num("freq", 60), decay = p.num("decay", 0.1);
    repeats(p, rng, [&](double t0, double gain) {
        double phase = 0;
        size_t frames = m.frames(decayLength(decay));
        for (size_t n = 0; n < frames; ++n) {
            double t = n / m.rate;
            // Struck hard, a body sounds higher at first.
            double f = freq * (1 + 0.35 * std::exp(-t / (decay / 3)));
            // The pitch glides from 1.35 times freq (81 Hz for 60) down to freq, so the phase is
            // summed step by step; multiplying a changing f by t would give the wrong pitch.
            phase += 2 * kPi * f / m.rate;
            double env = std::min(1.0, t / 0.001) * std::exp(-t / decay);
            m.add(static_cast<long>(t0 * m.rate) + static_cast<long>(n),
                  gain * env * std::sin(phase));
        }
    });
}

void tone(Mix& m, const Params& p, Random& rng) {
    const double freq = p.num("freq", 440), length = p.num("length", 0.2);
    const double attack = p.num("attack", 0.005), release = p.num("release", 0.01);
    const std::string wave = p.str("wave", "sine");
    repeats(p, rng, [&](double t0, double gain) {
        // Band-limited: harmonics up to 90 % of the Nyquist frequency.
        int top = wave == "sine" ? 1 : static_cast<int>(m.rate * 0.45 / freq);
        size_t frames = m.frames(length);
        for (size_t n = 0; n < frames; ++n) {
            double t = n / m.rate, v = 0;
            for (int k = 1; k <= top; ++k) {
                // Harmonics at 1/k build a sawtooth, and leaving out the even ones makes a square.
                // A 440 Hz wave gets its harmonics up to the 22nd at 22050 Hz, but only to the
                // 11th at 11025 Hz.
                if (wave == "square" && k % 2 == 0) continue;
                v += std::sin(2 * kPi * freq * k * t) / k;
            }
            double env =
                std::min({1.0, t / std::max(attack, 1e-4), (length - t) / std::max(release, 1e-4)});
            m.add(static_cast<long>(t0 * m.rate) + static_cast<long>(n), gain * env * v);
        }
    });
}

// A loop of a four-stroke engine: each firing an exhaust pulse and a burst of combustion
// noise, shaped by the exhaust's resonances and the muffler.
void engine(Mix& m, const Params& p, Random& rng, size_t cycleFrames) {
    const int cylinders = std::max(1, static_cast<int>(p.num("cylinders", 8)));
    const double pulse = p.num("pulse", 0.001), rough = p.num("rough", 0.1);
    const double bank = p.num("bank", 0.15), noiseGain = p.num("noise", 0.1);
    const double noiseDecay = p.num("noisedecay", 0.0015), valve = p.num("valve", 0);
    const long cycles = static_cast<long>(m.buf.size() / cycleFrames);
    // At 3000 rpm and 22050 Hz a cycle is 882 frames, so eight cylinders fire 110.25 frames apart.
    // The fraction is kept until each start is floored, so the error does not add up over a cycle.
    const double spacing = static_cast<double>(cycleFrames) / cylinders;
    // Each cylinder is a little different, the same in every cycle.
    std::vector<double> level(cylinders), offset(cylinders);
    for (int c = 0; c < cylinders; ++c) {
        level[c] = 1 + rough * rng.next();
        offset[c] = 0.04 * rough * spacing * rng.next();
    }
    // A cross-plane V8's firing order sends the pulses to its two banks unevenly.
    const char* banks = "LRLLRLRR";
    // Thirty pulse times let the slower suck-back fade to about 0.0004 of the peak. A pulse may
    // run on under the next firings, and at the end of the loop dry wraps it to the start.
    const long pulseFrames = static_cast<long>(30 * pulse * m.rate);
    const long noiseFrames = static_cast<long>(decayLength(noiseDecay) * m.rate);
    Mix dry{std::vector<double>(m.buf.size()), true, m.rate};
    for (long cycle = 0; cycle < cycles; ++cycle) {
        for (int c = 0; c < cylinders; ++c) {
            double start = cycle * static_cast<double>(cycleFrames) + c * spacing + offset[c];
            double a = level[c] * (cylinders == 8 && banks[c] == 'R' ? 1 - bank : 1.0);
            long first = static_cast<long>(std::floor(start));
            for (long n = 0; n < pulseFrames; ++n) {
                double t = (first + n - start) / m.rate;
                if (t < 0) continue;
                double x = t / pulse, y = t / (3 * pulse);
                // The pressure pulse and the suck-back behind it.
                dry.add(first + n, a * (x * std::exp(1 - x) - 0.35 * y * std::exp(1 - y)));
            }
            for (long n = 0; n < noiseFrames; ++n)
                dry.add(first + n,
                        noiseGain * a * rng.next() * std::exp(-(n / m.rate) / noiseDecay));
            if (valve > 0) {
                long click = first + static_cast<long>(spacing / 2);
                for (long n = 0; n < static_cast<long>(0.0004 * m.rate) + 1; ++n)
                    dry.add(click + n, valve * rng.next());
            }
        }
    }
    std::vector<double> out = dry.buf;
    std::vector<double> r = p.list("res");
    // Values come in threes: centre frequency, Q and gain; an incomplete triple at the end is
    // ignored. Each band filters the dry signal, so the resonances add up side by side instead of
    // feeding one another.
    for (size_t i = 0; i + 2 < r.size(); i += 3) {
        std::vector<double> band = dry.buf;
        filter(band, design(Shape::Band, r[i], r[i + 1], m.rate), true);
        for (size_t n = 0; n < out.size(); ++n) out[n] += r[i + 2] * band[n];
    }
    const double muffle = p.num("muffle", 1500);
    filter(out, design(Shape::Low, muffle, 0.707, m.rate), true);
    filter(out, design(Shape::Low, muffle, 0.707, m.rate), true);
    for (size_t n = 0; n < out.size(); ++n) m.buf[n] += p.num("gain", 1) * out[n];
}

// A squealing tyre: partials of one pitch with vibrato and a slow wander, joined round the loop.
void squeal(Mix& m, const Params& p, Random& rng) {
    const double freq = loopFrequency(p.num("freq", 900), m);
    const double vibrato = loopFrequency(p.num("vibrato", 6), m), depth = p.num("depth", 0.02);
    const double wander = p.num("wander", 0.03), gain = p.num("gain", 1);
    std::vector<double> partials = p.list("partials");
    if (partials.empty()) partials = {1};
    const double seconds = m.buf.size() / m.rate;
    double wanderPhase[3] = {kPi * rng.next(), kPi * rng.next(), kPi * rng.next()};
    double phase = 0;
    for (size_t n = 0; n < m.buf.size(); ++n) {
        double t = n / m.rate, mod = depth * std::sin(2 * kPi * vibrato * t);
        for (int k = 0; k < 3; ++k)
            mod += wander / 3 * std::sin(2 * kPi * (k + 1) * t / seconds + wanderPhase[k]);
        // freq fits whole cycles into the loop, and the vibrato and wander in mod average out to
        // zero over it, so the summed phase ends on a whole turn and the loop joins.
        phase += 2 * kPi * freq * (1 + mod) / m.rate;
        double v = 0;
        // Here partials are the strengths of the 1st, 2nd, 3rd harmonic and so on, not frequencies
        // as in ring.
        for (size_t k = 0; k < partials.size(); ++k) v += partials[k] * std::sin((k + 1) * phase);
        double flutter = 1 + 0.25 * std::sin(2 * kPi * 3 * t / seconds + wanderPhase[0]);
        m.buf[n] += gain * flutter * v;
    }
}

} // namespace

std::vector<float> synthesise(const Recipe& recipe, double rate) {
    Random rng(static_cast<uint64_t>(recipe.head.num("seed", 1)));
    Mix m;
    m.rate = rate;
    m.loop = recipe.head.num("loop", 0) != 0;
    size_t frames = static_cast<size_t>(recipe.head.num("length", 1) * rate);
    // An engine loop holds whole cycles of its firing: 120 / rpm seconds each.
    size_t cycleFrames = 0;
    for (const Element& e : recipe.elements) {
        if (e.kind != "engine") continue;
        // An engine overrides the head's length: 3000 rpm at 22050 Hz gives 882 frames, and 40
        // cycles 35280, or 1.6 s. With several engine elements the last one sets the cycle for
        // them all.
        cycleFrames = static_cast<size_t>(std::lround(rate * 120 / e.params.num("rpm", 3000)));
        frames = cycleFrames * static_cast<size_t>(e.params.num("cycles", 40));
    }
    m.buf.assign(std::max<size_t>(frames, 1), 0.0);
    for (const Element& e : recipe.elements) {
        if (e.kind == "engine") engine(m, e.params, rng, cycleFrames);
        if (e.kind == "squeal") squeal(m, e.params, rng);
        if (e.kind == "noise") noise(m, e.params, rng);
        if (e.kind == "ring") ring(m, e.params, rng);
        if (e.kind == "thud") thud(m, e.params, rng);
        if (e.kind == "tone") tone(m, e.params, rng);
    }
    // No offset, then the peak the recipe asks for.
    filter(m.buf, design(Shape::High, 25, 0.707, rate), m.loop);
    // Measured after the high-pass, since the filter changes the peak. A silent mix gets scale 0
    // instead of a division by zero.
    double peak = 0;
    for (double v : m.buf) peak = std::max(peak, std::abs(v));
    double scale = peak > 0 ? recipe.head.num("peak", 0.9) / peak : 0;
    std::vector<float> out(m.buf.size());
    for (size_t n = 0; n < out.size(); ++n) out[n] = static_cast<float>(m.buf[n] * scale);
    return out;
}

} // namespace dksound
