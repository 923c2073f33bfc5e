// The running order set from outside the race world: a network client's starting order.
#include "sim/race/world_local.h"

void runningOrderSetSlots(const int32_t* slots, int32_t count) {
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        const int32_t slot = slots && i < count ? slots[i] : 0;
        g_world.orderArray[i] = slot > 0 && slot < RACE_CAR_SLOTS ? slot : 0;
    }
    runningOrderIndex();
}
