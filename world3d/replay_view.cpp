// The replay view: after every playback step the viewed car is kept on a car that is in the
// frame, and the wheels of the replayed cars turn with their speed.
#include "world3d/replay_local.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

constexpr int32_t VIEWED_WAIT_TICKS = 60;

struct ViewState {
    int32_t wheelSpeed[REPLAY_SLOTS];
    BinaryAngle wheelSpin[REPLAY_SLOTS];
    bool waiting = false;
    int32_t waitSlot = -1;
    int32_t waitTicks = 0;
};
ViewState s_view;

bool parkedCar(const ReplayCar& c) {
    return c.lateral == int32_t(int16_t(REPLAY_PARKED)) * 256;
}

// Keeps the viewed car on one the frame holds: a missing car is waited for, then the next car
// of the frame that is not parked is taken.
void followViewedCar(void) {
    ReplayRing& r = g_replay;
    const ReplayDecoded& d = r.cur;
    int32_t slot = r.viewedCar;
    if (slot < 0 || slot >= REPLAY_SLOTS || slot >= r.header.carCount) slot = 1;
    const bool present = slot < REPLAY_SLOTS && d.present[slot];
    if (!present) {
        if (!s_view.waiting || s_view.waitSlot != slot) {
            s_view.waiting = true;
            s_view.waitSlot = slot;
            s_view.waitTicks = VIEWED_WAIT_TICKS;
        }
        if (--s_view.waitTicks > 0) return;
    }
    s_view.waiting = false;
    if (present && !parkedCar(d.car[slot])) {
        r.viewedCar = slot;
        return;
    }
    int32_t at = -1;
    for (int32_t i = 0; i < d.count; ++i)
        if (d.order[i] == slot) at = i;
    for (int32_t k = 1; k <= d.count; ++k) {
        const int32_t s = d.order[(at + k + d.count) % d.count];
        if (!parkedCar(d.car[s])) {
            if (s != r.viewedCar) camMarkChanged(1);
            r.viewedCar = s;
            return;
        }
    }
}

void turnWheels(void) {
    const ReplayRing& r = g_replay;
    for (int32_t i = 0; i < r.cur.count; ++i) {
        const int32_t slot = r.cur.order[i];
        const int32_t w = replayCarSpeed(slot);
        const int32_t s = replayCarLateralStep(slot);
        const BinaryAngle dir = fixAtan2(w, s) - r.cur.car[slot].heading;
        const int32_t speed =
            fixMulDiv(fixMul30(int32_t(fixHypot(w, s)), fixCos(dir)), 15019, 117333);
        s_view.wheelSpeed[slot] = speed;
        s_view.wheelSpin[slot] += (speed >= -2513 && speed <= 2513)
                                      ? BinaryAngle(uint32_t(speed) * uint32_t(-854550))
                                      : BinaryAngle(0x60000000u);
    }
}

} // namespace

void replayFollowFrame(void) {
    followViewedCar();
    if (g_replay.state == RP_PLAY) turnWheels();
}

int32_t replayWheelSpeed(int32_t slot) {
    return slot >= 0 && slot < REPLAY_SLOTS ? s_view.wheelSpeed[slot] : 0;
}
BinaryAngle replayWheelSpin(int32_t slot) {
    return slot >= 0 && slot < REPLAY_SLOTS ? s_view.wheelSpin[slot] : 0;
}
