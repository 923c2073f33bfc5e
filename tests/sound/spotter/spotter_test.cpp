// The spotter on a race of the sample 1.5-mile oval: the scheduler's choice, pauses and radio,
// the calls of the checks on a race set up by hand (cars alongside, trouble and slow cars
// ahead, laps to go), the clips' names and the subtitle line.
#include "tests/platform/audio/audio_probe.h"
#include "tests/sim/race/control_fixture.h"

#include "app/app.h"
#include "core/core_text.h"
#include "platform/audio/audio.h"
#include "sim/data/data.h"
#include "sim/data/data_local.h"
#include "sim/race/race_local.h"
#include "sim/race/world_local.h"
#include "sound/sound_local.h"
#include "sound/spotter/spotter_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStepMs = 67;

class Spotter : public RaceControlTest {
protected:
    void SetUp() override {
        RaceControlTest::SetUp();
        g_raceOptions.paceLap = 0;
        raceOf(20);
        g_gameOptions.spotterLevel = 0;
        g_gameOptions.spotterRadio = 0;
        g_phys.flags = 0;
        spotterRandomSeed(7);
        clockTo(60000);
        spotterInit();
        spotterReset();
        spotterRecordBegin();
    }
    void TearDown() override {
        spotterRecordEnd();
        spotterInit();
        RaceControlTest::TearDown();
    }

    static void clockTo(int32_t ms) { g_world.raceClock = ms; }
    static int32_t now() { return g_world.raceClock; }

    // The scheduler's steps for that long, the checks left out.
    static std::vector<SpotterSpoken> play(int32_t ms) {
        for (int32_t t = 0; t < ms; t += kStepMs) {
            clockTo(now() + kStepMs);
            spotterPlayNext();
        }
        std::vector<SpotterSpoken> said = spotterRecordEnd();
        spotterRecordBegin();
        return said;
    }
    // The messages, radio clicks left out.
    static std::vector<int32_t> slotsSaid(const std::vector<SpotterSpoken>& said) {
        std::vector<int32_t> slots;
        for (const SpotterSpoken& s : said)
            if (s.slot >= 0) slots.push_back(s.slot);
        return slots;
    }
    // Plays one message to its end, so that the radio is open and the pause drawn.
    static void playOne() {
        spotterQueueClip(SLOT_TOW, 5000, 147);
        play(6000);
    }

    // The player half a lap from the grid, on the racing line at its speed.
    RaceCar* playerAlone() {
        RaceCar* p = g_playerCar;
        const int32_t d = trackLength() / 2;
        put(p, d, lineLateralAt(LINE_RACE, d), lineSpeedAt(LINE_RACE, d));
        return p;
    }
    static void put(RaceCar* c, int32_t d, int32_t lateral, int32_t speed) {
        carPlaceAt(c, d, lateral);
        carRingReposition(c);
        c->heading = 0;
        c->speed = c->advance = speed;
    }
    // A computer car of the field.
    RaceCar* other(int32_t n) const {
        for (int32_t slot = 1; slot < world.cars; ++slot) {
            RaceCar* c = car(slot);
            if (c != g_playerCar && carCategoryIs(c, CAT_COMPUTER) && n-- == 0) return c;
        }
        return nullptr;
    }
};

// ---- the scheduler ----

TEST_F(Spotter, TheMostUrgentDueMessagePlaysFirstAndTiesGoToTheLowerSlot) {
    struct Case {
        const char* what;
        struct {
            int32_t slot, priority, delay;
        } queued[3];
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {"equal priorities", {{12, 5000, 0}, {4, 5000, 0}, {-1, 0, 0}}, {4, 12}},
        {"the higher priority", {{3, 2000, 0}, {20, 3000, 0}, {-1, 0, 0}}, {20, 3}},
        {"not yet due", {{5, 9000, 4000}, {9, 1000, 0}, {-1, 0, 0}}, {9, 5}},
        {"waiting and empty slots", {{4, 999, 0}, {7, 0, 0}, {13, 1000, 0}}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spotterInit();
        for (const auto& q : c.queued) {
            if (q.slot < 0) continue;
            spotterQueueClip(q.slot, q.priority, 147);
            spotterDelay(q.slot, q.delay);
        }
        EXPECT_EQ(slotsSaid(play(20000)), c.order);
    }
}

TEST_F(Spotter, TheRadioOpensAStepBeforeTheFirstMessageAndClosesWithAClick) {
    spotterQueueClip(SLOT_FLAG, 5000, 173);
    clockTo(now() + kStepMs);
    spotterPlayNext();
    EXPECT_EQ(g_spotterSched.radioOpen, 1);
    EXPECT_EQ(g_spotterSched.playing, 0);
    clockTo(now() + kStepMs);
    spotterPlayNext();
    EXPECT_EQ(g_spotterSched.playing, 1);
    EXPECT_EQ(spotterPriority(SLOT_FLAG), 0);
    // The message ends, the pause runs out, nothing else is due: the closing click.
    const std::vector<SpotterSpoken> said = play(10000);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().slot, -1);
    EXPECT_GE(said.back().clip[0], 6);
    EXPECT_LE(said.back().clip[0], 9);
    EXPECT_EQ(g_spotterSched.radioOpen, 0);
}

TEST_F(Spotter, AWaitingMessageKeepsTheRadioOpenAndQuiet) {
    spotterQueueClip(SLOT_ALONGSIDE, 5000, 70);
    int32_t guard = 0;
    while (!g_spotterSched.playing && guard++ < 10) play(kStepMs);
    ASSERT_EQ(g_spotterSched.radioOpen, 1);
    spotterQueueClip(SLOT_LAPPED, 999, 72);
    const std::vector<SpotterSpoken> said = play(30000);
    EXPECT_TRUE(said.empty()) << said.size();
    EXPECT_EQ(g_spotterSched.radioOpen, 1);
    EXPECT_EQ(spotterPriority(SLOT_LAPPED), 999);
}

TEST_F(Spotter, PausesAfterAMessageByWhatIsDueNext) {
    struct Case {
        const char* what;
        int32_t nextPriority; // 0: nothing queued
        int32_t lo, hi;
    } const cases[] = {
        {"nothing due: a third", 0, 222, 1222},
        {"urgent: a half", 200000, 333, 1833},
        {"otherwise the whole pause", 5000, 667, 3666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t seed = 1; seed < 40; seed += 3) {
            spotterInit();
            spotterRandomSeed(seed);
            spotterQueueClip(SLOT_TOW, 5000, 147);
            int32_t guard = 0;
            while (!g_spotterSched.playing && guard++ < 10) play(kStepMs);
            if (c.nextPriority) spotterQueueClip(SLOT_PIT_ROAD, c.nextPriority, 178);
            while (g_spotterSched.playing && guard++ < 200) play(kStepMs);
            ASSERT_FALSE(g_spotterSched.playing);
            const int32_t pause = g_spotterSched.pauseEnd - now();
            EXPECT_GE(pause, c.lo - kStepMs);
            EXPECT_LE(pause, c.hi);
        }
    }
}

TEST_F(Spotter, AnUrgentMessageCutsThePauseShortAndAClickLeavesNone) {
    playOne();
    spotterQueueClip(SLOT_TOW, 5000, 147);
    int32_t guard = 0;
    while (!g_spotterSched.playing && guard++ < 10) play(kStepMs);
    while (g_spotterSched.playing && guard++ < 200) play(kStepMs);
    ASSERT_GT(g_spotterSched.pauseEnd, now() + kStepMs);
    spotterQueueClip(SLOT_PENALTY, 999999, 181);
    spotterQueueClip(SLOT_FAILURE, 1000000, 142);
    const std::vector<SpotterSpoken> said = play(kStepMs);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].slot, SLOT_FAILURE);
    EXPECT_EQ(spotterPriority(SLOT_PENALTY), 999999);

    // A radio click ends without a pause after it.
    spotterInit();
    g_spotterSched.radioOpen = 1;
    play(kStepMs);
    ASSERT_EQ(g_spotterSched.lastWasClick, 1);
    spotterSchedule(nullptr);
    EXPECT_EQ(g_spotterSched.pauseEnd, now());
}

TEST_F(Spotter, AClipWhoseEndNeverComesResetsTheSpotter) {
    playOne();
    spotterQueueClip(SLOT_FUEL, 3000, 125);
    g_spotterSched.playing = 1;
    play(899 * kStepMs);
    EXPECT_EQ(spotterPriority(SLOT_FUEL), 3000);
    play(2 * kStepMs);
    EXPECT_EQ(spotterPriority(SLOT_FUEL), 0);
    EXPECT_EQ(g_spotterSched.playing, 0);
}

TEST_F(Spotter, TheVoiceIsHeardAndItsEndReachesTheSchedulerAtEitherDepth) {
    // 16 bits: the 3D driver, which destroys a finished stream without calling its end;
    // 8 bits: the plain driver.
    for (int32_t depth : {16, 8}) {
        SCOPED_TRACE(depth);
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, 22050);
        soundDeviceInit(depth, 8);
        ASSERT_TRUE(soundIsOn());
        g_gameOptions.volMaster = g_gameOptions.volSpeech = 100;
        appSoundOpen();
        // The voice is made and its clips loaded with the car sounds.
        ASSERT_TRUE(carSoundsLoad());
        carSoundInstallCallbacks();
        soundHookSessionStart();
        g_gameOptions.spotterRadio = 1;
        spotterInit();
        spotterQueueClip(SLOT_TOW, 5000, 147); // "Tow truck's on the way."
        double peak = 0;
        int32_t steps = 0;
        bool spoke = false;
        for (; steps < 600; ++steps) {
            clockTo(now() + kStepMs);
            spotterPlayNext();
            spoke |= g_spotterSched.playing && g_spotterSched.lastSlot == SLOT_TOW;
            if (spoke && !g_spotterSched.playing) break;
            for (int tick = 0; tick < 2; ++tick) {
                soundHookTick();
                peak = std::max(peak, probe::rms(probe::render(735).left));
            }
        }
        EXPECT_TRUE(spoke);
        const std::vector<SpotterSpoken> said = spotterRecordEnd();
        spotterRecordBegin();
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(said[0].voice);
        // The clip and the radio's trailing quiet, well before the scheduler would give up.
        EXPECT_LT(steps, 400);
        EXPECT_GT(peak, 0.01) << steps;
        spotterInit();
        soundHookSessionEnd();
        carSoundsFree();
        appSoundClose();
        soundDeviceClose();
    }
}

// ---- the checks ----

TEST_F(Spotter, CarsAlongsideAreCalledBySideAndTheClearWhenTheyHaveGone) {
    struct Case {
        const char* what;
        bool low, high;
        std::vector<SpotterClipId> calls;
    } const cases[] = {
        {"a car low", true, false, {195, 196}},
        {"a car high", false, true, {197, 198}},
        {"three wide", true, true, {65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spotterInit();
        spotterReset();
        RaceCar* p = playerAlone();
        const int32_t d = p->distance;
        RaceCar* lo = other(0);
        RaceCar* hi = other(1);
        put(lo, c.low ? d + 5000 : d + 3000000, p->lateral + 60000, p->speed);
        put(hi, c.high ? d - 5000 : d + 3500000, p->lateral - 60000, p->speed);
        spotterAlongsideCheck();
        const SpotterClipId said = spotterClip(SLOT_ALONGSIDE);
        EXPECT_NE(std::find(c.calls.begin(), c.calls.end(), said), c.calls.end()) << said;
        EXPECT_GE(spotterPriority(SLOT_ALONGSIDE), 1000000);
        spotterPlayNext();
        spotterPlayNext();
        EXPECT_EQ(spotterPriority(SLOT_ALONGSIDE), 0);

        // They drop back out of reach: clear.
        put(lo, d + 3000000, lo->lateral, p->speed);
        put(hi, d + 3500000, hi->lateral, p->speed);
        spotterAlongsideCheck();
        const SpotterClipId clear[2] = {spotterClip(SLOT_ALONGSIDE),
                                        g_spotterSlots[SLOT_ALONGSIDE].clip[1]};
        EXPECT_TRUE(clear[0] == 70 || clear[0] == 71 || clear[0] == 209 || clear[0] == 210)
            << clear[0];
        EXPECT_EQ(spotterPriority(SLOT_ALONGSIDE), 2000000);
    }
}

// What the spotter says hangs on when its clips end; the race's own draws must not.
TEST_F(Spotter, DrawsNothingFromTheRaceStream) {
    randomSeed(99);
    const uint32_t want = randomNext();
    randomSeed(99);
    spotterReset();
    for (int i = 0; i < 20; ++i) (void)spotterRandom(10 + i);
    EXPECT_EQ(randomNext(), want);
}

TEST_F(Spotter, NoCallWithNobodyAlongsideOrWithTheSpotterOff) {
    RaceCar* p = playerAlone();
    spotterAlongsideCheck();
    EXPECT_EQ(spotterPriority(SLOT_ALONGSIDE), 0);
    put(other(0), p->distance + 5000, p->lateral + 60000, p->speed);
    g_gameOptions.spotterLevel = 4;
    spotterAlongsideCheck();
    EXPECT_EQ(spotterPriority(SLOT_ALONGSIDE), 0);
}

TEST_F(Spotter, ACarStoppingAheadIsCalledInItsLane) {
    RaceCar* p = playerAlone();
    const int32_t ahead = p->distance + spotterRange() * 3 / 4;
    RaceCar* c = other(0);
    // Low on the track, as the player sees it; known first as running.
    int32_t lo = 0, hi = 0;
    int32_t band = 0;
    for (int32_t lat = lineLateralAt(LINE_RACE, ahead); lat < 2000000; lat += 5000)
        if (trackLane(ahead, lat, &band) == 1) {
            lo = lat + 10000;
            break;
        }
    ASSERT_NE(lo, 0);
    (void)hi;
    put(c, ahead, lo, lineSpeedAt(LINE_RACE, ahead));
    spotterAccidentCheck();
    EXPECT_EQ(spotterPriority(SLOT_ACCIDENT), 0);
    c->speed = c->advance = 0;
    ASSERT_EQ(carTroubleClass(c), 2);
    spotterAccidentCheck();
    EXPECT_EQ(spotterPriority(SLOT_ACCIDENT), 3000000);
    EXPECT_EQ(g_spotterSlots[SLOT_ACCIDENT].clip[0], 206); // "Car stopped down low"
    EXPECT_EQ(g_spotterSlots[SLOT_ACCIDENT].clip[1],
              SPCC_PLACE_BASE + spotterPlaceNumber(carPlace(c)));

    // Within a few car lengths it is just "Watch it!".
    spotterAccidentReset();
    spotterEmpty(SLOT_ACCIDENT);
    put(c, p->distance + 150000, lo, lineSpeedAt(LINE_RACE, ahead));
    spotterAccidentCheck();
    c->speed = c->advance = 0;
    spotterAccidentCheck();
    EXPECT_EQ(spotterClip(SLOT_ACCIDENT), 58);
}

TEST_F(Spotter, ASlowCarAheadIsCalledOnce) {
    RaceCar* p = playerAlone();
    const int32_t ahead = p->distance + spotterRange() / 4;
    RaceCar* c = other(0);
    put(c, ahead, lineLateralAt(LINE_RACE, ahead), lineSpeedAt(LINE_RACE, ahead) / 3);
    ASSERT_EQ(carTroubleClass(c), 0);
    spotterAccidentCheck();
    const SpotterClipId said = spotterClip(SLOT_ACCIDENT);
    EXPECT_TRUE(said == 57 || said == 207 || said == 208) << said;
    EXPECT_EQ(spotterPriority(SLOT_ACCIDENT), 400000);
    spotterEmpty(SLOT_ACCIDENT);
    clockTo(now() + 30000);
    spotterAccidentCheck();
    EXPECT_EQ(spotterPriority(SLOT_ACCIDENT), 0);
}

TEST_F(Spotter, TheRangeIsTenSecondsAtTheReferenceLapOrTheBaseLapWithoutOne) {
    TrackDescription& d = trackDescWritable();
    const TrackDescription kept = d;
    d.blapt = 30000;
    d.blap = 40000;
    EXPECT_EQ(spotterRange(), static_cast<int32_t>(int64_t{trackLength()} * 10000 / 30000));
    d.blapt = 0;
    EXPECT_EQ(spotterRange(), static_cast<int32_t>(int64_t{trackLength()} * 10000 / 40000));
    d.blap = 0;
    EXPECT_GT(spotterRange(), 0);
    d = kept;
}

TEST_F(Spotter, FuelIsCalledByTheLapsLeftAtThePitEntryAndSlowLapsAreLeftOut) {
    RaceCar* p = playerAlone();
    const int32_t at = (spotterPitReference() + 20000) % trackLength();
    put(p, at, lineLateralAt(LINE_RACE, at), lineSpeedAt(LINE_RACE, at));
    auto setFuel = [](int32_t hundredths) {
        g_phys.tank = (hundredths * 1024 / 3200) << 16;
        return setupFuelLevel();
    };
    // Half a gallon a lap, and a lap and a half of fuel once at the pit entry.
    SpotterCrewState& c = g_spotCrew;
    c.fuelHistory[0] = 50;
    c.fuelHistoryCount = 1;
    c.fuelPrevious = -1;
    const int32_t toEntry = trackDeltaForward(at, trackDesc().pit[0].entry);
    const int32_t fuel = setFuel(75 + static_cast<int32_t>(int64_t{toEntry} * 50 / trackLength()));
    spotterFuelCheck();
    EXPECT_EQ(spotterPriority(SLOT_FUEL), 100000);
    EXPECT_EQ(g_spotterSlots[SLOT_FUEL].clip[0], 125); // "Looks like we're running low..."
    EXPECT_EQ(g_spotterSlots[SLOT_FUEL].clip[1], 128); // "...let's pit next time around."
    EXPECT_EQ(c.fuelHistoryCount, 1);

    // The next laps: one under caution use, one at racing speed.
    const struct {
        int32_t use;
        int32_t count;
    } laps[] = {{15, 1}, {45, 2}};
    for (const auto& lap : laps) {
        const int32_t half = (at + trackLength() / 2 + 1000) % trackLength();
        put(p, half, lineLateralAt(LINE_RACE, half), p->speed);
        spotterFuelCheck();
        put(p, at, lineLateralAt(LINE_RACE, at), p->speed);
        c.fuelPrevious = fuel + lap.use;
        spotterFuelCheck();
        EXPECT_EQ(c.fuelHistoryCount, lap.count) << lap.use;
        EXPECT_EQ(c.fuelHistory[0], lap.count == 2 ? 45 : 50);
    }
    EXPECT_EQ(crewChiefFuelMileage(), trackDesc().lengthThousandths * 10 / 47);

    // Laps that used nothing (the car stood still) leave no average to divide by: the
    // track's own figure stands in and the crew chief goes on counting.
    for (int32_t& use : c.fuelHistory) use = 0;
    const int32_t half = (at + trackLength() / 2 + 1000) % trackLength();
    put(p, half, lineLateralAt(LINE_RACE, half), p->speed);
    spotterFuelCheck();
    put(p, at, lineLateralAt(LINE_RACE, at), p->speed);
    c.fuelPrevious = fuel;
    spotterFuelCheck();
    EXPECT_EQ(c.fuelHistory[0], 0);
    EXPECT_GT(crewChiefFuelMileage(), 0);
    EXPECT_LE(crewChiefFuelMileage(), 999);
    EXPECT_GT(crewChiefFuelLapsLeft(), 0);
}

TEST_F(Spotter, PositionChangesAreCalledByTheirClass) {
    RaceCar* p = playerAlone();
    const struct {
        int32_t position;
        std::vector<SpotterClipId> calls; // empty: nothing said
    } steps[] = {
        {12, {}},      // the first position is only remembered
        {5, {24, 25}}, // up into the top five
        {3, {28, 29}}, // and on
        {8, {}},       // dropping back into the top ten is not called
        {2, {30, 31}}, // up again
        {40, {}},      // far back: quiet
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        g_world.positions[linkOf(p)] = step.position - 1;
        spotterEmpty(SLOT_POSITION);
        spotterPositionCheck();
        if (step.calls.empty()) {
            EXPECT_EQ(spotterPriority(SLOT_POSITION), 0);
            continue;
        }
        EXPECT_EQ(spotterPriority(SLOT_POSITION), 100);
        const SpotterClipId said = spotterClip(SLOT_POSITION);
        EXPECT_NE(std::find(step.calls.begin(), step.calls.end(), said), step.calls.end()) << said;
        // Waiting, it gains priority on every check until it is heard.
        spotterPositionCheck();
        EXPECT_EQ(spotterPriority(SLOT_POSITION), 125);
    }
}

TEST_F(Spotter, TheGreenFlagTheYellowAndTheFinish) {
    RaceCar* p = playerAlone();
    spotterGreenCautionCheck();
    EXPECT_EQ(spotterPriority(SLOT_FLAG), 2000000);
    EXPECT_TRUE(spotterClip(SLOT_FLAG) == 171 || spotterClip(SLOT_FLAG) == 172);
    spotterEmpty(SLOT_FLAG);
    spotterGreenFlagCall(); // said once
    EXPECT_EQ(spotterPriority(SLOT_FLAG), 0);
    cautionStart();
    ASSERT_TRUE(cautionActive());
    spotterGreenCautionCheck();
    EXPECT_EQ(spotterPriority(SLOT_FLAG), 2000000);
    EXPECT_EQ(spotterClip(SLOT_FLAG), 173); // "The yellow flag is out."

    const struct {
        int32_t kind, position;
        std::vector<SpotterClipId> first;
        SpotterClipId second; // SPCC_NONE: none; -1: any
    } finishes[] = {
        {0, 1, {45, 46}, -1},
        {1, 3, {194}, 43},
        {1, 40, {194}, SPCC_NONE},
    };
    for (const auto& f : finishes) {
        SCOPED_TRACE(f.position);
        g_world.positions[linkOf(p)] = f.position - 1;
        spotterEmpty(SLOT_FINISH);
        spotterFinishCall(f.kind);
        EXPECT_EQ(spotterPriority(SLOT_FINISH), 100000);
        const SpotterMessageSlot& m = g_spotterSlots[SLOT_FINISH];
        EXPECT_NE(std::find(f.first.begin(), f.first.end(), m.clip[0]), f.first.end());
        if (f.second != -1) {
            EXPECT_EQ(m.clip[1], f.second);
        }
    }
    // A professional's spotter says nothing of the flags.
    g_gameOptions.spotterLevel = 3;
    spotterReset();
    cautionClear();
    spotterEmpty(SLOT_FLAG);
    spotterGreenCautionCheck();
    EXPECT_EQ(spotterPriority(SLOT_FLAG), 0);
}

TEST_F(Spotter, LapsToGoAreCalledAtTheirLaps) {
    struct Case {
        int32_t laps, toGo;
        SpotterClipId clip;
        int32_t priority;
    } const cases[] = {
        {30, 20, 37, 1000},    {20, 10, 38, 1000},     {20, 5, 39, 5000},    {20, 2, 40, 10000},
        {20, 9, SPCC_NONE, 0}, {10, 10, SPCC_NONE, 0}, {2, 2, SPCC_NONE, 0},
    };
    RaceCar* leader = raceOrderHead();
    ASSERT_TRUE(leader);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.toGo) + " of " + std::to_string(c.laps));
        raceLapsSet(c.laps);
        spotterReset();
        spotterEmpty(SLOT_LAPS_TO_GO);
        leader->lapsToGo = c.toGo;
        spotterLapsToGoCheck();
        EXPECT_EQ(spotterPriority(SLOT_LAPS_TO_GO), c.priority);
        if (c.priority) {
            EXPECT_EQ(spotterClip(SLOT_LAPS_TO_GO), c.clip);
        }
    }
    // The white flag: the leader's own last lap is a cheer.
    raceLapsSet(20);
    spotterReset();
    leader->lapsToGo = 1;
    spotterLapsToGoCheck();
    EXPECT_EQ(spotterPriority(SLOT_LAPS_TO_GO), 100000);
    const SpotterClipId last = spotterClip(SLOT_LAPS_TO_GO);
    EXPECT_TRUE(last == 42 || last == 41 || last == 192) << last;
}

TEST_F(Spotter, AnAccidentFromTheNetworkMustNameAPlaceAndALaneOfTheTrack) {
    SpotterAccidentRecord r{};
    const struct {
        int32_t place, lane;
        bool ok;
    } cases[] = {{0, 1, true}, {0, 3, true}, {0, 0, false}, {63, 2, false}};
    for (const auto& c : cases) {
        const int32_t d = c.place | (c.lane << 6) | (5 << 8) | (2 << 16) | (3 << 20);
        EXPECT_EQ(accidentDescriptorUnpack(d, &r), c.ok) << c.place << " " << c.lane;
    }
    ASSERT_TRUE(accidentDescriptorUnpack(accidentDescriptorPack({0, 2, 9, 3, 4}), &r));
    EXPECT_EQ(r.sum, 9);
    EXPECT_EQ(r.largest, 4);
    // A hostile one is not called.
    playerAlone();
    spotterAccidentCall(63 | (2 << 6) | (40 << 8) | (3 << 16) | (8 << 20));
    EXPECT_EQ(spotterPriority(SLOT_ACCIDENT), 0);
}

// ---- descriptions, clips and subtitles ----

TEST(SpotterWords, AccidentDescriptionsOfSlowAndStoppedCars) {
    const struct {
        int32_t largest, lane;
        SpotterClipId clip;
    } cases[] = {{1, 1, 207}, {1, 3, 208}, {1, 2, 57}, {0, 0, 57},
                 {2, 1, 206}, {2, 2, 56},  {2, 3, 205}};
    for (const auto& c : cases)
        EXPECT_EQ(accidentDescription(c.largest + 1, c.largest, 1, c.lane), c.clip)
            << c.largest << " " << c.lane;
    // Bigger trouble by the sum, one step either way at random, capped by the slow count.
    // (The stream starts odd: seeds 2k and 2k + 1 give the same numbers.)
    for (uint32_t seed = 1; seed < 120; seed += 2) {
        spotterRandomSeed(seed);
        const int32_t spin = accidentDescription(3, 3, 1, 2);
        EXPECT_GE(spin, 50);
        EXPECT_LE(spin, 51);
        const int32_t mess = accidentDescription(30, 8, 2, 2);
        EXPECT_GE(mess, 52);
        EXPECT_LE(mess, 53);
    }
}

TEST(SpotterWords, ClipFileNamesOfCarNumbers) {
    const struct {
        int32_t number;
        const char* file;
    } cases[] = {{0, "PACECAR.WAV"},    {1, "THECAR1.WAV"},    {99, "THECAR99.WAV"},
                 {100, "THECAR00.WAV"}, {101, "THCAR101.WAV"}, {150, "THCAR150.WAV"},
                 {151, nullptr},        {-1, nullptr}};
    for (const auto& c : cases) {
        const char* f = spccCarFileName(c.number);
        if (c.file)
            EXPECT_STREQ(f, c.file);
        else
            EXPECT_EQ(f, nullptr) << c.number;
    }
}

TEST(SpotterWords, TheKitSpeaksEveryFileTheClipsName) {
    std::vector<std::string> files;
    for (int32_t i = 0; i < spccVoiceFileCount(); ++i) {
        const char *file = nullptr, *text = nullptr;
        ASSERT_TRUE(spccVoiceFile(i, &file, &text));
        EXPECT_GT(std::strlen(text), 0u) << file;
        files.push_back(file);
    }
    auto has = [&files](const std::string& f) {
        return std::find(files.begin(), files.end(), f) != files.end();
    };
    for (const char* f : {"LIMIT35.WAV", "LIMIT70.WAV", "KEEP35.WAV", "KEEP70.WAV", "N2000.WAV",
                          "N5500.WAV", "N8000.WAV", "THECAR1.WAV", "THCAR150.WAV", "T1.WAV",
                          "CLT.WAV", "2FILERGT.WAV", "2FILEFT.WAV", "GOGOGO.WAV"})
        EXPECT_TRUE(has(f)) << f;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end());
}

TEST(SpotterWords, LapTimesAsNumberClips) {
    const struct {
        int32_t value;
        std::vector<SpotterClipId> clips;
    } cases[] = {
        {4523, {109, 92, 85, 89, 90}}, // forty five point two three
        {2900, {107, 96, 86}},         // twenty nine even
        {1507, {102, 85, 87, 94}},     // fifteen point oh seven
        {6150, {84, 88, 85, 92, 87}},  // a minute one point five oh
    };
    for (const auto& c : cases) {
        SpotterClipId list[10];
        const int32_t n = spccNumberToClips(list, c.value);
        EXPECT_EQ(std::vector<SpotterClipId>(list, list + n), c.clips) << c.value;
    }
}

TEST(SpotterWords, PitRoadEngineSpeedFromFirstGearAndTheLimit) {
    const struct {
        int32_t ratio, mph, rpm;
    } cases[] = {
        {1000, 45, 5500}, // 5727: down to the step
        {1000, 40, 4500}, // 5090: just over a step, one step further down
        {1000, 55, 6500}, // 7000: on a step, one further down
        {100, 55, 2000},  // 700: never below 2000
        {2000, 70, 7500}, // 17818: 8000 at most, then one step down
    };
    for (const auto& c : cases)
        EXPECT_EQ(pitRoadRpmFor(c.ratio, c.mph), c.rpm) << c.ratio << " " << c.mph;
}

TEST_F(Spotter, TheTrackSetLoadsThePlacesTheTrackNamesAndEachCarNumberOnce) {
    // Place numbers outside the table (a damaged section list) name no clip.
    const int32_t places[] = {1, 99, -3, 17, 46, 0};
    ASSERT_TRUE(spccLoadTrackClipsFor(SpccTrackSet{false, true, 45, 5, places}));
    for (SpotterClipId id : {195, 213, 214, 215, 216, 232, 261}) {
        EXPECT_NE(g_spccClips[id].clip.data, nullptr) << id;
        EXPECT_FALSE(g_spccClips[id].standIn) << id;
    }
    for (SpotterClipId id : {217, 231, 260}) EXPECT_EQ(g_spccClips[id].clip.data, nullptr) << id;
    spccFreeTrackClips();

    // Two cars of one number share its clip (the leak checker sees a second load).
    const int32_t numbers[] = {24, 7, 24, 151, -1, 0};
    ASSERT_TRUE(spccLoadCarNumberClipsFor(numbers, 6));
    for (int32_t n : {24, 7, 0}) EXPECT_NE(g_spccClips[SPCC_CAR_FIRST + n].clip.data, nullptr);
    EXPECT_EQ(g_spccClips[SPCC_CAR_FIRST + 8].clip.data, nullptr);
    spccFreeCarNumberClips();
    EXPECT_EQ(g_spccClips[SPCC_CAR_FIRST + 24].clip.data, nullptr);
}

TEST_F(Spotter, SubtitlesFitTheLineSplitWhenTheyDoNotAndAlwaysEnd) {
    // Two long pieces: one line each.
    spotterShowSubtitle(29, 187, SPCC_NONE, 0);
    std::string first = spotterSubtitleLine();
    EXPECT_EQ(first.rfind("Back in 3rd.", 0), 0u) << first;
    EXPECT_EQ(first.find("bonehead"), std::string::npos);
    bool ended = false;
    static bool* endedFlag;
    endedFlag = &ended;
    spotterSubtitleSetEnd([] { *endedFlag = true; });
    spotterShowSubtitle(29, 187, SPCC_NONE, 0);
    std::vector<std::string> lines;
    for (int32_t t = 0; t < 20000 && !ended; t += kStepMs) {
        if (lines.empty() || lines.back() != spotterSubtitleLine())
            lines.push_back(spotterSubtitleLine());
        clockTo(now() + kStepMs);
        spotterSubtitleStep();
    }
    EXPECT_TRUE(ended);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("bonehead"), std::string::npos) << lines[1];
    // Short ones share a line.
    spotterShowSubtitle(10, SPCC_CAR_FIRST + 24, SPCC_NONE, 0);
    EXPECT_STREQ(spotterSubtitleLine(), "Stay behind the 24 car. ");

    // Every clip's piece fits the line with its blank, and a message of any clip ends.
    char piece[64];
    for (SpotterClipId clip = 10; clip < SPCC_CLIP_COUNT; ++clip) {
        spotterSubtitlePiece(piece, clip, 0, true);
        ASSERT_LE(std::strlen(piece), 62u) << clip;
        ended = false;
        spotterShowSubtitle(clip, clip, clip, 0);
        for (int32_t t = 0; t < 20000 && !ended; t += kStepMs) {
            clockTo(now() + kStepMs);
            spotterSubtitleStep();
        }
        EXPECT_TRUE(ended) << clip;
    }
    spotterInit();
}

} // namespace
