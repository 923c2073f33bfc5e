// The cars of a test scene, standing in for the race simulation's car list: the model sets
// and the effects loaded from the kit's home folder, the roster's slots filled from the kit's
// entry list, and cars placed on the track by distance, lateral and heading and queued the
// way the race's car list queues them.
#ifndef TESTS_WORLD3D_W3D_CARS_H
#define TESTS_WORLD3D_W3D_CARS_H

#include "sim/race/race.h"
#include "world3d/world3d.h"

#include <string>

namespace w3dcars {

// After the scene's track is loaded: false with the reason.
bool begin(std::string* error);
void end();

struct PlacedCar {
    CarPoseEntry entry;
    DrawItem item;   // the draw queue's, leading back to the entry
    int32_t pose[6]; // world x, y, z, heading, pitch, bank
};

// The car of a slot at a track position, its heading against the track's.
void place(PlacedCar* car, int32_t slot, int32_t distance, int32_t lateral, BinaryAngle heading,
           uint32_t damage = 0, int32_t wheelSpeed = 0, BinaryAngle wheelSpin = 0);
// Into the draw queue, as the race's car list hands it over.
void queue(PlacedCar* car);

} // namespace w3dcars

#endif
