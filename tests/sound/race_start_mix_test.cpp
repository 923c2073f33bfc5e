// A race start heard as a player hears it: the whole field on the grid of the short oval,
// the player's car driven away with them, every sound at its default level, the driving
// frame's sound calls between the steps and the mix rendered through the loopback output at
// the rate of a sound device, as OpenAL mixes it and through the output stage a device is
// given. The field's engines add up past full scale in the raw mix; a device's own limiter
// held it at full scale, sample after sample; what the player hears now never reaches it, and
// is as loud.
#include "tests/fixtures/key_pilot.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"
#include "tests/platform/audio/audio_probe.h"
#include "tests/sound/sound_startup.h"

#include "platform/audio/audio.h"

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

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

// A mix played through OpenAL with OpenAL's own output limiter on, as a sound device played
// the game's sources before the output stage: one stereo source straight to the output.
std::vector<float> throughOpenAlLimiter(const std::vector<float>& mix) {
    std::vector<float> out(mix.size(), 0.0f);
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device || !render) return {};
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            ALCint(kRate),
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_TRUE,
                            0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    ALuint source = 0, buffer = 0;
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, mix.data(), ALsizei(mix.size() * sizeof(float)),
                 ALsizei(kRate));
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);
    for (size_t at = 0; at < mix.size(); at += 2 * 1024)
        render(device, out.data() + at, ALCsizei(std::min<size_t>(1024, (mix.size() - at) / 2)));
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return out;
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
    // What a sound device made of the same mix before: OpenAL's own limiter held it at full
    // scale, sample after sample.
    const std::vector<float> before = throughOpenAlLimiter(raw);
    ASSERT_EQ(before.size(), raw.size());
    const Level mix = measure(raw), was = measure(before), now = measure(heard);
    std::printf("raw mix %lld samples past full scale (%.2f dBFS); the device's limiter %lld at "
                "full scale (%.2f dBFS); heard now %lld (%.2f dBFS)\n",
                static_cast<long long>(mix.fullScale), mix.rms,
                static_cast<long long>(was.fullScale), was.rms,
                static_cast<long long>(now.fullScale), now.rms);
    EXPECT_GT(was.fullScale, 0);
    EXPECT_EQ(now.fullScale, 0);
    EXPECT_GT(now.rms, was.rms - 0.5); // as loud as before
}

} // namespace
