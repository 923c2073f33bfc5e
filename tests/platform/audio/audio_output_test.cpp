// The output stage a sound device is given: the mix passes a look-ahead limiter, so that
// sounds that add up past full scale come out below it, while a mix below its ceiling passes
// unchanged (a look-ahead later). Heard through a real OpenAL device (its wave writer), and
// through the loopback output rendered as a device hears it.
#include "platform/audio/audio_local.h"
#include "platform/audio/audio_probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

float peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

// Two tones that each reach 0.9: together they pass full scale.
std::vector<SpatialSource*> loudPair(SpatialDevice* device, uint32_t rate) {
    std::vector<SpatialSource*> out;
    for (double hz : {220.0, 331.0}) {
        SpatialSource* s = spatialSourceCreate(device, 0);
        EXPECT_NE(s, nullptr);
        if (!s) continue;
        std::vector<uint8_t> pcm = probe::tone(hz, rate, 16, rate, 0.9);
        EXPECT_TRUE(spatialSourceSetWaveFormat(s, rate, 16, 1));
        EXPECT_TRUE(spatialSourceAllocateData(s, uint32_t(pcm.size())));
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_TRUE(spatialSourceLock(s, 0, uint32_t(pcm.size()), &p1, &n1, &p2, &n2));
        std::memcpy(p1, pcm.data(), n1);
        spatialSourceUnlock(s, p1, n1, p2, n2);
        EXPECT_TRUE(spatialSourcePlay(s, true));
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(Limiter, HoldsPeaksUnderTheCeilingAndLeavesTheRestAsItWas) {
    constexpr uint32_t kRate = 48000;
    audio::Limiter limiter;
    limiter.configure(kRate);
    const uint32_t look = limiter.lookAhead();
    ASSERT_GT(look, 0u);
    // A quiet tone, a burst at three times full scale, one lone sample over, then quiet again.
    std::vector<float> in(2 * 4 * size_t(kRate));
    for (size_t i = 0; i < in.size() / 2; ++i) {
        const double t = double(i) / kRate;
        double v = 0.4 * std::sin(2 * 3.14159265 * 440 * t);
        if (t >= 1.0 && t < 1.5) v *= 7.5;
        if (i == size_t(2.5 * kRate)) v = 1.7;
        in[2 * i] = float(v);
        in[2 * i + 1] = float(-v * 0.5);
    }
    std::vector<float> out = in;
    limiter.process(out.data(), uint32_t(out.size() / 2));
    EXPECT_LE(peak(out), audio::kOutputCeiling + 1e-6f);
    // Before the burst the tone comes out exactly as it went in, a look-ahead later; well after
    // the burst (its release) it does again.
    for (size_t i = look; i < size_t(0.9 * kRate); ++i)
        ASSERT_EQ(out[2 * i], in[2 * (i - look)]) << i;
    for (size_t i = size_t(3.8 * kRate); i < in.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], in[2 * (i - look)]) << i;
    // The burst is held near the ceiling, not squashed below it.
    std::vector<float> burst(out.begin() + 2 * size_t(1.1 * kRate),
                             out.begin() + 2 * size_t(1.4 * kRate));
    EXPECT_GT(peak(burst), 0.8f * audio::kOutputCeiling);
    // Cut into blocks, it gives the same.
    audio::Limiter blocks;
    blocks.configure(kRate);
    std::vector<float> again = in;
    for (size_t at = 0; at < again.size() / 2; at += 333)
        blocks.process(again.data() + 2 * at,
                       uint32_t(std::min<size_t>(333, again.size() / 2 - at)));
    EXPECT_EQ(again, out);
}

// OpenAL's wave writer as the sound device: what reaches the device is the limited mix. It
// runs before any other OpenAL device in the process opens (OpenAL Soft reads its settings
// once, then).
TEST(AudioOutput, ASoundDeviceHearsTheMixBelowFullScale) {
    char dir[] = "/tmp/audio-output-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string conf = std::string(dir) + "/alsoft.conf", wav = std::string(dir) + "/out.wav";
    std::ofstream(conf) << "[general]\ndrivers=wave\nfrequency=22050\n[wave]\nfile=" << wav << "\n";
    // Read by OpenAL Soft when the first device opens, which is here.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
    SpatialDevice* device = spatialCreate();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(audioOutputModeInUse(), AUDIO_OUTPUT_DEVICE);
    const uint32_t rate = audioOutputRate();
    std::vector<SpatialSource*> pair = loudPair(device, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    spatialRelease(device);

    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 44u);
    // The wave writer's format: find "fmt " and "data".
    auto find = [&](const char* tag) {
        auto it = std::search(file.begin(), file.end(), tag, tag + 4);
        return it == file.end() ? size_t(0) : size_t(it - file.begin());
    };
    const size_t fmt = find("fmt "), data = find("data");
    ASSERT_GT(fmt, 0u);
    ASSERT_GT(data, 0u);
    uint16_t format, bits;
    std::memcpy(&format, &file[fmt + 8], 2);
    std::memcpy(&bits, &file[fmt + 22], 2);
    if (format == 0xFFFE) std::memcpy(&format, &file[fmt + 32], 2); // extensible: its subformat
    std::vector<float> samples;
    for (size_t at = data + 8; at + bits / 8 <= file.size(); at += bits / 8) {
        if (format == 3 && bits == 32) {
            float f;
            std::memcpy(&f, &file[at], 4);
            samples.push_back(f);
        } else if (bits == 16) {
            int16_t v;
            std::memcpy(&v, &file[at], 2);
            samples.push_back(v / 32768.0f);
        } else {
            FAIL() << "format " << format << " bits " << bits;
        }
    }
    ASSERT_GT(samples.size(), size_t(rate) / 2);
    EXPECT_GT(peak(samples), 0.5f);                          // heard
    EXPECT_LE(peak(samples), audio::kOutputCeiling + 0.01f); // and below full scale
    std::filesystem::remove_all(dir);
    unsetenv("ALSOFT_CONF");
    setenv("ALSOFT_DRIVERS", "null", 1);
}

TEST(AudioOutput, TheLoopbackRendersAsADeviceHearsItWhenAsked) {
    constexpr uint32_t kRate = 22050;
    for (bool heard : {false, true}) {
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate, heard);
        SpatialDevice* device = spatialCreate();
        ASSERT_NE(device, nullptr);
        std::vector<SpatialSource*> pair = loudPair(device, kRate);
        probe::Stereo s = probe::render(kRate / 2);
        if (heard)
            EXPECT_LE(peak(s.left), audio::kOutputCeiling + 1e-6f);
        else
            EXPECT_GT(peak(s.left), 1.2f); // the mix as it is
        spatialRelease(device);
    }
}
