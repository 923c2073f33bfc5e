// The spotter and crew chief: voice clips, the message scheduler and its checks. This header
// is what the rest of the sound module and the game use of it.
#ifndef SOUND_SPOTTER_SPOTTER_H
#define SOUND_SPOTTER_SPOTTER_H

// The one voice sample the clips stream through; made and freed with the car sounds.
bool spccSampleCreate();
void spccSampleFree();
// The base set of voice clips, loaded with the car sounds.
bool spccLoadBaseClips();
void spccFreeBaseClips();

#endif
