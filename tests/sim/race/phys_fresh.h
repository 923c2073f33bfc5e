// A player physics block as a fresh car has it, without a track or a car record.
#ifndef TESTS_SIM_RACE_PHYS_FRESH_H
#define TESTS_SIM_RACE_PHYS_FRESH_H

#include "app/app.h"
#include "sim/race/race.h"
#include "sim/race/race_local.h"
#include "sim/data/data.h"

inline void physicsFresh() {
    g_playerCar = nullptr;
    g_weather = WeatherRecord{};
    g_weather.temperature = 800; // 80 degrees F
    arcadeModeSet(0);
    setupDefaults();
    playerPhysicsInit();
    g_controlValues = ControlValues{};
    g_phys.lastEffect = 0;
    g_phys.crewCalls = 0;
    g_phys.lastCrewCall = -1;
}

// Analog pedals and steering, automatic gears unless manual is asked for.
inline void analogControls(int32_t steer, int32_t throttle, int32_t brake, bool manual = false) {
    ControlValues& cv = g_controlValues;
    cv.steerInput = steer;
    cv.throttleInput = throttle;
    cv.brakeInput = brake;
    int32_t shift = manual ? 0 : -1;
    cv.shiftUpInput = cv.shiftDownInput = shift;
    for (int32_t& g : cv.gearInput) g = shift;
}

#endif
