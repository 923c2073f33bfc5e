// The flag stand (the flag a car is shown as it passes it) and the end of the race with its
// grace time.
#include "sim/race/flag_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

// The highest flag shown on the pass by the stand.
enum StandFlag : uint8_t {
    STAND_NONE,
    STAND_YELLOW,
    STAND_GREEN,
    STAND_WHITE,
    STAND_CHECKERED,
    STAND_BLACK,
};

struct FlagStand {
    int32_t point;
    uint8_t inZone[RACE_CAR_SLOTS];
    uint8_t shown[RACE_CAR_SLOTS];
    uint8_t pending;
    int32_t lastNotice; // race clock of the last caution notice
} s_stand;

bool s_raceOver;
bool s_waitLogged;

bool lapPenalty(const RaceCar* car) {
    return blackConditionTest(car, BLACK_PIT_SPEEDING | BLACK_PENALTY_PACE | BLACK_PENALTY_CAR);
}

uint8_t raceFlagFor(RaceCar* car) {
    const RaceCar* leader = raceOrderHead();
    const bool leaderDone = leader && leader->finished;
    if (!car->finished && (car->lapsToGo == 1 || leaderDone)) return STAND_CHECKERED;
    if (!car->finished && ((leader && leader->lapsToGo == 1) || car->lapsToGo == 2))
        return STAND_WHITE;
    if (cautionActive() && car->cautionValue != 0) {
        const bool recent = raceClockMs() - s_stand.lastNotice < 2000;
        if (cautionWouldTake(car) || recent) {
            s_stand.lastNotice = raceClockMs();
            return STAND_YELLOW;
        }
    }
    if (!cautionActive() && lapPenalty(car)) return STAND_BLACK;
    return STAND_NONE;
}

uint8_t qualFlagFor(const RaceCar* car) {
    if (car->lapsToGo == qualLaps() + 1) return STAND_GREEN;
    if (car->lapsToGo == 2) return STAND_WHITE;
    if (car->lapsToGo == 1) return STAND_CHECKERED;
    return STAND_NONE;
}

// A car that has neither finished nor dropped out.
bool stillRacing(const RaceCar* car) {
    return !car->finished && car->status == CAR_RUNNING;
}

// The race's end: its records are taken once (the player's best race lap, "Your best" in
// the weekend hub), then the network is told.
void endRace(void) {
    if (!s_raceOver) rulesTakeRecords();
    s_raceOver = true;
}

void setOver(void) {
    endRace();
    if (netRole() == NET_MASTER) raceEmit(&RaceEvents::onNetRaceStatus);
}

bool dedicatedHost(void) {
    return sessionIsDedicatedHost();
}

// The host's wait for its players: true while one of them is still out there.
bool playersStillRacing(void) {
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c) {
        if (!sessionSeatActive(c)) continue;
        if (stillRacing(raceCarAt(c + 2))) return true;
    }
    return false;
}

} // namespace

void flagStandInit(void) {
    memset(&s_stand, 0, sizeof s_stand);
    const int32_t length = trackLength();
    int32_t point = trackDesc().flagStandDistance - 420000;
    if (length > 0) {
        point %= length;
        if (point < 0) point += length;
    }
    s_stand.point = point;
    s_stand.lastNotice = -2000;
}

int32_t flagStandZoneCheck(RaceCar* car) {
    if (!car) return 0;
    uint8_t& in = s_stand.inZone[linkOf(car)];
    if (car->distance > s_stand.point) {
        if (in) return 0;
        in = 1;
        return 1;
    }
    if (!in) return 0;
    in = 0;
    return 2;
}

void flagStandTrigger(RaceCar* car) {
    if (!car) return;
    uint8_t flag = STAND_NONE;
    const int32_t type = rulesSessionType();
    if (type == 5)
        flag = raceFlagFor(car);
    else if (type >= 2 && type <= 4)
        flag = qualFlagFor(car);
    uint8_t& shown = s_stand.shown[linkOf(car)];
    if (flag <= shown) return;
    shown = flag;
    if (car == g_playerCar) {
        switch (flag) {
        case STAND_YELLOW: cautionNotifyCar(car); break;
        case STAND_GREEN: flagShowGreen(); break;
        case STAND_WHITE: flagShowWhite(); break;
        case STAND_CHECKERED: flagShowCheckered(); break;
        case STAND_BLACK: flagShowBlack(); break;
        default: break;
        }
    } else if (netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE)) {
        static const int32_t kEvent[] = {0, 2, 1, 3, 6, 4};
        raceEmit(&RaceEvents::onNetCarEvent, car, kEvent[flag], 0);
    }
}

void flagStandLeave(RaceCar* car) {
    if (!car) return;
    s_stand.shown[linkOf(car)] = STAND_NONE;
    s_stand.inZone[linkOf(car)] = 0;
    if (car == g_playerCar) s_stand.pending = 0;
}

bool flagStandPending(void) {
    return (g_playerCar && s_stand.inZone[linkOf(g_playerCar)]) || s_stand.pending;
}

bool flagStandPlayerInZone(void) {
    return g_playerCar && s_stand.inZone[linkOf(g_playerCar)];
}

void flagStandPendingSet(void) {
    s_stand.pending = 1;
}

bool flagStandResetPlayer(void) {
    RaceCar* car = g_playerCar;
    if (!car || car->distance >= trackLength() / 2) return false;
    s_stand.shown[linkOf(car)] = STAND_NONE;
    s_stand.pending = 0;
    return true;
}

// ---- the end of the race ----

void raceOverReset(void) {
    s_raceOver = false;
    s_waitLogged = false;
    rulesSaveWords()[RW_END_TIME] = 0;
}

void raceSetOver(void) {
    endRace();
}

bool raceIsOver(void) {
    return s_raceOver;
}

int32_t raceEndTime(void) {
    return rulesSaveWords()[RW_END_TIME];
}

void raceEndTimeSet(RaceCar* leader) {
    int32_t& end = rulesSaveWords()[RW_END_TIME];
    if (netRole() == NET_SINGLE) {
        end = raceClockMs() + 240000;
        return;
    }
    int32_t lap = carLastLapTime(leader);
    const int32_t bound =
        static_cast<int32_t>(static_cast<int64_t>(recordsLapTimeBound()) * 750 / 15);
    if (lap > bound) lap = bound;
    end = raceClockMs() + static_cast<int32_t>(static_cast<int64_t>(lap) * 110 / 100);
}

bool raceOverCheck(void) {
    if (!sessionIsRace()) return false;
    // A client's race is over once its host's race status says so.
    if (s_raceOver || netRole() == NET_SLAVE) return s_raceOver;
    const int32_t end = raceEndTime();
    const bool host = netRole() == NET_MASTER;
    if (host) {
        if (end != 0 && raceClockMs() >= end) {
            // Players still at speed are waited for; a crawling car waits for no one. The
            // host's own player is one of them: a remote car given its finish where it crawls
            // must not take a place ahead of the host's car still running its lap.
            const auto atSpeed = [](const RaceCar* car) {
                return car->speed >= 17580 || car->speed <= -17580;
            };
            if (!dedicatedHost() && g_playerCar && stillRacing(g_playerCar) && atSpeed(g_playerCar))
                return false;
            for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c) {
                RaceCar* car = raceCarAt(c + 2);
                if (!sessionSeatActive(c) || !stillRacing(car)) continue;
                if (atSpeed(car)) return false;
            }
            // Each is told of its finish: its own machine flags its car and stops its laps.
            for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c) {
                RaceCar* car = raceCarAt(c + 2);
                if (!sessionSeatActive(c) || !stillRacing(car)) continue;
                car->finished = 1;
                raceEmit(&RaceEvents::onNetCarEvent, car, 6, 0);
            }
            // The host's own crawling car as well, not flagged off in silence: the chequered
            // flag shows and the spotter says the race is done, as on a client.
            if (!dedicatedHost() && g_playerCar && stillRacing(g_playerCar)) {
                g_playerCar->finished = 1;
                flagShowCheckered();
                raceEmit(&RaceEvents::onSpotterFinish, runningOrderLeader() == g_playerCar ? 0 : 1);
            }
            setOver();
            return true;
        }
        const bool waitLocal = !dedicatedHost() && g_playerCar && stillRacing(g_playerCar);
        if (!waitLocal && !playersStillRacing() && !g_gameOptions.allowAI) {
            setOver();
            return true;
        }
    }
    if (end != 0 && raceClockMs() > end) {
        if (dedicatedHost() || !g_playerCar || !stillRacing(g_playerCar)) {
            DebugPrintf("Set race over at %d\n", raceClockMs());
            setOver();
            return true;
        }
        if (!s_waitLogged) DebugPrintf("Waiting for player car to finish race!\n");
        s_waitLogged = true;
    }
    const RaceCar* head = raceRingHead();
    const RaceCar* c = head;
    for (int32_t n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        if (c != paceCarRecord() && stillRacing(c)) return false;
        c = raceCarAt(c->ringNext);
        if (c == head) break;
    }
    if (!head) return false;
    setOver();
    return true;
}
