// Without a sound card, OpenAL Soft and the ALSA library it tries say nothing on the terminal
// unless asked (ALSOFT_LOGLEVEL); the output still opens and plays into nothing.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

TEST(AudioQuiet, BackEndsThatFindNoDeviceSayNothing) {
    unsetenv("ALSOFT_LOGLEVEL");
    char path[] = "/tmp/audio-quiet-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
    SpatialDevice* device = spatialCreate();
    const int mode = audioOutputModeInUse();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(path);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    unlink(path);
    ASSERT_NE(device, nullptr);
    spatialRelease(device);
    if (mode == AUDIO_OUTPUT_DEVICE) GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(mode, AUDIO_OUTPUT_DISCARD);
    EXPECT_EQ(said, "") << "the back-ends spoke";
}
