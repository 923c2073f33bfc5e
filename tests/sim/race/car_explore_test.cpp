/*
 * Runs the car from rest at full throttle for up to 900 steps, a minute of driving, and prints its
 * motion, pedals and tyre slip once every 15 steps, with no checks of its own.
 */
#include "tests/sim/race/car_fixture.h"

#include <cstdio>

TEST_F(CarOnOval, Explore) {
    spec.straight = 40000000;
    loadTrack();
    placeCar(1000000, 0);
    for (int s = 0; s < 15 * 60 && distance() < spec.straight - 2000000; s++) {
        driveLine(0, 1024, 0, 1);
        if (s % 15 == 0)
            printf("t=%3d d=%9d lat=%7d mph=%4d g=%d n=%5d rel=%6d yaw=%5d st=%5d thr=%5d br=%5d fy=%d slip=%d,%d\n",
                   s / 15, distance(), lateral(), mph(), g_phys.gear, g_phys.engineSpeed,
                   static_cast<int32_t>(g_phys.relHeading) >> 16, g_phys.yawRate, g_phys.steerAngle,
                   g_phys.throttleOut, g_phys.brakeOut, g_phys.forceY, g_phys.wheel[0].slipAngle, g_phys.wheel[2].slipAngle);
    }
}
