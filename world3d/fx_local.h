// What the particle files share: the pool's records and the draw snapshot.
#ifndef WORLD3D_FX_LOCAL_H
#define WORLD3D_FX_LOCAL_H

#include "world3d/world3d_local.h"

struct Particle {
    int32_t kind;
    int32_t x, y, z;
    int32_t distance, lateral, height;
    int32_t distanceStep, lateralStep;
    int32_t vx, vy, vz;
    int32_t a1, a2, a3; // angles; the far end's x, y, z for segments
    int32_t r1, r2, r3; // rates of a1..a3; the far end's velocity for segments
    int32_t frame;      // animation frame; the car slot for wheels and body parts
    int32_t life;
    int32_t section;
    int32_t size, growth;
    int32_t fade;
    int32_t variant;
    int16_t prev, next; // list links, -1 none
};

// One particle as the view draws it.
struct ParticleDrawRecord {
    DrawItem item; // kind 1, the particle kind and its frame
    int32_t x, y, z;
    int32_t v[4];
    int32_t distance, lateral, height;
};

// Empties the pool.
void effectsPoolReset(void);
// Empties both skid rings and the step's list.
void skidmarksResetAll(void);
// Under the game lock on the main thread: the replay's marks as the drawing will read them,
// copied when they changed since the last publish.
void skidmarksPublishReplay(void);
// The active particles in list order (newest first), for the snapshot and the tests.
int32_t particlesCopyActive(const Particle** out, int32_t max);
// The snapshot's records and their count.
int32_t particlesSnapshotRecords(const ParticleDrawRecord** out);
// Marks of a ring in one bucket (all buckets for -1); a shade of the mark `back` slots
// behind the newest (-1 for a free slot).
int32_t skidmarksCount(int32_t replay, int32_t bucket);
int32_t skidmarkShadeAt(int32_t replay, int32_t back, int32_t which);
// Queues one draw record.
void particleQueue(ParticleDrawRecord* r);

#endif
