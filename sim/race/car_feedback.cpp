// The wheel values of the player physics that the steering force reads.
#include "sim/race/race_local.h"

int32_t playerWheelLoad(int32_t wheel) {
    return wheel >= 0 && wheel < PHYS_WHEELS ? g_phys.wheel[wheel].load : 0;
}

int32_t playerWheelLateralForce(int32_t wheel) {
    return wheel >= 0 && wheel < PHYS_WHEELS ? g_phys.wheel[wheel].forceLat : 0;
}
