// WAV samples and clips read from generated files, and the sound tweak text.
#include "sound/sound_fixture.h"

#include <cstring>

namespace {

// Writes WAV files into the fixture's temporary SOUND folder and loads them back, comparing rate,
// depth, length and bytes with what was written, and checks that damaged files leave null pointers
// behind. The SoundTweak tests need no folder or device: they pass text straight to
// soundTweakParse and look at the table and the two scalers it was given. Their texts are built
// from kNine, a valid base of nine records that each case extends or damages in one place.
class SoundWav : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The base SetUp must come first, as it creates the folder and opens the file library.
        // Changing into SOUND here lets the tests load by bare file name.
        ASSERT_TRUE(libfileChDir(homedir));
        ASSERT_TRUE(libfileChDir("SOUND"));
    }
    // Expects the load to fail and returns what it printed to stderr, so a caller can tell which
    // stage refused the file.
    std::string loadError(const char* name) {
        testing::internal::CaptureStderr();
        SoundSample* s = nullptr;
        EXPECT_FALSE(wavLoadSample(&s, name));
        EXPECT_EQ(s, nullptr);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SoundWav, ReadsEightAndSixteenBitSamplesWithRunningIdentifiers) {
    std::vector<uint8_t> pcm8 = probe::tone(441, 11025, 8, 1000);
    std::vector<uint8_t> pcm16 = probe::tone(441, 22050, 16, 1000);
    put("SOUND/a.wav", wavFile(11025, 8, pcm8));
    put("SOUND/b.wav", wavFile(22050, 16, pcm16));
    SoundSample *a = nullptr, *b = nullptr, *again = nullptr;
    ASSERT_TRUE(wavLoadSample(&a, "A.WAV")); // names ignore case
    ASSERT_TRUE(wavLoadSample(&b, "b.wav"));
    ASSERT_TRUE(wavLoadSample(&again, "b.wav"));
    EXPECT_EQ(sosSampleGetRate(a), 11025);
    EXPECT_EQ(sosSampleGetBits(a), 8);
    ASSERT_EQ(sosSampleGetLength(a), pcm8.size());
    EXPECT_EQ(std::memcmp(sosSampleGetData(a), pcm8.data(), pcm8.size()), 0);
    EXPECT_EQ(sosSampleGetRate(b), 22050);
    EXPECT_EQ(sosSampleGetBits(b), 16);
    EXPECT_EQ(sosSampleGetLength(b), pcm16.size());
    // Only the step between identifiers is checked, since the starting value depends on what was
    // loaded earlier in the process.
    EXPECT_EQ(b->description->identifier, a->description->identifier + 1);
    EXPECT_EQ(again->description->identifier, b->description->identifier + 1);
    EXPECT_NE(sosSampleGetData(again), sosSampleGetData(b)); // independent copies
    wavFreeSample(a);
    wavFreeSample(b);
    wavFreeSample(again);
}

TEST_F(SoundWav, DamagedFilesFailWithNothingLeftAllocated) {
    std::string good = wavFile(11025, 8, std::vector<uint8_t>(100, 128));
    // 30 bytes end inside the 44-byte header, so the failure comes before any sample data is read.
    put("SOUND/short.wav", good.substr(0, 30));
    put("SOUND/long.wav", wavFile(11025, 8, std::vector<uint8_t>(100, 128), 5000));
    // The largest lengths must stay positive as int32_t, because wavFile takes a negative length
    // field to mean the real size.
    put("SOUND/huge.wav", wavFile(11025, 8, std::vector<uint8_t>(100, 128), 0x7FFFFFF0));
    EXPECT_NE(loadError("missing.wav").find("Unable to open wav file"), std::string::npos);
    EXPECT_NE(loadError("short.wav").find("Unable to read header of wav file"), std::string::npos);
    // The length field may not reach past the file: no allocation of its size is tried.
    EXPECT_NE(loadError("long.wav").find("Unable to read sample data from wav file"),
              std::string::npos);
    EXPECT_NE(loadError("huge.wav").find("Unable to read sample data from wav file"),
              std::string::npos);
}

TEST_F(SoundWav, ClipsLoadAndAFailedClipPointsAtNothing) {
    std::vector<uint8_t> pcm = probe::tone(441, 11025, 8, 500);
    put("SOUND/clip.wav", wavFile(11025, 8, pcm));
    put("SOUND/bad.wav", wavFile(11025, 8, pcm, 900));
    // The clip starts with a bogus pointer and length, so a null afterwards proves that the failed
    // load cleared it.
    SpccClip clip{reinterpret_cast<void*>(1), 99};
    uint32_t length = 0;
    EXPECT_FALSE(wavLoadData(&clip, &length, "nothere.wav"));
    EXPECT_EQ(clip.data, nullptr);
    ASSERT_TRUE(wavLoadData(&clip, &length, "clip.wav"));
    EXPECT_EQ(length, pcm.size());
    EXPECT_EQ(clip.length, pcm.size());
    EXPECT_EQ(std::memcmp(clip.data, pcm.data(), pcm.size()), 0);
    wavFreeClip(clip.data);
    testing::internal::CaptureStderr();
    // clip still holds the pointer freed above, so this failure also has to replace a stale
    // address and length.
    EXPECT_FALSE(wavLoadData(&clip, &length, "bad.wav"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clip.data, nullptr);
    EXPECT_EQ(clip.length, 0u);
    wavFreeClip(nullptr);
}

// ---- "sndtweak.txt" ----

const char* const kNine = "0.5 4000 2.0 3.0\n"
                          "0.6 -1 1.0 1.0\n"
                          "0.7 9000 1.0 1.0  # a comment after a record\n"
                          "# a comment line\n"
                          "0.8 9000 -1.0 -1.0\n"
                          "0.8 6000 -1.0 -1.0\n"
                          "0.9 7000 -1.0 -1.0\n"
                          "1.0 -1 -1.0 -1.0\n"
                          "0.5 -1 -1.0 -1.0\n"
                          "1.0 -1 -1.0 -1.0\n";

struct TweakCase {
    const char* what;
    std::string text;
    bool accepted;
};

TEST(SoundTweak, AcceptsOrRejectsTheWholeFile) {
    std::string nine = kNine;
    // Edits a copy, so every case starts from the intact text. The searched text must occur in it,
    // or replace throws.
    auto replaceFirst = [&nine](const char* from, const char* to) {
        std::string t = nine;
        t.replace(t.find(from), std::strlen(from), to);
        return t;
    };
    // Each rejected case breaks a single rule, so a wrong verdict points at that rule.
    const TweakCase cases[] = {
        {"nine records", nine, true},
        {"with scalers", nine + "P1_Scaler 0.5\np2_scaler 0.25\n", true},
        {"fourth number 0", replaceFirst("2.0 3.0", "2.0 0"), false},
        {"text after a record", replaceFirst("2.0 3.0", "2.0 3.0 extra"), false},
        {"volume 0", replaceFirst("0.5 4000", "0 4000"), false},
        {"volume above 1", replaceFirst("0.5 4000", "1.5 4000"), false},
        {"pitch 0", replaceFirst("0.5 4000", "0.5 0"), false},
        {"pitch -2", replaceFirst("0.5 4000", "0.5 -2"), false},
        {"not a number", replaceFirst("0.5 4000", "0.5 fast"), false},
        {"three words", replaceFirst("2.0 3.0", "2.0"), false},
        {"eight records", nine.substr(0, nine.rfind("1.0 -1 -1.0 -1.0")), false},
        {"empty", "", false},
    };
    for (const TweakCase& c : cases) {
        SoundTweakRow table[SOUND_TWEAK_ROWS];
        // Starting from the defaults lets the byte comparison below catch a parser that stores
        // some rows before it rejects the file.
        std::memcpy(table, g_soundTweak16, sizeof table);
        float p1 = 0.33f, p2 = 0.33f;
        EXPECT_EQ(soundTweakParse(c.text.c_str(), g_soundTweak16, table, &p1, &p2), c.accepted)
            << c.what;
        if (!c.accepted) {
            EXPECT_EQ(std::memcmp(table, g_soundTweak16, sizeof table), 0) << c.what;
        }
    }
}

TEST(SoundTweak, ValuesLandInTheirRowsAndMinusOneKeepsThePitch) {
    // The table starts zeroed rather than with the defaults, so the pitch expected in row 2 has to
    // be copied in from g_soundTweak8 for the -1 record.
    SoundTweakRow table[SOUND_TWEAK_ROWS] = {};
    float p1 = 0.33f, p2 = 0.33f;
    std::string text = std::string(kNine) + "P1_Scaler 0.5\nP2_Scaler 0.25\n";
    ASSERT_TRUE(soundTweakParse(text.c_str(), g_soundTweak8, table, &p1, &p2));
    EXPECT_FLOAT_EQ(table[1].volumeScale, 0.5f);
    EXPECT_EQ(table[1].pitchReference, 4000);
    EXPECT_FLOAT_EQ(table[1].param3D1, 2.0f);
    EXPECT_FLOAT_EQ(table[1].param3D2, 3.0f);
    EXPECT_EQ(table[2].pitchReference, g_soundTweak8[2].pitchReference);
    EXPECT_FLOAT_EQ(table[8].volumeScale, 0.5f);
    EXPECT_FLOAT_EQ(p1, 0.5f);
    EXPECT_FLOAT_EQ(p2, 0.25f);
    // Misnamed scalers are left alone.
    p1 = p2 = 0.33f;
    // The names are valid but in swapped order. Neither value is taken, yet the file as a whole is
    // still accepted.
    text = std::string(kNine) + "P2_Scaler 0.5\nP1_Scaler 0.25\n";
    ASSERT_TRUE(soundTweakParse(text.c_str(), g_soundTweak8, table, &p1, &p2));
    EXPECT_FLOAT_EQ(p1, 0.33f);
    EXPECT_FLOAT_EQ(p2, 0.33f);
}

TEST(SoundTweak, ScalersTheCarBoxesCannotTakeAreLeftAlone) {
    // Covers finite values far out of range as well as nan, which makes every ordered comparison
    // false and so slips past a check that only asks whether a value is too large or too small.
    for (const char* value : {"1e30", "-1e30", "nan", "inf"}) {
        SoundTweakRow table[SOUND_TWEAK_ROWS] = {};
        float p1 = 0.33f, p2 = 0.33f;
        std::string text = std::string(kNine) + "P1_Scaler " + value + "\nP2_Scaler 0.5\n";
        ASSERT_TRUE(soundTweakParse(text.c_str(), g_soundTweak8, table, &p1, &p2)) << value;
        EXPECT_FLOAT_EQ(p1, 0.33f) << value;
        // A refused first scaler does not stop the second from being read.
        EXPECT_FLOAT_EQ(p2, 0.5f) << value;
    }
}

} // namespace
