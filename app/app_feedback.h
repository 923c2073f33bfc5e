// Internals of the steering force and the vibration chair, shared by their files (and their
// tests): what they read of the race in one step, and the chair's state.
#ifndef APP_APP_FEEDBACK_H
#define APP_APP_FEEDBACK_H

#include "app/app.h"

struct ParPort;

// The race as the two outputs see it in one step.
struct FeedbackRace {
    int32_t clock;    // race clock, milliseconds
    int32_t kickTime; // the last collision kick (0 none); cleared here when in the future
    int32_t kickLevel;
    bool stranded;                   // waiting for the tow
    int32_t steerAngle;              // the player car's steering angle (BinaryAngle as signed)
    int32_t advance;                 // distance moved this step
    uint32_t damage;                 // CarDamage
    int32_t pitchFilter, rollFilter; // filtered longitudinal and lateral body accelerations
    int32_t distance;                // track distance
    int32_t surface;                 // surface class under the car
    int32_t wheelLoad[2];            // wheels 0 and 1
    int32_t wheelForce[2];
    int32_t mph;
    int32_t rpm;
    int32_t throttle; // 0..1024
};
// The race now, from the simulation's accessors (zeros without a player car).
FeedbackRace feedbackRaceNow(void);
// Clears the race's kick time when the step cleared it.
void feedbackKickWriteBack(const FeedbackRace& before, const FeedbackRace& after);

// One step of the steering force on the steering axis.
void ffbSteeringStep(FeedbackRace& race);

enum { CHAIR_CHANNELS = 4, CHAIR_RING = 10 };
struct ChairState {
    bool started;
    uint8_t channel[CHAIR_CHANNELS];
    uint8_t ring[CHAIR_CHANNELS][CHAIR_RING]; // the last N levels, oldest first
    bool secondaryAllowed;
    bool burstPending;
    ParPort* port;  // opened on first use with the chair on
    bool portTried; // an open failed: not tried again
};
extern ChairState g_chair;
// One step of the chair.
void vibeChairStep(FeedbackRace& race);
// Forgets the port (closing it) and the chair's state, as at program start.
void vibeChairForget(void);

#endif
