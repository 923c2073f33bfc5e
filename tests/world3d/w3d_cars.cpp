// The cars of a test scene (see w3d_cars.h).
#include "tests/world3d/w3d_cars.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace w3dcars {

namespace {
// Loads the car models, effects and race field for a scene, then turns a slot and track position
// into a drawable car. begin() comes first, place() fills a PlacedCar, and queue() hands it to the
// draw queue.
constexpr int32_t kClassHeight[4] = {15427, 15427, 12840, 12840};
}

bool begin(std::string* error) {
    if (!carsLoad()) {
        *error = "carsLoad";
        return false;
    }
    if (!effectsBegin()) {
        *error = "effectsBegin";
        return false;
    }
    raceFieldLoad();
    // The count is tested first, so slot 1 is only asked for when it exists.
    if (rosterCarCount() < 2 || !rosterDriver(1)->GetCarObject()) {
        *error = "the entry list's cars";
        return false;
    }
    return true;
}

// Undoes begin() in reverse order.
void end() {
    raceFieldDropCarObjects();
    effectsEnd();
    carsUnload();
}

void place(PlacedCar* c, int32_t slot, int32_t distance, int32_t lateral, BinaryAngle heading,
           uint32_t damage, int32_t wheelSpeed, BinaryAngle wheelSpin) {
    CarPoseEntry& e = c->entry;
    e = CarPoseEntry{};
    e.slot = slot;
    // The item points into this same PlacedCar, so a copy would still lead to the original's
    // entry.
    c->item = DrawItem{0, 0, 0, &e};
    e.distance = distance;
    e.lateral = lateral;
    // The mask keeps the chassis within the four heights; the pace car takes the first without
    // asking the roster.
    e.height = slot == paceCarSlot() ? kClassHeight[0] : kClassHeight[rosterChassis(slot) & 3];
    e.heading = heading;
    e.wheelSpeed = wheelSpeed;
    e.wheelSpin = wheelSpin;
    e.damage = damage;
    TrackPose p{};
    DtoXYZAbove(&p, distance, lateral, e.height);
    BinaryAngle o[3] = {heading, 0, 0};
    // Turns the track-relative heading into world angles in o.
    trackPoseCompose(o, &p);
    const int32_t pose[6] = {p.x, p.y, p.z, int32_t(o[0]), int32_t(o[1]), int32_t(o[2])};
    for (int i = 0; i < 6; ++i) c->pose[i] = pose[i];
}

void queue(PlacedCar* c) {
    const CarPoseEntry& e = c->entry;
    drawQueueAdd(&c->item, e.distance, e.lateral, e.height, c->pose[0], c->pose[1], c->pose[2],
                 c->pose[3], c->pose[4], c->pose[5], 0);
}

} // namespace w3dcars
