// The whole weekend with the spotter on: the player's car goes out in the race of the real
// simulation, the spotter runs between the steps as the driving frame runs it and the sound
// goes through the loopback output. What the spotter said is recorded; what came out of the
// loopback carries the voice while it speaks and nothing while the radio is quiet.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"
#include "tests/platform/audio/audio_probe.h"

#include "app/app.h"
#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"
#include "sound/sound_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/world_local.h"
#include "sound/sound.h"
#include "sound/spotter/spotter_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFramesPerTick = kRate / 30;

struct Listener {
    bool started = false, session = false;
    // Loudness of the output per tick, and whether the spotter was speaking then.
    std::vector<double> rms;
    std::vector<bool> speaking;
    std::vector<SpotterSpoken> said;
    std::string error;
    // The player's slot as the race had it: the weekend's end clears the world.
    int32_t playerSlot = -1;
    int32_t raceClock = 0; // the race's clock at the last step heard

    void start() {
        started = true;
        // Only the voice is heard: every other kind of sound is turned down.
        GameOptions& o = g_gameOptions;
        o.spotterLevel = 0;
        o.spotterRadio = 1;
        o.volOurEngine = o.volOurSkid = o.volOppEngines = o.volCrash = o.volSfx = 0;
        o.volMaster = o.volSpeech = 100;
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, kRate);
        soundDeviceInit(16, 8);
        if (!soundIsOn()) {
            error = "no sound device";
            return;
        }
        appSoundOpen();
        if (!carSoundsLoad()) error = "the car sounds and voice clips did not load";
        carSoundInstallCallbacks();
        // The track was loaded before the sound was on.
        spccLoadTrackClips();
        if (libfileChDir(homedir) && libfileChDir(soundHostDirName()))
            for (int id = SOUND_EFFECT_FIRST; id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT; ++id)
                soundEffectLoad(id);
    }

    void afterStep() {
        if (!started) start();
        if (sessionCurKind() != 5) return;
        if (!session) {
            session = true;
            spccLoadCarNumberClips();
            soundHookSessionStart();
            spotterRecordBegin();
        }
        playerSlot = playerCarSlot();
        raceClock = g_world.raceClock;
        spotterChecks();
        spotterPlayNext();
        const RaceCar* p = g_playerCar;
        if (p) fieldSoundSelect(p->distance, p->lateral, 0, p->heading, p->speed, p->lateralSpeed);
        listen();
    }

    // Two ticks to the step, as the driving screen runs them.
    void listen() {
        for (int tick = 0; tick < 2; ++tick) {
            fieldSoundUpdate();
            soundHookTick();
            const probe::Stereo out = probe::render(kFramesPerTick);
            rms.push_back(probe::rms(out.left));
            speaking.push_back(speakingNow());
        }
    }

    // A message is under way and it is not a radio click.
    static bool speakingNow() { return g_spotterSched.playing && !g_spotterSched.lastWasClick; }

    void stop() {
        // The race may end in the step the player takes the flag; the driving screen keeps
        // the radio on after it, and so does the listener (its clock running on) until what
        // was queued at the finish has been said. The weekend's end has cleared the world, its
        // clock with it: the clock runs on from where the race left it, or a call queued in the
        // race's last step would wait for the pause after the previous one until the race's
        // time came round again. A finish still waiting behind another call is waited for (a
        // minute at most).
        g_world.raceClock = raceClock;
        for (int step = 0;
             session && step < 15 * 60 &&
             (step < 15 * 10 || spotterPriority(SLOT_FINISH) > 0 || g_spotterSched.playing);
             ++step) {
            g_world.raceClock += 1000 / 15;
            spotterPlayNext();
            listen();
        }
        said = spotterRecordEnd();
        soundHookSessionEnd();
        carSoundsFree();
        appSoundClose();
        soundDeviceClose();
    }
};

TEST(SpotterWeekend, CallsTheRaceAndIsHeard) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    WeekendPlan plan;
    plan.track = "TALLMOOR";
    plan.raceLaps = 12;
    plan.spinLap = 3;
    plan.playerRaces = true;
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());
    Listener ear;
    plan.afterStep = [&ear] { ear.afterStep(); };
    const WeekendLog log = weekendRun(plan);
    ear.stop();
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(ear.error, "");
    raceFieldPrivateHomeRemove(plan.home);
    ASSERT_FALSE(ear.said.empty());

    // The player's car is driven through the whole race and takes the checkered flag.
    const auto me = std::find_if(log.cars.begin(), log.cars.end(),
                                 [&ear](const WeekendCar& c) { return c.slot == ear.playerSlot; });
    ASSERT_NE(me, log.cars.end());
    EXPECT_EQ(me->statusText, "running");
    EXPECT_TRUE(me->finished);
    EXPECT_GT(me->laps, plan.raceLaps / 2);

    // The start is the first call, and every call is spoken: each clip it names was loaded.
    const SpotterSpoken& first = ear.said.front();
    EXPECT_TRUE(first.clip[0] == 171 || first.clip[0] == 172) << first.clip[0];
    EXPECT_EQ(first.slot, 5);
    EXPECT_LT(first.time, 5000);
    for (const SpotterSpoken& s : ear.said)
        EXPECT_TRUE(s.voice) << s.time << ": slot " << s.slot << " clip " << s.clip[0];
    // The incident of the race is called with its place on the track.
    bool accident = false;
    for (const SpotterSpoken& s : ear.said)
        accident |= s.slot == 1 && s.clip[0] >= 50 && s.clip[0] <= 56 &&
                    s.clip[1] >= SPCC_PLACE_BASE && s.clip[1] <= SPCC_TRACK_LAST;
    EXPECT_TRUE(accident);
    // The caution that incident brings out is called to the player.
    bool caution = false;
    for (const SpotterSpoken& s : ear.said) caution |= s.slot == 5 && s.clip[0] == 173;
    EXPECT_TRUE(caution);
    // Cars come by the player, and the spotter calls them.
    bool alongside = false;
    for (const SpotterSpoken& s : ear.said) alongside |= s.slot == 3;
    EXPECT_TRUE(alongside);

    // The laps to go as the leader counts them down: five, two, then the last lap (one more
    // time around, the last lap when the player leads, or the white flag). A call that has
    // not had the air when the next is due gives way to it, but none comes out of order (the
    // notices of a finish under caution come between them).
    const std::map<SpotterClipId, int32_t> countdown = {
        {39, 0}, {40, 1}, {41, 2}, {42, 2}, {192, 2}};
    std::vector<int32_t> stages;
    for (const SpotterSpoken& s : ear.said) {
        if (s.slot != SLOT_LAPS_TO_GO || s.clip[0] == 190 || s.clip[0] == 191) continue;
        ASSERT_TRUE(countdown.count(s.clip[0])) << s.clip[0];
        stages.push_back(countdown.at(s.clip[0]));
    }
    ASSERT_FALSE(stages.empty());
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
    EXPECT_EQ(std::adjacent_find(stages.begin(), stages.end()), stages.end());
    // The finish, once, after the last lap's call: a win, or the race over (with "We'll get
    // 'em next time." from the front half of the field).
    int32_t finishes = 0;
    for (const SpotterSpoken& s : ear.said) {
        if (s.slot != SLOT_FINISH) continue;
        ++finishes;
        const bool won = s.clip[0] == 45 || s.clip[0] == 46;
        EXPECT_TRUE(won || s.clip[0] == 194) << s.clip[0];
        if (!won) {
            EXPECT_TRUE(s.clip[1] == 43 || s.clip[1] == SPCC_NONE) << s.clip[1];
        }
    }
    EXPECT_EQ(finishes, 1);
    const auto at = [&](int32_t slot) {
        return std::find_if(ear.said.begin(), ear.said.end(),
                            [slot](const SpotterSpoken& s) { return s.slot == slot; });
    };
    EXPECT_LT(at(SLOT_LAPS_TO_GO) - ear.said.begin(), at(SLOT_FINISH) - ear.said.begin());

    // What came out of the loopback output: the voice while a message plays, near silence
    // otherwise.
    double loud = 0, quiet = 0;
    int32_t loudTicks = 0, quietTicks = 0;
    for (size_t i = 0; i < ear.rms.size(); ++i) {
        (ear.speaking[i] ? loud : quiet) += ear.rms[i];
        ++(ear.speaking[i] ? loudTicks : quietTicks);
    }
    ASSERT_GT(loudTicks, 30);
    ASSERT_GT(quietTicks, 30);
    EXPECT_GT(loud / loudTicks, 0.005);
    EXPECT_GT(loud / loudTicks, 5 * quiet / quietTicks);
}

} // namespace
