// The race half of a network session: remote cars moved from a scripted stream of samples,
// the position updates a host builds and a client reads, the start countdown, the race
// settings a host gives and a client takes, and the data check a host requires.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world.h"
#include "tests/net/net_fixture.h"
#include "tests/world3d/w3d_record.h"

#include "app/app.h"
#include "net/host_local.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sound/spotter/spotter_local.h"
#include "world3d/replay_local.h"
#include "world3d/world3d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kChannel = 1, kSlot = kChannel + 2;

// Race settings as a client takes them from their bytes.
bool applySettings(const uint8_t* m) {
    RaceSettingsMsg r;
    return raceSettingsRead(m, RACE_SETTINGS_BYTES, &r) && multiApplyRaceSettings(r);
}

class RemoteTest : public NetSessionTest {
protected:
    void SetUp() override {
        raceWorldClear();
        NetSessionTest::SetUp();
        raceWorldBegin(8);
        connectPeer(kChannel, "ann");
        g_sessionSeats.active[kChannel] = 1;
        g_sess.sessionRunning = true;
    }
    void TearDown() override {
        g_sess.sessionRunning = false;
        NetSessionTest::TearDown();
        raceWorldClear();
    }
    // One simulation step: two ticks, then the remote cars moved.
    void step() {
        tick(2);
        multiRemoteCarsTick();
    }
};

// A car running at a steady pace, its samples arriving some steps late and now and then
// lost: every step it is shown where it truly is, within a fraction of one step's travel.
TEST_F(RemoteTest, ExtrapolationFollowsALateAndLossyStream) {
    RaceCar* car = raceCarAt(kSlot);
    ASSERT_NE(car, nullptr);
    constexpr int32_t kPace = 3000, kStart = 1000000, kLate = 3;
    auto truth = [&](int32_t k) { return kStart + kPace * k; };
    int32_t worst = 0;
    for (int32_t k = 0; k < 120; ++k) {
        step();
        const int32_t sent = k - kLate;
        if (sent >= 0 && k % 7 != 0) {
            const uint8_t stamp = static_cast<uint8_t>(g_sess.tickByte - 2 * kLate);
            netCarSampleIn(car, stamp, truth(sent), 5000, 0);
        }
        if (k >= 20) worst = std::max(worst, std::abs(car->distance - truth(k)));
    }
    EXPECT_LT(worst, kPace / 2) << "the shown car strays from where it truly is";
    EXPECT_NEAR(car->lateral, 5000, 200);
    // Its speed is the pace it is shown at (the field sound and the flag rules read it).
    EXPECT_NEAR(car->speed, kPace, kPace / 10);
    EXPECT_NEAR(car->totalSpeed, kPace, kPace / 10);
    netCarSampleIn(car, static_cast<uint8_t>(g_sess.tickByte - 2 * kLate), truth(119 - kLate), 5000,
                   0);
    // The samples stop: once the last is more than 17 steps old the car is taken out of
    // sight and waits (the last one was 3 steps old at the end of the stream).
    for (int32_t k = 0; k < 14; ++k) step();
    EXPECT_NE(car->lateral, LATERAL_OFF_WORLD);
    step();
    EXPECT_EQ(car->lateral, LATERAL_OFF_WORLD);
    // The next sample is a fresh start: shown where it says at once.
    netCarSampleIn(car, g_sess.tickByte, 2000000, -4000, 0);
    step();
    EXPECT_NEAR(car->distance, 2000000, kPace);
    EXPECT_EQ(car->lateral, -4000);
}

TEST_F(RemoteTest, RatesFromSamplesAndRepeatsIgnored) {
    RaceCar* car = raceCarAt(kSlot);
    netCarSampleIn(car, 10, 100000, 0, 0);
    netCarSampleIn(car, 12, 104000, 0, 0); // one step later
    netCarSampleIn(car, 12, 900000, 0, 0); // the same tick again: ignored
    netCarSampleIn(car, 11, 900000, 0, 0); // older: ignored
    g_sess.tickByte = 16;                  // two steps after the last sample
    multiRemoteCarsTick();
    // 4000 per step: the target lies 8000 ahead; an unsmoothed first show snaps to it.
    EXPECT_EQ(car->distance, 112000);
    // Forty ticks between samples: the rates are forgotten, the car is not carried on.
    netCarSampleIn(car, 52, 300000, 0, 0);
    g_sess.tickByte = 56;
    multiRemoteCarsTick();
    multiRemoteCarsTick();
    EXPECT_NEAR(car->distance, 300000, 4000);
}

// A car standing still, pushed off what its stream says: a small difference between a
// sample and what was shown at its step is worked off by halves, a large one snaps the car.
TEST_F(RemoteTest, ADifferenceFromTheShownCarIsWorkedOffOrSnapped) {
    RaceCar* car = raceCarAt(kSlot);
    constexpr int32_t kAt = 100000;
    for (const int32_t push : {20000, 100000}) {
        netCarReset(kSlot);
        for (int32_t k = 0; k < 6; ++k) {
            step();
            netCarSampleIn(car, g_sess.tickByte, kAt, 0, 0);
        }
        step();
        ASSERT_EQ(car->distance, kAt);
        // A knock moves the shown car on; the stream still says it stands.
        netCarRecordImpact(car, g_sess.tickByte, push, 0, 0);
        step();
        ASSERT_EQ(car->distance, kAt + push);
        netCarSampleIn(car, g_sess.tickByte, kAt, 0, 0);
        if (push == 20000) {
            for (const int32_t left : {10000, 5000, 2500, 1250, 625}) {
                step();
                EXPECT_EQ(car->distance, kAt + left);
            }
        } else {
            step();
            EXPECT_EQ(car->distance, kAt) << "snapped";
        }
    }
}

// A fresh sample 3 or more steps after the one before takes the car afresh from it, eased
// from how the car was moving; one a step after only corrects the car carried on.
TEST_F(RemoteTest, ASampleAfterAGapRestartsTheCarFromIt) {
    RaceCar* car = raceCarAt(kSlot);
    constexpr int32_t kPace = 3000, kKnock = 30000;
    for (const int32_t gap : {1, 5}) {
        netCarReset(kSlot);
        int32_t k = 0;
        auto truth = [&] { return 400000 + kPace * k; };
        for (; k < 12; ++k) {
            step();
            netCarSampleIn(car, g_sess.tickByte, truth(), 0, 0);
        }
        for (int32_t n = 1; n < gap; ++n, ++k) step();
        ASSERT_NEAR(car->distance, truth() - kPace, 50) << gap;
        netCarRecordImpact(car, g_sess.tickByte, kKnock, 0, 0);
        step();
        netCarSampleIn(car, g_sess.tickByte, truth(), 0, 0);
        const int32_t before = car->distance;
        ASSERT_NEAR(before, truth() + kKnock, 50) << gap;
        step();
        const int32_t moved = car->distance - before;
        if (gap == 1)
            EXPECT_NEAR(moved, kPace - kKnock / 2, 50) << "half the difference off at once";
        else
            EXPECT_NEAR(moved, kPace + kKnock, 4265 + 50) << "its pace changes by a bounded step";
    }
}

// Carried on between samples, a car keeps its place against the racing line it follows, so
// it follows a line that curves across the track.
TEST_F(RemoteTest, ACarCarriedOnFollowsItsRacingLine) {
    constexpr int32_t kRows = 64, kPace = 65536, kOffset = 4000;
    RacingLine* line = static_cast<RacingLine*>(std::malloc(4 + 12 * kRows));
    ASSERT_NE(line, nullptr);
    line->rowCount = kRows;
    for (int32_t i = 0; i < kRows; ++i) line->rows[i] = LineRow{kPace, 200 * i, 100 * i * i};
    RacingLine* saved = g_lines[LINE_RACE];
    g_lines[LINE_RACE] = line;
    linesMarkPresent();
    RaceCar* car = raceCarAt(kSlot);
    int32_t d = 10 * kPace;
    for (int32_t k = 0; k < 8; ++k, d += kPace) {
        step();
        netCarSampleIn(car, g_sess.tickByte, d, lineLateralAt(LINE_RACE, d) + kOffset, 0);
    }
    const int32_t lastLateral = car->lateral;
    int32_t worst = 0;
    for (int32_t k = 1; k <= 12; ++k) {
        step();
        worst = std::max(
            worst, std::abs(car->lateral - lineLateralAt(LINE_RACE, car->distance) - kOffset));
    }
    EXPECT_LT(worst, 600);
    // Carried on straight at its last sideways pace it would have left the line far behind.
    const int32_t sideways =
        lineLateralAt(LINE_RACE, d - kPace) - lineLateralAt(LINE_RACE, d - 2 * kPace);
    EXPECT_GT(std::abs(lastLateral + 12 * sideways - car->lateral), 5000);
    g_lines[LINE_RACE] = saved;
    std::free(line);
    linesMarkPresent();
}

// A car corrected toward a wall is stopped by the wall: its correction and pace would carry
// it through the outside wall, and what is shown stays on the track's side of it.
TEST_F(RemoteTest, ACorrectedCarIsKeptOffTheWall) {
    RaceWorldHome world;
    ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
    ASSERT_TRUE(crashBegin());
    netCarsReset();
    RaceCar* car = raceCarAt(kSlot);
    const int32_t d = world.length / 8;
    TrackWalls walls{};
    ASSERT_TRUE(wallSpanAt(&walls, d, 0));
    for (const bool right : {true, false}) {
        netCarReset(kSlot);
        const int32_t wall = right ? walls.rightLateral : walls.leftLateral;
        const int32_t toward = right ? 1 : -1;
        const int32_t at = wall - toward * 40000;
        for (int32_t k = 0; k < 4; ++k) {
            step();
            netCarSampleIn(car, g_sess.tickByte, d, at, 0);
        }
        step();
        ASSERT_EQ(car->lateral, at);
        // Its driver slid 30000 toward the wall in one step: pace and correction together
        // would put the car beyond it.
        netCarSampleIn(car, g_sess.tickByte, d, at + toward * 30000, 0);
        step();
        EXPECT_LT(toward * car->lateral, toward * wall) << (right ? "right" : "left");
        EXPECT_GT(toward * car->lateral, toward * at) << "it did move toward the wall";
    }
    crashEnd();
    raceWorldHomeEnd(&world);
}

// What the host builds for a client, read back by the client's decoder: every other car at
// the place the host showed it, within the records' precision.
TEST_F(RemoteTest, PositionUpdatesRoundTrip) {
    for (int32_t s = 0; s < 8; ++s) {
        RaceCar* car = raceCarAt(s);
        car->distance = 200000 + 150000 * s;
        car->lateral = -60000 + 9000 * s;
        car->heading = static_cast<BinaryAngle>(0x01000000 * s);
    }
    raceCarAt(5)->lateral = LATERAL_OFF_WORLD;
    for (const bool modern : {true, false}) {
        netStepByteSet(modern ? 1 : 0); // bit 1 clear: cars only
        pktPositionPrepare();
        uint8_t p[POSITION_MAX_BYTES + 16];
        const int32_t n =
            modern ? pktPositionBuild(kChannel, p, 8) : pktOldPositionBuild(kChannel, p);
        ASSERT_GT(n, 3);
        PositionRecord r[32];
        uint8_t stepByte = 0, estimate = 0;
        const int32_t count = pktPositionDecode(p, n, r, 32, &stepByte, &estimate);
        int32_t cars = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (r[i].type > 2) continue;
            ++cars;
            EXPECT_NE(r[i].slot, kSlot) << "a client is not told where its own car is";
            const RaceCar* car = raceCarAt(r[i].slot);
            EXPECT_NEAR(r[i].distance, car->distance, 32);
            if (car->lateral == LATERAL_OFF_WORLD) {
                EXPECT_TRUE(r[i].offTrack);
            } else {
                EXPECT_NEAR(r[i].lateral, car->lateral, 32);
                EXPECT_EQ(static_cast<uint32_t>(r[i].heading) >> 24,
                          static_cast<uint32_t>(car->heading) >> 24);
            }
        }
        EXPECT_EQ(cars, modern ? 7 : 6);
    }
}

// Car data rides on the updates: a client takes the host's lap count and running place.
TEST_F(RemoteTest, CarDataReachesTheClientsRunningOrder) {
    const int32_t order[4] = {2, 1, kSlot, 4};
    runningOrderSetSlots(order, 4);
    raceCarAt(kSlot)->lapsToGo = 7;
    netStepByteSet(2); // bit 1: the pending car's data goes first
    pktPositionPrepare();
    multiQueueCarUpdate(kSlot);
    uint8_t p[POSITION_MAX_BYTES + 16];
    const int32_t n = pktPositionBuild(kChannel, p, 8);
    PositionRecord r[32];
    uint8_t stepByte = 0, estimate = 0;
    const int32_t count = pktPositionDecode(p, n, r, 32, &stepByte, &estimate);
    ASSERT_GT(count, 0);
    ASSERT_EQ(r[0].type, 3);
    EXPECT_EQ(r[0].slot, kSlot);
    EXPECT_EQ(r[0].laps, 7);
    EXPECT_EQ(r[0].position, 2);
    // On a client the record moves the car and sets its count.
    netRoleSet(NET_SLAVE);
    raceCarAt(kSlot)->lapsToGo = 0;
    const int32_t mixed[4] = {kSlot, 2, 1, 4};
    runningOrderSetSlots(mixed, 4);
    pktPositionApply(r, 1, stepByte);
    EXPECT_EQ(raceCarAt(kSlot)->lapsToGo, 7);
    EXPECT_EQ(runningOrderSlots()[2], kSlot);
    EXPECT_EQ(runningOrderSlots()[0], 2);
    netRoleSet(NET_MASTER);
}

// A crossing the client counted itself stands against the host's count one above it for two
// seconds (the host has not seen that crossing yet); anything else from the host is the count,
// and a changed count is a lap: the previous stamp and the confirmation tick move on.
TEST_F(RemoteTest, TheHostsLapCountAndAClientsOwnCrossing) {
    struct Case {
        const char* what;
        bool marked;
        int32_t markAge, sent, laps;
        bool lap;
    } cases[] = {
        {"no crossing of its own: the host's count", false, 0, 6, 6, true},
        {"the same count: nothing", false, 0, 5, 5, false},
        {"its own crossing, the host one behind: kept", true, 10, 6, 5, false},
        {"its own crossing, the host agrees: a lap", true, 10, 5, 5, true},
        {"its own crossing, the host two behind: the host's", true, 10, 7, 7, false},
        {"its own crossing, older than two seconds: the host's", true, 61, 6, 6, true},
    };
    netRoleSet(NET_SLAVE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&g_slots, 0, sizeof g_slots);
        memset(g_sessionHuman, 0, sizeof g_sessionHuman);
        g_clientLaps.confirmedTick[kSlot] = 0;
        g_sess.netTick = 1000;
        RaceCar* car = raceCarAt(kSlot);
        car->lapsToGo = 5;
        car->crossTime = 40000;
        car->prevCrossTime = 10000;
        if (c.marked) multiLapMarkSet(kSlot, 1000 - c.markAge, 5);
        pktCarDataApply(kSlot, 71000, 1, c.sent, false, false, true);
        EXPECT_EQ(car->lapsToGo, c.laps);
        EXPECT_EQ(car->crossTime, 71000);
        EXPECT_EQ(car->prevCrossTime, c.lap ? 40000 : 10000);
        EXPECT_EQ(g_clientLaps.confirmedTick[kSlot], c.lap ? 1000 : 0);
    }
    netRoleSet(NET_MASTER);
}

// The host's flags and race notices reach a client's player: the flag it is shown, the
// finish, a caution, the pits open or closed.
TEST_F(RemoteTest, AClientShowsTheFlagsItsHostSends) {
    sessionModeSet(0);
    sessionGoTo(1);
    ASSERT_EQ(sessionCurKind(), 5);
    netRoleSet(NET_SLAVE);
    g_sessionSeats.ownSlot = kSlot;
    playerCarSlotSet(kSlot);
    raceWorldBegin(8);
    RaceCar* own = g_playerCar;
    ASSERT_NE(own, nullptr);
    own->distance = trackLength() * 3 / 4; // away from the line and its flag stand
    auto event = [](int32_t code, int32_t value) {
        uint8_t m[6];
        wr16(m, static_cast<uint32_t>(code));
        wr32(m + 2, static_cast<uint32_t>(value));
        multiHandleCarEvent(0, m, sizeof m);
    };
    event(1, 0);
    EXPECT_EQ(flagDisplayState(), FLAG_GREEN);
    event(3, 0);
    EXPECT_EQ(flagDisplayState(), FLAG_WHITE);
    event(39, 0);
    EXPECT_TRUE(pitRoadClosed());
    EXPECT_EQ(own->pitOpen, 0);
    event(39, 1);
    EXPECT_FALSE(pitRoadClosed());
    event(7, 900);
    EXPECT_TRUE(cautionActive());
    EXPECT_FALSE(own->finished);
    event(6, 0);
    EXPECT_EQ(flagDisplayState(), FLAG_CHECKERED);
    EXPECT_TRUE(own->finished);
    playerCarSlotSet(1);
    netRoleSet(NET_MASTER);
}

// The host's fixed setup goes onto a client's car; a cut one, or one a client sends its host,
// changes nothing.
TEST_F(RemoteTest, AClientTakesTheHostsFixedSetup) {
    setupSetGearRatio(1, 500);
    setupBlockBuild();
    SetupBlock block = g_setupBlock;
    block.gear[0] = 900;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    multiHandleMessage(kChannel, 14, bytes, sizeof block); // a client's, to this host
    EXPECT_EQ(setupGearRatio(1), 500);
    netRoleSet(NET_SLAVE);
    g_sessionSeats.active[0] = 1;
    multiHandleMessage(0, 14, bytes, sizeof block - 1);
    EXPECT_EQ(setupGearRatio(1), 500);
    multiHandleMessage(0, 14, bytes, sizeof block);
    EXPECT_EQ(setupGearRatio(1), 900);
    g_sessionSeats.active[0] = 0;
    netRoleSet(NET_MASTER);
}

// A client's weather is the host's, whichever way the host came by it: the record and the
// sky, the weather line its hub shows (from the replay header, as the hub fills it) and the
// air temperature its car starts in. Weather no track or option gives is refused.
TEST_F(RemoteTest, AClientTakesTheHostsWeather) {
    RaceWorldHome world;
    ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
    struct Case {
        const char* name;
        int32_t mode, temperature, windSpeed, windDir;
    };
    const Case cases[] = {
        {"clear, 80 F, 10 mph", 1, 800, 100, 90},
        {"cloudy", 2, 550, 35, 300},
        {"random, as the host rolls it", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        netRoleSet(NET_MASTER);
        g_raceOptions.weather = c.mode;
        g_raceOptions.temperature = c.temperature;
        g_raceOptions.windSpeed = c.windSpeed;
        g_raceOptions.windDir = c.windDir;
        const int32_t queued = arqSendQueueCount(kChannel);
        weatherSetup(0, true);
        EXPECT_EQ(arqSendQueueCount(kChannel), queued + 1) << c.name << ": not sent";
        const WeatherRecord host = g_weather;
        const int32_t hostCloudy = weatherCloudyFlag();
        char hostLine[96];
        weatherText(hostLine);
        playerPhysicsInit();
        const int32_t hostAmbient = g_phys.ambient;
        uint8_t m[MSG_WEATHER_BYTES];
        weatherToWire(m);

        // The client, its weather that of its last race of its own.
        netRoleSet(NET_SLAVE);
        g_sessionSeats.active[0] = 1;
        g_weather = WeatherRecord{};
        weatherSetCloudy(c.mode == 2 ? 0 : 1);
        weatherSetup(0, true); // its own track load rolls nothing
        multiHandleMessage(0, MSG_WEATHER, m, sizeof m);
        EXPECT_EQ(memcmp(&g_weather, &host, sizeof host), 0) << c.name;
        EXPECT_EQ(weatherCloudyFlag(), hostCloudy) << c.name;
        replayFillHeader();
        WeatherRecord shown;
        memcpy(&shown, g_replay.header.weather, sizeof shown);
        char line[96];
        weatherTextFromRecord(line, &shown, g_replay.header.cloudy != 0);
        EXPECT_STREQ(line, hostLine) << c.name << ": the hub's line";
        playerPhysicsInit();
        EXPECT_EQ(g_phys.ambient, hostAmbient) << c.name;

        // A forged record, far outside any weather: the client keeps what it had.
        WeatherMsg forged{};
        ASSERT_TRUE(weatherMsgRead(m, sizeof m, &forged));
        forged.temperature = 90000;
        weatherMsgWrite(forged, m);
        multiHandleMessage(0, MSG_WEATHER, m, sizeof m);
        EXPECT_EQ(memcmp(&g_weather, &host, sizeof host), 0) << c.name << ": forged";
        g_sessionSeats.active[0] = 0;
    }
    netRoleSet(NET_MASTER);
    raceWorldHomeEnd(&world);
}

// A client is never moved by records about its own car, nor by slots beyond the field.
TEST_F(RemoteTest, AClientsOwnCarAndSlotsBeyondTheFieldAreNotMoved) {
    netRoleSet(NET_SLAVE);
    playerCarSlotSet(kSlot);
    raceWorldBegin(8);
    RaceCar* own = g_playerCar;
    own->distance = 123456;
    PositionRecord r[3] = {};
    r[0].type = 1;
    r[0].slot = kSlot;
    r[0].distance = 999000;
    r[1].type = 1;
    r[1].slot = 20; // a slot of the wire, not of this field
    r[1].distance = 5000;
    r[2].type = 3;
    r[2].slot = 4;
    r[2].position = 30; // a place beyond the field
    r[2].laps = 9;
    pktPositionApply(r, 3, 0);
    for (int32_t k = 0; k < 3; ++k) {
        tick(2);
        multiRemoteCarsTick();
    }
    EXPECT_EQ(own->distance, 123456);
    EXPECT_EQ(raceCarAt(20)->distance, 0);
    EXPECT_NE(raceCarAt(4)->lapsToGo, 9);
    int32_t d = 0, l = 0, h = 0;
    netOwnSample(&d, &l, &h);
    EXPECT_EQ(d, 999000) << "kept as the host's view for a placement";
    playerCarSlotSet(1);
    netRoleSet(NET_MASTER);
}

// The car a machine drives: slot 1 alone and on a host; on a client the slot the host's
// handshake gave it, so its laps, its records and its place in the order are one car's.
TEST_F(RemoteTest, AClientDrivesTheSlotItsLoginWasGiven) {
    struct Case {
        NetRole role;
        int32_t ownSlot;
        int32_t driven;
    } cases[] = {{NET_SINGLE, 5, 1}, {NET_MASTER, 5, 1}, {NET_SLAVE, 5, 5}, {NET_SLAVE, 0, 1}};
    for (const Case& c : cases) {
        netRoleSet(c.role);
        g_sessionSeats.ownSlot = c.ownSlot;
        playerCarSlotSet(3);
        carsResetControl();
        EXPECT_EQ(playerCarSlot(), c.driven) << "role " << c.role << " own slot " << c.ownSlot;
    }
    playerCarSlotSet(1);
    netRoleSet(NET_MASTER);
}

// A client makes its distance ring again each step from where it shows its cars: in order
// of distance with its own car among them, a car it has no samples for left out, and the
// on-track ring rebuilt from it.
TEST_F(RemoteTest, AClientsRingFollowsTheCarsItShows) {
    netRoleSet(NET_SLAVE);
    raceWorldBegin(8);
    g_playerCar->distance = 450000;
    auto ring = [] {
        std::vector<int32_t> slots;
        const RaceCar* head = raceRingHead();
        for (const RaceCar* c = head; c && slots.size() < 44; c = carRingAhead(c)) {
            slots.push_back(raceCarSlot(c));
            if (carRingAhead(c) == head) break;
        }
        return slots;
    };
    // Two orders of the field, the second with every car moved past others.
    const int32_t places[2][8] = {{100000, 0, 800000, 300000, 200000, 600000, 700000, 0},
                                  {900000, 0, 150000, 1000000, 350000, 50000, 250000, 0}};
    for (const auto& at : places) {
        for (int32_t slot = 0; slot < 7; ++slot)
            if (slot != 1) netCarSampleIn(raceCarAt(slot), g_sess.tickByte, at[slot], 0, 0);
        tick(2);
        multiRemoteCarsTick();
        const std::vector<int32_t> got = ring();
        std::vector<int32_t> want = {0, 1, 2, 3, 4, 5, 6};
        std::sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
            return raceCarAt(a)->distance < raceCarAt(b)->distance;
        });
        EXPECT_EQ(got, want);
        EXPECT_EQ(carRingAhead(raceCarAt(7)), nullptr) << "a car never shown stays out";
        // The on-track ring follows it: the player's car has the next car by distance ahead.
        const auto own = std::find(want.begin(), want.end(), 1);
        const int32_t next = own + 1 == want.end() ? want.front() : *(own + 1);
        EXPECT_EQ(g_playerCar->trackAhead, next);
    }
    netRoleSet(NET_MASTER);
}

// The handlers of a remote player's car keep its two start-line flags and run its flag
// rules, but not while the start countdown runs.
TEST_F(RemoteTest, ARemoteCarsHandlersKeepTheLineFlagsAndJudgeItAfterTheStart) {
    RaceCar* car = raceCarAt(kSlot);
    g_track.length = 6000000;
    g_slots.lineWindow = 20000;
    struct Case {
        int32_t distance;
        bool before, past;
    };
    for (const Case k : {Case{5979000, false, false}, Case{5990000, true, false},
                         Case{10000, false, true}, Case{20000, false, false}}) {
        car->distance = k.distance;
        multiRemoteCarTickGreen(car);
        EXPECT_EQ(g_slots.beforeLine[kSlot], k.before) << k.distance;
        EXPECT_EQ(g_slots.pastLine[kSlot], k.past) << k.distance;
        car->distance = k.distance;
        g_slots.beforeLine[kSlot] = g_slots.pastLine[kSlot] = !k.before;
        multiRemoteCarTickCaution(car);
        EXPECT_EQ(g_slots.beforeLine[kSlot], k.before) << k.distance;
    }
    // In a race, a car in a pit stop while the pits are closed is flagged by its rules.
    sessionModeSet(0);
    sessionGoTo(1);
    ASSERT_EQ(sessionCurKind(), 5);
    carSetState(car, CAT_REMOTE, 6);
    pitStopSetState(kSlot, 1);
    car->pitOpen = 0;
    multiStartCountdownSet(30);
    multiRemoteCarTickGreen(car);
    EXPECT_EQ(blackConditions(car) & BLACK_PITS_CLOSED, 0u) << "not judged before the start";
    multiStartCountdownSet(0);
    multiRemoteCarTickGreen(car);
    EXPECT_NE(blackConditions(car) & BLACK_PITS_CLOSED, 0u);
    pitStopSetState(kSlot, 0);
    blackConditionClear(car, BLACK_PITS_CLOSED);
    sessionGoTo(0);
    g_track.length = 0;
}

// Incident counters a client reports count only as the race allows.
TEST_F(RemoteTest, ReportedIncidentsAreAcceptedByTheirTiming) {
    RaceCar* car = raceCarAt(kSlot);
    multiStartCountdownReset();
    g_slots.incident[kSlot] = 2;
    multiSlaveIncident(car);
    EXPECT_EQ(g_slots.incidentAccepted[kSlot], 2) << "a rise soon after the last change";
    tick(300);
    g_slots.incident[kSlot] = 1;
    multiSlaveIncident(car);
    EXPECT_EQ(g_slots.incidentAccepted[kSlot], 1) << "a fall long after the last change";
    g_slots.incident[kSlot] = 0;
    tick(100);
    multiSlaveIncident(car);
    EXPECT_EQ(g_slots.incidentAccepted[kSlot], 1) << "a fall waits 211 ticks";
    tick(120);
    multiSlaveIncident(car);
    EXPECT_EQ(g_slots.incidentAccepted[kSlot], 0);
}

// ---- the session's cars ----

// A player who leaves gives the slot back to the computer car of the entry's own file: its
// name, its car and the chassis for the track; a slot still driven stays as it is.
TEST_F(RemoteTest, ADepartedPlayersSlotIsItsOwnCarAgain) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(home, nullptr);
    setenv("SORVIK_HOME", home, 1);
    ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
    w3dtest::recordBind();
    ASSERT_TRUE(carsLoad());
    entryListSetCapacity(ENTRY_LIST_CAPACITY);
    while (entryListCount() > 0) entryListRemove(0);
    for (const char* name : {"jessup", "eberhart", "fenwick", "jessup"}) entryListAdd(name);
    ASSERT_GE(rosterCarCount(), kSlot + 1);
    constexpr int32_t kStays = 2; // channel 0's slot
    for (const bool longTrack : {false, true}) {
        g_track.length = (longTrack ? 5400 : 2000) * 6000;
        for (const int32_t slot : {kStays, kSlot}) {
            CDriver* d = rosterDriver(slot);
            d->SetFileName(slot == kSlot ? "eberhart" : "fenwick");
            ASSERT_TRUE(d->ReadCarFile());
            // The joined driver's entry: the name, car files and a chassis of its own.
            rosterSetDriverName(slot, "Ann Visitor");
            d->SetNetFileName("jessup");
            d->SetCarChassis(longTrack ? 1 : 0);
            g_sessionHuman[slot] = true;
            netCarFileSet(slot, 0, "jessup");
        }
        connectPeer(0, "bo");
        g_sessionSeats.active[0] = 1;
        g_sessionSeats.active[kChannel] = 0;
        multiPlayerCarsRelease();
        const CDriver* d = rosterDriver(kSlot);
        EXPECT_STREQ(d->GetName(), "Vance Eberhart");
        EXPECT_STREQ(d->GetFileName(), "eberhart");
        EXPECT_STREQ(d->GetNetFileName(), "");
        EXPECT_NE(d->GetCarObject(), nullptr);
        EXPECT_EQ(d->HasLongTrackChassis(), longTrack);
        EXPECT_FALSE(g_sessionHuman[kSlot]);
        EXPECT_STREQ(netCarFileOf(kSlot, 0), "");
        // Channel 0 is still in: its driver keeps the slot.
        EXPECT_STREQ(rosterDriverName(kStays), "Ann Visitor");
        EXPECT_TRUE(g_sessionHuman[kStays]);
        EXPECT_STREQ(netCarFileOf(kStays, 0), "jessup");
    }
    for (int32_t slot = 1; slot < rosterCarCount(); ++slot)
        rosterDriver(slot)->SetCarObject(nullptr, false);
    while (entryListCount() > 0) entryListRemove(0);
    g_track.length = 0;
    carsUnload();
    w3dtest::recordUnbind();
}

// A client the host takes in is marked human with its car file kept, and is sent the race
// settings at once (with the track's values and the race options past the set-up screen),
// so that it sees the event as it stands.
// Clients' cars reversing in qualifying: below the track's speed limit the run ends at the
// first step; slower, only after its steps of backward motion; a car going forward runs on.
TEST_F(RemoteTest, AReversingCarsQualifyingRunEnds) {
    sessionModeSet(2);
    sessionGoTo(2);
    ASSERT_EQ(sessionCurKind(), 4);
    struct Case {
        int32_t channel, speed;
        int32_t steps; // until the run ends, 0 never (within 200)
    } cases[] = {{3, -30000, 1}, {4, -5000, 151}, {5, 2000, 0}};
    int32_t ended[3] = {};
    for (const Case& k : cases) {
        connectPeer(k.channel, "q");
        g_sessionSeats.active[k.channel] = 1;
        g_slots.entered[k.channel + 2] = true;
        g_slots.reportedSpeed[k.channel + 2] = k.speed;
        ASSERT_FALSE(qualCarIsRunDone(raceCarAt(k.channel + 2)));
    }
    for (int32_t i = 1; i <= 200; ++i) {
        for (const Case& k : cases) g_sess.traffic[k.channel].debt = 0; // the pump's part
        multiRaceSyncSend();
        sent();
        tick(2);
        for (int32_t n = 0; n < 3; ++n)
            if (!ended[n] && qualCarIsRunDone(raceCarAt(cases[n].channel + 2))) ended[n] = i;
    }
    for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(ended[n], cases[n].steps) << cases[n].speed;
    sessionModeSet(0);
}

TEST_F(RemoteTest, AnAcceptedClientIsToldTheRaceAsItStands) {
    int32_t queued[2] = {};
    for (const int32_t context : {2, 4}) {
        TearDown();
        SetUp();
        // A field the joining slot is part of, on a track.
        RaceWorldHome world;
        ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
        ASSERT_LT(kSlot, rosterFieldSize());
        g_sessionSeats.active[kChannel] = 0;
        g_sess.frameContext = context;
        uint8_t m[HANDSHAKE_BYTES] = {};
        memcpy(m, "SLAVE", 5);
        memcpy(m + 8, "ELDRON V3.01B", 13);
        memcpy(m + 29, "Ann Visitor", 11);
        memcpy(m + 157, "jessup", 6);
        wr32(m + 183, userPassHash("ann", ""));
        multiHandleHandshake(kChannel, m, sizeof m);
        ASSERT_TRUE(channelIsActive(kChannel));
        EXPECT_TRUE(g_sessionHuman[kSlot]);
        EXPECT_STREQ(netCarFileOf(kSlot, 0), "jessup");
        // Past the set-up screen the car joins the running session as a remote player's.
        EXPECT_EQ(carCategoryIs(raceCarAt(kSlot), CAT_REMOTE), context == 4) << context;
        queued[context == 4] = arqSendQueueCount(kChannel);
        raceWorldHomeEnd(&world);
    }
    // The reply and the settings; past the set-up screen the track's values and the options.
    EXPECT_GE(queued[0], 2);
    EXPECT_EQ(queued[1], queued[0] + 2);
}

// A client's lap is counted by the session's rules, as the host's own crossings are; the
// client's time only when it agrees with when the record arrived, else the host's estimate.
TEST_F(RemoteTest, AClientsLapIsCountedByTheSessionsRules) {
    // A race: its rules count the laps.
    sessionModeSet(0);
    sessionGoTo(1);
    RaceCar* car = raceCarAt(kSlot);
    ASSERT_NE(car, nullptr);
    const int32_t kind = sessionCurKind();
    ASSERT_EQ(kind, 5);
    for (const bool onTime : {true, false}) {
        lapValidateReset();
        const int32_t before = car->lapsCompleted;
        LapRecord r{};
        r.crossTime = raceClockMs() + (onTime ? 100 : 5000);
        r.prevCrossTime = r.crossTime - 30000;
        r.netTick = 5;
        r.sessionCode = kind == 5 ? 1 : (kind == 4 ? 2 : 0);
        r.counter = -1;
        r.stepByte = netStepByte();
        r.check = lapRecordCheck(&r);
        lapRecordReceive(kChannel, reinterpret_cast<const uint8_t*>(&r), sizeof r);
        EXPECT_EQ(car->lapsCompleted, before + 1) << onTime;
        EXPECT_EQ(lapLastCredit().time, onTime ? r.crossTime : raceClockMs()) << onTime;
        // The host's own sight of the crossing does not count it again.
        lapHostCrossing(kSlot, raceClockMs() + 200, 3);
        EXPECT_EQ(car->lapsCompleted, before + 1) << onTime;
    }
}

// ---- the start countdown ----

class CountdownTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        raceWorldBegin(40);
        memset(&g_slots, 0, sizeof g_slots);
        memset(g_sessionHuman, 0, sizeof g_sessionHuman);
        multiStartCountdownReset();
    }
    void TearDown() override {
        multiStartCountdownReset();
        NetSessionTest::TearDown();
    }
    // n active channels besides the host; `ready` players in the field, the host first.
    void field(int32_t n, int32_t ready) {
        for (int32_t c = 0; c < n; ++c) {
            connectPeer(c, "p");
            g_sessionSeats.active[c] = 1;
            g_slots.entered[c + 2] = c < ready - 1;
        }
        g_slots.entered[raceCarSlot(g_playerCar)] = true;
    }
    // Calls until the start, at most a limit; -1 when it never starts.
    int32_t callsToStart(int32_t limit) {
        for (int32_t i = 1; i <= limit; ++i)
            if (multiStartCountdownRun()) return i;
        return -1;
    }
};

TEST_F(CountdownTest, ArmsWhenEnoughOfTheFieldIsIn) {
    struct Case {
        int32_t players, ready;
        bool arms;
    };
    const Case cases[] = {{4, 3, false},  {4, 4, true}, {12, 9, false},
                          {12, 10, true}, {8, 7, true}, {8, 6, false}};
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        field(k.players - 1, k.ready);
        // All in: the count is cut to 76 steps; armed but not all in: it runs 451.
        const int32_t calls = callsToStart(500);
        if (k.arms)
            EXPECT_EQ(calls, k.ready == k.players ? 76 : 451) << k.players << "/" << k.ready;
        else
            EXPECT_EQ(calls, -1) << k.players << "/" << k.ready;
    }
}

TEST_F(CountdownTest, TheHostsGoReachesEveryClient) {
    field(3, 4);
    EXPECT_EQ(callsToStart(100), 76);
    // Each client's queue holds the announcements and its car event 32.
    for (int32_t c = 0; c < 3; ++c) EXPECT_GE(arqSendQueueCount(c), 1) << c;
    EXPECT_TRUE(multiStartCountdownRun()) << "a started race stays started";
}

TEST_F(CountdownTest, AClientStartsOnTheHostsBeat) {
    netRoleSet(NET_SLAVE);
    struct Case {
        int32_t ahead, calls;
    };
    static std::vector<std::string> shown;
    chatSetPutHook([](const char* text, int32_t) { shown.push_back(text); });
    // A go one step ahead counts down no calls: the car would be stuck, and is freed.
    for (const Case k : {Case{70, 35}, Case{100, 1}, Case{-5, 1}, Case{20, 10}, Case{1, 1}}) {
        multiStartCountdownReset();
        EXPECT_FALSE(multiStartCountdownRun()) << "no go yet";
        multiEnterField(3, netStepByte() + k.ahead + 256);
        shown.clear();
        EXPECT_EQ(callsToStart(200), k.calls) << k.ahead;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "STUCK CAR FREED"), k.ahead == 1 ? 1 : 0)
            << k.ahead;
    }
    chatSetPutHook(nullptr);
    netRoleSet(NET_MASTER);
}

// The host's session state at a new step reaches the client's weekend hub, which moves to
// that step; a go from the step before no longer starts the client.
TEST_F(CountdownTest, ASessionStateGoesToTheHubAndForgetsTheGoBefore) {
    netRoleSet(NET_SLAVE);
    g_sess.frameContext = 3;
    connectPeer(0, "host");
    g_sessionSeats.active[0] = 1;
    uint8_t m[48] = {};
    m[0] = 1;
    m[1] = 3;
    m[2] = static_cast<uint8_t>(trackTextVersion());
    m[3] = 2;
    m[4] = 1;
    m[47] = 3;
    multiEnterField(3, netStepByte() + 20 + 256);
    EXPECT_TRUE(multiHandleMessage(0, 8, m, sizeof m));
    EXPECT_TRUE(weekendStartInfoReceived());
    EXPECT_EQ(callsToStart(200), -1);
    netRoleSet(NET_MASTER);
}

// ---- race settings ----

TEST_F(RemoteTest, RaceSettingsRoundTripAndBounds) {
    RaceOptions& ro = g_raceOptions;
    ro = g_raceOptionsDefaults;
    ro.damage = 2;
    ro.paceLap = 1;
    ro.yellows = 1;
    ro.raceLength = 25;
    ro.oppStrength = 88;
    ro.driveMode = 1;
    ro.temperature = 815;
    ro.windSpeed = 120;
    ro.windDir = 270;
    ro.weather = 1;
    ro.breakdowns = 1;
    effectsSetForceSmoke(true);
    uint8_t m[RACE_SETTINGS_BYTES];
    raceSettingsEncode(m, kChannel, 0, 1);
    EXPECT_EQ(m[3], kSlot);
    EXPECT_EQ(m[7], 1) << "the start flag";
    EXPECT_EQ(m[97] & 32, 32) << "the host's forced smoke";
    effectsSetForceSmoke(false);
    const RaceOptions sent = ro;
    ro = g_raceOptionsDefaults;
    m[15] = 0; // no track change
    m[2] = 11; // eleven players: a field of twelve
    EXPECT_FALSE(applySettings(m)) << "a host takes no race settings";
    netRoleSet(NET_SLAVE);
    ASSERT_TRUE(applySettings(m));
    EXPECT_EQ(int32_t(ro.damage), int32_t(sent.damage));
    EXPECT_EQ(int32_t(ro.paceLap), 1);
    EXPECT_EQ(int32_t(ro.yellows), 1);
    EXPECT_EQ(int32_t(ro.raceLength), 25);
    EXPECT_EQ(int32_t(ro.oppStrength), 88);
    EXPECT_EQ(int32_t(ro.driveMode), 1);
    EXPECT_EQ(int32_t(ro.temperature), 815);
    EXPECT_EQ(int32_t(ro.windSpeed), 120);
    EXPECT_EQ(int32_t(ro.windDir), 270);
    EXPECT_EQ(int32_t(ro.weather), 1);
    EXPECT_EQ(int32_t(ro.breakdowns), 1);
    EXPECT_EQ(multiSessionCarCount(), 12);
    EXPECT_TRUE(effectsGetForceSmoke()) << "the field's smoke forced as the host has it";
    m[97] &= static_cast<uint8_t>(~32);
    ASSERT_TRUE(applySettings(m));
    EXPECT_FALSE(effectsGetForceSmoke());
    // The field from the wire stays within the slots there are.
    m[2] = 0;
    ASSERT_TRUE(applySettings(m));
    EXPECT_EQ(multiSessionCarCount(), 2);
    m[2] = 250;
    ASSERT_TRUE(applySettings(m));
    EXPECT_EQ(multiSessionCarCount(), NET_CAR_SLOTS);
    // A track name that is not a plain folder name is refused, the options untouched.
    ro.damage = 0;
    memcpy(m + 15, "../x\0", 5);
    EXPECT_FALSE(applySettings(m));
    memcpy(m + 15, "NOSUCH\0", 7);
    EXPECT_FALSE(applySettings(m));
    EXPECT_EQ(int32_t(ro.damage), 0);
    // A client, authorised or not, sends none.
    g_sessionSeats.active[0] = 1;
    g_link.peers[0].authorized = 1;
    multiSendRaceSettings(0, 0, 1);
    EXPECT_EQ(arqSendQueueCount(0), 0);
    netRoleSet(NET_MASTER);
    multiSendRaceSettings(kChannel, 0, 0);
    EXPECT_EQ(arqSendQueueCount(kChannel), 1);
    // Full settings carry the track's values before them.
    multiSendRaceSettings(kChannel, 1, 0);
    EXPECT_EQ(arqSendQueueCount(kChannel), 3);
}

// ---- the data check ----

class DataCheckTest : public RemoteTest {};

// A client that never sends its check is ejected once the deadline has passed: counted from
// the start the host sent it, so a player still in the race set-up owes none.
TEST_F(DataCheckTest, ACheckThatNeverComesEjects) {
    netDataCrcInit();
    for (int32_t t = 0; t < 2000; ++t) {
        tick();
        multiFrame(4);
    }
    EXPECT_FALSE(arqKickOverdue(kChannel, static_cast<int32_t>(netTickNow()) + 1000))
        << "not yet sent into the session";
    multiSendRaceSettings(kChannel, 0, 1);
    // The race goes on behind this screen and may send its own news (a wreck, say): only
    // the kick counts.
    int32_t t = 0;
    for (; t < 2000 && !arqKickOverdue(kChannel, static_cast<int32_t>(netTickNow()) + 1000); ++t) {
        tick();
        multiFrame(4);
    }
    EXPECT_GT(t, 850);
    EXPECT_LT(t, 950);
    EXPECT_TRUE(arqKickOverdue(kChannel, static_cast<int32_t>(netTickNow()) + 1000));
}

TEST_F(DataCheckTest, AMatchingCheckStaysAnotherTrackLengthIsEjected) {
    for (const int32_t delta : {0, 1}) {
        TearDown();
        SetUp();
        netDataCrcInit();
        uint8_t m[DATA_CHECK_BYTES] = {};
        wr32(m + 16, trackTextChecksum(0));
        wr32(m + 20, staticDataCrc());
        wr32(m + 24, static_cast<uint32_t>(trackLength() + delta));
        ASSERT_TRUE(multiHandleMessage(kChannel, 25, m, sizeof m));
        EXPECT_EQ(arqSendQueueCount(kChannel), delta ? 1 : 0) << delta;
        EXPECT_EQ(g_sess.dataCheckPasses[kChannel], delta ? 0 : 1) << delta;
        // A check that came in time needs no second one.
        for (int32_t t = 0; t < 1000; ++t) {
            tick();
            multiFrame(4);
        }
        EXPECT_EQ(arqKickOverdue(kChannel, static_cast<int32_t>(netTickNow()) + 1000) ||
                      !channelIsActive(kChannel),
                  delta != 0);
    }
}

} // namespace

namespace {

// ---- the race behind the other screens ----

// A session that runs goes on while its player is in the hub, the options, the chat or the
// standings: the race clock moves there, on host and client alike. The set-up screen ends
// the running session; the driving frame steps the race itself.
TEST_F(RemoteTest, TheRaceGoesOnBehindTheOtherScreens) {
    RaceWorldHome world;
    ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
    RaceFieldOptions options;
    options.playerRaces = true;
    ASSERT_TRUE(raceFieldStart(&world, options)) << world.error;
    struct Case {
        NetRole role;
        int32_t context;
        bool moves, stillRunning;
    } cases[] = {
        {NET_MASTER, 3, true, true},  {NET_MASTER, 4, true, true},   {NET_MASTER, 5, true, true},
        {NET_MASTER, 6, false, true}, {NET_MASTER, 2, false, false}, {NET_MASTER, 7, false, false},
        {NET_SLAVE, 3, true, true},   {NET_SLAVE, 4, true, true},    {NET_SLAVE, 2, false, false},
    };
    for (const Case& k : cases) {
        netRoleSet(k.role);
        g_sess.frameContext = 4;
        g_sess.sessionRunning = true;
        const int32_t before = raceClockMs();
        for (int32_t i = 0; i < 30; ++i) multiFrame(k.context);
        EXPECT_EQ(raceClockMs() > before, k.moves) << k.role << " in context " << k.context;
        EXPECT_EQ(g_sess.sessionRunning, k.stillRunning) << k.role << " in context " << k.context;
    }
    netRoleSet(NET_MASTER);
    raceFieldEnd();
    raceWorldHomeEnd(&world);
}

} // namespace

namespace {

// The race's end and its wrecks as a client hears of them from its host.
class HostNewsTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        ASSERT_TRUE(raceWorldHomeBegin(&world)) << world.error;
        RaceFieldOptions options;
        options.playerRaces = true;
        ASSERT_TRUE(raceFieldStart(&world, options)) << world.error;
        spotterInit();
        spotterReset();
    }
    void TearDown() override {
        spotterInit();
        netRoleSet(NET_MASTER);
        raceFieldEnd();
        raceWorldHomeEnd(&world);
        RemoteTest::TearDown();
    }
    void asClient() {
        netRoleSet(NET_SLAVE);
        connectPeer(0, "host");
        g_sessionSeats.active[0] = 1;
    }
    RaceWorldHome world;
};

// The host's spotter finds a wreck: each client gets it, and its own spotter calls it.
TEST_F(HostNewsTest, AnAccidentTheHostRelaysIsCalledByTheClientsSpotter) {
    const int32_t descriptor = accidentDescriptorPack({1, 2, 12, 3, 5});
    const int32_t queued = arqQueuedCount(kChannel);
    multiSendAccident(-1, descriptor);
    EXPECT_EQ(arqQueuedCount(kChannel), queued + 1);
    asClient();
    RaceCar* p = g_playerCar;
    const int32_t d = trackLength() / 2;
    carPlaceAt(p, d, lineLateralAt(LINE_RACE, d));
    p->speed = lineSpeedAt(LINE_RACE, d);
    ASSERT_EQ(spotterPriority(SLOT_ACCIDENT), 0);
    const uint8_t m[3] = {static_cast<uint8_t>(descriptor), static_cast<uint8_t>(descriptor >> 8),
                          static_cast<uint8_t>(descriptor >> 16)};
    EXPECT_TRUE(multiHandleMessage(0, 16, m, sizeof m));
    EXPECT_GT(spotterPriority(SLOT_ACCIDENT), 0) << "the client's spotter did not call it";
}

// A client's race is over when its host's race status says so, so that its driving screen
// leads to the winner's or the race-over screen.
// A client's lap record carries the step byte its packets carry (not its drawn frames), so
// the host's estimate of the crossing compares like with like: a real lap counts at the
// client's own time.
TEST_F(HostNewsTest, AClientsLapRecordCarriesItsStepByte) {
    asClient();
    RaceCar* own = g_playerCar;
    ASSERT_NE(own, nullptr);
    netStepByteSet(77);
    own->lapArmed = 1; // past its first crossing
    clientLapCrossing(own);
    // The record among what the client sends its host.
    LapRecord r{};
    bool found = false;
    for (int32_t i = 0; i < 8 && !found; ++i) {
        arqSendNextPiece(0);
        for (Datagram& d : sent()) {
            arqScramble(d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
            if (d.bytes.size() < 9 + sizeof r || d.bytes[0] != PKT_ARQ_FIRST ||
                rd16(d.bytes.data() + 7) != LAP_RECORD_MESSAGE)
                continue;
            memcpy(&r, d.bytes.data() + 9, sizeof r);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(r.stepByte, 77);
    // The host takes it three steps on (100 ms): the client's time stands.
    netRoleSet(NET_MASTER);
    lapValidateReset();
    netStepByteSet(80);
    lapRecordReceive(kChannel, reinterpret_cast<const uint8_t*>(&r), sizeof r);
    EXPECT_TRUE(lapLastCredit().clientTime);
    EXPECT_EQ(lapLastCredit().time, r.crossTime);
}

TEST_F(HostNewsTest, AClientsRaceEndsWithItsHostsRaceStatus) {
    asClient();
    ASSERT_EQ(sessionCurKind(), 5);
    EXPECT_FALSE(raceOverCheck());
    uint8_t m[RACE_STATUS_BYTES] = {2};
    EXPECT_TRUE(multiHandleMessage(0, 10, m, sizeof m));
    EXPECT_TRUE(raceOverCheck());
}

} // namespace

namespace {

// A host's race with one client: with computer cars allowed, every slot above the client's
// races as a computer car; without, none does and the field ends at the highest player.
TEST_F(HostNewsTest, ComputerCarsRaceAboveThePlayersWhenAllowed) {
    for (const int32_t allowed : {1, 0}) {
        raceFieldEnd();
        g_gameOptions.allowAI = allowed;
        RaceFieldOptions options;
        options.playerRaces = true;
        ASSERT_TRUE(raceFieldStart(&world, options)) << world.error;
        ASSERT_EQ(sessionCurKind(), 5);
        int32_t computers = 0;
        for (int32_t s = 0; s < raceCarCount(); ++s)
            computers += carCategoryIs(raceCarAt(s), CAT_COMPUTER) ? 1 : 0;
        EXPECT_TRUE(carCategoryIs(raceCarAt(kSlot), CAT_REMOTE)) << allowed;
        if (allowed)
            EXPECT_EQ(computers, raceCarCount() - kSlot - 1);
        else
            EXPECT_EQ(computers, 0);
    }
    g_gameOptions.allowAI = 1;
}

} // namespace

namespace {

// The host ends the race while a player's car crawls (behind a wreck, say): the car is given
// its finish, and that player's own machine hears of it before the race's end, so its car
// is flagged there too and its laps stop (before, it drove on, its laps no longer counted).
TEST_F(HostNewsTest, APlayerGivenItsFinishAtTheRacesEndIsFlaggedOnItsOwnMachine) {
    RaceCar* leader = raceOrderHead();
    RaceCar* remote = raceCarAt(kSlot);
    ASSERT_TRUE(leader && remote && leader != remote);
    leader->finished = 1;
    raceEndTimeSet(leader);
    g_world.raceClock = raceEndTime() + 1;
    remote->speed = 0;
    if (g_playerCar != leader) g_playerCar->speed = 0;
    remote->finished = 0;
    if (g_playerCar != leader) g_playerCar->finished = 0;
    flagDisplayReset();
    ASSERT_TRUE(raceOverCheck());
    EXPECT_TRUE(remote->finished);
    // The host's own crawling car is flagged where it is too, not left to drive on in silence.
    if (g_playerCar != leader) {
        EXPECT_TRUE(g_playerCar->finished);
        EXPECT_EQ(flagDisplayState(), FLAG_CHECKERED);
    }

    // What the host queued, as the client at the other end of the channel takes it (this
    // one process is both ends: the host's channel to the client, the client's channel 0).
    raceOverReset();
    asClient();
    RaceCar* own = g_playerCar;
    own->finished = 0;
    sent();
    for (int32_t i = 0; i < 400 && arqCompletedCount(kChannel) < arqQueuedCount(kChannel); ++i) {
        tick();
        arqSendNextPiece(kChannel);
        for (const Datagram& d : sent())
            if (d.channel == kChannel)
                multiDispatch(0, d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
        for (int32_t type; (type = arqPeekType(0)) != 0;) {
            uint8_t m[ARQ_MESSAGE_MAX];
            const int32_t n = arqReceiveCopy(0, m, sizeof m);
            ASSERT_GE(n, 0);
            multiHandleMessage(0, type, m, n);
        }
        uint8_t ack[4];
        while (arqAckBuild(0, ack)) arqAckReceive(kChannel, ack);
    }
    ASSERT_EQ(arqCompletedCount(kChannel), arqQueuedCount(kChannel));
    EXPECT_TRUE(own->finished) << "the client's own car was never flagged";
    EXPECT_TRUE(raceOverCheck());
}

// The end time comes with a remote player crawling and the host's own car at speed: the race
// waits for the host's car to take its flag before the crawler is given its finish where it
// is, so the crawler (a lap or more short) cannot stand ahead of it in the result.
TEST_F(HostNewsTest, TheRacesEndWaitsForTheHostsOwnCarAtSpeed) {
    RaceCar* own = g_playerCar;
    RaceCar* remote = raceCarAt(kSlot);
    RaceCar* leader = nullptr;
    for (int32_t s = 1; s < RACE_CAR_SLOTS && !leader; ++s) {
        RaceCar* c = raceCarAt(s);
        if (c && c != own && c != remote && c != paceCarRecord()) leader = c;
    }
    ASSERT_TRUE(own && remote && leader && own != remote);
    leader->finished = 1;
    raceEndTimeSet(leader);
    g_world.raceClock = raceEndTime() + 1;
    remote->speed = 0;
    remote->finished = 0;
    own->finished = 0;
    own->speed = 30000;
    EXPECT_FALSE(raceOverCheck()) << "the host's car at speed was not waited for";
    EXPECT_FALSE(remote->finished);
    own->finished = 1; // takes its flag at the line
    EXPECT_TRUE(raceOverCheck());
    EXPECT_TRUE(remote->finished);
}

} // namespace
