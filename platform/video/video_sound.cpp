// A movie's sound track: the sound system chosen for movies, the track's voice, and the
// play position the pictures keep to.
#include "platform/video/video_local.h"

#include <string.h>

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

namespace {

// The one sound system there is: the buffer mixer, on a device of the caller's or not.
struct SoundSystem {
    bool mixer = false;
    MixDevice* device = nullptr;
};
SoundSystem s_system;

} // namespace

// The old choice is cleared first, so a null open turns sound off for movies started later; a
// track already playing keeps its voice.
bool videoSetSoundSystem(VideoSoundOpen open, void* param) {
    s_system = SoundSystem{};
    return open ? open(param) : true;
}

bool videoOpenMixSound(void* param) {
    s_system.mixer = true;
    s_system.device = static_cast<MixDevice*>(param);
    return true;
}

// Failure is not reported to the caller: without a voice videoSoundPlayedMs answers false and
// videoWait keeps time by the clock.
void videoSoundStart(VideoMovie* movie) {
    VideoState* s = movie->state;
    if (!movie->soundSamples || !s_system.mixer || s->voice) return;
    MixDevice* device = s_system.device;
    // Only a device made here goes into ownDevice; the caller's device is borrowed and not
    // released with the movie.
    if (!device) device = s->ownDevice = mixCreate();
    const uint32_t bytes = movie->soundSamples * 2;
    const MixBufferDesc desc{MIX_BUFFER_VOLUME, bytes, movie->soundRate, 16, 1};
    MixBuffer* voice = device ? mixCreateBuffer(device, &desc) : nullptr;
    void* piece[2] = {nullptr, nullptr};
    uint32_t size[2] = {0, 0};
    if (voice && mixBufferLock(voice, 0, bytes, &piece[0], &size[0], &piece[1], &size[1]) &&
        size[0] == bytes) {
        memcpy(piece[0], s->file.data() + s->soundOffset, bytes);
        mixBufferUnlock(voice, piece[0], size[0], piece[1], size[1]);
        if (mixBufferPlay(voice, false)) {
            s->voice = voice;
            return;
        }
    }
    DebugPrintf("Movie sound could not start: the movie plays silently\n");
    if (voice) mixBufferRelease(voice);
    if (s->ownDevice) mixRelease(s->ownDevice);
    s->ownDevice = nullptr;
}

// The position counts bytes, two per sample: 44100 bytes at 22050 Hz are 22050 samples, or 1000
// ms. The product is taken in 64 bits because 32 would overflow after about 4.29 million samples.
bool videoSoundPlayedMs(VideoMovie* movie, uint32_t* ms) {
    VideoState* s = movie->state;
    uint32_t play = 0;
    if (!s->voice || !mixBufferIsPlaying(s->voice) ||
        !mixBufferGetCurrentPosition(s->voice, &play, nullptr))
        return false;
    *ms = (uint32_t)((uint64_t)(play / 2) * 1000 / movie->soundRate);
    return true;
}

// The voice goes before the device it was made on, and clearing both pointers lets a second call
// do nothing.
void videoSoundStop(VideoMovie* movie) {
    VideoState* s = movie->state;
    if (s->voice) {
        mixBufferStop(s->voice);
        mixBufferRelease(s->voice);
    }
    if (s->ownDevice) mixRelease(s->ownDevice);
    s->voice = nullptr;
    s->ownDevice = nullptr;
}
