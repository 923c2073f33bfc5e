// The sound tweak text "sndtweak.txt": its reader, then the table handed to the sound
// drivers and a placed sample of every type played through them.
#include "fuzz/fuzz.h"

#include "platform/audio/audio.h"
#include "sound/sound_local.h"

#include <vector>

namespace {

// Each input that parses becomes a tweak table, which a newly opened sound device uses while one
// sample per type is started, placed, rendered and stopped. The samples are made once at start-up
// over the same generated bytes and outlive the devices opened and closed around them. A flag kept
// between calls picks the driver, so what an input does depends on how many ran before it.
std::vector<uint8_t> s_pcm(2048);
SoundSample* s_samples[SOUND_TYPES];

void play(const SoundTweakRow* table) {
    sosDIGIListenerOrient(soundDriverHandle(), table);
    FixVec where = {300000, -120000, 9000};
    for (int type = SOUND_TYPE_ENGINE_LOW; type < SOUND_TYPES; ++type) {
        SoundSample* s = s_samples[type];
        sosSampleSet3D(s, 60000, 900000);
        if (!sosSampleStart(s)) continue;
        sosSampleSet3DPos(s, &where);
    }
    std::vector<float> out(2 * 256);
    soundDriverService();
    audioLoopbackRender(out.data(), 256);
    for (int type = SOUND_TYPE_ENGINE_LOW; type < SOUND_TYPES; ++type)
        sosSampleStop(s_samples[type]);
    soundDriverService();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, 22050);
    // A ramp that restarts every 32 bytes: byte 31 gets 128 + 31 * 4 = 252, the highest value, so
    // nothing wraps past 255.
    for (size_t i = 0; i < s_pcm.size(); ++i) s_pcm[i] = uint8_t(128 + (i % 32) * 4);
    for (int type = SOUND_TYPE_ENGINE_LOW; type < SOUND_TYPES; ++type) {
        sosSampleCreate(&s_samples[type], type, s_pcm.data(), uint32_t(s_pcm.size()), 11025, 8, 0);
        sosSampleSetType(s_samples[type], type);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::text(data, size);
    // Each input goes to one driver, the two in turn.
    static int turn;
    // Flipped before the parse, so a refused text also passes the turn on.
    turn ^= 1;
    const SoundTweakRow* builtin = turn ? g_soundTweak16 : g_soundTweak8;
    SoundTweakRow table[SOUND_TWEAK_ROWS];
    float p1 = 0.33f, p2 = 0.33f;
    if (!soundTweakParse(text.c_str(), builtin, table, &p1, &p2)) return 0;
    soundDeviceInit(turn ? 16 : 8, 8);
    if (soundIsOn()) {
        if (turn) sound3DEnable();
        play(table);
    }
    soundDeviceClose();
    soundDeviceReset();
    return 0;
}
