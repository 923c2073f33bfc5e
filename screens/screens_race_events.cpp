// What the screens do when the race tells them something: the blackbox's pit requests, the
// weekend hub's starting order, the flag pictures and the player's kick on the wheel and the
// chair. The shell subscribes it at start-up.
#include "screens/screens_local.h"

#include "sim/race/race_events.h"

namespace {

struct ScreensRaceEvents final : RaceEvents {
    void onPitRequestsReset() override { blackboxPitRequestsReset(); }
    void onPitRepairTime(int32_t raceClockMs) override { blackboxSetRepairTime(raceClockMs); }
    void onClientOrderReset() override { weekendApplyStartingOrder(); }
    void onFlagPicture(int32_t set, int32_t frame) override { flagPicturesShow(set, frame); }
    void onPlayerKick(int32_t /*level*/, float force) override {
        const int32_t axis = controllerDeviceIndex();
        if (force != 0.0f && g_prefs.forceScale != 0.0f && axis >= 0 && joyportAxisHasForce(axis)) {
            joyportSetForce(axis, force * g_prefs.forceScale);
            joyportSetSpring(axis, 0.0f, 0.0f, 0.0f);
        }
        if (g_prefs.vibeOn) vibeChairJolt();
    }
};

ScreensRaceEvents s_events;

} // namespace

RaceEvents* screensRaceEvents(void) {
    return &s_events;
}
