// WAV samples: the sample and clip readers, then the sample played through both sound
// drivers (8-bit and 16-bit 3D) into the loopback output.
#include "fuzz/fuzz.h"

#include "platform/audio/audio.h"
#include "sound/sound_local.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, 22050);
    return 0;
}

namespace {

void play(SoundSample* s, int32_t depth) {
    soundDeviceInit(depth, 8);
    if (!soundIsOn()) return;
    soundMasterVolume(0x7FFF);
    sosSampleSetType(s, depth == 16 ? SOUND_TYPE_OPPONENT : SOUND_TYPE_EFFECT);
    if (sosSampleStart(s)) {
        std::vector<float> out(2 * 512);
        for (int32_t hz : {0, sosSampleGetRate(s), 44100}) {
            sosSampleSetRate(s, hz);
            soundDriverService();
            audioLoopbackRender(out.data(), 512);
        }
        sosSampleStop(s);
    }
    soundDriverService();
    soundDeviceClose();
    soundDeviceReset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.wav", data, size);
    fuzz::enter();
    SpccClip clip{};
    uint32_t length = 0;
    if (wavLoadData(&clip, &length, "t.wav")) wavFreeClip(clip.data);
    SoundSample* s = nullptr;
    if (!wavLoadSample(&s, "t.wav")) return 0;
    // Long samples are cut to the part a few buffers play.
    if (sosSampleGetLength(s) > 65536) sosSampleSetLength(s, 65536);
    play(s, 8);
    play(s, 16);
    wavFreeSample(s);
    return 0;
}
