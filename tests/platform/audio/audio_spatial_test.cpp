// The spatial device rendered through the loopback output: gains, pan values, pitch,
// positions and distances, streaming, and the frame that holds changes back.
#include "platform/audio/audio_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Checks the spatial device the same way a listener would, by rendering the loopback output and
// measuring what comes out. The fixture opens and initialises a device, its helpers build sources
// holding a sine tone, and the tests compare level, pitch or byte position with worked values. A
// source must get its wave format and then its data before it can play, and time moves on by
// rendering. Sources mostly run at 22050 Hz, so two output frames use up one source frame;
// positions are in bytes, two for each 16-bit frame.
constexpr uint32_t kRate = 44100;

class Spatial : public ::testing::Test {
protected:
    void SetUp() override {
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate);
        device = spatialCreate();
        ASSERT_NE(device, nullptr);
        // The mode in use can differ from the one asked for, so it is confirmed before anything is
        // rendered.
        ASSERT_EQ(audioOutputModeInUse(), AUDIO_OUTPUT_LOOPBACK);
        ASSERT_TRUE(spatialInit(device, true));
    }
    void TearDown() override { spatialRelease(device); }

    // Returns a stopped source with a tone of amplitude 0.5. The default second of 441 Hz holds
    // 441 whole cycles, so a looping source has no jump at its seam. The checks are EXPECTs
    // because ASSERT cannot be used in a function that returns a value.
    SpatialSource* source(uint32_t flags, double hz, uint32_t rate = 22050, uint32_t bits = 16,
                          uint32_t frames = 22050) {
        SpatialSource* s = spatialSourceCreate(device, flags);
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(spatialSourceSetWaveFormat(s, rate, bits, 1));
        std::vector<uint8_t> pcm = probe::tone(hz, rate, bits, frames);
        EXPECT_TRUE(spatialSourceAllocateData(s, static_cast<uint32_t>(pcm.size())));
        write(s, 0, pcm);
        return s;
    }
    // Copies PCM in at a byte offset. A lock that passes the end comes back in two parts, the
    // second at the start of the buffer, so the rest of the data goes there. A failed ASSERT
    // leaves this helper only; the calling test goes on.
    static void write(SpatialSource* s, uint32_t offset, const std::vector<uint8_t>& pcm) {
        void *a = nullptr, *b = nullptr;
        uint32_t na = 0, nb = 0;
        ASSERT_TRUE(
            spatialSourceLock(s, offset, static_cast<uint32_t>(pcm.size()), &a, &na, &b, &nb));
        std::memcpy(a, pcm.data(), na);
        if (nb) std::memcpy(b, pcm.data() + na, nb);
        ASSERT_TRUE(spatialSourceUnlock(s, a, na, b, nb));
    }
    // Lets gain ramps settle, then measures.
    static probe::Stereo settle(uint32_t frames = 4410) {
        probe::render(2048);
        return probe::render(frames);
    }

    SpatialDevice* device = nullptr;
};

TEST_F(Spatial, FlatSourceGainsAndPanValuesAreExact) {
    SpatialSource* s = source(0, 441);
    ASSERT_TRUE(spatialSourcePlay(s, true));
    struct Case {
        double gain, left, right;
    } cases[] = {{1, 1, 1}, {0.5, 1, 1}, {1, 1, 0}, {1, 0.25, 1}, {0, 1, 1}};
    // Gain and pan values are linear factors that multiply, not decibels: gain 1 with left 0.25
    // should read 0.354 * 0.25 = 0.088 on the left and 0.354 on the right.
    for (const Case& c : cases) {
        spatialSourceSetGain(s, c.gain);
        spatialSourceSetPanValues(s, c.left, c.right);
        probe::Stereo out = settle();
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt 2.
        double full = 0.5 / std::sqrt(2.0);
        EXPECT_NEAR(probe::rms(out.left), full * c.gain * c.left, 0.01) << c.gain << c.left;
        EXPECT_NEAR(probe::rms(out.right), full * c.gain * c.right, 0.01) << c.gain << c.right;
    }
}

// The device's output gain scales its own sources, those made before and after it was set,
// and nothing else of the output: a mixer's buffer (a movie's track) plays on at its level.
TEST_F(Spatial, TheOutputGainIsTheDevicesOwn) {
    SpatialSource* before = source(0, 441);
    ASSERT_TRUE(spatialSourcePlay(before, true));
    const double full = 0.5 / std::sqrt(2.0);
    ASSERT_TRUE(spatialSetOutputGain(device, 0.5));
    EXPECT_NEAR(probe::rms(settle().left), full * 0.5, 0.01);
    ASSERT_TRUE(spatialSetOutputGain(device, 0));
    // Created while the output gain is already 0, to show that a new source takes on the device's
    // present gain as well.
    SpatialSource* after = source(0, 441);
    ASSERT_TRUE(spatialSourcePlay(after, true));
    EXPECT_LT(probe::rms(settle().left), 1e-4) << "both silenced";
    // The mixer device opens beside the spatial one and shares its output. With both sources
    // silenced, what is measured next comes from the track alone.
    MixDevice* mixer = mixCreate();
    ASSERT_NE(mixer, nullptr);
    const std::vector<uint8_t> pcm = probe::tone(441, 22050, 16, 22050);
    const MixBufferDesc desc{MIX_BUFFER_VOLUME, uint32_t(pcm.size()), 22050, 16, 1};
    MixBuffer* track = mixCreateBuffer(mixer, &desc);
    ASSERT_NE(track, nullptr);
    void *a = nullptr, *b = nullptr;
    uint32_t na = 0, nb = 0;
    ASSERT_TRUE(mixBufferLock(track, 0, uint32_t(pcm.size()), &a, &na, &b, &nb));
    std::memcpy(a, pcm.data(), na);
    ASSERT_TRUE(mixBufferUnlock(track, a, na, b, nb));
    ASSERT_TRUE(mixBufferPlay(track, true));
    EXPECT_NEAR(probe::rms(settle().left), full, 0.01) << "the mixer's buffer is heard";
    mixBufferRelease(track);
    mixRelease(mixer);
    // The track is gone and the first source stopped before the gain returns to 1, so that only
    // the later source is left to measure; two tones together would not read as one at full level.
    spatialSourceStop(before);
    ASSERT_TRUE(spatialSetOutputGain(device, 1));
    EXPECT_NEAR(probe::rms(settle().left), full, 0.01) << "the later source at its own gain";
}

TEST_F(Spatial, PitchScalesTheFrequencyAndEightBitDataPlays) {
    SpatialSource* s = source(0, 441, 11025, 8, 11025);
    ASSERT_TRUE(spatialSourcePlay(s, true));
    // The lowest ratio gives 110.25 Hz, of which the 0.2 s measured hold about 22 cycles, enough
    // to count crossings within one percent.
    for (double ratio : {1.0, 2.0, 0.25}) {
        spatialSourceSetPitch(s, ratio);
        probe::Stereo out = settle(8820);
        EXPECT_NEAR(probe::frequency(out.left, kRate), 441 * ratio, 441 * ratio * 0.01);
    }
}

TEST_F(Spatial, ListenerOrientationDecidesTheSide) {
    SpatialSource* s = source(SPATIAL_SOURCE_3D, 441);
    spatialSourceSetMinMaxDistance(s, 1, 100);
    spatialSourceSetPosition(s, 5, 0, 0); // east of the listener
    ASSERT_TRUE(spatialSourcePlay(s, true));
    spatialListenerSetPosition(device, 0, 0, 0);
    // Angles are in degrees and the first one turns the heading. The frame is right-handed, unlike
    // the mixer's: facing +z, +x lies on the left here and on the right there.
    spatialListenerSetOrientationAngles(device, 0, 0, 0); // facing -z: east is on the right
    probe::Stereo out = settle();
    EXPECT_GT(probe::rms(out.right), 3 * probe::rms(out.left));
    spatialListenerSetOrientationAngles(device, 180, 0, 0); // facing +z: east is on the left
    out = settle();
    EXPECT_GT(probe::rms(out.left), 3 * probe::rms(out.right));
    spatialListenerSetOrientationAngles(device, -90, 0, 0); // facing east: ahead
    out = settle();
    EXPECT_NEAR(probe::rms(out.left), probe::rms(out.right), 0.002);
}

TEST_F(Spatial, DistanceAttenuatesBetweenMinimumAndMaximum) {
    SpatialSource* s = source(SPATIAL_SOURCE_3D, 441);
    spatialSourceSetMinMaxDistance(s, 2, 8);
    ASSERT_TRUE(spatialSourcePlay(s, true));
    // Moves the source along one line from the listener, so that direction stays the same and only
    // distance changes the level.
    auto level = [&](double distance) {
        spatialSourceSetPosition(s, 0, 0, -distance);
        return probe::rms(settle().left);
    };
    // Between the limits the gain is minimum / distance: 2 / 4 = 0.5 at distance 4 and 2 / 8 =
    // 0.25 at 8, where it stays for 30.
    double near = level(1), atMin = level(2), twice = level(4), atMax = level(8),
           beyond = level(30);
    EXPECT_NEAR(near, atMin, 0.002);       // no gain inside the minimum distance
    EXPECT_NEAR(twice / atMin, 0.5, 0.02); // halves at twice the minimum
    EXPECT_NEAR(beyond, atMax, 0.002);     // no further fall beyond the maximum
    spatialSourceSetRolloff(s, 0);
    EXPECT_NEAR(level(8), atMin, 0.002);
    // Rolloff has to be back at 1 first; at 0 distance has no effect, and the check of the scale
    // would pass whatever the scale did.
    spatialSourceSetRolloff(s, 1);
    spatialSourceSetDistanceScale(s, 2); // minimum now 4
    EXPECT_NEAR(level(4), atMin, 0.002);
}

TEST_F(Spatial, OneShotEndsAndReportsItsPosition) {
    SpatialSource* s = source(0, 441, 22050, 16, 2205); // 0.1 s
    ASSERT_TRUE(spatialSourcePlay(s, false));
    probe::render(2205); // 0.05 s of output at 44100 plays 1102 source frames
    uint32_t pos = 0;
    ASSERT_TRUE(spatialSourceGetWavePosition(s, &pos));
    EXPECT_NEAR(pos, 2 * 1102.5, 8.0);
    EXPECT_TRUE(spatialSourceIsPlaying(s));
    // The 2205 source frames last 4410 output frames, and 6615 have now been rendered.
    probe::render(4410);
    EXPECT_FALSE(spatialSourceIsPlaying(s));
    // Rewound, it plays again from the start.
    ASSERT_TRUE(spatialSourceRewind(s));
    ASSERT_TRUE(spatialSourcePlay(s, false));
    EXPECT_TRUE(spatialSourceIsPlaying(s));
    // Half the sound's length is rendered, so a restart from the beginning fills the whole
    // measurement.
    EXPECT_GT(probe::rms(probe::render(2205).left), 0.1);
}

TEST_F(Spatial, StreamedRingPlaysWhatIsWrittenAheadOfIt) {
    // A ring of 0.5 s: the first half holds 441 Hz, the second 882 Hz.
    const uint32_t half = 5512;
    SpatialSource* s = spatialSourceCreate(device, SPATIAL_SOURCE_STREAM);
    ASSERT_TRUE(spatialSourceSetWaveFormat(s, 22050, 16, 1));
    // Each half is 5512 frames of two bytes, so the ring takes 4 * 5512 = 22048 bytes and the
    // second half starts at byte 2 * 5512.
    ASSERT_TRUE(spatialSourceAllocateData(s, 4 * half));
    write(s, 0, probe::tone(441, 22050, 16, half));
    write(s, 2 * half, probe::tone(882, 22050, 16, half));
    ASSERT_TRUE(spatialSourcePlay(s, true));
    // Output frames run at twice the source's rate.
    probe::render(4410);
    // Covers source frames 2205 to 3229, well inside the first half.
    probe::Stereo out = probe::render(2048);
    EXPECT_NEAR(probe::frequency(out.left, kRate), 441, 5);
    probe::render(7542); // to source frame 7000, in the second half
    uint32_t pos = 0;
    spatialSourceGetWavePosition(s, &pos);
    EXPECT_NEAR(pos, 14000, 16);
    // Rewrite the first half while the second plays; the next lap carries it.
    write(s, 0, probe::tone(1323, 22050, 16, half));
    // 26048 output frames have then passed, or 13024 source frames: one lap of 11024 and 2000
    // more. The 2048 measured next end at frame 3024, still inside the rewritten half.
    probe::render(12048); // to source frame 2000 of the next lap
    out = probe::render(2048);
    EXPECT_NEAR(probe::frequency(out.left, kRate), 1323, 10);
}

TEST_F(Spatial, AFrameHoldsChangesUntilFlushed) {
    SpatialSource* s = source(0, 441);
    ASSERT_TRUE(spatialSourcePlay(s, true));
    // Flushing first means the reference level is taken with no change held back.
    spatialFrameFlush(device);
    double before = probe::rms(settle().left);
    // From here changes are held until the next flush, so the new gain must not be heard in the
    // rendering that follows.
    spatialFrameClear(device);
    spatialSourceSetGain(s, 0.25);
    EXPECT_NEAR(probe::rms(settle().left), before, 0.002);
    spatialFrameFlush(device);
    EXPECT_NEAR(probe::rms(settle().left), before * 0.25, 0.003);
}

TEST_F(Spatial, GeometryListsKeepWhatWasSpecifiedAndTheCallsAreRecorded) {
    audioRecordBegin();
    SpatialMaterial* wall = spatialMaterialCreate(device, 0.6, 0.7, 1, 1);
    SpatialGeomList* list = spatialGeomListCreate(device);
    ASSERT_TRUE(spatialGeometryEnable(device, true));
    // Polygons are described through the device, and the list that is open collects them; the
    // count below shows what it kept.
    ASSERT_TRUE(spatialGeomListBegin(list));
    EXPECT_TRUE(spatialGeomBindMaterial(device, wall));
    EXPECT_TRUE(spatialGeomTag(device, 7));
    EXPECT_TRUE(spatialGeomBegin(device, 4));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(spatialGeomVertex(device, i, 0, 1));
    EXPECT_FALSE(spatialGeomVertex(device, 9, 9, 9)); // a fifth vertex of a quadrilateral
    // The refused fifth vertex does not spoil the polygon, which still closes with its four.
    EXPECT_TRUE(spatialGeomEnd(device));
    EXPECT_TRUE(spatialGeomBegin(device, 3));
    spatialGeomVertex(device, 0, 0, 0);
    EXPECT_FALSE(spatialGeomEnd(device)); // incomplete: dropped
    ASSERT_TRUE(spatialGeomListEnd(list));
    EXPECT_EQ(spatialGeomListPolygonCount(list), 1);
    EXPECT_TRUE(spatialGeomListRender(list));
    std::vector<AudioCall> calls = audioRecordEnd();
    auto it = std::find_if(calls.begin(), calls.end(),
                           [](const AudioCall& c) { return c.name == "spatialGeomListRender"; });
    ASSERT_NE(it, calls.end());
    EXPECT_EQ(it->value[0], 1);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const AudioCall& c) {
        // Recorded values leave out the device, so the tag is the first one.
        return c.name == "spatialGeomTag" && c.value[0] == 7;
    }));
}

TEST_F(Spatial, BadArgumentsAreRefused) {
    SpatialSource* s = spatialSourceCreate(device, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(spatialSourceSetWaveFormat(s, 22050, 12, 1));
    EXPECT_FALSE(spatialSourceSetWaveFormat(s, 22050, 16, 2));
    EXPECT_FALSE(spatialSourcePlay(s, false)); // no data
    // The refused formats above do not stop the source from taking data afterwards.
    ASSERT_TRUE(spatialSourceAllocateData(s, 100));
    void *a, *b;
    uint32_t na, nb;
    // Offset 100 is already past the last byte, 99, so even one byte is refused. The next call
    // starts in range but asks for more than the buffer holds.
    EXPECT_FALSE(spatialSourceLock(s, 100, 1, &a, &na, &b, &nb));
    EXPECT_FALSE(spatialSourceLock(s, 0, 101, &a, &na, &b, &nb));
    ASSERT_TRUE(spatialSourceLock(s, 90, 20, &a, &na, &b, &nb)); // wraps
    // From offset 90, ten bytes reach the end and the other ten continue from the start.
    EXPECT_EQ(na, 10u);
    EXPECT_EQ(nb, 10u);
    EXPECT_FALSE(spatialSourceSetPosition(s, 1, 2, 3)); // a flat source has no position
    EXPECT_FALSE(spatialSourceSetMinMaxDistance(s, 5, 1));
}

} // namespace
