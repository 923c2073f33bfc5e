// The vibration chair: a four-channel seat shaker on a parallel port, fed once per step with
// the race as the driving frame reads it, and jolted by a collision.
#ifndef PLATFORM_PARPORT_CHAIR_H
#define PLATFORM_PARPORT_CHAIR_H

#include <stdint.h>

struct ParPort;

// The race as the chair (and the steering force) sees it in one step.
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

// The preferences the chair reads ("ve.ini"'s vibe lines).
struct ChairSettings {
    bool on;
    int32_t portAddress;
    int32_t smoothingSamples;
    int32_t mphScale, rpmScale, latGScale, longGScale;
    int32_t surfaceEffectScale, surfaceEffectCutoff;
};
// Where the chair reads its settings at each call, and the random draws of its bursts (the
// race's stream); the shell installs them. Without them the chair is off.
void vibeChairSetSource(ChairSettings (*settings)(void), uint32_t (*random)(void));

// Puts the chair in its idle state.
void vibeChairReset(void);
// A collision's jolt.
void vibeChairJolt(void);
// True when the chair is on and its port open (opened on the first call).
bool vibeChairActive(void);
// One step of the chair.
void vibeChairStep(FeedbackRace& race);
// The writes of the secondary channels 1 to 3 inside the control reading.
void vibeChairChannelWrite(int32_t channel);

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
// Forgets the port (closing it) and the chair's state, as at program start.
void vibeChairForget(void);

#endif
