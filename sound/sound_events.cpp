// Sound events: the effects played during one simulation step, kept for the replay recorder
// and played again from replay frames.
#include "sound/sound_local.h"

#include "core/core_text.h"

namespace {

struct StepListener {
    int32_t distance, lateral, height;
    SoundPose pose;
};

SoundEvent queue[SOUND_EVENTS_PER_STEP];
int32_t queued = 0;
StepListener listener;

bool validEffect(int32_t id) {
    return id >= SOUND_EFFECT_FIRST && id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT;
}

} // namespace

SoundEvent soundEventEncode(int32_t effectId, int32_t distance, int32_t lateral, int32_t volume) {
    SoundEvent e{};
    e.effect = static_cast<uint8_t>(effectId & 0xFF);
    uint32_t d = static_cast<uint32_t>(distance) >> 8;
    e.distance[0] = static_cast<uint8_t>(d);
    e.distance[1] = static_cast<uint8_t>(d >> 8);
    e.distance[2] = static_cast<uint8_t>(d >> 16);
    auto l = static_cast<uint16_t>(static_cast<int16_t>(lateral >> 8));
    e.lateral[0] = static_cast<uint8_t>(l);
    e.lateral[1] = static_cast<uint8_t>(l >> 8);
    e.volume = static_cast<uint8_t>(volume & 0xFF);
    return e;
}

bool soundEventsReset() {
    queued = 0;
    listener = StepListener{};
    return true;
}

void soundEventsBeginStep() {
    queued = 0;
}

void soundSetListener(int32_t distance, int32_t lateral, int32_t height) {
    listener.distance = distance;
    listener.lateral = lateral;
    listener.height = height;
    soundHostTrackPose(&listener.pose, distance, lateral);
}

void crashSoundPlay(int32_t volume, int32_t distance, int32_t lateral, int32_t effectId) {
    // Which crash is heard is the sound's own draw: the race's stream must not depend on it.
    static RandomStream pick{0x3A2F6B1Du};
    if (effectId == 0) effectId = SOUND_EFFECT_CRASH1 + static_cast<int32_t>(pick.next() % 6);
    if (!validEffect(effectId)) return;
    soundEffectPlay(effectId, volume, distance, lateral);
    // Recorded with or without a sound device, so that replays carry their effects.
    if (queued < SOUND_EVENTS_PER_STEP)
        queue[queued++] = soundEventEncode(effectId, distance, lateral, volume);
}

bool soundEventPlay(const SoundEvent* e) {
    // A replay file is outside input: an effect beyond the table is refused.
    if (!e || e->effect >= SOUND_EFFECT_COUNT) return false;
    int32_t distance = static_cast<int32_t>((static_cast<uint32_t>(e->distance[0]) |
                                             (static_cast<uint32_t>(e->distance[1]) << 8) |
                                             (static_cast<uint32_t>(e->distance[2]) << 16))
                                            << 8);
    auto lateral16 = static_cast<int16_t>(e->lateral[0] | (e->lateral[1] << 8));
    int32_t lateral = static_cast<int32_t>(static_cast<uint32_t>(lateral16) << 8);
    return soundEffectPlay(SOUND_EFFECT_FIRST + e->effect, 127, distance, lateral);
}

int32_t soundEventCount() {
    return queued;
}
const SoundEvent* soundEventQueue() {
    return queue;
}
