// What the 3D world installs below it at start: the race data keeps a car object as a handle
// and reaches its loading, writing and freeing through these; the UI's factory makes the 3D
// view kinds through the makers given here.
#include "world3d/world3d.h"

#include "sim/data/data.h"
#include "world3d/world3d_sprite.h"

void world3dWire(void) {
    CarModelHooks cars{};
    cars.load = carLoad3D;
    cars.write = writeCREP;
    cars.setBody = carModelSetBody;
    cars.free = carModelFree;
    carModelSetHooks(cars);
    world3dRegisterWidgets();
}
