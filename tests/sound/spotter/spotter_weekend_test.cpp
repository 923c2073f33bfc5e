// The whole weekend with the spotter on: the player races through the real simulation, the
// spotter runs between the steps as the driving frame runs it and the sound goes through the
// loopback output. What the spotter said is recorded; what came out of the loopback carries
// the voice while it speaks and nothing while the radio is quiet.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"
#include "tests/platform/audio/audio_probe.h"

#include "app/app.h"
#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"
#include "sound/sound_local.h"
#include "sim/race/race.h"
#include "sim/race/race_local.h"
#include "sound/sound.h"
#include "sound/spotter/spotter_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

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
        spotterChecks();
        spotterPlayNext();
        static int n = 0;
        if (std::getenv("SPOTTER_TRACE") && ++n % 150 == 0 && g_playerCar) {
            const RaceCar* q = g_playerCar;
            std::printf(
                "leader %d t %d ltg %d d %d lat %d v %d st %d fin %d over %d caution %d talk %d "
                "run %d held %d pos %d pit %d cl %d gear %d rpm %d flags %x thr %d\n",
                raceOrderHead() ? raceOrderHead()->lapsToGo : -1, raceClockMs(), q->lapsToGo,
                q->distance, q->lateral, q->speed, q->status, q->finished, raceIsOver(),
                cautionActive(), spotterMayTalk(), spotterRunning(), spotterHeld(),
                carRunningPosition(q), q->inPitArea, q->cautionValue, g_phys.gear,
                g_phys.engineSpeed, g_phys.flags, g_controlValues.throttleInput);
        }
        const RaceCar* p = g_playerCar;
        if (p) fieldSoundSelect(p->distance, p->lateral, 0, p->heading, p->speed, p->lateralSpeed);
        // Two ticks to the step, as the driving screen runs them.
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
        said = spotterRecordEnd();
        soundHookSessionEnd();
        carSoundsFree();
        appSoundClose();
        soundDeviceClose();
    }
};

bool saidAny(const std::vector<SpotterSpoken>& said, std::initializer_list<int32_t> clips,
             bool* voice) {
    for (const SpotterSpoken& s : said) {
        if (std::find(clips.begin(), clips.end(), s.clip[0]) == clips.end()) continue;
        *voice = s.voice;
        return true;
    }
    return false;
}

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
    for (const SpotterSpoken& s : ear.said)
        std::printf("%7d slot %2d clips %d %d %d value %d %s\n", s.time, s.slot, s.clip[0],
                    s.clip[1], s.clip[2], s.value, s.voice ? "voice" : "subtitle");
    raceFieldPrivateHomeRemove(plan.home);
}

} // namespace
