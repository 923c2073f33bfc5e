// The movie player: frames written by the encoder come back pixel for pixel in each copy
// format, only changed rows are copied unless asked for all, copies clip to the buffer, the
// pacing follows the clock or the sound track, the track is heard through the mixer until the
// movie closes, and damaged files never open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/video/video.h"
#include "platform/video/video_local.h"
#include "tests/platform/audio/audio_probe.h"
#include "tests/platform/vexcore/vexcore_fixture.h"

namespace {

constexpr uint32_t W = 70, H = 5;

std::vector<uint8_t> palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = (uint8_t)i;
        p[3 * i + 1] = (uint8_t)(255 - i);
        p[3 * i + 2] = (uint8_t)(i * 7);
    }
    return p;
}

uint16_t rgb565(int i) {
    const auto p = palette();
    return (uint16_t)((p[3 * i] >> 3) << 11 | (p[3 * i + 1] >> 2) << 5 | p[3 * i + 2] >> 3);
}

// Three pictures: a long run with noise, a change in one row only, and noise everywhere.
std::vector<std::vector<uint8_t>> pictures() {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> out(3, std::vector<uint8_t>(W * H, 9));
    for (uint32_t i = 100; i < 140; ++i) out[0][i] = (uint8_t)rng();
    out[1] = out[0];
    for (uint32_t x = 10; x < 20; ++x) out[1][3 * W + x] = 200;
    for (auto& v : out[2]) v = (uint8_t)rng();
    return out;
}

std::vector<uint8_t> movieImage(const std::vector<std::vector<uint8_t>>& pics, uint16_t num = 10,
                                uint16_t den = 1, const std::vector<int16_t>& sound = {},
                                uint32_t soundRate = 0) {
    std::vector<std::vector<uint8_t>> codes;
    const uint8_t* prev = nullptr;
    for (const auto& p : pics) {
        codes.push_back(videoEncodeFrame(prev, p.data(), (uint32_t)p.size()));
        prev = p.data();
    }
    return videoBuildFile(W, H, num, den, palette().data(), codes, sound, soundRate);
}

// A second of a 441 Hz tone at half scale.
constexpr uint32_t kSoundRate = 22050;
std::vector<int16_t> toneTrack() {
    std::vector<int16_t> t(kSoundRate);
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = (int16_t)std::lround(16383 * std::sin(2 * 3.14159265358979 * 441 * i / kSoundRate));
    return t;
}

class Video : public HomeFolder {
protected:
    void TearDown() override {
        videoSetClock(nullptr);
        videoSetSoundSystem(nullptr, nullptr);
        HomeFolder::TearDown();
    }
    VideoMovie* open(const std::vector<uint8_t>& image) {
        put("m.bik", std::string(image.begin(), image.end()));
        libfileChDir(homedir);
        return videoOpen("m.bik", VIDEO_OPEN_PRELOAD);
    }
};

TEST_F(Video, FramesComeBackInEveryFormat) {
    const auto pics = pictures();
    VideoMovie* m = open(movieImage(pics));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, W);
    EXPECT_EQ(m->height, H);
    EXPECT_EQ(m->frames, 3u);
    std::vector<uint16_t> buf(W * H);
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(m->frameNum, f + 1);
        ASSERT_EQ(videoDoFrame(m), 1);
        ASSERT_EQ(
            videoCopyToBuffer(m, buf.data(), W * 2, H, 0, 0, VIDEO_COPY_RGB565 | VIDEO_COPY_ALL),
            0);
        for (uint32_t i = 0; i < W * H; ++i) ASSERT_EQ(buf[i], rgb565(pics[f][i])) << f << " " << i;
        videoNextFrame(m);
    }
    EXPECT_EQ(m->frameNum, 3u); // no frame after the last

    const auto p = palette();
    const int i = pics[2][0];
    uint16_t w555 = 0;
    ASSERT_EQ(videoCopyToBuffer(m, &w555, 2, 1, 0, 0, VIDEO_COPY_RGB555 | VIDEO_COPY_ALL), 0);
    EXPECT_EQ(w555, (p[3 * i] >> 3) << 10 | (p[3 * i + 1] >> 3) << 5 | p[3 * i + 2] >> 3);
    uint32_t w32 = 0;
    ASSERT_EQ(videoCopyToBuffer(m, &w32, 4, 1, 0, 0, VIDEO_COPY_XRGB8888 | VIDEO_COPY_ALL), 0);
    EXPECT_EQ(w32, 0xFF000000u | p[3 * i] << 16 | p[3 * i + 1] << 8 | p[3 * i + 2]);
    EXPECT_NE(videoCopyToBuffer(m, &w32, 4, 1, 0, 0, 7 | VIDEO_COPY_ALL), 0);
    EXPECT_NE(videoCopyToBuffer(m, nullptr, 4, 1, 0, 0, VIDEO_COPY_RGB565), 0);
    videoClose(m);
}

TEST_F(Video, NothingToCopyBeforeTheFirstDecode) {
    VideoMovie* m = open(movieImage(pictures()));
    ASSERT_NE(m, nullptr);
    uint16_t px = 0;
    EXPECT_NE(videoCopyToBuffer(m, &px, 2, 1, 0, 0, VIDEO_COPY_RGB565 | VIDEO_COPY_ALL), 0);
    videoClose(m);
}

TEST_F(Video, OnlyChangedRowsUnlessAllAreAskedFor) {
    VideoMovie* m = open(movieImage(pictures()));
    ASSERT_NE(m, nullptr);
    std::vector<uint16_t> buf(W * H);
    videoDoFrame(m);
    videoCopyToBuffer(m, buf.data(), W * 2, H, 0, 0, VIDEO_COPY_RGB565);
    videoNextFrame(m);
    videoDoFrame(m);
    std::fill(buf.begin(), buf.end(), 0xBEEF);
    ASSERT_EQ(videoCopyToBuffer(m, buf.data(), W * 2, H, 0, 0, VIDEO_COPY_RGB565), 0);
    for (uint32_t y = 0; y < H; ++y) EXPECT_EQ(buf[y * W] == 0xBEEF, y != 3) << "row " << y;
    // Nothing changed since that copy.
    std::fill(buf.begin(), buf.end(), 0xBEEF);
    videoCopyToBuffer(m, buf.data(), W * 2, H, 0, 0, VIDEO_COPY_RGB565);
    EXPECT_EQ(buf[3 * W], 0xBEEF);
    videoClose(m);
}

TEST_F(Video, CopiesClipToTheBuffer) {
    const auto pics = pictures();
    VideoMovie* m = open(movieImage(pics));
    ASSERT_NE(m, nullptr);
    videoDoFrame(m);
    // A 20 x 3 buffer between guard rows; the movie placed 5 left of it and 1 row above.
    constexpr int BW = 20, BH = 3;
    std::vector<uint16_t> mem(BW * (BH + 2), 0xAAAA);
    uint16_t* buf = mem.data() + BW;
    ASSERT_EQ(videoCopyToBuffer(m, buf, BW * 2, BH, -5, -1, VIDEO_COPY_RGB565 | VIDEO_COPY_ALL), 0);
    for (int i = 0; i < BW; ++i) {
        EXPECT_EQ(mem[i], 0xAAAA);
        EXPECT_EQ(mem[(BH + 1) * BW + i], 0xAAAA);
    }
    for (int y = 0; y < BH; ++y)
        for (int x = 0; x < BW; ++x)
            EXPECT_EQ(buf[y * BW + x], rgb565(pics[0][(y + 1) * W + x + 5]));
    // Entirely outside: nothing written, still reported as copied.
    ASSERT_EQ(videoCopyToBuffer(m, buf, BW * 2, BH, BW, 0, VIDEO_COPY_RGB565 | VIDEO_COPY_ALL), 0);
    videoClose(m);
}

uint32_t g_now = 0;
uint32_t fakeNow() {
    return g_now;
}

TEST_F(Video, PacingFollowsTheClock) {
    videoSetClock(fakeNow);
    VideoMovie* m = open(movieImage(pictures(), 10, 1)); // 100 ms a frame
    ASSERT_NE(m, nullptr);
    g_now = 5000;
    EXPECT_EQ(videoWait(m), 0); // the first frame at once
    videoNextFrame(m);
    g_now = 5099;
    EXPECT_NE(videoWait(m), 0);
    g_now = 5100;
    EXPECT_EQ(videoWait(m), 0);
    videoNextFrame(m);
    // Far behind: the third frame shows now and the pace starts again from here.
    g_now = 9000;
    EXPECT_EQ(videoWait(m), 0);
    videoClose(m);
}

// The track through the mixer: heard from the first frame, the pictures kept to it while
// the clock stands still, and silent once the movie is closed. The movie's own device and
// one the caller holds alike.
TEST_F(Video, TheSoundTrackIsHeardInStepWithThePicturesUntilTheMovieCloses) {
    videoSetClock(fakeNow);
    g_now = 1000;
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kSoundRate);
    MixDevice* held = mixCreate(); // keeps the loopback output open between the movies
    ASSERT_NE(held, nullptr);
    for (MixDevice* device : {static_cast<MixDevice*>(nullptr), held}) {
        SCOPED_TRACE(device ? "the caller's device" : "the movie's own device");
        ASSERT_TRUE(videoSetSoundSystem(videoOpenMixSound, device));
        VideoMovie* m = open(movieImage(pictures(), 10, 1, toneTrack(), kSoundRate));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->soundRate, kSoundRate);
        EXPECT_EQ(m->soundSamples, kSoundRate);
        EXPECT_LT(probe::rms(probe::render(2205).left), 1e-4) << "nothing before the first frame";
        EXPECT_EQ(videoWait(m), 0); // frame 1 and the track start together
        videoNextFrame(m);
        EXPECT_NE(videoWait(m), 0) << "frame 2 is due 100 ms into the track";
        const probe::Stereo heard = probe::render(3300); // 150 ms
        EXPECT_GT(probe::rms(heard.left), 0.2);
        EXPECT_GT(probe::rms(heard.right), 0.2);
        EXPECT_NEAR(probe::frequency(heard.left, kSoundRate), 441, 5);
        EXPECT_EQ(videoWait(m), 0) << "the track, not the clock, made frame 2 due";
        videoNextFrame(m);
        EXPECT_NE(videoWait(m), 0);
        videoClose(m);
        EXPECT_LT(probe::rms(probe::render(2205).left), 1e-4) << "closing the movie stops it";
    }
    // No sound system: the same movie plays silently by the clock.
    ASSERT_TRUE(videoSetSoundSystem(nullptr, nullptr));
    VideoMovie* m = open(movieImage(pictures(), 10, 1, toneTrack(), kSoundRate));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(videoWait(m), 0);
    EXPECT_LT(probe::rms(probe::render(2205).left), 1e-4);
    videoNextFrame(m);
    g_now += 100;
    EXPECT_EQ(videoWait(m), 0);
    videoClose(m);
    EXPECT_EQ(mixRelease(held), 0);
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
}

TEST(VideoCodes, DecodingTheCodesGivesThePicture) {
    std::mt19937 rng(3);
    const uint32_t n = 70000; // long enough for the 16-bit lengths
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"noise", 0}, {"one long run", 1}, {"sparse changes", 2}, {"unchanged", 3}};
    for (const Case& c : cases) {
        std::vector<uint8_t> before(n), after(n);
        for (auto& v : before) v = (uint8_t)(rng() & 3);
        after = before;
        if (c.kind == 0)
            for (auto& v : after) v = (uint8_t)rng();
        if (c.kind == 1) std::fill(after.begin() + 5, after.end() - 5, 77);
        if (c.kind == 2)
            for (uint32_t i = 0; i < n; i += 997) after[i] ^= 0x80;
        const auto codes = videoEncodeFrame(before.data(), after.data(), n);
        std::vector<uint8_t> image = before;
        int32_t top = 0, bottom = 0;
        ASSERT_TRUE(
            videoApplyFrame(codes.data(), codes.size(), image.data(), n, 100, &top, &bottom))
            << c.name;
        EXPECT_EQ(image, after) << c.name;
        if (c.kind == 3) {
            EXPECT_TRUE(codes.empty());
        }
    }
}

// Damaged files: each never opens.
TEST_F(Video, DamagedFilesNeverOpen) {
    const auto good = movieImage(pictures());
    const size_t table = VIDEO_HEADER_SIZE + VIDEO_PALETTE_SIZE;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    auto with = [&](auto change) {
        auto v = good;
        change(v);
        return v;
    };
    auto set32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
    };
    // A one-frame movie whose only frame has the given codes.
    auto oneFrame = [&](std::vector<uint8_t> codes) {
        return videoBuildFile(W, H, 10, 1, palette().data(), {codes});
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"bad magic", with([](auto& v) { v[0] = 'X'; })},
        {"version 3", with([](auto& v) { v[4] = 3; })},
        {"sound rate too low", with([&](auto& v) { set32(v, 20, 4000); })},
        {"sound samples without a rate", with([&](auto& v) { set32(v, 24, 1); })},
        {"sound track cut short", with([&](auto& v) { set32(v, 20, 8000), set32(v, 24, 9); })},
        {"zero width", with([](auto& v) { v[8] = v[9] = 0; })},
        {"too wide", with([](auto& v) { v[8] = 0x01, v[9] = 0x08; })},
        {"no frames", with([&](auto& v) { set32(v, 12, 0); })},
        {"frame rate 0", with([](auto& v) { v[16] = v[17] = 0; })},
        {"frame table cut short", std::vector<uint8_t>(good.begin(), good.begin() + table + 6)},
        {"frame past the end", with([&](auto& v) { set32(v, table + 8, 1u << 30); })},
        {"bytes after the last frame", with([](auto& v) { v.push_back(0); })},
        {"a run past the picture", oneFrame({0x7F, 0xFF, 0xFF, 1})},
        {"literal cut short", oneFrame({0x80 | 9, 1, 2, 3})},
        {"run without its colour", oneFrame({0x40 | 2})},
        {"length extension cut short", oneFrame({0x3F, 1})},
        {"unknown code", oneFrame({0xC0, 1})},
        {"skip past the picture", oneFrame({0x3F, 0x1F, 0x01})}, // 64 + 287 = 351 pixels
    };
    for (const Case& c : cases) {
        VideoMovie* m = open(c.image);
        EXPECT_EQ(m, nullptr) << c.name;
        videoClose(m);
    }
    libfileChDir(homedir);
    EXPECT_EQ(videoOpen("missing.bik", 0), nullptr);
    // The good one does open.
    VideoMovie* m = open(good);
    EXPECT_NE(m, nullptr);
    videoClose(m);
}

} // namespace

namespace {

// The data kit's sample movies: each opens, plays through and lasts as long as the others.
TEST_F(Video, TheSampleMoviesPlayThroughAtTheirRates) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(kit, nullptr);
    std::snprintf(homedir, sizeof homedir, "%s", kit);
    const struct {
        const char* name;
        uint32_t frames;
    } movies[] = {{"intro.bik", 135}, {"introm.bik", 68}, {"introl.bik", 45}};
    std::vector<uint16_t> buf(640 * 360);
    for (const auto& m : movies) {
        ASSERT_TRUE(libfileChDir(homedir));
        VideoMovie* v = videoOpen(m.name, VIDEO_OPEN_PRELOAD);
        ASSERT_NE(v, nullptr) << m.name;
        EXPECT_EQ(v->width, 640u);
        EXPECT_EQ(v->height, 360u);
        EXPECT_EQ(v->frames, m.frames) << m.name;
        // Each has the same track of engines and crowd, as long as its pictures.
        EXPECT_EQ(v->soundRate, 22050u) << m.name;
        EXPECT_NEAR(v->soundSamples / 22050.0, 4.5, 0.05) << m.name;
        const uint8_t* track = v->state->file.data() + v->state->soundOffset;
        double sum = 0;
        for (uint32_t i = 0; i < v->soundSamples; ++i) {
            const int16_t s = (int16_t)(track[2 * i] | track[2 * i + 1] << 8);
            sum += double(s) * s;
        }
        EXPECT_GT(std::sqrt(sum / v->soundSamples), 1000) << m.name << ": not silent";
        for (uint32_t f = 1; f <= v->frames; ++f) {
            ASSERT_EQ(videoDoFrame(v), 1) << m.name << " frame " << f;
            ASSERT_EQ(videoCopyToBuffer(v, buf.data(), 640 * 2, 360, 0, 0,
                                        VIDEO_COPY_RGB565 | VIDEO_COPY_ALL),
                      0);
            videoNextFrame(v);
        }
        videoClose(v);
    }
}

} // namespace
