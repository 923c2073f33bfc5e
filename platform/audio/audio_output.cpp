// The process-wide output. The stand-ins' sounds are mixed by OpenAL on a loopback device of
// our own; with a sound device, a pump thread renders that mix a block at a time, passes it
// through the output's limiter and queues it on one source of the device (so what a player
// hears is what the tests render). With no sound device nothing is mixed at all, and a test
// renders the loopback itself.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>

namespace audio {

namespace {

// Blocks of the device's feed, and how many are kept queued ahead of it: enough to ride over
// a late pump by several periods.
constexpr uint32_t kSinkFrames = 512;
constexpr int kSinkBlocks = 4;

struct Output {
    int refs = 0;
    AudioOutputMode requested = AUDIO_OUTPUT_DEVICE;
    uint32_t requestedRate = 44100;
    bool requestedHeard = false;
    int inUse = -1;
    uint32_t rate = 0;
    // The mix: a loopback device, its context current for every thread.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    // The sound device and the one source that plays the mix on it; its context is made
    // current only on the pump thread, and only around its own calls.
    ALCdevice* sinkDevice = nullptr;
    ALCcontext* sinkContext = nullptr;
    ALuint sinkSource = 0;
    ALuint sinkBlocks[kSinkBlocks] = {};
    std::vector<ALuint> sinkFree;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    Limiter limiter;
    bool limited = false; // renders pass the limiter
    std::vector<float> block;
    std::vector<int16_t> pcm;
    std::thread pump;
    std::atomic<bool> stopPump{false};
    std::vector<Voice*> voices;
    uint64_t framesMixed = 0;
    // A program that ends with its output open still stops the pump first.
    ~Output() {
        if (pump.joinable()) {
            stopPump = true;
            pump.join();
        }
    }
};

Output& output() {
    static Output o;
    return o;
}

// Renders in short slices so that every voice is fed between them.
constexpr uint32_t kRenderSlice = 256;
constexpr int kPumpPeriodMs = 5;

void renderLocked(Output& o, float* out, uint32_t frames) {
    o.framesMixed += frames;
    float* at = out;
    for (uint32_t left = frames; left > 0;) {
        uint32_t n = std::min(left, kRenderSlice);
        pumpAll();
        o.render(o.device, at, static_cast<ALCsizei>(n));
        if (at) at += 2 * n;
        left -= n;
    }
    pumpAll();
    if (out && o.limited) o.limiter.process(out, frames);
}

// One pass of the device's feed: blocks it has played come back and are filled again with
// the next of the mix.
void feedSink(Output& o) {
    o.setThreadContext(o.sinkContext);
    ALint processed = 0;
    alGetSourcei(o.sinkSource, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(o.sinkSource, 1, &b);
        o.sinkFree.push_back(b);
    }
    o.setThreadContext(nullptr);
    while (!o.sinkFree.empty()) {
        o.block.resize(2 * static_cast<size_t>(kSinkFrames));
        renderLocked(o, o.block.data(), kSinkFrames);
        o.pcm.resize(o.block.size());
        for (size_t i = 0; i < o.block.size(); ++i)
            o.pcm[i] =
                static_cast<int16_t>(std::lround(std::clamp(o.block[i], -1.0f, 1.0f) * 32767));
        o.setThreadContext(o.sinkContext);
        ALuint b = o.sinkFree.back();
        o.sinkFree.pop_back();
        alBufferData(b, AL_FORMAT_STEREO16, o.pcm.data(),
                     static_cast<ALsizei>(o.pcm.size() * sizeof(int16_t)),
                     static_cast<ALsizei>(o.rate));
        alSourceQueueBuffers(o.sinkSource, 1, &b);
        o.setThreadContext(nullptr);
    }
    o.setThreadContext(o.sinkContext);
    ALint state = 0;
    alGetSourcei(o.sinkSource, AL_SOURCE_STATE, &state);
    // The first blocks, or the device ran dry.
    if (state != AL_PLAYING) alSourcePlay(o.sinkSource);
    o.setThreadContext(nullptr);
}

void pumpThread() {
    Output& o = output();
    while (!o.stopPump.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPumpPeriodMs));
        // Never wait for the lock: whoever holds it may be joining this thread.
        std::unique_lock<std::recursive_mutex> g(mutex(), std::try_to_lock);
        if (!g.owns_lock() || o.stopPump.load()) continue;
        feedSink(o);
    }
}

extern "C" void alsaSaysNothing(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card OpenAL Soft and the ALSA library it tries write their own errors to
// the player's terminal, though the game goes on silently as it should. They speak only
// when asked: OpenAL Soft's log level (ALSOFT_LOGLEVEL) set by the player lets both through.
void quietBackEnds() {
    static bool done = false;
    if (done) return;
    done = true;
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The library OpenAL Soft loads for its ALSA back-end; kept loaded, so the handler stays.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler =
            reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (setHandler) setHandler(alsaSaysNothing);
    }
}

ALCdevice* openLoopback(uint32_t rate, LPALCRENDERSAMPLESSOFT* render, ALCcontext** context) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    *render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !*render) return nullptr;
    ALCdevice* device = open(nullptr);
    if (!device) return nullptr;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            static_cast<ALCint>(rate),
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,
                            0};
    *context = alcCreateContext(device, attrs);
    if (!*context) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

// The sound device and its one source for the mix; false when there is no device anyone
// hears (none at all, or OpenAL's null back-end, which plays into nothing).
bool openSink(Output& o) {
    o.sinkDevice = alcOpenDevice(nullptr);
    if (!o.sinkDevice) return false;
    // The device's own name (its plain specifier is the library's for every device).
    const char* name = alcGetString(o.sinkDevice, ALC_ALL_DEVICES_SPECIFIER);
    o.setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(o.sinkDevice, "alcSetThreadContext"));
    const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
    if ((name && std::strcmp(name, "No Output") == 0) || !o.setThreadContext ||
        !alcIsExtensionPresent(o.sinkDevice, "ALC_EXT_thread_local_context") ||
        !(o.sinkContext = alcCreateContext(o.sinkDevice, attrs))) {
        alcCloseDevice(o.sinkDevice);
        o.sinkDevice = nullptr;
        return false;
    }
    ALCint rate = 0;
    alcGetIntegerv(o.sinkDevice, ALC_FREQUENCY, 1, &rate);
    o.rate = rate > 0 ? static_cast<uint32_t>(rate) : 44100;
    o.setThreadContext(o.sinkContext);
    alGetError();
    alGenSources(1, &o.sinkSource);
    alGenBuffers(kSinkBlocks, o.sinkBlocks);
    o.sinkFree.assign(o.sinkBlocks, o.sinkBlocks + kSinkBlocks);
    // The mix is already placed: straight to the speakers.
    alSourcei(o.sinkSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(o.sinkSource, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(o.sinkSource, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    const bool made = alGetError() == AL_NO_ERROR;
    o.setThreadContext(nullptr);
    return made;
}

void closeSink(Output& o) {
    if (!o.sinkContext) {
        if (o.sinkDevice) alcCloseDevice(o.sinkDevice);
        o.sinkDevice = nullptr;
        return;
    }
    o.setThreadContext(o.sinkContext);
    alSourceStop(o.sinkSource);
    alSourcei(o.sinkSource, AL_BUFFER, 0);
    alDeleteSources(1, &o.sinkSource);
    alDeleteBuffers(kSinkBlocks, o.sinkBlocks);
    o.setThreadContext(nullptr);
    alcDestroyContext(o.sinkContext);
    alcCloseDevice(o.sinkDevice);
    o.sinkContext = nullptr;
    o.sinkDevice = nullptr;
    o.sinkSource = 0;
    std::fill(std::begin(o.sinkBlocks), std::end(o.sinkBlocks), 0u);
    o.sinkFree.clear();
}

void closeOutput(Output& o);

bool openOutput(Output& o) {
    quietBackEnds();
    o.inUse = -1;
    o.rate = o.requestedRate;
    if (o.requested == AUDIO_OUTPUT_DEVICE && openSink(o)) o.inUse = AUDIO_OUTPUT_DEVICE;
    // No sound device: a loopback device all the same, for the stand-ins' calls, that is
    // never rendered (nothing could hear it).
    o.device = openLoopback(o.rate, &o.render, &o.context);
    if (!o.device) {
        closeOutput(o);
        return false;
    }
    if (o.inUse < 0)
        o.inUse =
            o.requested == AUDIO_OUTPUT_LOOPBACK ? AUDIO_OUTPUT_LOOPBACK : AUDIO_OUTPUT_DISCARD;
    o.limited = o.inUse == AUDIO_OUTPUT_DEVICE || o.requestedHeard;
    o.limiter.configure(o.rate);
    alcMakeContextCurrent(o.context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // Each stand-in has its own law of distance.
    if (alIsExtensionPresent("AL_EXT_source_distance_model")) alEnable(AL_SOURCE_DISTANCE_MODEL);
    alDopplerFactor(0.0f);
    alListenerf(AL_GAIN, 1.0f);
    if (o.inUse == AUDIO_OUTPUT_DEVICE) {
        o.stopPump = false;
        o.pump = std::thread(pumpThread);
    }
    return true;
}

void closeOutput(Output& o) {
    alcMakeContextCurrent(nullptr);
    if (o.context) alcDestroyContext(o.context);
    if (o.device) alcCloseDevice(o.device);
    closeSink(o);
    o.context = nullptr;
    o.device = nullptr;
    o.render = nullptr;
    o.inUse = -1;
    o.rate = 0;
}

int objectCounter = 0;

} // namespace

bool outputSilent() {
    return output().inUse == AUDIO_OUTPUT_DISCARD;
}

std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

int nextObjectId() {
    return ++objectCounter;
}

bool outputAcquire() {
    Output& o = output();
    if (o.refs == 0 && !openOutput(o)) return false;
    ++o.refs;
    return true;
}

void outputRelease() {
    Output& o = output();
    if (o.refs == 0 || --o.refs > 0) return;
    if (o.pump.joinable()) {
        o.stopPump = true;
        o.pump.join();
    }
    closeOutput(o);
}

void voiceRegister(Voice* voice) {
    output().voices.push_back(voice);
}

void voiceUnregister(Voice* voice) {
    auto& v = output().voices;
    v.erase(std::remove(v.begin(), v.end(), voice), v.end());
}

void pumpAll() {
    for (Voice* v : output().voices) v->pump();
}

} // namespace audio

using namespace audio;

void audioSetOutputMode(AudioOutputMode mode, uint32_t rate, bool asHeard) {
    Guard g(mutex());
    output().requested = mode;
    output().requestedRate = rate ? rate : 44100;
    output().requestedHeard = asHeard;
}

int audioOutputModeInUse() {
    Guard g(mutex());
    return output().inUse;
}

uint32_t audioOutputRate() {
    Guard g(mutex());
    return output().rate;
}

uint64_t audioFramesMixed() {
    Guard g(mutex());
    return output().framesMixed;
}

bool audioLoopbackRender(float* out, uint32_t frames) {
    Guard g(mutex());
    Output& o = output();
    if (o.inUse != AUDIO_OUTPUT_LOOPBACK || !o.device) return false;
    renderLocked(o, out, frames);
    return true;
}
