// The race world inside the simulation: the records, their links and orders, the world's
// globals, the lap crossings, and the car-state machine's table.
#ifndef SIM_RACE_WORLD_LOCAL_H
#define SIM_RACE_WORLD_LOCAL_H

#include "sim/race/race.h"

extern RaceCar g_raceCars[RACE_CAR_SLOTS];

// The record a link names; null for CAR_NONE or anything outside the array.
inline RaceCar* carLink(CarLink slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? &g_raceCars[slot] : nullptr;
}
// The link to a record; CAR_NONE for null.
inline CarLink linkOf(const RaceCar* car) {
    return car ? static_cast<CarLink>(car - g_raceCars) : CAR_NONE;
}

// The world's globals, one set for the program.
struct RaceWorld {
    int32_t carCount;   // records in use, at most 44
    int32_t playerSlot; // 1 in single play and on a host
    int32_t paceSlot;   // 0
    RaceCar* paceCar;
    RaceCar* paceLeader;
    CarLink ringHead;     // smallest distance; CAR_NONE for an empty ring
    CarLink orderHead;    // running-order leader
    CarLink trackAnchor;  // a car on the on-track ring; CAR_NONE when no car is on it
    CarLink lastCrossing; // the car whose lap crossing was handled last in this step
    CarLink firstWrapped; // the first car found to have moved back over the line
    int32_t raceClock;    // ms, advanced at the end of each step
    int32_t stepLength;   // 67 or 66 ms
    int32_t pendingGreen;
    int32_t saveCount;
    int32_t saveEarlyCount;
    int32_t orderArray[RACE_CAR_SLOTS]; // slot per place, ended by 0
    int32_t positions[RACE_CAR_SLOTS];  // place per slot, -1 not in the order
    int32_t control[RACE_CAR_SLOTS];    // CarControl
    bool qualTimesGenerated;
    bool playerLapChecked;
    int32_t orderCheckCountdown;
    uint8_t orderWrongOnce[RACE_CAR_SLOTS];
};
extern RaceWorld g_world;

inline RaceCar* paceCarRecord(void) {
    return g_world.paceCar;
}

// ---- records ----
// The ride height of a slot's chassis (the pace car's is RIDE_HEIGHT_TALL).
int32_t carChassisRideHeight(int32_t slot);
// Speed, acceleration, lateral speed and acceleration, yaw rate, wheel speed and the eight
// pitch and roll values to 0, and the advance too when asked.
void carMotionZero(RaceCar* car, bool advanceToo);
void carPlaceAt(RaceCar* car, int32_t distance, int32_t lateral);
// The car's stall: stall `kind` for carStallFind, the first free one for the default; the
// stall already stored is kept. False when the car has none.
bool carStallFind(RaceCar* car, int32_t kind);
bool carStallFindDefault(RaceCar* car);
void carMotionReset(RaceCar* car);
void paceCarPlace(void);
// True when the player's lap was checked at its last crossing (cleared by the reader).
bool playerLapCheckedTake(void);

// ---- the distance ring and the on-track ring ----
void carRingAppend(RaceCar* car);
void carRingPrepend(RaceCar* car);
void carRingInsertByDistance(RaceCar* car);
void carRingRebuild(void);
// Takes the car out of the distance ring (it links to itself) and puts it back by its
// distance: for a car moved by placing rather than by driving.
void carRingReposition(RaceCar* car);

// ---- the running order ----
void orderMoveToBack(RaceCar* car);
void orderSwap(RaceCar* a, RaceCar* b);
void carPass(RaceCar* a, RaceCar* b);
void raceResort(void);
void orderCheck(void);

// ---- laps ----
// The world step's lap crossing (distance at or past the track length) and lap undone
// (distance below 0); the client's crossing.
void carLapCrossing(RaceCar* car);
void carLapUndone(RaceCar* car);
void clientLapCrossing(RaceCar* car);
void carLapRulesCheck(RaceCar* car);

// The race world's module of the game-state save.
int32_t raceWorldStateIO(int32_t direction, int32_t version);
// Per-car records of the save (471 bytes each) and the whole block.
constexpr int32_t WORLD_SAVE_CAR_BYTES = 471, WORLD_SAVE_WORDS = 30;
static_assert(WORLD_SAVE_CAR_BYTES * int32_t{RACE_CAR_SLOTS} == 20724);

// True when the race world is one a race can reach: a field of cars, each car's laps within
// the race and the running order whole, every car on the track or in the pits. Otherwise
// false, with what is wrong in why. A restored race is held to it.
bool raceWorldSound(char* why, size_t size);

// ---- the car-state machine ----
typedef void (*CarStateOp)(RaceCar* car);
struct CarStateEntry {
    CarStateOp enter, tick, exit;
};
// The table's cell, or null outside it.
const CarStateEntry* carStateEntry(int32_t category, int32_t state);
// True for a state word the table holds (category 0..5, state 0..8, no other bits).
bool carStateWordValid(int32_t word);
// Runs the car's tick operation.
void carTickRun(RaceCar* car);
void carParkedTick(RaceCar* car);
void carStopTick(RaceCar* car);
void carHaltTick(RaceCar* car);

#endif
