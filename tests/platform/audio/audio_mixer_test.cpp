// The buffer mixer rendered through the loopback output: volume and pan in decibels,
// frequency, 3D buffers with a listener in the mixer's left-handed frame, deferred settings,
// and the play and write cursors of a looping buffer.
#include "platform/audio/audio_probe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the buffer mixer by measurement: a fixture opens the loopback output, and the tests fill
// buffers with a known tone, change a setting, render frames and compare the level, pitch or
// cursor with a computed value. Time moves on by rendering, so the results follow from frame
// counts and not from the clock. Buffers default to 11025 Hz against an output at 44100 Hz, so
// four rendered frames use up one buffer frame at the buffer's own rate.
constexpr uint32_t kRate = 44100;
const double kFull = 0.5 / std::sqrt(2.0); // RMS of the test tone

// The output mode is set before the device is created, because the device opens in the mode then
// in force. The listener is obtained from the primary buffer, so TearDown gives them back in the
// reverse order: listener, primary, device.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate);
        device = mixCreate();
        ASSERT_NE(device, nullptr);
        MixBufferDesc p{MIX_BUFFER_PRIMARY | MIX_BUFFER_3D, 0, 0, 0, 0};
        primary = mixCreateBuffer(device, &p);
        ASSERT_NE(primary, nullptr);
        listener = mixListenerGet(primary);
        ASSERT_NE(listener, nullptr);
    }
    void TearDown() override {
        mixListenerRelease(listener);
        mixBufferRelease(primary);
        // Tests may leave their own buffers unreleased; the device's release must return 0 even
        // then.
        EXPECT_EQ(mixRelease(device), 0);
    }
    // Returns a stopped mono buffer filled with a tone of amplitude 0.5. With the defaults, 441 Hz
    // takes 25 frames a cycle, so the 11025 frames hold 441 whole cycles and the loop has no jump
    // at its seam.
    MixBuffer* buffer(uint32_t flags, double hz, uint32_t rate = 11025, uint32_t bits = 8,
                      uint32_t frames = 11025) {
        std::vector<uint8_t> pcm = probe::tone(hz, rate, bits, frames);
        MixBufferDesc d{flags, static_cast<uint32_t>(pcm.size()), rate, bits, 1};
        MixBuffer* b = mixCreateBuffer(device, &d);
        EXPECT_NE(b, nullptr);
        if (!b) return nullptr;
        void *p1, *p2;
        uint32_t n1, n2;
        // A lock from offset 0 over the whole length cannot wrap, so the first part holds
        // everything and the second needs no copy.
        EXPECT_TRUE(mixBufferLock(b, 0, d.bytes, &p1, &n1, &p2, &n2));
        std::memcpy(p1, pcm.data(), n1);
        mixBufferUnlock(b, p1, n1, p2, n2);
        return b;
    }
    // Throws away 2048 frames, about 46 ms, so that a change just made has taken hold before the
    // frames that are measured.
    static probe::Stereo settle(uint32_t frames = 4410) {
        probe::render(2048);
        return probe::render(frames);
    }

    MixDevice* device = nullptr;
    MixBuffer* primary = nullptr;
    MixListener* listener = nullptr;
};

TEST_F(Mixer, VolumeAndPanAreAttenuationsInHundredthsOfADecibel) {
    MixBuffer* b = buffer(MIX_BUFFER_VOLUME | MIX_BUFFER_PAN | MIX_BUFFER_FREQUENCY, 441);
    ASSERT_TRUE(mixBufferPlay(b, true));
    struct Case {
        int32_t volume, pan;
        // Each factor is 10 ^ (hundredths / 2000): -600 gives 0.501. A positive pan lowers the
        // left channel and a negative one the right, on top of the volume, so -2000 with -2000
        // leaves 0.1 on the left and 0.1 * 0.1 = 0.01 on the right.
        double left, right;
    } cases[] = {{0, 0, 1, 1},       {-600, 0, 0.501, 0.501},   {0, -10000, 1, 0}, {0, 10000, 0, 1},
                 {0, 600, 0.501, 1}, {-2000, -2000, 0.1, 0.01}, {-10000, 0, 0, 0}};
    double full = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(mixBufferSetVolume(b, c.volume));
        ASSERT_TRUE(mixBufferSetPan(b, c.pan));
        probe::Stereo out = settle();
        // The first case must stay the one without attenuation, since its level becomes the
        // reference for the others.
        if (full == 0) {
            // 8-bit data resampled to the output: a little below the ideal level.
            full = probe::rms(out.left);
            EXPECT_NEAR(full, kFull, 0.01);
        }
        EXPECT_NEAR(probe::rms(out.left) / full, c.left, 0.005) << c.volume << " " << c.pan;
        EXPECT_NEAR(probe::rms(out.right) / full, c.right, 0.005) << c.volume << " " << c.pan;
    }
    // Volume only attenuates, so anything above 0 is refused, as is a pan beyond 10000.
    EXPECT_FALSE(mixBufferSetVolume(b, 1));
    EXPECT_FALSE(mixBufferSetPan(b, 10001));
}

TEST_F(Mixer, FrequencyChangesThePitch) {
    MixBuffer* b = buffer(MIX_BUFFER_VOLUME | MIX_BUFFER_PAN | MIX_BUFFER_FREQUENCY, 441);
    ASSERT_TRUE(mixBufferPlay(b, true));
    // The tone scales with the rate it is played at: 22050 gives 882 Hz and 5512 about 220 Hz.
    for (uint32_t hz : {11025u, 22050u, 5512u}) {
        ASSERT_TRUE(mixBufferSetFrequency(b, hz));
        probe::Stereo out = settle(8820);
        EXPECT_NEAR(probe::frequency(out.left, kRate), 441.0 * hz / 11025, 3) << hz;
    }
    MixBuffer* fixed = buffer(MIX_BUFFER_VOLUME, 441);
    EXPECT_FALSE(mixBufferSetFrequency(fixed, 22050)); // no frequency control
}

TEST_F(Mixer, ThreeDBuffersFollowTheListenerInALeftHandedFrame) {
    MixBuffer* b = buffer(MIX_BUFFER_VOLUME | MIX_BUFFER_FREQUENCY | MIX_BUFFER_3D, 441);
    ASSERT_TRUE(mix3DSetMinDistance(b, 1, false));
    ASSERT_TRUE(mix3DSetMaxDistance(b, 1000, false));
    ASSERT_TRUE(mix3DSetPosition(b, 3, 0, 0, false)); // x runs to the right
    ASSERT_TRUE(mixBufferPlay(b, true));
    mixListenerSetOrientation(listener, 0, 0, 1, 0, 1, 0, false); // facing +z
    probe::Stereo out = settle();
    EXPECT_GT(probe::rms(out.right), 3 * probe::rms(out.left));
    // Facing +x, a buffer at +z is on the left.
    mix3DSetPosition(b, 0, 0, 3, false);
    // The right-hand side is up x front: y x z = +x in the first case, and y x x = -z here, which
    // puts +z on the left.
    mixListenerSetOrientation(listener, 1, 0, 0, 0, 1, 0, false);
    out = settle();
    EXPECT_GT(probe::rms(out.left), 3 * probe::rms(out.right));
    EXPECT_FALSE(mixBufferSetPan(b, 0)); // 3D buffers have no pan control
}

TEST_F(Mixer, DeferredSettingsWaitForTheCommit) {
    MixBuffer* b = buffer(MIX_BUFFER_VOLUME | MIX_BUFFER_3D, 441);
    mix3DSetMinDistance(b, 1, false);
    mix3DSetPosition(b, 0, 0, 1, false);
    mixListenerSetRolloffFactor(listener, 1.0, false);
    ASSERT_TRUE(mixBufferPlay(b, true));
    // The buffer sits at its minimum distance, so this is the unattenuated level. Later positions
    // stay on the same axis, so the ratios show distance alone.
    double atMin = probe::rms(settle().left);
    // Gain falls as (distance / minimum) ^ -rolloff.
    mix3DSetPosition(b, 0, 0, 4, true);
    EXPECT_NEAR(probe::rms(settle().left), atMin, 0.002);
    mixListenerCommitDeferred(listener);
    EXPECT_NEAR(probe::rms(settle().left) / atMin, 0.25, 0.01);
    // At distance 4 the gain goes from 4 ^ -1 = 0.25 to 4 ^ -0.5 = 0.5.
    mixListenerSetRolloffFactor(listener, 0.5, true);
    mixListenerCommitDeferred(listener);
    EXPECT_NEAR(probe::rms(settle().left) / atMin, 0.5, 0.01);
}

TEST_F(Mixer, LoopingBufferCursorsWrapAndOneShotsEnd) {
    MixBuffer* ring = buffer(MIX_BUFFER_VOLUME, 441, 11025, 8, 4096);
    ASSERT_TRUE(mixBufferPlay(ring, true));
    uint32_t play = 0, write = 0, last = 0, wraps = 0;
    for (int i = 0; i < 40; ++i) {
        probe::render(1000); // 250 bytes of the 11025 Hz 8-bit buffer
        ASSERT_TRUE(mixBufferGetCurrentPosition(ring, &play, &write));
        EXPECT_LT(play, 4096u);
        EXPECT_NE(play, write); // data just ahead of the play cursor is committed
        // A step of 250 bytes is far shorter than the ring, so the cursor falls back only when it
        // has passed the end, at 4096 and 8192 bytes.
        if (play < last) ++wraps;
        last = play;
    }
    EXPECT_EQ(wraps, 2u); // 10000 bytes through a 4096-byte ring
    EXPECT_TRUE(mixBufferIsPlaying(ring));
    MixBuffer* once = buffer(MIX_BUFFER_VOLUME, 441, 11025, 8, 1000);
    ASSERT_TRUE(mixBufferPlay(once, false));
    // The 1000 buffer frames last 4000 output frames; 100 more carry it past its end.
    probe::render(4100);
    EXPECT_FALSE(mixBufferIsPlaying(once));
    EXPECT_EQ(mixBufferRelease(once), 0);
}

TEST_F(Mixer, BadBufferDescriptionsAreRefusedAndCallsAreRecorded) {
    audioRecordBegin();
    // In turn: no bytes, an odd sample width, stereo data, too low a rate, and pan asked for
    // together with 3D.
    MixBufferDesc bad[] = {{MIX_BUFFER_VOLUME, 0, 11025, 8, 1},
                           {MIX_BUFFER_VOLUME, 100, 11025, 12, 1},
                           {MIX_BUFFER_VOLUME, 100, 11025, 8, 2},
                           {MIX_BUFFER_VOLUME, 100, 50, 8, 1},
                           {MIX_BUFFER_3D | MIX_BUFFER_PAN, 100, 11025, 8, 1}};
    for (const MixBufferDesc& d : bad) EXPECT_EQ(mixCreateBuffer(device, &d), nullptr);
    MixCaps caps{};
    ASSERT_TRUE(mixGetCaps(device, &caps));
    EXPECT_TRUE(caps.primary16Bit && caps.primaryStereo);
    EXPECT_TRUE(mixBufferSetFormat(primary, 11025, 8, 2));
    std::vector<AudioCall> calls = audioRecordEnd();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "mixBufferSetFormat");
    // The values follow the arguments after the buffer: rate, bits, channels.
    EXPECT_EQ(calls.back().value[0], 11025);
    EXPECT_EQ(calls.back().value[2], 2);
}

} // namespace
