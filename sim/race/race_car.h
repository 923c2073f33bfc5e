// The car record: one 680-byte record per car slot, laid out at its documented offsets so
// that the game-state save, the replay and the network can copy its fields as they stand.
// Links between records are slot numbers (CAR_NONE for none), never pointers, so the record
// is the same on every machine; what a car holds at run time beyond the record (its
// collision body) lives beside it, found by slot.
#ifndef SIM_RACE_RACE_CAR_H
#define SIM_RACE_RACE_CAR_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_math.h"
#include "core/core_options.h"

enum { RACE_CAR_SLOTS = 44 };
static_assert(RACE_CAR_SLOTS == CORE_CAR_SLOTS);

// A link to another record: its slot, or CAR_NONE.
typedef int32_t CarLink;
enum : int32_t { CAR_NONE = -1 };

// The time value that means no time is set.
enum : int32_t { RACE_NO_TIME = 0x1000000 };
// A crossing time that was never taken (the record's own "none", kept apart from
// RACE_NO_TIME; both fail the validity test of the race status).
enum : int32_t { RACE_NO_CROSSING = static_cast<int32_t>(0xFF000000u) };

// Chassis ride heights: classes 0 and 1 (and the pace car), classes 2 and 3.
enum : int32_t { RIDE_HEIGHT_TALL = 15427, RIDE_HEIGHT_LOW = 12840 };

// The lateral offset of a car taken off the track; such a car is never drawn.
enum : int32_t { LATERAL_OFF_WORLD = -3000000 };

// CarStatus: a car with a status other than running is out of the running.
enum CarStatus : int32_t {
    CAR_RUNNING = 0,
    CAR_WRECKED = 1,
    // 2..20: retired with that failure kind
    CAR_WITHDRAWN = 21,
    CAR_DISQUALIFIED = 22,
    CAR_DID_NOT_START = 23,
};

// CarCategory: who drives the car (bits 4..6 of the state word).
enum CarCategory : int32_t {
    CAT_PARKED = 0,
    CAT_PLAYER = 1,
    CAT_COMPUTER = 2,
    CAT_PACE = 3,
    CAT_REMOTE = 4,
    CAT_SPARE = 5,
};
enum { CAR_CATEGORIES = 6, CAR_STATES = 9 };

// The car-control table: who controls each slot.
enum CarControl : int32_t {
    CONTROL_COMPUTER = 0,
    CONTROL_REMOTE = 1,
    CONTROL_LOCAL = 2,
    CONTROL_PACE = 3,
};

struct RaceCar {
    char number[4];                  // 0: the car number as text (3 characters at most)
    CarLink ringNext;                // 4: distance ring: the car physically behind
    CarLink ringPrev;                // 8: the car physically ahead
    CarLink orderNext;               // 12: running order: one place behind; CAR_NONE for the last
    CarLink orderPrev;               // 16: one place ahead; CAR_NONE for the leader
    CarLink trackAhead;              // 20: on-track ring
    CarLink trackBehind;             // 24
    CarLink crashLink;               // 28: crash list
    int32_t advance;                 // 32: distance moved this step
    int32_t lateral;                 // 36: offset from the track's centre line
    int32_t lateralSpeed;            // 40
    int32_t lateralAccel;            // 44
    int32_t rideHeight;              // 48
    BinaryAngle heading;             // 52: relative to the track direction
    int32_t yawRate;                 // 56: BinaryAngle per step
    BinaryAngle wheelAngle;          // 60: wheel rotation, for drawing
    int32_t wheelSpeed;              // 64
    BinaryAngle steerAngle;          // 68
    int32_t tickCell;                // 72: the car-state cell whose tick the car runs
    int32_t crossTime;               // 76: latest lap crossing; RACE_NO_CROSSING when none
    int32_t prevCrossTime;           // 80: the crossing before that
    int32_t lapsBehind;              // 84: behind the leader
    int32_t timeBehind;              // 88: ms behind the leader
    int32_t bodyRef;                 // 92: unused in the record; the body is carBody(car)
    int32_t slot;                    // 96: the record's own slot
    uint8_t lapArmed;                // 100: set once the car has crossed the line this session
    uint8_t offTrack;                // 101: out of the running; skipped by the on-track ring
    uint8_t spare102;                // 102
    uint8_t finished;                // 103: has taken the chequered flag
    int32_t distance;                // 104: 0..track length
    int32_t lapsToGo;                // 108
    int32_t bestLap;                 // 112: ms, RACE_NO_TIME none
    int32_t bestQualLap;             // 116: ms, RACE_NO_TIME none
    int32_t fuelLapsLeft;            // 120: laps before the next stop (the pit window count)
    int32_t lapsLed;                 // 124
    int32_t status;                  // 128: CarStatus
    int32_t lapsCompleted;           // 132: also the caution lap count for the caution order
    CarLink cautionAhead;            // 136: caution line
    CarLink cautionBehind;           // 140
    int32_t secondLine;              // 144: runs in the second caution line
    int32_t clockStamp;              // 148: RACE_NO_TIME at session begin; nothing reads it
    int32_t wearPeak;                // 152: largest tyre-wear fraction of the stint
    int32_t wornTyresKept;           // 156: the last stop kept the tyres
    int32_t inPitArea;               // 160: recomputed every step
    int32_t collisionCheck;          // 164: set by the car-car collision pass
    int32_t sideClearance;           // 168
    int32_t sideMargin;              // 172
    int32_t followGap;               // 176
    int32_t rearLook;                // 180
    int32_t nominalGrip;             // 184
    int32_t power;                   // 188
    int32_t brakeValue;              // 192
    int32_t dragDivisor;             // 196
    int32_t downforceDivisor;        // 200
    uint32_t damage;                 // 204: CarDamage (accessors in the 3D world)
    int32_t stintLength;             // 208: laps of the current fuel window
    int32_t ai212;                   // 212: free for the computer driver
    int32_t currentLine;             // 216: racing line followed (the driving mode)
    int32_t aggression;              // 220: -100..100
    int32_t stateWord;               // 224: state (bits 0..3) | category (bits 4..6) << 4
    int32_t separation;              // 228: the chassis value at set-up, then the gap ahead
    int32_t speed;                   // 232: forward speed along the heading
    int32_t accel;                   // 236
    int32_t lateralError;            // 240: the extra lateral of the steering
    int32_t ai244;                   // 244
    int32_t grip;                    // 248
    int32_t drive;                   // 252
    int32_t brakeCopy;               // 256
    int32_t dragCopy;                // 260
    int32_t downforceCopy;           // 264
    int32_t ai268;                   // 268
    int32_t pathRatio;               // 272: track distance per unit of path (4096 = 1)
    int32_t pathScale;               // 276: true length per unit of track distance
    int32_t ratioDrift;              // 280
    int32_t turnSign;                // 284
    int32_t turnRadius;              // 288
    int32_t radiusAtCar;             // 292
    uint32_t driverFlags;            // 296
    CarLink queueAhead;              // 300: the computer drivers' bookkeeping queue
    CarLink queueBehind;             // 304
    int32_t phase;                   // 308: 15..1, the every-15-steps checks
    int32_t draftGain;               // 312
    int32_t draftShare;              // 316
    int32_t pushGain;                // 320
    int32_t pushShare;               // 324
    int32_t lateralDemand;           // 328
    int32_t longitudinal;            // 332
    int32_t dragAccel;               // 336
    int32_t normalLoad;              // 340
    int32_t totalSpeed;              // 344
    int32_t lineOffset;              // 348
    int32_t trafficLimit;            // 352
    int32_t lineSpeed;               // 356
    int32_t speedRatio;              // 360
    int32_t ai364;                   // 364
    int32_t lineChangeStep;          // 368
    int32_t lineChangeProgress;      // 372
    int32_t lineChangeLine;          // 376
    int32_t lineChangeOffset;        // 380
    int32_t lineChangeOldOffset;     // 384
    int32_t speedCap;                // 388: -1 none
    int32_t mistakePeriods;          // 392
    int32_t fileOffset;              // 396
    int32_t countdown;               // 400: per-state countdown
    int32_t fuelTerm;                // 404
    int32_t skill;                   // 408
    int32_t pacing;                  // 412
    int32_t warmUp;                  // 416
    int32_t tyreWear;                // 420
    int32_t stintStart;              // 424
    int32_t damageHandicap;          // 428
    int32_t catchUpCount;            // 432
    int32_t stillCount;              // 436: consecutive steps with |speed| <= 194
    int32_t cautionValue;            // 440: 0 in the caution line, 1 out, 2 waiting to be placed
    int32_t pitStall;                // 444: the car's stall index + 1; 0 none
    int32_t spinCount;               // 448: also the countdown of a delayed failure
    int32_t failureKind;             // 452
    int32_t smokeStrength;           // 456: 0 none
    int32_t smokeSteps;              // 460: -1 for ever
    int32_t pose[6];                 // 464: TrackPose x, y, z, heading, pitch, bank
    int32_t sectionHint;             // 488
    int32_t savedCounts[2];          // 492: the still and catch-up counts as the save holds them
    int32_t spare500[2];             // 500
    int32_t stepSpeed;               // 508: this step's motion, adjusted by collisions
    int32_t stepLateralSpeed;        // 512
    int32_t stepYawRate;             // 516
    int32_t pitOpen;                 // 520: may still use pit road in this caution
    int32_t spare524;                // 524
    int32_t pacingRank;              // 528: arcade pacing
    int32_t pacingGap;               // 532
    int32_t pacingTrend;             // 536
    int32_t pacingTarget;            // 540
    int32_t pacingStamp;             // 544
    int32_t skidX[5];                // 548: skid segment starts and ends by corner
    int32_t skidY[5];                // 568
    int32_t skidXEnd[5];             // 588
    int32_t skidYEnd[5];             // 608
    int32_t skidLevel[5];            // 628: -1 none
    int32_t prevVelX;                // 648: the player physics' velocity of the previous step
    int32_t prevVelY;                // 652
    int32_t pitchInput, rollInput;   // 656, 660
    int32_t pitchFilter, rollFilter; // 664, 668
    int32_t pitch, roll;             // 672, 676: drawing angles
};

static_assert(sizeof(RaceCar) == 680);
static_assert(offsetof(RaceCar, tickCell) == 72 && offsetof(RaceCar, slot) == 96);
static_assert(offsetof(RaceCar, lapArmed) == 100 && offsetof(RaceCar, finished) == 103);
static_assert(offsetof(RaceCar, distance) == 104 && offsetof(RaceCar, cautionAhead) == 136);
static_assert(offsetof(RaceCar, secondLine) == 144 && offsetof(RaceCar, clockStamp) == 148);
static_assert(offsetof(RaceCar, damage) == 204 && offsetof(RaceCar, stateWord) == 224);
static_assert(offsetof(RaceCar, speed) == 232 && offsetof(RaceCar, pathRatio) == 272);
static_assert(offsetof(RaceCar, driverFlags) == 296 && offsetof(RaceCar, queueAhead) == 300);
static_assert(offsetof(RaceCar, phase) == 308 && offsetof(RaceCar, lineChangeStep) == 368);
static_assert(offsetof(RaceCar, speedCap) == 388 && offsetof(RaceCar, catchUpCount) == 432);
static_assert(offsetof(RaceCar, stillCount) == 436 && offsetof(RaceCar, pitStall) == 444);
static_assert(offsetof(RaceCar, pose) == 464 && offsetof(RaceCar, sectionHint) == 488);
static_assert(offsetof(RaceCar, savedCounts) == 492 && offsetof(RaceCar, spare500) == 500);
static_assert(offsetof(RaceCar, lineChangeProgress) == 372);
static_assert(offsetof(RaceCar, stepSpeed) == 508 && offsetof(RaceCar, pitOpen) == 520);
static_assert(offsetof(RaceCar, pacingRank) == 528 && offsetof(RaceCar, skidX) == 548);
static_assert(offsetof(RaceCar, skidLevel) == 628 && offsetof(RaceCar, prevVelX) == 648);
static_assert(offsetof(RaceCar, pitchInput) == 656 && offsetof(RaceCar, roll) == 676);

#endif
