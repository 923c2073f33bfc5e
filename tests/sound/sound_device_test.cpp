// The sound device and the sample interface: opening at both depths, the failures that leave
// it closed, the conversion tables, and the handle layer.
#include "sound/sound_fixture.h"

#include <fstream>
#include <sstream>

namespace {

// Reads the whole log in one go; a log that cannot be opened gives an empty string, so a search in
// it finds nothing.
std::string logText(const std::filesystem::path& home) {
    std::ifstream in(home / "sorvik.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The result is the mean of the two 16-bit halves, held to 0x7FFF: 0x00001234 gives 0x1234 / 2 =
// 0x091A, and 0x80008000 is cut from 0x8000. The warning comes when the high half is zero and the
// low half is not, so complete silence passes without one.
TEST(SoundTables, PackedVolumesBecomeOneDriverVolume) {
    struct Case {
        uint32_t packed;
        int32_t volume;
        bool warns;
    } cases[] = {{0x00001234, 0x091A, true},
                 {0x7FFF7FFF, 0x7FFF, false},
                 {0x80008000, 0x7FFF, false},
                 {0x40000000, 0x2000, false},
                 {0, 0, false}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(soundPackedVolume(c.packed), c.volume) << std::hex << c.packed;
        bool warned = testing::internal::GetCapturedStderr().find(
                          "Sound Warning - left channel volume is zero.") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << std::hex << c.packed;
    }
}

// One table of 129 steps serves both pan and volume. The anchors fix its shape, and the loop after
// them makes sure that it never falls between them.
TEST(SoundTables, PansAndVolumesBecomeAttenuations) {
    struct Case {
        int index;
        int32_t value;
    } anchors[] = {{0, 0}, {16, 7}, {64, 181}, {96, 725}, {120, 2900}, {127, 8881}, {128, 10000}};
    for (const Case& c : anchors) EXPECT_EQ(soundAttenuation(c.index), c.value) << c.index;
    for (int i = 1; i <= 128; ++i) EXPECT_GE(soundAttenuation(i), soundAttenuation(i - 1));
    EXPECT_EQ(soundPanToDriver(0x8000), 0);
    // The index is the distance from the centre 0x8000 divided by 256. Pan 0 is 0x8000 away and
    // reaches index 128, but 0xFFFF is only 0x7FFF away and stops at index 127, so the two ends
    // differ: -10000 against 8881.
    EXPECT_EQ(soundPanToDriver(0), -10000);
    EXPECT_EQ(soundPanToDriver(0xFFFF), 8881);
    EXPECT_EQ(soundPanToDriver(0x9000), 7); // d = 16
    EXPECT_EQ(soundVolumeToDriver(0x7FFF), 0);
    EXPECT_EQ(soundVolumeToDriver(0), -10000);
    for (int32_t v = 0x100; v <= 0x7FFF; v += 0x100)
        EXPECT_GE(soundVolumeToDriver(v), soundVolumeToDriver(v - 0x100));
}

// The table runs from -1 to 12, so a negative code has a text of its own, and 13 checks the first
// code past the end.
TEST(SoundTables, ErrorTexts) {
    EXPECT_STREQ(sosErrorText(-1), "No sound channel available");
    EXPECT_STREQ(sosErrorText(0), "No error");
    EXPECT_STREQ(sosErrorText(12), "Error during sound frequency adjustment");
    EXPECT_STREQ(sosErrorText(13), "Unknown error in sound system");
}

using SoundDevice = SoundTest;

// The device's progress lines go to the log; standard output is the player's.
TEST_F(SoundDevice, OpensEitherDriverByDepth) {
    testing::internal::CaptureStdout();
    open(16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string out = logged();
    EXPECT_NE(out.find("Digital Sound\nPort 0  IRQ 0  DMA 0\nConfirmed with"), std::string::npos);
    EXPECT_EQ(soundDriverMode(), 1);
    EXPECT_EQ(soundDriverRate(), 22050);
    EXPECT_TRUE(sound3DEnable());
    EXPECT_TRUE(sound3DIsOn());
    sound3DDisable();
    EXPECT_FALSE(sound3DIsOn());
    soundDeviceClose();
    EXPECT_EQ(soundDriverHandle(), 0);
    EXPECT_TRUE(soundIsOn()); // the opened flag outlives the close
    // Clears the state that outlived the close, so that the 8-bit open starts afresh.
    soundDeviceReset();
    open(8);
    EXPECT_EQ(soundDriverMode(), 0);
    EXPECT_EQ(soundDriverRate(), 11025);
    EXPECT_FALSE(sound3DEnable()); // the 3D driver is not open on the 8-bit path
}

TEST_F(SoundDevice, AnOddDepthFailsAndTheDeviceStaysOffForTheRun) {
    soundDeviceInit(12, 8);
    std::string out = logged();
    EXPECT_FALSE(soundIsOn());
    EXPECT_NE(out.find("Digital Sound Device Initialization Error : Sound system initialization "
                       "error\nUnable to init sound effects system."),
              std::string::npos);
    // 16 is a valid depth, but no reset came between: the first failure is remembered and this
    // call opens nothing.
    soundDeviceInit(16, 8);
    EXPECT_FALSE(soundIsOn());
    EXPECT_EQ(audioOutputModeInUse(), -1);
}

TEST_F(SoundDevice, AFailedCapabilityQueryClosesTheDriverAndReportsFailure) {
    for (const char* call : {"spatialGetCaps", "mixGetCaps"}) {
        soundDeviceReset();
        audioFailNext(call);
        // The log keeps growing over both rounds. Cutting it at its earlier length keeps the first
        // round's error from satisfying the second round's check.
        const size_t before = logged().size();
        // The first letter of the call picks the driver that makes it: spatialGetCaps belongs to
        // the 16-bit path, mixGetCaps to the 8-bit one.
        soundDeviceInit(call[0] == 's' ? 16 : 8, 8);
        std::string out = logged().substr(before);
        EXPECT_FALSE(soundIsOn()) << call;
        EXPECT_EQ(soundDriverHandle(), 0) << call;
        EXPECT_EQ(audioOutputModeInUse(), -1) << call; // the driver was closed
        EXPECT_NE(out.find("Error getting sound output device capabilities"), std::string::npos);
        // This failure has its own message; the general one belongs to a refused depth, as in the
        // test before.
        EXPECT_EQ(out.find("Unable to init sound effects system"), std::string::npos);
    }
}

TEST_F(SoundDevice, EightBitPathThatFailedToOpenAnswersNothingDone) {
    audioFailNext("mixListenerGet");
    testing::internal::CaptureStderr();
    soundDeviceInit(8, 8);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Direct Sound 3D listener creation failed"),
        std::string::npos);
    EXPECT_FALSE(soundIsOn());
    EXPECT_EQ(audioOutputModeInUse(), -1); // what was made was released
    // With no driver open the count is a plain zero and not an error code.
    EXPECT_EQ(sosDIGISamplesPlaying(1), 0);
}

// At file scope because the end callback is a bare function pointer and can capture nothing.
int endCalls = 0;
void countEnd(_SOS_SAMPLE*) {
    ++endCalls;
}

// No device is opened here, so everything checked is the handle's own state. Settings must be
// stored in it without a driver, and a start has to fail in an orderly way.
TEST_F(SoundDevice, HandleLayerWithoutADriverSignalsTheEndAtOnce) {
    uint8_t data[64] = {};
    SoundSample* s = nullptr;
    ASSERT_TRUE(sosSampleCreate(&s, 7, data, sizeof data, 11025, 8, 0));
    EXPECT_EQ(s->description->identifier, 7);
    EXPECT_EQ(s->description->flags & SOS_FLAG_LOOP, 0u);
    endCalls = 0;
    sosSampleOnEnd(s, countEnd);
    EXPECT_FALSE(sosSampleStart(s));
    // The start returns false but still calls the end function, so a caller waiting for the end is
    // not left waiting.
    EXPECT_EQ(endCalls, 1);
    sosSampleOnEnd(s, nullptr);
    EXPECT_FALSE(sosSampleStart(s));
    // Without an end function the failed start writes this line to the log in place of the call.
    EXPECT_NE(logText(home).find("NULL SAMPLE FUNCTION - PUNT\n"), std::string::npos);
    // A loop count of -1 sets the flag that the 0 given at creation left clear.
    sosSampleSetLoop(s, -1);
    EXPECT_NE(s->description->flags & SOS_FLAG_LOOP, 0u);
    EXPECT_EQ(s->description->endFunction, nullptr);
    sosSampleSet3D(s, 10, 20);
    EXPECT_TRUE(s->is3D && s->minDistance == 10 && s->maxDistance == 20);
    sosSampleSet2D(s);
    EXPECT_TRUE(!s->is3D && s->minDistance == 0 && s->maxDistance == 0);
    EXPECT_EQ(sosDIGISampleStop(1, 0), SOS_INVALID_HANDLE);
    sosSampleFree(s);
}

} // namespace
