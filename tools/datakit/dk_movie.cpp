// The intro movies: a few seconds of the night-race scene with two cars sweeping past and the
// title wiping in, with the cars and the crowd heard, written in the player's own format at
// three frame rates, one per machine class ("intro.bik", "introm.bik", "introl.bik").
#include "tools/datakit/dk_movie.h"
#include "tools/datakit/dk_scene.h"

#include <algorithm>
#include <cmath>

#include "platform/video/video.h"

namespace {

using namespace dkscene;

constexpr int W = 640, H = 360, RATE = 30, FRAMES = 135; // 4.5 seconds at 30 frames a second
constexpr uint32_t SOUND_RATE = 22050;
constexpr double CAR_METRES = 5.2; // a stock car's length

// Where a car's rear bumper is at time t when it crosses the picture between start and end.
int sweep(double t, double start, double end, int length) {
    const double u = (t - start) / (end - start);
    return (int)std::lround(-length + u * (W + length + 8));
}

// Easing in from the left edge to its place on the title card between 2.7 and 3.9 seconds.
int arrival(double t, const TitleCardPlace& card) {
    const double u = std::clamp((t - 2.7) / 1.2, 0.0, 1.0);
    const double from = -card.carLength, to = card.carX;
    return (int)std::lround(from + (to - from) * (1 - std::pow(1 - u, 3)));
}

std::vector<std::vector<uint8_t>> drawFrames() {
    const Canvas& back = backdrop(W, H);
    Canvas titled = back;
    paintTitle(titled);
    const std::vector<uint8_t>& plain = back.Pixels();
    const std::vector<uint8_t>& lettered = titled.Pixels();
    const TitleCardPlace card = titleCardPlace(W, H);
    const int redLength = card.carLength, blueLength = redLength * 83 / 100;
    const CarSprite red = makeCar(redCar(), redLength, true);
    const CarSprite blue = makeCar(blueCar(), blueLength, true);
    const CarSprite parked = makeCar(redCar(), redLength, false);
    const auto glint = tint(0.5);

    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < FRAMES; ++i) {
        const double t = (double)i / RATE;
        std::vector<uint8_t> f = plain;
        // The title wipes in from the left, a glint at its edge, once the cars have gone.
        const int reveal = (int)std::lround(W * std::clamp((t - 2.15) / 0.5, 0.0, 1.0));
        for (int y = 0; y < H; ++y)
            std::copy_n(lettered.begin() + (size_t)y * W, reveal, f.begin() + (size_t)y * W);
        if (reveal > 0 && reveal < W)
            for (int y = card.bandTop; y < card.bandBottom; ++y)
                for (int x = reveal; x < std::min(W, reveal + 3); ++x)
                    f[(size_t)y * W + x] = glint[f[(size_t)y * W + x]];
        if (t >= 0.35 && t <= 2.1)
            placeCar(f, W, H, blue, sweep(t, 0.35, 2.1, blueLength), H * 73 / 100);
        if (t <= 1.6) placeCar(f, W, H, red, sweep(t, 0.0, 1.6, redLength), card.carGround);
        // Then the red car comes round again and pulls up under the title.
        if (t >= 2.7) placeCar(f, W, H, t < 3.75 ? red : parked, arrival(t, card), card.carGround);
        frames.push_back(std::move(f));
    }
    return frames;
}

// The three cars' paths as the sound track hears them: their centres in metres from the
// middle of the picture, the same motion the pictures show.
std::vector<dkmovie::CarPath> carPaths() {
    const TitleCardPlace card = titleCardPlace(W, H);
    const int red = card.carLength, blue = red * 83 / 100;
    const double metres = CAR_METRES / red; // a pixel in metres
    auto centre = [metres](double rear, int length) {
        return (rear + length / 2.0 - W / 2.0) * metres;
    };
    const double redSpeed = (W + red + 8) / 1.6 * metres,
                 blueSpeed = (W + blue + 8) / 1.75 * metres;
    return {
        {[=](double t) { return centre(sweep(t, 0.0, 1.6, red), red); }, 0.0, 1.6, 12, redSpeed,
         1.0},
        {[=](double t) { return centre(sweep(t, 0.35, 2.1, blue), blue); }, 0.35, 2.1, 8, blueSpeed,
         0.9},
        {[=](double t) { return centre(arrival(t, card), red); }, 2.7, FRAMES / double(RATE) + 1,
         12, redSpeed, 1.0},
    };
}

bool buildMovies(const datakit::Context& ctx) {
    if (!dkui::loadPalette(ctx)) return false;
    uint8_t palette[768];
    for (int i = 0; i < 256; ++i) {
        const dkui::Rgb& c = dkui::paletteEntry(i);
        palette[3 * i] = (uint8_t)c.r;
        palette[3 * i + 1] = (uint8_t)c.g;
        palette[3 * i + 2] = (uint8_t)c.b;
    }
    const auto pictures = drawFrames();
    std::vector<int16_t> track;
    if (!dkmovie::soundTrack(ctx, carPaths(), FRAMES / double(RATE), SOUND_RATE, track))
        return false;
    const struct {
        const char* name;
        int every; // every n-th picture of the 30-a-second sequence
    } variants[] = {{"intro.bik", 1}, {"introm.bik", 2}, {"introl.bik", 3}};
    for (const auto& v : variants) {
        std::vector<std::vector<uint8_t>> codes;
        const uint8_t* previous = nullptr;
        for (size_t i = 0; i < pictures.size(); i += (size_t)v.every) {
            codes.push_back(videoEncodeFrame(previous, pictures[i].data(), W * H));
            previous = pictures[i].data();
        }
        const auto file =
            videoBuildFile(W, H, (uint16_t)(RATE / v.every), 1, palette, codes, track, SOUND_RATE);
        if (!datakit::writeFile(ctx.homeDir / v.name, file.data(), file.size())) return false;
    }
    return true;
}

} // namespace

DATAKIT_STEP(70, "intro movies", buildMovies);
