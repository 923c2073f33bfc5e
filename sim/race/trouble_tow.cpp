// The tow truck: a stranded player's car is brought to its pit stall, where its stop begins.
#include "sim/race/crash_local.h"

#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"

namespace {

constexpr int32_t GUIDANCE_STEPS = 75, STEER = 3000, NEAR = 6000;
// The tyre jack's effect, heard as the truck takes the car and as it sets it down.
constexpr int32_t JACK_SOUND = 0x300C;
// The stretch before its stall where the truck turns the car off the pit line toward the
// stall, for pit roads whose line runs beside the stalls rather than through the boxes.
constexpr int32_t STALL_APPROACH = 315000;

struct Tow {
    bool stranded;
    int32_t time;     // race clock when the truck arrives; 0 none
    int32_t guidance; // steps of steering toward the pit line left
};
Tow s_tow{false, 0, 0};

int32_t stepToward(int32_t from, int32_t to, int32_t by) {
    if (from < to) return from + by < to ? from + by : to;
    return from - by > to ? from - by : to;
}

int32_t wrapLap(int32_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return d;
    d %= length;
    return d < 0 ? d + length : d;
}

} // namespace

bool towStranded(void) {
    return s_tow.stranded;
}

int32_t towTruckTime(void) {
    return s_tow.time;
}

void towTruckReset(void) {
    s_tow.stranded = false;
    s_tow.time = 0;
}

void towTruckArmTimer(void) {
    if (s_tow.time == 0) s_tow.time = raceClockMs() + 20000 + raceRandom(20000);
}

void towTruckStart(void) {
    if (s_tow.stranded) return;
    raceEmit(&RaceEvents::onEffectSound, JACK_SOUND, 0x7FFF);
    s_tow.stranded = true;
    s_tow.guidance = GUIDANCE_STEPS;
}

void towTruckStep(void) {
    RaceCar* car = g_playerCar;
    if (!car || !s_tow.stranded) return;
    if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetWarpGrace, car);
    car->lateralSpeed = car->yawRate = car->speed = car->advance = 0;

    int64_t f = static_cast<int64_t>(lineSpeedAt(LINE_PACE, car->distance)) * 3 / 4;
    const int32_t limit = trackDesc().pitSpeedLimit;
    if (limit > 0 && f > limit) f = limit;
    f = f * 4 / 5;
    if (f > 17580) f = 17580;
    if (f < 0) f = 0;

    const int32_t h = static_cast<int32_t>(car->heading);
    car->heading =
        iabs(h) <= 0x4000000 ? 0 : static_cast<BinaryAngle>(h > 0 ? h - 0x2000000 : h + 0x2000000);

    const bool moves = netRole() != NET_SLAVE;
    const int32_t pitLine = lineLateralAt(LINE_PIT, car->distance);
    if (s_tow.guidance > 0) {
        --s_tow.guidance;
        if (iabs(car->lateral - pitLine) > NEAR)
            car->lateral = stepToward(car->lateral, pitLine, STEER);
    }
    const PitStall* stall = carPitStall(car);
    const int32_t toStall = stall ? trackDeltaSigned(car->distance, stall->centre) : -1;
    const bool nearStall = stall && (inPitBox(car->distance, car->lateral) ||
                                     (toStall >= 0 && toStall <= STALL_APPROACH));
    if (nearStall) {
        const int32_t toCentre = trackDeltaSigned(car->distance, stall->centre);
        if (moves && toCentre > 0)
            car->distance += toCentre < f ? toCentre : static_cast<int32_t>(f);
        const int32_t stallLat = stallLateral(stall);
        if (iabs(car->lateral - stallLat) <= NEAR) {
            raceEmit(&RaceEvents::onEffectSound, JACK_SOUND, 0x7FFF);
            s_tow.stranded = false;
            s_tow.time = 0;
            if (playerPhysicsFlags() & (PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD))
                raceEmit(&RaceEvents::onSpotterFailure, 6);
            else
                pitStopSetState(linkOf(car), 1);
        } else {
            car->lateral = stepToward(car->lateral, stallLat, STEER);
        }
    } else {
        // On the way round: along the pit line once the truck has the car lined up.
        if (moves) car->distance += static_cast<int32_t>(f);
        if (s_tow.guidance == 0) car->lateral = lineLateralAt(LINE_PIT, wrapLap(car->distance));
    }
    car->distance = wrapLap(car->distance);
    playerPhysicsReset();
}
