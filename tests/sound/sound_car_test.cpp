// Car and race sounds: loading, the hooks at session begin and end, the tick's rates and
// volumes, the tweak file, the sound geometry, effects, and sound events.
#include "sound/sound_fixture.h"
#include "core/core_text.h"

#include <fstream>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// Runs the car sound code on generated tones and checks what reaches the audio driver. The fixture
// writes a file under each name the loaders ask for, startUp loads the sounds, and the tests then
// drive the session hooks and the tick by hand. Results are read from the driver's source behind a
// sample, from the calls recorded between audioRecordBegin and audioRecordEnd, and from g_carSound
// and g_fieldSound, which the fixtures share with the code under test. Options are set before
// soundHookSessionStart, because a session takes its channel count when it begins.
const char* const kCarFiles[] = {"englo.wav",    "enghi.wav",    "skid.wav",
                                 "skid_spn.wav", "skid_sli.wav", "e1c11.wav"};
const char* const kEffectFiles[] = {"crash1.wav",  "crash2.wav",  "crash3.wav",  "crash4.wav",
                                    "crash5.wav",  "crash6.wav",  "airwrch.wav", "cartap.wav",
                                    "gearsh1.wav", "gearsh2.wav", "hammer.wav",  "jigsaw.wav",
                                    "tirejack.wav"};

class CarSound : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        for (const char* folder : {"SOUND", "SOUND16"}) {
            // Index 5 is the terminator of "SOUND" but the '1' of "SOUND16", so the first folder
            // gets 8-bit files at 11025 Hz and the second 16-bit files at 22050 Hz.
            bool eight = folder[5] == '\0';
            uint32_t rate = eight ? 11025 : 22050, bits = eight ? 8 : 16;
            std::string wav = wavFile(rate, bits, probe::tone(441, rate, bits, rate / 2));
            for (const char* f : kCarFiles) put(std::string(folder) + "/" + f, wav);
            for (const char* f : kEffectFiles) put(std::string(folder) + "/" + f, wav);
        }
        // The voice clips' stand-in: every clip of the base set falls back to it.
        put("SOUND/TEST.WAV", wavFile(11025, 8, probe::tone(441, 11025, 8, 2205)));
    }
    // Start-up as the shell runs it.
    void startUp(int32_t depth, int32_t bits3D) {
        testHost().set(SOUND_OPT_3D_BITS, bits3D);
        open(depth);
        if (bits3D) sound3DEnable();
        ASSERT_TRUE(appSoundOpen());
        ASSERT_TRUE(carSoundsLoad());
        ASSERT_TRUE(soundEventsReset());
        // Going through homedir first makes the change of directory independent of where the loads
        // above left the current one.
        ASSERT_TRUE(libfileChDir(homedir) && libfileChDir(soundHostDirName()));
        for (int id = SOUND_EFFECT_FIRST; id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT; ++id)
            ASSERT_TRUE(soundEffectLoad(id));
        carSoundInstallCallbacks();
        if (bits3D)
            carSoundEnable3D();
        else
            carSoundDisable3D();
    }
    // The driver's source is found through driverSample, which is 0 for a sample that is not
    // started, so this is meant for samples already playing.
    static const sndSource* slot(const SoundSample* s) { return soundA3D().Slot(s->driverSample); }
    std::string log() {
        std::ifstream in(home / "sorvik.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(CarSound, LoadsTheCarSamplesAndTheOpponentCopies) {
    startUp(16, 0);
    const CarSoundState& c = g_carSound;
    struct Case {
        SoundSample* s;
        int32_t type;
        bool is3D;
    } cases[] = {{c.engineLow, 1, false}, {c.engineHigh, 2, false}, {c.squeal, 3, false},
                 {c.wheelSpin, 4, false}, {c.slide, 5, false},      {c.opponent[0], 6, true}};
    for (const Case& k : cases) {
        ASSERT_NE(k.s, nullptr);
        EXPECT_EQ(k.s->sampleType, k.type);
        EXPECT_EQ(k.s->is3D != 0, k.is3D) << k.type;
        EXPECT_EQ(k.s->description->loopCount, -1);
        EXPECT_NE(k.s->description->flags & SOS_FLAG_LOOP, 0u);
    }
    // The loop starts at 1 because opponent[0] holds the sound data and the other six point to the
    // same data. Their identifiers run from 35 for k = 1 to 40 for k = 6.
    for (int k = 1; k < 7; ++k) {
        ASSERT_NE(c.opponent[k], nullptr);
        EXPECT_EQ(c.opponent[k]->description->identifier, 34 + k);
        EXPECT_EQ(sosSampleGetData(c.opponent[k]), sosSampleGetData(c.opponent[0]));
        EXPECT_EQ(c.opponent[k]->minDistance, 60000);
        EXPECT_EQ(c.opponent[k]->maxDistance, 12000000);
    }
    // Effect ids count up from 0x3000. The first six, up to 0x3005, are crashes with their own
    // type. The thirteenth is 0x300C, so 0x300D and 0x2FFF lie just outside the table at either
    // end.
    EXPECT_EQ(soundEffectSample(0x3005)->sampleType, SOUND_TYPE_CRASH);
    EXPECT_EQ(soundEffectSample(0x3006)->sampleType, SOUND_TYPE_EFFECT);
    EXPECT_FALSE(soundEffectLoad(0x300D)); // beyond the table
    EXPECT_FALSE(soundEffectLoad(0x2FFF));
}

TEST_F(CarSound, AMissingFileFailsTheLoadAndFreesWhatCameBefore) {
    // Only the 16-bit copy is removed, since open(16) makes the load read from SOUND16. The test
    // calls open and carSoundsLoad itself because startUp asserts that the load succeeds.
    std::filesystem::remove(home / "SOUND16" / "skid.wav");
    open(16);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(carSoundsLoad());
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Could not load wav file for SAMPLE_SKID"),
        std::string::npos);
    const CarSoundState& c = g_carSound;
    // After a failed load every one of these pointers must be null again, including those of
    // samples that come before the missing one, so that a null check is enough to tell that
    // nothing is loaded.
    EXPECT_TRUE(!c.engineLow && !c.engineHigh && !c.wheelSpin && !c.slide && !c.squeal);
    testHost().dirName = "NOSUCH";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(carSoundsLoad());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't find SOUND directory."),
              std::string::npos);
}

TEST_F(CarSound, WithoutADeviceNothingLoadsAndNoHookIsInstalled) {
    // With no device opened the load still reports success but leaves the samples null. A caller
    // therefore can't take a true result as proof that samples exist.
    EXPECT_TRUE(carSoundsLoad());
    EXPECT_EQ(g_carSound.engineLow, nullptr);
    carSoundInstallCallbacks();
    soundHookSessionStart(); // nothing installed: nothing happens
    EXPECT_FALSE(g_carSound.sessionRunning);
    EXPECT_FALSE(soundEffectPlay(0x3000, 127, 0, 0));
}

TEST_F(CarSound, SessionBeginStartsTheLoopsInOrderAndSessionEndStopsThemInReverse) {
    startUp(16, 0);
    testHost().set(SOUND_OPT_OPP_CHANNELS, 3);
    audioRecordBegin();
    soundHookSessionStart();
    std::vector<AudioCall> begin = calls(audioRecordEnd(), "spatialSourceCreate");
    EXPECT_TRUE(g_carSound.sessionRunning);
    const CarSoundState& c = g_carSound;
    // Five player loops plus the three opponents set by the option make eight. The driver numbers
    // them from 1 in the order they start, which is why position i must hold driver sample i + 1.
    std::vector<SoundSample*> order = {c.engineLow, c.engineHigh,  c.squeal,      c.wheelSpin,
                                       c.slide,     c.opponent[0], c.opponent[1], c.opponent[2]};
    ASSERT_EQ(begin.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->driverSample, int(i) + 1);
    audioRecordBegin();
    soundHookSessionEnd();
    std::vector<AudioCall> end = calls(audioRecordEnd(), "spatialSourceRelease");
    ASSERT_EQ(end.size(), order.size());
    const int expected[] = {7, 6, 5, 4, 3, 2, 1, 0}; // opponents, then slide down to engine low
    // Releases are matched to creations by the recorded object, so the order is proved on the
    // sources themselves. The first release, for example, must be begin[7], the source of
    // opponent[2].
    for (size_t i = 0; i < end.size(); ++i)
        EXPECT_EQ(end[i].object, begin[expected[i]].object) << i;
    EXPECT_FALSE(g_carSound.sessionRunning);
}

TEST_F(CarSound, OptionsAboveSevenChannelsAreKeptToTheSevenSamples) {
    startUp(16, 0);
    testHost().set(SOUND_OPT_OPP_CHANNELS, 12);
    soundHookSessionStart();
    EXPECT_EQ(g_carSound.channels, 7);
    EXPECT_EQ(g_fieldSound.channels, 7);
    soundHookTick();
    // The session is ended before the option changes, because the channel count is read only when
    // the next one begins.
    soundHookSessionEnd();
    testHost().set(SOUND_OPT_OPP_CHANNELS, 0);
    soundHookSessionStart();
    EXPECT_EQ(g_carSound.channels, 0);
    EXPECT_EQ(g_carSound.opponent[0]->driverSample, 0); // no opponent engine at all
}

TEST_F(CarSound, TheTickTurnsPitchesAndLevelsIntoRatesAndVolumes) {
    startUp(16, 0);
    soundHookSessionStart();
    // The low engine divides the pitch by 5000 and the high one by 7250. Pitches under 2000 count
    // as 2000, so 1000 gives 0.4 and about 0.28. Ratios stop at 2.0, so 25000 gives 2.0 for both
    // instead of 5.0 and 3.45.
    struct Case {
        int16_t pitch;
        double low, high; // pitch ratios of the two engine samples
    } cases[] = {{5000, 1.0, 5000.0 / 7250},
                 {25000, 2.0, 2.0},
                 {1000, 0.4, 2000.0 / 7250},
                 {7250, 1.45, 1.0}};
    FieldSoundPlayer& p = g_fieldSoundPlayer;
    p.engineLevel[0] = 100;
    p.engineLevel[1] = 64;
    p.tyreLevel[0] = 127;
    for (const Case& c : cases) {
        p.enginePitch = c.pitch;
        p.engineStep = 0;
        carSoundTick();
        EXPECT_NEAR(slot(g_carSound.engineLow)->pitch, c.low, 1e-3) << c.pitch;
        EXPECT_NEAR(slot(g_carSound.engineHigh)->pitch, c.high, 1e-3) << c.pitch;
    }
    // Levels are multiplied by 256 and taken over 32767: 100 becomes 25600, a gain of about 0.78,
    // and 127 becomes 32512, about 0.99, just short of full.
    EXPECT_NEAR(slot(g_carSound.engineLow)->gain, 100 * 256 / 32767.0, 1e-6);
    EXPECT_NEAR(slot(g_carSound.engineHigh)->gain, 64 * 256 / 32767.0, 1e-6);
    EXPECT_NEAR(slot(g_carSound.squeal)->gain, 127 * 256 / 32767.0, 1e-6);
    EXPECT_NEAR(slot(g_carSound.squeal)->pitch, 8192.0 / 9750, 1e-3);
    // A channel without a car is silent; one with a car plays at full volume.
    g_fieldSound.channel[0].car = 5;
    carSoundTick();
    EXPECT_DOUBLE_EQ(slot(g_carSound.opponent[0])->gain, 1.0);
    EXPECT_DOUBLE_EQ(slot(g_carSound.opponent[1])->gain, 0.0);
    // A host's qualifying places no opponent.
    testHost().netRole = 1;
    // Channel 0 still holds car 5 here, so the silence that follows comes from the qualifying
    // state and not from an empty channel.
    testHost().qualifying = true;
    carSoundTick();
    EXPECT_DOUBLE_EQ(slot(g_carSound.opponent[0])->gain, 0.0);
}

TEST_F(CarSound, EightBitOpponentsIdleQuieter) {
    startUp(8, 0);
    testHost().set(SOUND_OPT_OPP_CHANNELS, 1); // its volume is the tick's last
    soundHookSessionStart();
    soundMasterVolume(0x7FFF);
    // Records a single tick and returns the last volume sent to the driver. The result 1 marks a
    // tick that sent none.
    auto volumeOf = [](int32_t pitch) {
        g_fieldSound.channel[0].car = 5;
        g_fieldSound.channel[0].pitch = pitch;
        audioRecordBegin();
        carSoundTick();
        std::vector<AudioCall> v = calls(audioRecordEnd(), "mixBufferSetVolume");
        return v.empty() ? 1 : static_cast<int32_t>(v.back().value[0]);
    };
    // Type volume 75 %, the 8-bit row's scale 0.95, master full.
    double scale = (75 * 0x7FFF / 100) / 32767.0 * double(0.95f);
    // The scale is 24575 / 32767 * 0.95, about 0.712. At pitch 2000 the opponent starts from
    // 13106, about two fifths of full, and ends at 9337. At 2026 it starts from 0x7FFF and ends at
    // 23346, so the change lies between these two pitches.
    EXPECT_EQ(volumeOf(2000), soundVolumeToDriver(static_cast<int32_t>(scale * 13106)));
    EXPECT_EQ(volumeOf(2026), soundVolumeToDriver(static_cast<int32_t>(scale * 0x7FFF)));
}

TEST_F(CarSound, ATweakFileIsReadAtEverySessionBegin) {
    startUp(16, 0);
    std::string rows = "0.5 4000 1 1\n";
    for (int i = 0; i < 8; ++i) rows += "1.0 -1 -1 -1\n";
    put("SOUND16/sndtweak.txt", rows);
    soundHookSessionStart();
    g_fieldSoundPlayer.enginePitch = 8000;
    carSoundTick();
    // The first row belongs to sample type 1, the low engine. Its reference of 4000 replaces 5000,
    // so a pitch of 8000 plays at 8000 / 4000 = 2.0.
    EXPECT_NEAR(slot(g_carSound.engineLow)->pitch, 2.0, 1e-6);
    EXPECT_EQ(g_carSound.tweak[2].pitchReference, 7250); // -1 kept the built-in value
    EXPECT_FLOAT_EQ(soundA3D().TypeParams(1).volumeScale, 0.5f);
    soundHookSessionEnd();
    put("SOUND16/sndtweak.txt", "0.5 4000 1 0\n");
    testing::internal::CaptureStderr();
    soundHookSessionStart();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error parsing sound tweak text file"),
              std::string::npos);
    // A file that fails to parse leaves the built-in 5000 and 0.95. Neither its own row nor the
    // values of the session before survive.
    EXPECT_EQ(g_carSound.tweak[1].pitchReference, 5000);
    EXPECT_FLOAT_EQ(soundA3D().TypeParams(1).volumeScale, 0.95f);
}

// Adds cars and a moving listener to the loaded sounds, so that the tick has car boxes and track
// walls to build.
class CarGeometry : public CarSound {
protected:
    // A session with three opponents around the player in section 3.
    void race(int32_t bits3D, int32_t distance) {
        startUp(16, bits3D);
        testHost().set(SOUND_OPT_OPP_CHANNELS, 4);
        // Slot 1 is the player, which move puts back at the given distance, so four cars make
        // three opponents. From 3100000 they stand at 3180000, 3220000 and 3260000.
        for (int32_t slot = 1; slot <= 4; ++slot) testHost().addCar(slot, distance + slot * 40000);
        soundHookSessionStart();
        move(distance);
    }
    // The selection comes before the tick because the tick works from the channels and listener
    // position that fieldSoundSelect has just set.
    void move(int32_t distance) {
        testHost().car(1)->distance = distance;
        fieldSoundSelect(distance, 0, 0, 0, 0, 0);
        carSoundTick();
    }
    static size_t polygons(int32_t list) {
        const sndGeomPolyList* l = soundA3D().Geometry()->List(list);
        // A list that was not built counts as 0, the same as one that is empty.
        return l ? l->polygons.size() : 0;
    }
};

TEST_F(CarGeometry, OptionBitsChooseCarBoxesAndTrackWalls) {
    race(3, 3100000);
    ASSERT_TRUE(sound3DIsOn());
    const CarSoundState& c = g_carSound;
    ASSERT_TRUE(c.carList && c.wallList[0] && c.wallList[1]);
    EXPECT_EQ(polygons(c.carList), 3u * 8); // three opponents, eight faces each
    EXPECT_EQ(c.wallSection[0], 3);
    EXPECT_EQ(c.wallSection[1], 2);          // the first half of section 3: its predecessor
    EXPECT_EQ(polygons(c.wallList[0]), 2u);  // a straight: one piece, two walls
    EXPECT_EQ(polygons(c.wallList[1]), 10u); // the curve: five pieces
    // The option is a set of bits: 1 asks for car boxes and 2 for walls. A change made in
    // g_carSound takes effect at the next tick, without a new session.
    g_carSound.option3D = 1;
    carSoundTick();
    EXPECT_EQ(polygons(c.carList), 24u);
    EXPECT_EQ(polygons(c.wallList[0]) + polygons(c.wallList[1]), 0u);
    g_carSound.option3D = 0;
    audioRecordBegin();
    carSoundTick();
    EXPECT_TRUE(calls(audioRecordEnd(), "spatialGeomVertex").empty());
}

TEST_F(CarGeometry, AReplayCarBeyondReachHasNoBox) {
    startUp(16, 1);
    testHost().set(SOUND_OPT_OPP_CHANNELS, 2);
    // The far car is 13000000 ahead of the listener, beyond the 12000000 maximum distance of the
    // opponent samples. On a track this long the other way round is 17000000, so it isn't nearer
    // from behind.
    testHost().trackLength = 30000000;
    soundHookSessionStart();
    const FieldSoundReplayCar cars[] = {
        {1, 1000000, 0, 0, 0}, {2, 1100000, 0, 0, 0}, {3, 14000000, 0, 0, 0}};
    fieldSoundSelectReplay(cars, 3, 0, 1000000, 0, 180000, 0, 0, 0, true);
    ASSERT_EQ(g_fieldSound.channel[1].car, 3);
    // The far car keeps its channel and only its position says it is out of reach, so a box can't
    // be decided by the car number alone.
    ASSERT_EQ(g_fieldSound.channel[1].position.x, FIELD_NOWHERE);
    carSoundTick();
    EXPECT_EQ(polygons(g_carSound.carList), 8u); // the near car's box only
}

TEST_F(CarGeometry, TheWallPairFollowsTheListener) {
    race(2, 3100000);
    CarSoundState& c = g_carSound;
    int32_t list3 = c.wallList[0];
    move(3700000); // the second half: section 4 replaces section 2
    EXPECT_EQ(c.wallSection[0], 3);
    EXPECT_EQ(c.wallSection[1], 4);
    EXPECT_EQ(c.wallList[0], list3);
    // wallId staying the same across the next move shows that the swap made no new list.
    int32_t id = c.wallId;
    move(4100000); // into section 4: the lists swap, nothing is rebuilt
    EXPECT_EQ(c.wallSection[0], 4);
    EXPECT_EQ(c.wallSection[1], 3);
    EXPECT_EQ(c.wallList[1], list3);
    EXPECT_EQ(c.wallId, id);
    move(7100000); // a jump: both rebuilt, logged
    EXPECT_EQ(c.wallSection[0], 7);
    EXPECT_EQ(c.wallSection[1], 6);
    EXPECT_NE(log().find("Sound: track wall geometry needs recomputation. #2\n"),
              std::string::npos);
}

TEST_F(CarSound, EffectsStartFlatOrArePlacedOnTheTrack) {
    startUp(16, 0);
    testing::internal::CaptureStderr();
    soundEffectFree(0x3006);
    EXPECT_FALSE(soundEffectStart(0x3006, 0x7FFF));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("don't have sound effect in memory"),
              std::string::npos);
    ASSERT_TRUE(soundEffectStart(0x3008, 0x5FFF));
    const sndSource* s = slot(soundEffectSample(0x3008));
    EXPECT_FALSE(s->is3D);
    EXPECT_NEAR(s->gain, 0x5FFF / 32767.0, 1e-6);
    // Centre pan is not quite even: the left side is exactly 1.0 and the right is 32767 / 32768.
    EXPECT_DOUBLE_EQ(s->panLeft, 1.0);
    EXPECT_NEAR(s->panRight, 0x7FFF / 32768.0, 1e-9);
    // There are 19685 track units to a metre, so 196850 becomes x = 10 and -393700 becomes z = 20
    // after the change of sign. The 5 passed here does not show in the gain, which stays 1.0 for a
    // placed effect.
    ASSERT_TRUE(soundEffectPlay(0x3002, 5, 196850, -393700));
    s = slot(soundEffectSample(0x3002));
    EXPECT_TRUE(s->is3D);
    EXPECT_DOUBLE_EQ(s->gain, 1.0);
    // Metres in the driver's axes: x, then height (four feet), then -y.
    EXPECT_NEAR(s->x, 10.0, 1e-9);
    EXPECT_NEAR(s->y, 24000 / 19685.0, 1e-9);
    EXPECT_NEAR(s->z, 20.0, 1e-9);
}

TEST_F(CarSound, SoundEventsRecordTheStepsCrashesForReplays) {
    startUp(16, 0);
    soundEventsBeginStep();
    audioRecordBegin();
    // The volumes run from 50 to 59. The tenth crash is played but finds the queue full, so the
    // last record, index 8, holds 58.
    for (int i = 0; i < 10; ++i) crashSoundPlay(50 + i, 1000000 + i, 0, 0x3001);
    EXPECT_EQ(calls(audioRecordEnd(), "spatialSourceCreate").size(), 10u); // ten sounds
    ASSERT_EQ(soundEventCount(), 9);                                       // nine records
    EXPECT_EQ(soundEventQueue()[8].volume, 58);
    soundEventsBeginStep();
    EXPECT_EQ(soundEventCount(), 0);
    // The crash heard is the sound's own pick: the race's stream goes on as if none were made.
    randomSeed(77);
    const uint32_t next = randomNext();
    randomSeed(77);
    bool picks[6] = {};
    for (int i = 0; i < 60; ++i) {
        // Starting a new step empties the queue, so record 0 is this round's pick. If the picks
        // are even, sixty rounds miss one of the six crashes only about once in ten thousand runs.
        soundEventsBeginStep();
        crashSoundPlay(127, 0, 0, 0);
        ASSERT_EQ(soundEventCount(), 1);
        ASSERT_LE(soundEventQueue()[0].effect, 5); // the crash actually chosen
        picks[soundEventQueue()[0].effect] = true;
    }
    EXPECT_EQ(randomNext(), next);
    for (bool p : picks) EXPECT_TRUE(p) << "each of the six crashes is heard";
    // Distance and lateral lose their low eight bits and are stored low byte first, in three and
    // two bytes. 1000 is stored as 3 and played at 768. Negative values round down: -1 plays at
    // -256, and -3000000 is stored as -11719, bytes 39 D2, and plays at -3000064.
    struct Case {
        int32_t distance, lateral;
        uint8_t bytes[6];
        int32_t playedDistance, playedLateral;
    } cases[] = {{1000, -1, {3, 0, 0, 0xFF, 0xFF}, 768, -256},
                 {0x12345678, 0x7FFF00, {0x56, 0x34, 0x12, 0xFF, 0x7F}, 0x12345600, 0x7FFF00},
                 {-256, -3000000, {0xFF, 0xFF, 0xFF, 0x39, 0xD2}, -256, -3000064}};
    for (const Case& c : cases) {
        SoundEvent e = soundEventEncode(0x3004, c.distance, c.lateral, 0x1FF);
        EXPECT_EQ(e.effect, 4);
        EXPECT_EQ(e.volume, 0xFF);
        // The comparison runs from the distance into the lateral, so the two must stay next to
        // each other in SoundEvent, with no gap.
        EXPECT_EQ(std::memcmp(&e.distance[0], c.bytes, 5), 0) << c.distance;
        ASSERT_TRUE(soundEventPlay(&e));
        const sndSource* s = slot(soundEffectSample(0x3004));
        EXPECT_NEAR(s->x, c.playedDistance / 19685.0, 1e-6);
        EXPECT_NEAR(s->z, -c.playedLateral / 19685.0, 1e-6);
    }
    SoundEvent bad = soundEventEncode(0x300D, 0, 0, 0);
    audioRecordBegin();
    // Effect 13 can be encoded but is past the table, so playing it must fail before any source is
    // created.
    EXPECT_FALSE(soundEventPlay(&bad));
    EXPECT_TRUE(calls(audioRecordEnd(), "spatialSourceCreate").empty());
}

TEST_F(CarSound, EventsAreRecordedWithoutADeviceToo) {
    soundEventsReset();
    // Nothing can be heard here, yet the crash is still recorded, with the id stored as its offset
    // from 0x3000.
    crashSoundPlay(127, 5000, 0, 0x3003);
    EXPECT_EQ(soundEventCount(), 1);
    EXPECT_EQ(soundEventQueue()[0].effect, 3);
}

} // namespace
