// The intro as a player hears it: the game's sound started as the shell starts it (its 3D
// device holds its own output silent until a session begins), then the sample home's intro
// played by the title screen's player, its first seconds rendered through the loopback
// output. What is heard is the movie's own track, sample for sample.
#include "tests/platform/audio/audio_probe.h"
#include "tests/sound/sound_startup.h"

#include "platform/audio/audio.h"
#include "platform/os/os.h"
#include "platform/video/video_local.h"
#include "platform/vexcore/vexcore.h"
#include "screens/screens_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSlice = kRate / 30; // a tick's worth of sound
constexpr uint32_t kSeconds = 3;

uint32_t s_now = 0;
uint32_t fakeNow() {
    return s_now;
}

// The track resampled to the output's rate (linear).
std::vector<float> trackAt(const int16_t* pcm, uint32_t count, uint32_t rate, uint32_t frames) {
    std::vector<float> out(frames, 0.0f);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) * rate / kRate;
        const uint32_t k = uint32_t(t);
        if (k + 1 >= count) break;
        const double f = t - k;
        out[i] = float(((1 - f) * pcm[k] + f * pcm[k + 1]) / 32768.0);
    }
    return out;
}

// The best normalised correlation of the heard sound with the track over small lags.
double bestMatch(const std::vector<float>& heard, const std::vector<float>& track, int* lagOut) {
    double best = -1;
    const int maxLag = int(kRate / 20);
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i + size_t(lag) < heard.size() && i < track.size(); ++i) {
            const double x = heard[i + size_t(lag)], y = track[i];
            xy += x * y, xx += x * x, yy += y * y;
        }
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (c > best) best = c, *lagOut = lag;
    }
    return best;
}

TEST(IntroSound, TheIntrosTrackIsHeardAfterTheGamesSoundStarted) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(home, nullptr);
    setenv("SORVIK_HOME", home, 1);
    ASSERT_TRUE(errBegin() && fileBegin() && libfileBegin(nullptr));
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate);
    ASSERT_TRUE(soundStartAsTheShell(16));

    videoSetClock(fakeNow);
    TitleMoviePlayer player = titleDefaultPlayer();
    ASSERT_TRUE(player.setSoundSystem(videoOpenMixSound, nullptr));
    libfileChDir(homedir);
    VideoMovie* movie = player.open(titleMovieName(2), VIDEO_OPEN_PRELOAD);
    ASSERT_NE(movie, nullptr);
    ASSERT_GT(movie->soundSamples, kSeconds * movie->soundRate) << "the intro has its track";
    // The track as the file holds it (16-bit mono, little-endian).
    const uint32_t rate = movie->soundRate, count = kSeconds * rate;
    std::vector<int16_t> pcm(count);
    memcpy(pcm.data(), movie->state->file.data() + movie->state->soundOffset, 2 * size_t(count));

    // The title screen's steps, a tick's worth of sound rendered after each.
    std::vector<float> heard;
    for (uint32_t n = 0; n < kSeconds * 30; ++n) {
        if (!player.wait(movie)) {
            player.doFrame(movie);
            player.nextFrame(movie);
        }
        const probe::Stereo s = probe::render(kSlice);
        ASSERT_EQ(s.left.size(), kSlice);
        heard.insert(heard.end(), s.left.begin(), s.left.end());
        s_now += 1000 / 30;
    }
    player.close(movie);
    videoSetClock(nullptr);
    soundStopAsTheShell();
    audioSetOutputMode(AUDIO_OUTPUT_DEVICE);
    libfileEnd();
    fileEnd();
    errEnd();

    const std::vector<float> track = trackAt(pcm.data(), count, rate, uint32_t(heard.size()));
    ASSERT_GT(probe::rms(track), 0.05) << "the intro's first seconds are not silence";
    EXPECT_GT(probe::rms(heard), 0.5 * probe::rms(track)) << "the intro is heard";
    int lag = 0;
    EXPECT_GT(bestMatch(heard, track, &lag), 0.95) << "what is heard is the intro's track";
    EXPECT_LT(lag, int(kRate / 30)) << "from its first frame";
}

} // namespace
