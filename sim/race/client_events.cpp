// A network client's part of the host's car events: the flags its car is shown, the finish,
// the race notices the spotter and crew chief speak, the pits-open value and the end of
// qualifying. The host decides them; the client only shows and says them.
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"

namespace {

// A no-finish-under-caution call makes the next green-next-lap call the green-white-checkered
// one as well.
bool s_greenWhiteCheckeredDue = false;

void raceNotice(RaceCar* player, int32_t value) {
    switch (value) {
    case 5:
        raceEmit(&RaceEvents::onSpotterGreenNextLap);
        if (s_greenWhiteCheckeredDue) {
            raceEmit(&RaceEvents::onSpotterGreenWhiteCheckered);
            s_greenWhiteCheckeredDue = false;
        }
        paceCarOn();
        if (carTroubleClass(player) >= 3 && !towStranded()) {
            towTruckStart();
            raceEmit(&RaceEvents::onSpotterTow, 0);
        }
        break;
    case 9: raceEmit(&RaceEvents::onSpotterBlackFlag, 3); break;
    case 17: raceEmit(&RaceEvents::onSpotterFinish, 0); break;
    case 19:
        raceEmit(&RaceEvents::onSpotterNoFinishUnderCaution);
        s_greenWhiteCheckeredDue = true;
        break;
    default: break;
    }
}

} // namespace

bool raceClientCarEvent(int32_t code, int32_t value) {
    RaceCar* player = g_playerCar;
    if (!player) return false;
    // In the flag-stand zone the stand shows the flag as the car passes it.
    const bool atStand = flagStandPlayerInZone();
    switch (code) {
    case 1:
        spotterNetCarsReset();
        if (flagStandResetPlayer())
            cautionClear();
        else
            flagShowGreen();
        raceEmit(&RaceEvents::onSpotterGreenFlag);
        if (sessionCurKind() == 4) player->crossTime = RACE_NO_TIME;
        return true;
    case 2:
        if (atStand)
            yellowFlag();
        else
            cautionNotifyCar(player);
        return true;
    case 3:
        if (!atStand) flagShowWhite();
        return true;
    case 6:
        if (!atStand) flagShowCheckered();
        if (sessionIsRace() && !player->finished) {
            player->finished = 1;
            if (runningOrderLeader() != player) raceEmit(&RaceEvents::onSpotterFinish, 1);
        }
        return true;
    case 7: yellowFlag(); return true;
    case 37: spotterNetCarASet(value); return true;
    case 38: raceNotice(player, value); return true;
    case 39:
        player->pitOpen = value;
        g_pit.closed = value ? 0 : 1;
        return true;
    case 40: return true;
    case 41: spotterNetCarBSet(value); return true;
    case 42:
        if (sessionCurKind() == 4) {
            raceEmit(&RaceEvents::onNetChat, "Qualifying Complete!", 0);
            qualifyingMarkComplete();
        }
        return true;
    case 43: raceEmit(&RaceEvents::onSpotterClip, 8, 200000, 212); return true;
    case 44: raceEmit(&RaceEvents::onSpotterClip, 8, 200000, 211); return true;
    default: return false;
    }
}
