// The spotter and crew chief: voice clips, the message scheduler and its checks. This header
// is what the rest of the sound module and the game use of it.
#ifndef SOUND_SPOTTER_SPOTTER_H
#define SOUND_SPOTTER_SPOTTER_H

#include <stdint.h>

// The one voice sample the clips stream through; made and freed with the car sounds.
bool spccSampleCreate();
void spccSampleFree();
// The base set of voice clips, loaded with the car sounds.
bool spccLoadBaseClips();
void spccFreeBaseClips();

// ---- the crew chief's calls the player's car makes; bodies in pending.cpp until built ----
// A failure of the player's car: 0 tyre blown, 1 wheel damage, 2 big trouble, 3 engine
// blown, 4 engine lost, 5 engine loose, 6 cannot be fixed.
void spotterFailureCall(int32_t kind);
// Resets the spotter's per-session call state (a car put back in its stall, a new session).
void spotterReset();
// ---- end of the player's car block ----

// ---- what the race simulation calls; bodies in pending.cpp until built ----
struct RaceCar;
// Clears the 28 message slots and the pacing state and stops a playing clip.
void spotterInit();
// Sets message slot n to a priority and one clip; priority 0 cancels the slot.
void spotterQueueClip(int32_t slot, int32_t priority, int32_t clip);
// Penalty calls: 1 pit-road speeding, 2 passed under caution, 3 pits closed when entered,
// 5 final warning, 6 black-flagged out.
void spotterBlackFlagCall(int32_t kind);
// Under caution: kind 0 you passed the pace car (slot 0) or that car, kind 1 follow that car.
void spotterCautionPassCall(int32_t kind, int32_t slot);
void spotterCollisionRemark();
// At the finish: 0 the player won, 1 race over.
void spotterFinishCall(int32_t kind);
void spotterGreenFlagCall();
void spotterGreenNextLapCall();
// Quiet until 2000 ms after a contact.
void spotterHoldAfterContact();
// Stores the car's trouble class for the spotter and returns it.
int32_t spotterNoteCarTrouble(RaceCar* car);
void spotterPitGoCall();
// 0 a tow is on its way, 1 and 2 a tow already coming.
void spotterTowCall(int32_t kind);
// 0 queues the waiting-for-the-field message once, 6 cancels it.
void spotterWaitingForFieldCall(int32_t kind);
// Notes which damage classes the player's car has for the damage calls.
void crewChiefCheckCarDamage();
bool spccLoadCarNumberClips();
void spccFreeCarNumberClips();
bool spccLoadPitRpmClip();
void spccFreePitRpmClip();
bool spccLoadTrackClips();
void spccFreeTrackClips();
// The spotter's and its messages' modules of the game-state save.
int32_t spotterStateIO(int32_t direction, int32_t version);
int32_t spotterMessagesStateIO(int32_t direction, int32_t version);
// ---- end of the race simulation's block ----

// ---- what the driving frame and the in-car panels call; bodies in pending.cpp until built ----
// One group of the spotter's checks, and the next due message played (once per step).
void spotterChecks();
void spotterPlayNext();
// The in-car keys: the player's position asked for, the lap-time calls switched.
void spotterRequestPosition();
void spotterToggleLapTimes();
// The subtitle of the message being said ("" when none).
const char* spotterSubtitleLine();
// The crew chief's fuel figures: mileage in hundredths of a mile per gallon, laps the fuel
// on board lasts; the fuel call of the fuel page, the watch armed when it opens; the pit
// requests taken note of.
int32_t crewChiefFuelMileage();
int32_t crewChiefFuelLapsLeft();
void crewChiefFuelCall();
void crewChiefFuelWatchStart();
void crewChiefNotePitRequests();
// ---- end of the driving frame's block ----

#endif
