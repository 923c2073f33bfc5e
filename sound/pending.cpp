// Operations whose bodies are still being built: each keeps its caller on the documented
// failure or empty path (no device: nothing is heard, loads succeed with nothing loaded).
#include "sound/sound.h"

void soundDeviceInit(int32_t, int32_t) {}
void soundDeviceClose() {}
bool soundIsOn() {
    return false;
}
bool sound3DEnable() {
    return false;
}
void sound3DDisable() {}
bool sound3DIsOn() {
    return false;
}
void soundStopAll() {}
void soundMasterVolume(int32_t) {}
void soundTypeVolume(int32_t, int32_t) {}
bool appSoundOpen() {
    return true;
}
void appSoundClose() {}
bool carSoundsLoad() {
    return true;
}
void carSoundsFree() {}
void carSoundEnable3D() {}
void carSoundDisable3D() {}
void carSoundInstallCallbacks() {}
void carSoundStopEngines() {}
void soundHookSetTick(SoundHook) {}
void soundHookSetSessionStart(SoundHook) {}
void soundHookSetSessionEnd(SoundHook) {}
void soundHookTick() {}
void soundHookSessionStart() {}
void soundHookSessionEnd() {}
bool soundEffectLoad(int32_t) {
    return true;
}
void soundEffectFree(int32_t) {}
bool soundEffectStart(int32_t, int32_t) {
    return false;
}
bool soundEffectPlay(int32_t, int32_t, int32_t, int32_t) {
    return false;
}
bool soundEventsReset() {
    return true;
}
void soundEventsBeginStep() {}
void soundSetListener(int32_t, int32_t, int32_t) {}
void crashSoundPlay(int32_t, int32_t, int32_t, int32_t) {}
bool soundEventPlay(const SoundEvent*) {
    return false;
}
int32_t soundEventCount() {
    return 0;
}
const SoundEvent* soundEventQueue() {
    return nullptr;
}
FieldSoundPlayer* fieldSoundPlayer() {
    static FieldSoundPlayer player;
    return &player;
}
void fieldSoundBegin() {}
void fieldSoundSelect(int32_t, int32_t, int32_t, BinaryAngle, int32_t, int32_t) {}
void fieldSoundUpdate() {}
void fieldSoundReset() {}
void fieldSoundResetCars() {}
