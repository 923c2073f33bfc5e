// Both drivers behind the sample interface: the 3D driver's slot table and its clean-up, the
// gain threshold, rate clamps, streaming through the ring with its end pad, the 8-bit driver's
// buffers; and what both make heard, rendered through the loopback output.
#include "sound/sound_fixture.h"

#include <deque>
#include <memory>

namespace {

// The rate of the rendered output, not of the samples: 4410 frames are a tenth of a second.
constexpr double kRate = 44100;

// Keeps each sample together with the bytes it was made from, and gives the tests three views of
// it: the tone that goes in, the driver's slot, and the rendered output.
class SoundDriver : public SoundTest {
protected:
    void TearDown() override {
        // The samples are freed while the device is still up, before the base class takes it down;
        // their bytes in data outlive both.
        for (SoundSample* s : samples) sosSampleFree(s);
        SoundTest::TearDown();
    }
    // A sample of a tone, owned by the test.
    SoundSample* tone(int32_t type, double hz = 441, uint32_t rate = 22050, uint32_t bits = 16,
                      uint32_t frames = 22050, bool loop = true) {
        // Each buffer has its own allocation, so the pointer handed to the sample stays valid
        // while later tones are added.
        data.push_back(std::make_unique<std::vector<uint8_t>>(probe::tone(hz, rate, bits, frames)));
        SoundSample* s = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(
            sosSampleCreate(&s, 0, data.back()->data(), static_cast<uint32_t>(data.back()->size()),
                            static_cast<int32_t>(rate), static_cast<int32_t>(bits), loop ? -1 : 0));
        sosSampleSetType(s, type);
        samples.push_back(s);
        return s;
    }
    static probe::Stereo listen(uint32_t frames = 4410) {
        // About 93 ms are thrown away, so that a level is measured after a change and not during
        // it.
        probe::render(4096); // the gain ramps settle
        return probe::render(frames);
    }
    // Looks up by number alone. Once a sample's source is gone this gives null, or the source that
    // has since taken the number.
    const sndSource* slot(const SoundSample* s) { return soundA3D().Slot(s->driverSample); }

    std::deque<std::unique_ptr<std::vector<uint8_t>>> data;
    std::vector<SoundSample*> samples;
};

// 18 engines, a crash and an effect fill the 20 places. The tick is moved between the last two, so
// the crash, made at 10, is plainly older than the effect, made at 20.
TEST_F(SoundDriver, TwentySourcesAndThenOnlyACrashOrEffectGetsOne) {
    open(16);
    for (int i = 0; i < 18; ++i) ASSERT_TRUE(sosSampleStart(tone(SOUND_TYPE_ENGINE_LOW)));
    testHost().tick = 10;
    SoundSample* older = tone(SOUND_TYPE_CRASH);
    ASSERT_TRUE(sosSampleStart(older));
    testHost().tick = 20;
    ASSERT_TRUE(sosSampleStart(tone(SOUND_TYPE_EFFECT)));
    service();
    testHost().tick = 30;
    // None of these types may push another source out, so with the table full each start is
    // refused with a message.
    for (int32_t type : {SOUND_TYPE_ENGINE_LOW, SOUND_TYPE_OPPONENT, SOUND_TYPE_VOICE}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sosSampleStart(tone(type))) << type;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Sound source table full in "
                                                              "SampleCreate()"),
                  std::string::npos);
    }
    // Noted before the next start, which takes the source away from this sample.
    int32_t victim = older->driverSample;
    SoundSample* crash = tone(SOUND_TYPE_CRASH);
    ASSERT_TRUE(sosSampleStart(crash));
    EXPECT_EQ(crash->driverSample, victim); // the oldest effect source made way
}

// The crashes are made at ticks 1, 6, 11, 16, 21 and 26. The purge runs as part of a start, before
// the new source is added, so two remain: the newest one it found, from tick 21, and the one being
// started.
TEST_F(SoundDriver, SixCrashesInASecondLeaveTheNewestTwo) {
    open(16);
    std::vector<SoundSample*> crashes;
    for (int i = 0; i < 6; ++i) {
        testHost().tick = 1 + 5 * i;
        crashes.push_back(tone(SOUND_TYPE_CRASH, 441, 22050, 16, 22050, false));
        ASSERT_TRUE(sosSampleStart(crashes.back()));
        service();
    }
    // The sixth found five crash sources, more than four: only the newest stayed.
    int live = 0;
    // Slot numbers run from 1 to 20; 0 means that a sample has no source.
    for (int i = 1; i <= 20; ++i) live += soundA3D().Slot(i) != nullptr;
    EXPECT_EQ(live, 2);
    ASSERT_NE(slot(crashes[4]), nullptr);
    ASSERT_NE(slot(crashes[5]), nullptr);
    EXPECT_EQ(slot(crashes[4])->createdTick, 21u);
    EXPECT_EQ(slot(crashes[5])->createdTick, 26u);
}

// Crashes and effects count together: the fifth crash finds one effect and four crashes, which is
// over the limit of four. The purge spares the newest of each kind, so the old effect stays
// although every crash is newer.
TEST_F(SoundDriver, TheNewestEffectSurvivesThePurgeToo) {
    open(16);
    SoundSample* effect = tone(SOUND_TYPE_EFFECT, 441, 22050, 16, 22050, false);
    ASSERT_TRUE(sosSampleStart(effect));
    SoundSample* last = nullptr;
    for (int i = 0; i < 5; ++i) {
        testHost().tick = 1 + i;
        last = tone(SOUND_TYPE_CRASH, 441, 22050, 16, 22050, false);
        ASSERT_TRUE(sosSampleStart(last));
    }
    int live = 0;
    for (int i = 1; i <= 20; ++i) live += soundA3D().Slot(i) != nullptr;
    EXPECT_EQ(live, 3); // the effect, the crash before the last, the last
    EXPECT_NE(slot(effect), nullptr);
    EXPECT_NE(slot(last), nullptr);
}

TEST_F(SoundDriver, OldEffectsGoAndResidentSourcesAreUsedAgain) {
    open(16);
    SoundSample* crash = tone(SOUND_TYPE_CRASH); // looping: still playing
    ASSERT_TRUE(sosSampleStart(crash));
    service();
    int32_t crashSlot = crash->driverSample;
    // By now the crash has outlived its time, and age is enough to remove it even though it loops
    // and the table has plenty of room.
    testHost().tick = 151;
    SoundSample* engine = tone(SOUND_TYPE_ENGINE_LOW);
    ASSERT_TRUE(sosSampleStart(engine));
    EXPECT_EQ(engine->driverSample, crashSlot); // the crash, still playing, made way
    // Stopping the crash now leaves the engine, which has its number, and says nothing.
    testing::internal::CaptureStderr();
    sosSampleStop(crash);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(crash->driverSample, 0);
    ASSERT_NE(slot(engine), nullptr);
    // A source that played out was cleaned up and its number given to the next: its stop
    // leaves the next one alone.
    SoundSample* shot = tone(SOUND_TYPE_ENGINE_LOW, 441, 22050, 16, 2205, false);
    ASSERT_TRUE(sosSampleStart(shot));
    service();
    // 2205 frames at 22050 Hz last a tenth of a second, and this renders twice that. The pass
    // before it starts the source, and the pass after it finds the source finished and frees it.
    probe::render(8820);
    service();
    SoundSample* next = tone(SOUND_TYPE_ENGINE_LOW);
    ASSERT_TRUE(sosSampleStart(next));
    ASSERT_EQ(next->driverSample, shot->driverSample); // the clean-up freed the number
    testing::internal::CaptureStderr();
    sosSampleStop(shot);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(slot(next), nullptr);
    SoundSample* resident = tone(SOUND_TYPE_EFFECT, 441, 22050, 16, 2205, false);
    // A resident source keeps its slot after playing out, where an ordinary one is deleted.
    // Starting it again therefore gives the same number.
    sosSampleSetResident(resident);
    ASSERT_TRUE(sosSampleStart(resident));
    int32_t first = resident->driverSample;
    service();
    probe::render(8820); // it plays out
    service();
    ASSERT_TRUE(sosSampleStart(resident));
    EXPECT_EQ(resident->driverSample, first);
    // The start only makes the source ready; it is the service pass that sets it playing.
    EXPECT_FALSE(slot(resident)->playing); // to be started again by the next pass
}

// A quiet source is stopped but its slot is kept, marked as stopped, so the loop can resume when
// the gain returns. Both halves of the volume are equal here, so their mean is the value itself.
TEST_F(SoundDriver, AGainBelowTheThresholdStopsAndALoopRestarts) {
    open(16);
    SoundSample* s = tone(SOUND_TYPE_ENGINE_LOW);
    ASSERT_TRUE(sosSampleStart(s));
    sosSampleSetVolume(s, 0x7FFF7FFF);
    service();
    EXPECT_TRUE(slot(s)->playing && !slot(s)->stopped);
    sosSampleSetVolume(s, (600u << 16) | 600u); // 600 / 32767 is below 0.02
    service();
    EXPECT_TRUE(slot(s)->stopped);
    EXPECT_FALSE(spatialSourceIsPlaying(slot(s)->source));
    // 700 / 32767 is 0.0214, just over the threshold of 0.02.
    sosSampleSetVolume(s, (700u << 16) | 700u);
    service();
    EXPECT_FALSE(slot(s)->stopped);
    EXPECT_TRUE(spatialSourceIsPlaying(slot(s)->source));
}

// The ratio is the requested rate over the sample's own 22050 Hz, held between 0.25 and 2: 88200
// would be 4 and becomes 2, and 1000 would be 0.045 and becomes 0.25. It is stored at once, with
// no service pass needed.
TEST_F(SoundDriver, RatesBecomeClampedPitchRatios) {
    open(16);
    SoundSample* s = tone(SOUND_TYPE_ENGINE_LOW);
    ASSERT_TRUE(sosSampleStart(s));
    struct Case {
        int32_t hz;
        double ratio;
    } cases[] = {{88200, 2.0}, {1000, 0.25}, {44100, 2.0}, {11025, 0.5}, {22050, 1.0}};
    for (const Case& c : cases) {
        sosSampleSetRate(s, c.hz);
        EXPECT_DOUBLE_EQ(slot(s)->pitch, c.ratio) << c.hz;
    }
}

// A stream of blocks of one constant value, then blocks without data, then the end.
struct Stream {
    std::vector<uint8_t> block;
    int blocks = 0, silent = 0, calls = 0;
};
// Shared by the stream tests, as the callback is a plain function. Each test must assign it anew
// before starting its sample.
Stream stream;

// Each call has one of three outcomes: a block of data, a stretch of silence, or the end. The same
// block is handed out every time, so it must stay in place while the stream runs.
void streamNext(_SOS_SAMPLE* s, uint32_t* length, int32_t* done) {
    ++stream.calls;
    if (stream.blocks > 0) {
        --stream.blocks;
        s->data = stream.block.data();
        *length = static_cast<uint32_t>(stream.block.size());
    } else if (stream.silent > 0) {
        --stream.silent;
        // Null data with a length asks for that many bytes without sound, and does not end the
        // stream.
        s->data = nullptr;
        *length = 4096;
    } else {
        *done = 1;
    }
}

// A constant level makes the end pad easy to read back from the ring, since any change in value
// must come from the ramp.
TEST_F(SoundDriver, AStreamFillsTheRingAroundAndEndsWithARampToSilence) {
    open(16);
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 8192; ++i) {
        // 10000 is 0x2710, stored low byte first as 10 27.
        pcm.push_back(static_cast<uint8_t>(10000 & 0xFF));
        pcm.push_back(static_cast<uint8_t>(10000 >> 8));
    }
    stream = Stream{pcm, 5, 3, 0};
    SoundSample* s = nullptr;
    ASSERT_TRUE(sosSampleCreate(&s, 6767, pcm.data(), 16384, 22050, 16, 0));
    samples.push_back(s);
    sosSampleSetType(s, SOUND_TYPE_VOICE);
    sosSampleOnStream(s, streamNext);
    ASSERT_TRUE(sosSampleStart(s));
    sosSampleSetVolume(s, 0x7FFF7FFF);
    const sndSource* src = slot(s);
    ASSERT_TRUE(src && src->streaming);
    EXPECT_EQ(src->bufferSize, SOUND_STREAM_RING);
    // The block given at creation and five more from the callback: 98304 bytes, about 2.2 seconds
    // at 44100 bytes a second.
    uint64_t dataBytes = 6 * 16384;
    // The limit on passes makes a stalled stream fail the check below instead of hanging the test.
    // Each pass renders a tenth of a second, so about 23 would play all the data.
    for (int pass = 0; pass < 60 && src->bytesLoaded < dataBytes; ++pass) {
        service();
        probe::render(4410);
    }
    EXPECT_EQ(src->bytesLoaded, dataBytes); // more than the ring holds: it went round
    EXPECT_EQ(src->writeCursor, dataBytes % SOUND_STREAM_RING);
    // The three silent stretches add 12288 bytes, the first of which hold the ramp.
    for (int pass = 0; pass < 60 && src->bytesLoaded < dataBytes + 3 * 4096; ++pass) {
        service();
        probe::render(2205);
    }
    ASSERT_EQ(src->bytesLoaded, dataBytes + 3 * 4096);
    // The pad after the data: straight down from 10000 to silence over 1280 samples.
    void *a, *b;
    uint32_t na, nb;
    // The locked region may run over the end of the ring and then comes back as two pieces. 1400
    // samples take in the whole ramp of 1280 and 120 of the silence behind it.
    ASSERT_TRUE(spatialSourceLock(src->source, static_cast<uint32_t>(dataBytes % SOUND_STREAM_RING),
                                  2 * 1400, &a, &na, &b, &nb));
    // Copied out before the unlock, after which the pointers may no longer be used.
    std::vector<uint8_t> pad(static_cast<uint8_t*>(a), static_cast<uint8_t*>(a) + na);
    if (nb) pad.insert(pad.end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + nb);
    spatialSourceUnlock(src->source, a, na, b, nb);
    auto sample = [&pad](int i) {
        return static_cast<int16_t>(pad[2 * i] | (pad[2 * i + 1] << 8));
    };
    // Each sample falls by 10000 / 1280, about 7.8, so the first is already a little below 10000
    // and the middle one is near 5000.
    EXPECT_LT(sample(0), 10000);
    EXPECT_GT(sample(0), 9980);
    EXPECT_NEAR(sample(640), 5000, 20);
    EXPECT_EQ(sample(1279), 0);
    EXPECT_EQ(sample(1399), 0);
    for (int i = 1; i < 1400; ++i) EXPECT_LE(sample(i), sample(i - 1));
    // The stream function ends it: the source is deleted.
    for (int pass = 0; pass < 20 && slot(s); ++pass) {
        service();
        probe::render(2205);
    }
    EXPECT_EQ(slot(s), nullptr);
}

TEST_F(SoundDriver, ThreeDDriverRendersLevelsPanAndPitch) {
    open(16);
    soundMasterVolume(0x7FFF);
    SoundSample* s = tone(SOUND_TYPE_ENGINE_LOW);
    ASSERT_TRUE(sosSampleStart(s));
    EXPECT_EQ(probe::rms(probe::render(16).left), 0); // silent before the first pass
    // The expected levels are factors of the full level. A pan leaves the near side at full and
    // lowers the far one: 0xC000, halfway to the right, halves the left only. A volume of 0x4000
    // halves both, and the pitch follows the rate, 44100 / 22050 doubling 441 to 882.
    struct Case {
        uint32_t volume, pan;
        int32_t hz;
        double left, right, pitch;
    } cases[] = {{0x7FFF7FFF, 0x8000, 22050, 1, 1, 441},
                 {0x7FFF7FFF, 0, 22050, 1, 0, 441},
                 {0x7FFF7FFF, 0xC000, 22050, 0.5, 1, 441},
                 {0x40004000, 0x8000, 44100, 0.5, 0.5, 882},
                 {0x7FFF7FFF, 0x8000, 11025, 1, 1, 220.5}};
    // The RMS of a sine with a peak of 0.5, about 0.354.
    const double level = 0.5 / std::sqrt(2.0);
    for (const Case& c : cases) {
        sosSampleSetVolume(s, c.volume);
        sosSampleSetPan(s, c.pan);
        sosSampleSetRate(s, c.hz);
        service();
        probe::Stereo out = listen(8820);
        EXPECT_NEAR(probe::rms(out.left), level * c.left, 0.01) << std::hex << c.pan;
        EXPECT_NEAR(probe::rms(out.right), level * c.right, 0.01) << std::hex << c.pan;
        // Measured on the left unless the case silences it, since a silent side has no frequency.
        EXPECT_NEAR(probe::frequency(c.left ? out.left : out.right, kRate), c.pitch, 2);
    }
}

TEST_F(SoundDriver, ThreeDSourcesAreHeardWhereTheyAre) {
    // Both drivers place an opponent engine in 3D.
    for (int32_t depth : {16, 8}) {
        // The second round changes depth, and with it the driver, so the device has to start
        // afresh.
        soundDeviceReset();
        open(depth);
        soundMasterVolume(0x7FFF);
        uint32_t rate = depth == 16 ? 22050 : 11025;
        SoundSample* s = tone(SOUND_TYPE_OPPONENT, 441, rate, static_cast<uint32_t>(depth), rate);
        sosSampleSet3D(s, 60000, 12000000);
        ASSERT_TRUE(sosSampleStart(s));
        sosSampleSetVolume(s, 0x7FFF7FFF);
        // Facing north (+y); the car is east of the listener, on its right.
        SoundListener l{{0, 0, 24000}, 0x40000000};
        sosListenerPos(&l);
        // Level with the listener and directly to the side. At 200000 it lies between the minimum
        // of 60000 and the maximum of 12000000.
        FixVec east{200000, 0, 24000};
        sosSampleSet3DPos(s, &east);
        service();
        probe::Stereo out = listen();
        EXPECT_GT(probe::rms(out.right), 3 * probe::rms(out.left)) << depth;
        // Turned to face south, east is on the left.
        l.heading = 0xC0000000u;
        // Only the listener is updated. The source keeps the position it was given, and the
        // service pass has to work out its new side.
        sosListenerPos(&l);
        service();
        out = listen();
        EXPECT_GT(probe::rms(out.left), 3 * probe::rms(out.right)) << depth;
        sosSampleStop(s);
    }
}

TEST_F(SoundDriver, EightBitDriverRendersVolumePanAndFrequency) {
    open(8);
    soundMasterVolume(0x7FFF);
    SoundSample* s = tone(SOUND_TYPE_ENGINE_LOW, 441, 11025, 8, 11025);
    ASSERT_TRUE(sosSampleStart(s));
    // The rate is limited here as a frequency: 44100 is held to 22050 and gives 882 Hz, and 4000
    // is raised to 5512 and gives 220.5 Hz. Pan 0xFFFF lowers the left so far that it counts as
    // zero.
    struct Case {
        uint32_t volume, pan;
        int32_t hz;
        double left, right, pitch;
    } cases[] = {{0x7FFF7FFF, 0x8000, 11025, 1, 1, 441},
                 {0x7FFF7FFF, 0, 11025, 1, 0, 441},
                 {0x7FFF7FFF, 0xFFFF, 22050, 0, 1, 882},
                 {0x7FFF7FFF, 0x8000, 44100, 1, 1, 882},  // no faster than 22050 Hz
                 {0x7FFF7FFF, 0x8000, 4000, 1, 1, 220.5}, // no slower than 5512 Hz
                 {0, 0x8000, 11025, 0, 0, 0}};
    soundDriverService(); // starts it
    double level = 0;
    for (const Case& c : cases) {
        sosSampleSetVolume(s, c.volume);
        sosSampleSetPan(s, c.pan);
        sosSampleSetRate(s, c.hz);
        soundDriverService();
        probe::Stereo out = listen(8820);
        // The first case sets the level that the others are measured against, so it must stay at
        // full volume and centre pan.
        if (level == 0) level = probe::rms(out.left);
        EXPECT_NEAR(probe::rms(out.left), level * c.left, 0.005) << std::hex << c.pan;
        EXPECT_NEAR(probe::rms(out.right), level * c.right, 0.005) << std::hex << c.pan;
        // The last case is silent and has no pitch to measure.
        if (c.pitch > 0) {
            EXPECT_NEAR(probe::frequency(c.left ? out.left : out.right, kRate), c.pitch,
                        c.pitch * 0.01);
        }
    }
}

TEST_F(SoundDriver, EightBitDriverHasTwentyBuffersAndPlacesOnlyOpponentsAndCrashes) {
    open(8);
    struct Case {
        int32_t type;
        bool placed;
    } cases[] = {{SOUND_TYPE_ENGINE_LOW, false}, {SOUND_TYPE_SQUEAL, false},
                 {SOUND_TYPE_OPPONENT, true},    {SOUND_TYPE_CRASH, true},
                 {SOUND_TYPE_EFFECT, false},     {SOUND_TYPE_VOICE, false}};
    for (const Case& c : cases) {
        SoundSample* s = tone(c.type, 441, 11025, 8, 1102, false);
        // Every type is given 3D distances, which shows that the type alone decides whether a
        // buffer is placed.
        sosSampleSet3D(s, 60000, 900000);
        ASSERT_TRUE(sosSampleStart(s));
        bool is3D = false;
        ASSERT_TRUE(sndDSSlotInUse(s->driverSample, &is3D));
        EXPECT_EQ(is3D, c.placed) << c.type;
    }
    // The six cases hold six buffers, and 14 more make 20. No service pass has run yet, so none of
    // them can have finished.
    for (int i = static_cast<int>(std::size(cases)); i < 20; ++i)
        ASSERT_TRUE(sosSampleStart(tone(SOUND_TYPE_CRASH, 441, 11025, 8, 1102, false)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sosSampleStart(tone(SOUND_TYPE_CRASH, 441, 11025, 8, 1102, false)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not allocate local Direct Sound "
                                                          "buffer"),
              std::string::npos);
    // Once they have played out, their buffers are taken again.
    soundDriverService();
    // 1102 frames at 11025 Hz last a tenth of a second, and this renders twice that. The pass
    // before it starts the sounds and the one after it notices that they have ended.
    probe::render(8820);
    soundDriverService();
    EXPECT_TRUE(sosSampleStart(tone(SOUND_TYPE_CRASH, 441, 11025, 8, 1102, false)));
}

int dsEnds = 0;
void countDsEnd(_SOS_SAMPLE* s) {
    // The two outcomes are weighted differently, so a total of exactly 1 proves both things at
    // once: one call, and a null argument.
    dsEnds += s == nullptr ? 1 : 100;
}

TEST_F(SoundDriver, EightBitStreamRunsThroughTheRingAndEnds) {
    open(8);
    soundMasterVolume(0x7FFF);
    std::vector<uint8_t> pcm = probe::tone(441, 11025, 8, 16384);
    stream = Stream{pcm, 4, 1, 0};
    SoundSample* s = nullptr;
    ASSERT_TRUE(sosSampleCreate(&s, 6767, pcm.data(), 16384, 11025, 8, 0));
    samples.push_back(s);
    sosSampleSetType(s, SOUND_TYPE_VOICE);
    sosSampleOnStream(s, streamNext);
    dsEnds = 0;
    sosSampleOnEnd(s, countDsEnd);
    ASSERT_TRUE(sosSampleStart(s));
    sosSampleSetVolume(s, 0x7FFF7FFF);
    for (int pass = 0; pass < 200 && sndDSSlotInUse(s->driverSample, nullptr); ++pass) {
        soundDriverService();
        probe::Stereo out = probe::render(4410);
        // By now a second has been played. The first block lasts about 1.5 seconds, so this
        // reading falls inside it, clear of the joins, where the tone does not continue in phase.
        if (pass == 10) {
            EXPECT_NEAR(probe::frequency(out.left, kRate), 441, 3);
        }
    }
    EXPECT_FALSE(sndDSSlotInUse(s->driverSample, nullptr));
    EXPECT_EQ(stream.blocks, 0); // every block was taken
    EXPECT_EQ(dsEnds, 1);        // ended once, with no description
}

} // namespace
