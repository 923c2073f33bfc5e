// Sound: the sound device and its drivers, samples, car and race sounds, sound events.
#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

#include <stdint.h>

// ---- used by the shell's start-up and shut-down; bodies in sound/pending.cpp until the
// sound module lands (the same calls as the sound module's own header) ----
// Opens the device for 8 or 16 bits per sample; success shows in soundIsOn.
void soundDeviceInit(int32_t depth, int32_t level);
void soundDeviceClose();
bool soundIsOn();
bool sound3DEnable();
void sound3DDisable();
bool appSoundOpen();
void appSoundClose();
bool carSoundsLoad();
void carSoundsFree();
void carSoundEnable3D();
void carSoundDisable3D();
void carSoundInstallCallbacks();
bool soundEventsReset();
// Expects the current library folder to be the sound folder.
bool soundEffectLoad(int32_t id);
void soundEffectFree(int32_t id);
// ---- end of the shell's block ----

#endif
