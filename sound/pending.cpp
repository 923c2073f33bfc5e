// Operations of the sound module that are not built yet: each does the least that keeps its
// caller on its documented failure path (a machine without sound). The sound module's own
// files replace them.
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
bool appSoundOpen() {
    return false;
}
void appSoundClose() {}
bool carSoundsLoad() {
    return false;
}
void carSoundsFree() {}
void carSoundEnable3D() {}
void carSoundDisable3D() {}
void carSoundInstallCallbacks() {}
bool soundEventsReset() {
    return false;
}
bool soundEffectLoad(int32_t) {
    return false;
}
void soundEffectFree(int32_t) {}
