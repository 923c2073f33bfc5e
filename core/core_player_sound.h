// The player's car as sound hears it. The race's physics writes the engine and tyre targets
// each step; sound walks the values toward them on every tick and sets them back when the
// field sound begins. The record lives below both, so that neither calls the other for it.
#ifndef CORE_CORE_PLAYER_SOUND_H
#define CORE_CORE_PLAYER_SOUND_H

#include <stdint.h>

struct FieldSoundPlayer {
    int16_t enginePitch;
    int16_t engineStep;     // added to the pitch each tick
    uint8_t engineLevel[2]; // low and high sample, 0 to 127
    int16_t tyrePitch;
    int8_t tyreLevel[3]; // squeal, wheel spin, slide: 0 to 127
    int8_t tyreStep[3];  // added to the levels each tick
};
extern FieldSoundPlayer g_fieldSoundPlayer;

#endif
