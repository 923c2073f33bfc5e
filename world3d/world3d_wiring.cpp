// What the 3D world installs below it at start: the race data keeps a car object as a handle
// and reaches its loading, writing and freeing through these.
#include "world3d/world3d.h"

#include "sim/data/data.h"

void world3dWire(void) {
    CarModelHooks cars{};
    cars.load = carLoad3D;
    cars.write = writeCREP;
    cars.setBody = carModelSetBody;
    cars.free = carModelFree;
    carModelSetHooks(cars);
}
