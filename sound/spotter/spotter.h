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

#endif
