// The practice and warm-up rules: the whole field in the pits, laps timed as qualifying
// laps, computer cars in and out of their stalls.
#include "sim/race/ai_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// Distance at which a computer car counts as close to the player in the pits.
constexpr int32_t CLOSE_TO_PLAYER = 270000;

bool within(const RaceCar* a, const RaceCar* b, int32_t span) {
    if (!a || !b) return false;
    const int32_t d = trackDeltaSigned(a->distance, b->distance);
    return d < span && d > -span;
}

} // namespace

int32_t PracticeRules::Type() {
    return 1;
}

int32_t PracticeRules::CarCount() {
    const int32_t count = table ? table->carCount : 0, field = rosterFieldSize();
    return count < field ? count : field;
}

void PracticeRules::DriverReset() {
    aiDriverFlagsClear();
}

void PracticeRules::ComputerToStall(RaceCar* car) {
    SessionRules::ComputerToStall(car);
    aiCarSetupPractice(car);
    const bool host = netRole() == NET_MASTER;
    bool close = within(car, g_playerCar, CLOSE_TO_PLAYER);
    if (!close && !host) {
        carSetState(car, CAT_COMPUTER, 3);
        return;
    }
    if (!close && host) close = within(car, raceCarAt(sessionSeatHighestSlot()), CLOSE_TO_PLAYER);
    if (host && (linkOf(car) <= sessionSeatHighestSlot() || !g_gameOptions.allowAI)) {
        carSetState(car, CAT_REMOTE, 0);
        carClearRaceVars(linkOf(car));
        return;
    }
    carSetState(car, CAT_COMPUTER, 3);
}

void PracticeRules::RemoteToStall(RaceCar* car) {
    if (netRole() == NET_MASTER) SessionRules::RemoteToStall(car);
}

void PracticeRules::Distribute() {
    SessionRules::Distribute();
    if (netRole() == NET_MASTER) weatherSetup(0, false);
    aiWindSet();
    // The practice order: the cars of slots 1 and up, in slot order, until laps reorder them.
    const int32_t count = CarCount();
    RaceCar* prev = nullptr;
    for (int32_t slot = 1; slot < count; ++slot) {
        RaceCar* c = raceCarAt(slot);
        c->orderPrev = linkOf(prev);
        c->orderNext = CAR_NONE;
        if (prev) prev->orderNext = slot;
        prev = c;
    }
    if (count > 1) g_world.orderHead = 1;
}

void PracticeRules::LapDone(RaceCar* car, int32_t t) {
    TakeStamps(car, t);
    if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetCarUpdate, linkOf(car));
    if (rulesQualTimeUpdate(car)) rulesBestLapUpdate(car);
    car->lapsToGo -= 1;
    if (car == g_playerCar) carLapRulesCheck(car);
    if (!carCategoryIs(car, CAT_COMPUTER) || !(carStateIs(car, 5) || carStateIs(car, 6))) return;
    if (qualComplete()) {
        carSetState(car, CAT_COMPUTER, 2);
        return;
    }
    car->fuelLapsLeft -= 1;
    if (car->fuelLapsLeft <= 0) carSetState(car, CAT_COMPUTER, 2);
}
