// With no OpenAL back-end able to open, the output still opens: a loopback device rendered in
// real time whose output is discarded, so sounds play out and end as they would be heard.
#include "platform/audio/audio_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(AudioFallback, NoDeviceRendersIntoNothingInRealTime) {
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
    SpatialDevice* device = spatialCreate();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(audioOutputModeInUse(), AUDIO_OUTPUT_DISCARD);
    EXPECT_FALSE(audioLoopbackRender(nullptr, 16)); // not the caller's to render
    SpatialSource* s = spatialSourceCreate(device, SPATIAL_SOURCE_3D);
    ASSERT_TRUE(spatialSourceSetWaveFormat(s, 22050, 16, 1));
    std::vector<uint8_t> pcm = probe::tone(441, 22050, 16, 1102); // 0.05 s
    ASSERT_TRUE(spatialSourceAllocateData(s, static_cast<uint32_t>(pcm.size())));
    ASSERT_TRUE(spatialSourcePlay(s, false));
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = !spatialSourceIsPlaying(s);
    }
    EXPECT_TRUE(ended);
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
