// The intro movie's sound track: the engine and crowd loops of data/sounds/movie.txt mixed
// along the cars' paths across the picture, as a camera beside the track would hear them.
#include "tools/datakit/dk_movie.h"

#include "tools/datakit/datakit.h"
#include "tools/datakit/dk_sounds.h"

#include <algorithm>
#include <cmath>

namespace dkmovie {

namespace {

constexpr double kSound = 343; // metres a second
constexpr double kIdle = 0.45; // the engine's pitch at rest, as a share of its racing pitch

const dksound::Recipe* find(const std::vector<dksound::Recipe>& all, const char* name) {
    for (const auto& r : all)
        if (r.file == name) return &r;
    return nullptr;
}

// A loop read at a varying speed, with linear interpolation.
struct LoopReader {
    const std::vector<float>* loop;
    double at = 0;
    double next(double step) {
        const size_t n = loop->size();
        const size_t i = static_cast<size_t>(at);
        const double f = at - static_cast<double>(i);
        const double v = (*loop)[i % n] * (1 - f) + (*loop)[(i + 1) % n] * f;
        at = std::fmod(at + step, static_cast<double>(n));
        return v;
    }
};

} // namespace

bool soundTrack(const datakit::Context& ctx, const std::vector<CarPath>& cars, double seconds,
                uint32_t rate, std::vector<int16_t>& out) {
    std::string text, error;
    std::vector<dksound::Recipe> recipes;
    if (!datakit::readText(ctx.dataDir / "sounds" / "movie.txt", text)) return false;
    if (!dksound::parseRecipes(text, recipes, error)) {
        datakit::fail("movie.txt: %s", error.c_str());
        return false;
    }
    const dksound::Recipe* race = find(recipes, "race");
    const dksound::Recipe* crowd = find(recipes, "crowd");
    if (!race || !crowd) {
        datakit::fail("movie.txt: needs the [race] and [crowd] loops");
        return false;
    }
    const std::vector<float> engine = dksound::synthesise(*race, rate);
    const std::vector<float> murmur = dksound::synthesise(*crowd, rate);
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<double> mix(frames, 0.0);
    const double dt = 1.0 / rate;
    for (size_t c = 0; c < cars.size(); ++c) {
        const CarPath& car = cars[c];
        // Each car reads the loop from its own place, so two engines never beat as one.
        LoopReader reader{&engine, static_cast<double>(c * engine.size() / 3)};
        for (size_t n = 0; n < frames; ++n) {
            const double t = n * dt;
            if (t < car.from || t > car.to) continue;
            // The picture places cars on whole pixels: the speed is taken over a few frames.
            const double x = car.x(t), speed = (car.x(t + 0.04) - car.x(t - 0.04)) / 0.08;
            // The distance to the camera and how fast it changes.
            const double r = std::hypot(x, car.depth);
            const double closing = -speed * x / r;
            // Off the throttle and slowing, the engine sinks towards its idle and quietens.
            const double load = std::min(1.0, std::abs(speed) / car.racing);
            const double pitch = kIdle + (1 - kIdle) * load;
            const double doppler = kSound / (kSound - closing);
            // Faded in and out at the ends of its time in the picture.
            const double edge = std::min({1.0, (t - car.from) / 0.08, (car.to - t) / 0.3});
            mix[n] += car.level * edge * (0.3 + 0.7 * load) * car.depth / r *
                      reader.next(pitch * doppler);
        }
    }
    LoopReader crowdReader{&murmur};
    for (size_t n = 0; n < frames; ++n) {
        const double t = n * dt;
        // The stands cheer as the title comes in.
        const double cheer = std::exp(-std::pow((t - 2.6) / 0.45, 2));
        mix[n] += (0.3 + 0.5 * cheer) * crowdReader.next(1.0);
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? 0.8 / peak : 0;
    out.resize(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = n * dt;
        const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.4});
        out[n] = static_cast<int16_t>(std::lround(32767 * scale * fade * mix[n]));
    }
    return true;
}

} // namespace dkmovie
