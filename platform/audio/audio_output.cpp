// The process-wide output: the default device, or a loopback device that is either rendered
// in real time into nothing (no sound device) or rendered by the caller (tests).
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace audio {

namespace {

struct Output {
    int refs = 0;
    AudioOutputMode requested = AUDIO_OUTPUT_DEVICE;
    uint32_t requestedRate = 44100;
    int inUse = -1;
    uint32_t rate = 0;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::thread pump;
    std::atomic<bool> stopPump{false};
    std::vector<Voice*> voices;
    std::vector<float> discard;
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
    while (frames > 0) {
        uint32_t n = std::min(frames, kRenderSlice);
        pumpAll();
        o.render(o.device, out, static_cast<ALCsizei>(n));
        if (out) out += 2 * n;
        frames -= n;
    }
    pumpAll();
}

void pumpThread() {
    Output& o = output();
    auto last = std::chrono::steady_clock::now();
    double owed = 0;
    while (!o.stopPump.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPumpPeriodMs));
        // Never wait for the lock: whoever holds it may be joining this thread.
        std::unique_lock<std::recursive_mutex> g(mutex(), std::try_to_lock);
        if (!g.owns_lock() || o.stopPump.load()) continue;
        if (o.inUse == AUDIO_OUTPUT_DISCARD) {
            auto now = std::chrono::steady_clock::now();
            owed += std::chrono::duration<double>(now - last).count() * o.rate;
            last = now;
            // After a long stall, catch up no more than a tenth of a second.
            owed = std::min(owed, o.rate / 10.0);
            auto frames = static_cast<uint32_t>(owed);
            owed -= frames;
            o.discard.resize(2 * static_cast<size_t>(kRenderSlice));
            while (frames > 0) {
                uint32_t n = std::min(frames, kRenderSlice);
                renderLocked(o, o.discard.data(), n);
                frames -= n;
            }
        } else {
            pumpAll();
        }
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

bool openOutput(Output& o) {
    quietBackEnds();
    o.inUse = -1;
    if (o.requested == AUDIO_OUTPUT_DEVICE) {
        o.device = alcOpenDevice(nullptr);
        if (o.device) {
            const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
            o.context = alcCreateContext(o.device, attrs);
            if (o.context) {
                o.inUse = AUDIO_OUTPUT_DEVICE;
                ALCint rate = 0;
                alcGetIntegerv(o.device, ALC_FREQUENCY, 1, &rate);
                o.rate = rate > 0 ? static_cast<uint32_t>(rate) : 44100;
            } else {
                alcCloseDevice(o.device);
                o.device = nullptr;
            }
        }
    }
    if (o.inUse < 0) {
        // No sound card: mix just the same and throw the result away.
        o.device = openLoopback(o.requestedRate, &o.render, &o.context);
        if (!o.device) return false;
        o.rate = o.requestedRate;
        o.inUse =
            o.requested == AUDIO_OUTPUT_LOOPBACK ? AUDIO_OUTPUT_LOOPBACK : AUDIO_OUTPUT_DISCARD;
    }
    alcMakeContextCurrent(o.context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // Each stand-in has its own law of distance.
    if (alIsExtensionPresent("AL_EXT_source_distance_model")) alEnable(AL_SOURCE_DISTANCE_MODEL);
    alDopplerFactor(0.0f);
    alListenerf(AL_GAIN, 1.0f);
    if (o.inUse != AUDIO_OUTPUT_LOOPBACK) {
        o.stopPump = false;
        o.pump = std::thread(pumpThread);
    }
    return true;
}

void closeOutput(Output& o) {
    alcMakeContextCurrent(nullptr);
    if (o.context) alcDestroyContext(o.context);
    if (o.device) alcCloseDevice(o.device);
    o.context = nullptr;
    o.device = nullptr;
    o.render = nullptr;
    o.inUse = -1;
    o.rate = 0;
}

int objectCounter = 0;

} // namespace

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

void audioSetOutputMode(AudioOutputMode mode, uint32_t rate) {
    Guard g(mutex());
    output().requested = mode;
    output().requestedRate = rate ? rate : 44100;
}

int audioOutputModeInUse() {
    Guard g(mutex());
    return output().inUse;
}

uint32_t audioOutputRate() {
    Guard g(mutex());
    return output().rate;
}

bool audioLoopbackRender(float* out, uint32_t frames) {
    Guard g(mutex());
    Output& o = output();
    if (o.inUse != AUDIO_OUTPUT_LOOPBACK || !o.device) return false;
    renderLocked(o, out, frames);
    return true;
}
