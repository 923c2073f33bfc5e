// The sound started and stopped as the shell does it at start-up and shut-down (the device,
// 3D sound, the module, the car sounds, the events and the effects), for the tests that hear
// the game's own data.
#ifndef TESTS_SOUND_SOUND_STARTUP_H
#define TESTS_SOUND_SOUND_STARTUP_H

#include "platform/vexcore/vexcore.h"
#include "sound/sound.h"
#include "sound/sound_local.h"

#include <gtest/gtest.h>

// Opens the device of a depth and everything on it; a failure says which step.
inline ::testing::AssertionResult soundStartAsTheShell(int32_t depth) {
    soundDeviceInit(depth, 8);
    if (!soundIsOn()) return ::testing::AssertionFailure() << "no sound device";
    sound3DEnable();
    if (!appSoundOpen()) return ::testing::AssertionFailure() << "appSoundOpen";
    if (!carSoundsLoad()) return ::testing::AssertionFailure() << "carSoundsLoad";
    if (!soundEventsReset()) return ::testing::AssertionFailure() << "soundEventsReset";
    if (!libfileChDir(homedir) || !libfileChDir(soundHostDirName()))
        return ::testing::AssertionFailure() << "no sound folder";
    for (int id = SOUND_EFFECT_FIRST; id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT; ++id)
        if (!soundEffectLoad(id)) return ::testing::AssertionFailure() << "effect " << id;
    carSoundInstallCallbacks();
    carSoundEnable3D();
    return ::testing::AssertionSuccess();
}

inline void soundStopAsTheShell() {
    for (int id = SOUND_EFFECT_FIRST; id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT; ++id)
        soundEffectFree(id);
    carSoundsFree();
    appSoundClose();
    soundDeviceClose();
    soundDeviceReset();
}

#endif
