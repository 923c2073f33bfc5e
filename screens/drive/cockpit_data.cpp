// The cockpit gauge state: the five gauges, the lamps, speed and gear, worked out on the tick
// thread and handed to the drawing through the latched copy and one copy per display buffer;
// the smoothing values the game-state save carries; the redraw counters of the display
// buffers.
#include "screens/drive/drive_local.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

CockpitState s_copies[COCKPIT_COPIES];

// The smoothing step's running sums and averages.
struct Smoothing {
    int32_t sumA, averageA, sumB, averageB;
} s_smooth;

// A running sum kept in range, whatever a restored save held.
int32_t addClamped(int32_t sum, int64_t delta) {
    const int64_t v = int64_t(sum) + delta;
    return int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

void fill(GaugeRecord& g, int32_t raw) {
    int32_t v = raw;
    if (g.max >= g.min) v = v < g.min ? g.min : (v > g.max ? g.max : v);
    g.value = v;
    const int32_t step = g.step > 0 ? g.step : 1;
    g.shown = (v + step / 2) / step;
}

} // namespace

CockpitState& cockpitCopy(int32_t copy) {
    return s_copies[copy >= 0 && copy < COCKPIT_COPIES ? copy : COCKPIT_WORKING];
}

int32_t gaugeUnit(int32_t gauge) {
    switch (gauge) {
    case GAUGE_FUEL: return 100;
    case GAUGE_OIL_PRESSURE: return 16;
    default: return 1;
    }
}

bool cockpitBegin(void) {
    for (CockpitState& c : s_copies)
        for (GaugeRecord& g : c.gauge) g.lastDrawn = -1;
    s_smooth = Smoothing{};
    return true;
}

void cockpitGaugesReset(void) {
    for (CockpitState& c : s_copies)
        for (GaugeRecord& g : c.gauge) g.lastDrawn = -1;
}

void cockpitGaugesUpdate(void) {
    CockpitState& w = s_copies[COCKPIT_WORKING];
    fill(w.gauge[GAUGE_FUEL], setupFuelLevel());
    fill(w.gauge[GAUGE_RPM], playerRpm());
    fill(w.gauge[GAUGE_OIL_PRESSURE], oilPressure());
    fill(w.gauge[GAUGE_OIL_TEMP], oilTempF());
    fill(w.gauge[GAUGE_WATER_TEMP], waterTempF());
    w.fuelLow = fuelLow() ? 1 : 0;
    w.engineWarning = engineWarnLight() ? 1 : 0;
    w.overheat = engineOverheat() ? 1 : 0;
    w.hot = engineHot() ? 1 : 0;
    w.speed = playerSpeedMph() / 10;
    const int32_t gear = playerGearNumber();
    w.gear = int16_t(gear < 1 ? 1 : (gear > 4 ? 4 : gear));
    flagTick();
    // The forward speed and the lateral offset of the car, smoothed over 512 ticks; only the
    // game-state save reads them.
    const int32_t a = playerForwardSpeed(), b = playerPhysicsLateral();
    s_smooth.sumA = addClamped(s_smooth.sumA, llabs(int64_t(a)) - s_smooth.averageA);
    s_smooth.averageA = s_smooth.sumA / 512;
    s_smooth.sumB = addClamped(s_smooth.sumB, int64_t(b) - s_smooth.averageB);
    s_smooth.averageB = s_smooth.sumB / 512;
}

void cockpitGaugesLatch(void) {
    s_copies[COCKPIT_DRAWN] = s_copies[COCKPIT_WORKING];
}

// The drawing rotates the copies outside the game lock, while the tick thread latches a new
// drawn copy and damps the needles against the first buffer's: the rotation takes the lock.
void cockpitBuffersRotate(void) {
    gameLockEnter();
    const int32_t buffers = numOffscreenBuffers();
    if (buffers >= 3) s_copies[COCKPIT_BUFFER3] = s_copies[COCKPIT_BUFFER2];
    if (buffers >= 2) s_copies[COCKPIT_BUFFER2] = s_copies[COCKPIT_BUFFER1];
    s_copies[COCKPIT_BUFFER1] = s_copies[COCKPIT_DRAWN];
    gameLockLeave();
}

int32_t cockpitGaugeValue(int32_t which) {
    const CockpitState& d = s_copies[COCKPIT_DRAWN];
    if (which >= 0 && which < GAUGE_COUNT) return d.gauge[which].shown;
    if (which == 5) return d.speed;
    if (which == 6) return d.gear;
    return 0;
}

int32_t cockpitStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    const StateBlock blocks[] = {{&s_smooth.sumA, 4},
                                 {&s_smooth.averageA, 4},
                                 {&s_smooth.sumB, 4},
                                 {&s_smooth.averageB, 4},
                                 {nullptr, 0}};
    return stateFileIO(direction, blocks) ? STATE_GO_ON : STATE_ERROR;
}
