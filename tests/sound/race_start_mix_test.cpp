// A race start heard as a player hears it: the whole field on the grid of the short oval,
// the player's car driven away with them, every sound at its default level, the driving
// frame's sound calls between the steps and the mix rendered through the loopback output at
// the rate of a sound device, passed through the output stage a device is given. The field's
// engines add up past full scale in the raw mix; what the player hears never reaches it, and
// is as loud.
#include "tests/fixtures/key_pilot.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"
#include "tests/platform/audio/audio_probe.h"
#include "tests/sound/sound_startup.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"
#include "sim/race/race.h"
#include "sim/race/race_controls.h"
#include "sound/sound.h"
#include "sound/sound_local.h"
#include "sound/spotter/spotter.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFramesPerTick = kRate / 30;

struct Level {
    int64_t fullScale = 0; // samples that reach full scale once made 16-bit
    double rms = 0;        // dBFS over both channels
};

Level measure(const std::vector<float>& stereo) {
    Level l;
    double sum = 0;
    for (float v : stereo) {
        sum += static_cast<double>(v) * v;
        l.fullScale += std::fabs(v) * 32768.0f >= 32767.0f;
    }
    l.rms = 10 * std::log10(std::max(sum / std::max<size_t>(stereo.size(), 1), 1e-20));
    return l;
}

class RaceStartMix : public RaceWorldTest {
protected:
    const char* trackName() const override { return "MILLBROK"; }

    void SetUp() override {
        RaceWorldTest::SetUp();
        kbdReset();
        g_gameOptions = g_gameOptionsDefaults;
    }
    void TearDown() override {
        kbdReset();
        RaceWorldTest::TearDown();
    }

    // The sound started as the game starts it, on the loopback output (as a device hears it,
    // or the mix as OpenAL makes it).
    void soundOn(bool asHeard) {
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate, asHeard);
        ASSERT_TRUE(soundStartAsTheShell(16));
        spccLoadTrackClips();
    }

    // Forty-eight seconds from the green, the player's car driven off the grid by the keys'
    // pilot, as the driving frame runs the sound between the steps.
    std::vector<float> record(bool asHeard) {
        std::vector<float> out;
        soundOn(asHeard);
        RaceFieldOptions o;
        o.playerRaces = true;
        o.laps = 3;
        if (HasFatalFailure() || !raceFieldStart(&world, o)) {
            ADD_FAILURE() << world.error;
            return out;
        }
        RaceCar* p = g_playerCar;
        EXPECT_GE(raceCarCount(), 40); // the whole field
        spccLoadCarNumberClips();
        soundHookSessionStart();
        out.reserve(size_t(48) * kRate * 2);
        KeyPilot pilot;
        KeyPilotKeys keys{};
        for (int32_t step = 0; p && step < 48 * 15 && !p->finished; ++step) {
            if (!keyPilotLook(&pilot, &keys)) break;
            ControlValues& cv = g_controlValues;
            cv.steerInput = keys.steer == 'L' ? -1024 : keys.steer == 'R' ? 1024 : 0;
            cv.throttleInput = keys.pedal == 'U' ? 1024 : 0;
            cv.brakeInput = keys.pedal == 'D' ? 1024 : 0;
            raceFieldSteps(1);
            spotterChecks();
            spotterPlayNext();
            fieldSoundSelect(p->distance, p->lateral, 0, p->heading, p->speed, p->lateralSpeed);
            for (int tick = 0; tick < 2; ++tick) {
                soundHookTick();
                const size_t at = out.size();
                out.resize(at + 2 * size_t(kFramesPerTick));
                if (!audioLoopbackRender(out.data() + at, kFramesPerTick)) ADD_FAILURE();
            }
        }
        soundHookSessionEnd();
        soundStopAsTheShell();
        raceFieldEnd();
        kbdReset();
        return out;
    }
};

TEST_F(RaceStartMix, NoSampleReachesFullScaleAndTheLoudnessIsKept) {
    const std::vector<float> raw = record(false), heard = record(true);
    ASSERT_GT(raw.size(), size_t(40) * kRate * 2);
    ASSERT_EQ(heard.size(), raw.size());
    // A device given the raw mix clips it. What the player hears may be no more than 1.5 dB
    // quieter than that: the sound device's own limiter, which the game used to rely on, was
    // 1.5 dB quieter here, and left 396 samples at full scale.
    std::vector<float> clipped = raw;
    for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
    const Level before = measure(raw), hard = measure(clipped), after = measure(heard);
    std::printf("raw mix: %lld samples at full scale, %.2f dBFS (clipped %.2f); heard: %lld, "
                "%.2f dBFS\n",
                static_cast<long long>(before.fullScale), before.rms, hard.rms,
                static_cast<long long>(after.fullScale), after.rms);
    EXPECT_GT(before.fullScale, 0); // the field's engines add up past full scale
    EXPECT_EQ(after.fullScale, 0);
    EXPECT_GT(after.rms, hard.rms - 1.5);
}

} // namespace
