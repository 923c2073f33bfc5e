// The data kit's sound folders as the game reads them: every sample loads at its folder's
// depth, the loops join, the engines are built on their firing frequency, and the tweak
// files are accepted.
#include "sound/sound_fixture.h"
#include "sound/sound_startup.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Names without a folder, so one list serves both SOUND and SOUND16: the depth test changes folder
// first and then loads each name from there. A file missing from either folder fails that test.
const char* const kFiles[] = {"englo.wav",    "enghi.wav",  "skid.wav",    "skid_spn.wav",
                              "skid_sli.wav", "e1c11.wav",  "crash1.wav",  "crash2.wav",
                              "crash3.wav",   "crash4.wav", "crash5.wav",  "crash6.wav",
                              "airwrch.wav",  "cartap.wav", "gearsh1.wav", "gearsh2.wav",
                              "hammer.wav",   "jigsaw.wav", "tirejack.wav"};

// Opens the file layer and then the library on top of it, and closes them in the reverse order.
// The helpers turn a loaded sample of either depth into plain numbers, so the tests measure the
// sound itself and not its storage.
class SoundData : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        // Checked before setenv, which must not be given a null value; a fatal failure here also
        // keeps the test body from running.
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
    }
    void TearDown() override {
        libfileEnd();
        fileEnd();
    }
    static double sample(const SoundSample* s, size_t i) {
        const auto* p = static_cast<const uint8_t*>(sosSampleGetData(s));
        // 8-bit data is unsigned with silence at 128, so a byte of 0 gives -1. 16-bit data is
        // signed, low byte first: the bytes 00 40 make 16384, which gives 0.5.
        if (sosSampleGetBits(s) == 8) return (p[i] - 128) / 128.0;
        return static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8)) / 32768.0;
    }
    static size_t frames(const SoundSample* s) {
        // The length is in bytes, so 1000 bytes are 1000 frames at 8 bits but 500 at 16. One
        // channel is assumed.
        return sosSampleGetLength(s) / (sosSampleGetBits(s) / 8);
    }
    // The strength of one frequency (Goertzel).
    static double strength(const SoundSample* s, double hz) {
        // A recurrence over the whole sample keeps just its last two values, and the magnitude
        // comes from those. Dividing by the frame count makes samples of different lengths
        // comparable: a full-scale sine at exactly hz gives about 0.5.
        double w = 2 * std::numbers::pi * hz / sosSampleGetRate(s), c = 2 * std::cos(w);
        double a = 0, b = 0;
        for (size_t i = 0; i < frames(s); ++i) {
            double v = sample(s, i) + c * a - b;
            b = a;
            a = v;
        }
        return std::sqrt(a * a + b * b - c * a * b) / frames(s);
    }
};

TEST_F(SoundData, EverySampleLoadsAtItsFoldersDepth) {
    struct Depth {
        const char* folder;
        int32_t rate, bits;
    } depths[] = {{"SOUND", 11025, 8}, {"SOUND16", 22050, 16}};
    for (const Depth& d : depths) {
        // Each pass goes back to homedir first, so that SOUND16 is not looked for from inside
        // SOUND.
        ASSERT_TRUE(libfileChDir(homedir) && libfileChDir(d.folder));
        for (const char* f : kFiles) {
            SoundSample* s = nullptr;
            ASSERT_TRUE(wavLoadSample(&s, f)) << d.folder << "/" << f;
            EXPECT_EQ(sosSampleGetRate(s), d.rate) << f;
            EXPECT_EQ(sosSampleGetBits(s), d.bits) << f;
            EXPECT_GT(sosSampleGetLength(s), 1000u) << f;
            wavFreeSample(s);
        }
        file_tag* t = nullptr;
        ASSERT_TRUE(libfileOpenRead(&t, "sndtweak.txt")) << d.folder;
        // Sized to the file before the exact read. The string keeps its own terminator behind the
        // text, which is what lets c_str() go to the parser.
        std::string text(static_cast<size_t>(libfileSize(t)), '\0');
        ASSERT_TRUE(libfileReadExact(t, text.data(), static_cast<uint32_t>(text.size())));
        libfileClose(t);
        const SoundTweakRow* builtin = d.bits == 8 ? g_soundTweak8 : g_soundTweak16;
        SoundTweakRow table[SOUND_TWEAK_ROWS];
        float p1 = 0, p2 = 0;
        ASSERT_TRUE(soundTweakParse(text.c_str(), builtin, table, &p1, &p2)) << d.folder;
        // Rows 1 to 9 must match the built-in table byte for byte; row 0 is left out of the
        // comparison.
        EXPECT_EQ(std::memcmp(table + 1, builtin + 1, sizeof(SoundTweakRow) * 9), 0) << d.folder;
        EXPECT_FLOAT_EQ(p1, 0.33f);
    }
    SoundSample* test = nullptr;
    ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("SOUND"));
    ASSERT_TRUE(wavLoadSample(&test, "TEST.WAV"));
    EXPECT_EQ(sosSampleGetRate(test), 11025);
    wavFreeSample(test);
}

TEST_F(SoundData, LoopsJoinAndEnginesRunOnTheirFiringFrequency) {
    ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("SOUND16"));
    // Engine pitch references 5000, 7250 and 7500 are twice the rpm of the recording; a V8
    // fires four times a turn.
    struct Engine {
        const char* file;
        double rpm;
    } engines[] = {{"englo.wav", 2500}, {"enghi.wav", 3625}, {"e1c11.wav", 3750}};
    for (const Engine& e : engines) {
        SoundSample* s = nullptr;
        ASSERT_TRUE(wavLoadSample(&s, e.file));
        // Turns per second times four: 2500 rpm gives 166.7 Hz, 3625 gives 241.7 and 3750 gives
        // 250.
        double firing = e.rpm / 60 * 4;
        // The frequency at 0.87 lies off the harmonics, so it measures the background: for
        // englo.wav, 166.7 Hz against 145 Hz. The next check does the same around the second
        // harmonic, 333.3 Hz against 311.7 Hz.
        EXPECT_GT(strength(s, firing), 5 * strength(s, firing * 0.87)) << e.file;
        EXPECT_GT(strength(s, 2 * firing), 5 * strength(s, firing * 1.87)) << e.file;
        wavFreeSample(s);
    }
    for (const char* f :
         {"englo.wav", "enghi.wav", "e1c11.wav", "skid.wav", "skid_spn.wav", "skid_sli.wav"}) {
        SoundSample* s = nullptr;
        ASSERT_TRUE(wavLoadSample(&s, f));
        // The step from the last sample to the first is no bigger than the others.
        double largest = 0;
        // Starts at 1 because i is unsigned and i - 1 would wrap at 0.
        for (size_t i = 1; i < frames(s); ++i)
            largest = std::max(largest, std::abs(sample(s, i) - sample(s, i - 1)));
        EXPECT_LE(std::abs(sample(s, 0) - sample(s, frames(s) - 1)), largest) << f;
        wavFreeSample(s);
    }
}

TEST_F(SoundData, StartUpAndARaceSessionOnTheKitsSamplesAtBothDepths) {
    for (int32_t depth : {16, 8}) {
        testHostReset();
        testHost().dirName = depth == 8 ? "SOUND" : "SOUND16";
        // Depth and folder have to agree, as the samples in each folder are stored at that
        // folder's depth.
        testHost().set(SOUND_OPT_SAMPLE_BITS, depth);
        testHost().set(SOUND_OPT_3D_BITS, 3);
        testHost().addCar(1, 1000000);
        testHost().addCar(2, 1200000, 0, 80000);
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK);
        soundDeviceReset();
        // Start-up as the shell runs it.
        testing::internal::CaptureStderr();
        // Standard output is captured for the start-up alone and thrown away. The capture of
        // standard error stays open through the whole session and is compared at the end.
        testing::internal::CaptureStdout();
        const ::testing::AssertionResult started = soundStartAsTheShell(depth);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started) << depth;
        EXPECT_TRUE(soundIsOn());
        // The 3D option is set for both depths, yet 3D comes on at 16 bits only.
        EXPECT_EQ(sound3DIsOn(), depth == 16);
        // A session: the engine revs up, a crash, then the end.
        soundHookSessionStart();
        double loudest = 0;
        for (int tick = 0; tick < 40; ++tick) {
            FieldSoundPlayer* p = fieldSoundPlayer();
            p->engineLevel[0] = 110;
            p->engineLevel[1] = 80;
            p->engineStep = 100;
            // The field is selected on even ticks only, 20 times in the 40 ticks, while the hook
            // runs on each tick.
            if (tick % 2 == 0) fieldSoundSelect(1000000, 0, 0, 0x40000000, 50000, 0);
            if (tick == 20) crashSoundPlay(127, 1100000, 0, 0);
            soundHookTick();
            // 1470 frames at 44100 Hz are a thirtieth of a second, so the session lasts about 1.3
            // seconds. The maximum is kept because single ticks may be quiet.
            loudest = std::max(loudest, probe::rms(probe::render(1470).left));
        }
        EXPECT_GT(loudest, 0.05) << depth; // heard
        EXPECT_EQ(soundEventCount(), 1);
        soundHookSessionEnd();
        // Nothing in the kit's data was refused on the way.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << depth;
        soundStopAsTheShell();
    }
}

} // namespace
