// With no OpenAL back-end able to open, the output still opens, and nothing is mixed: nothing
// could hear it (mixing into nothing took about 5 % of the game's processor time while
// driving). Sounds keep their time all the same: a one-shot sound plays out and ends after its
// length, a looping one's position runs on at its rate and pitch.
#include "platform/audio/audio_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

TEST(AudioFallback, NoDeviceMixesNothingAndSoundsKeepTime) {
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
    const uint64_t mixed = audioFramesMixed();
    SpatialDevice* device = spatialCreate();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(audioOutputModeInUse(), AUDIO_OUTPUT_DISCARD);
    EXPECT_FALSE(audioLoopbackRender(nullptr, 16)); // not the caller's to render

    SpatialSource* shot = spatialSourceCreate(device, SPATIAL_SOURCE_3D);
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(spatialSourceSetWaveFormat(shot, 22050, 16, 1));
    ASSERT_TRUE(spatialSourceAllocateData(shot, 2 * 4410)); // 0.2 s
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(spatialSourcePlay(shot, false));
    EXPECT_TRUE(spatialSourceIsPlaying(shot));
    while (spatialSourceIsPlaying(shot) && since(started) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double length = since(started);
    EXPECT_GE(length, 0.2);
    EXPECT_LT(length, 5);
    uint32_t at = 0;
    ASSERT_TRUE(spatialSourceGetWavePosition(shot, &at));
    EXPECT_EQ(at, 2u * 4410); // at its end

    // Four seconds of sound looping at twice its rate: a tenth of a second in, it is a fifth
    // of a second of sound on.
    SpatialSource* loop = spatialSourceCreate(device, 0);
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(spatialSourceSetWaveFormat(loop, 22050, 16, 1));
    ASSERT_TRUE(spatialSourceAllocateData(loop, 2 * 4 * 22050));
    ASSERT_TRUE(spatialSourceSetPitch(loop, 2.0));
    const Clock::time_point looped = Clock::now();
    ASSERT_TRUE(spatialSourcePlay(loop, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(spatialSourceGetWavePosition(loop, &at));
    const double upTo = since(looped);
    EXPECT_GE(at / 2, uint32_t(2 * 22050 * 0.1));
    EXPECT_LE(at / 2, uint32_t(2 * 22050 * upTo) + 1);
    EXPECT_TRUE(spatialSourceIsPlaying(loop));
    ASSERT_TRUE(spatialSourceStop(loop));
    uint32_t stopped = 0, later = 0;
    ASSERT_TRUE(spatialSourceGetWavePosition(loop, &stopped));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(spatialSourceGetWavePosition(loop, &later));
    EXPECT_EQ(later, stopped);

    EXPECT_EQ(audioFramesMixed(), mixed); // nothing was mixed
    spatialRelease(device);
    EXPECT_EQ(audioOutputModeInUse(), -1);
}

TEST(AudioFallback, TheNullBackEndIsNotNeededForLoopback) {
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, 22050);
    MixDevice* device = mixCreate();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(audioOutputModeInUse(), AUDIO_OUTPUT_LOOPBACK);
    EXPECT_EQ(audioOutputRate(), 22050u);
    EXPECT_EQ(probe::render(64).left.size(), 64u);
    EXPECT_EQ(mixRelease(device), 0);
}
