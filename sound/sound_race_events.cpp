// Sound's part of the race's events: each event becomes the call the race made before it
// told its events instead. Kept apart from the functions it calls, so that a call made
// through it is still a call from another file.
#include "sound/sound.h"

#include "sim/race/race_events.h"

namespace {

struct SoundRaceEvents final : RaceEvents {
    void onSoundStepBegin(int32_t listenerDistance, int32_t listenerLateral,
                          int32_t listenerHeight) override {
        soundEventsBeginStep();
        soundSetListener(listenerDistance, listenerLateral, listenerHeight);
    }
    void onCrashSound(int32_t volume, int32_t distance, int32_t lateral,
                      int32_t effectId) override {
        crashSoundPlay(volume, distance, lateral, effectId);
    }
    // Whether the effect played is nothing the race goes by.
    void onEffectSound(int32_t effectId, int32_t volume) override {
        soundEffectStart(effectId, volume);
    }
    void onFieldSoundCarsReset() override { fieldSoundResetCars(); }
};

SoundRaceEvents s_events;

} // namespace

RaceEvents* soundRaceEvents() {
    return &s_events;
}
