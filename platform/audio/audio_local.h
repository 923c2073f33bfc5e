// Shared inside the audio stand-ins: the output, the voice both stand-ins play through, and
// the call recorder.
#ifndef PLATFORM_AUDIO_AUDIO_LOCAL_H
#define PLATFORM_AUDIO_AUDIO_LOCAL_H

#include "platform/audio/audio.h"

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace audio {

// The one lock of the stand-ins: every public call and the output's pump hold it.
std::recursive_mutex& mutex();
using Guard = std::lock_guard<std::recursive_mutex>;

// The output opens with the first acquire and closes with the last release.
bool outputAcquire();
void outputRelease();

// A number for a new stand-in object (devices, sources, buffers, lists).
int nextObjectId();

bool recording();
void record(const char* name, int object, double a = 0, double b = 0, double c = 0);
// True (once) when audioFailNext named this call.
bool failing(const char* name);

// Whether nothing the stand-ins play can be heard (no sound device): voices then keep time
// without being mixed.
bool outputSilent();

// What the output does to the mix before a device plays it: a look-ahead limiter, so that no
// sample reaches full scale however many sounds add up. Below its ceiling the mix passes
// unchanged, a look-ahead later.
constexpr float kOutputCeiling = 0.8913f; // -1 dBFS
class Limiter {
public:
    void configure(uint32_t rate, float ceiling = kOutputCeiling);
    // Interleaved stereo, in place.
    void process(float* stereo, uint32_t frames);
    uint32_t lookAhead() const { return look_; }

private:
    float ceiling_ = kOutputCeiling;
    uint32_t look_ = 0;
    float release_ = 0;
    std::vector<float> delay_; // the look-ahead's frames
    std::vector<float> held_;  // its holds
    double heldSum_ = 0;
    float hold_ = 1;
    std::deque<std::pair<uint64_t, float>> needs_; // rising minimum of the gains needed
    uint64_t frame_ = 0;
};

// One playing sound over OpenAL: mono data in a ring of its own memory, fed to OpenAL in
// segments just before they play, so the data may be rewritten while it plays (streaming).
// A spatial voice is one positioned source; a flat voice is two listener-relative sources
// whose stereo buffers carry the data on one side each, so the left and right gains are exact.
// A voice made while the output is silent has no sources: its play position runs with the
// clock at its rate and pitch, and a one-shot sound ends when its time is up.
class Voice {
public:
    explicit Voice(bool spatial);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    bool valid() const { return silent_ || source_[0] != 0; }
    bool spatial() const { return spatial_; }
    bool setFormat(uint32_t rate, uint32_t bits);
    bool allocate(uint32_t bytes);
    uint8_t* data() { return data_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t rate() const { return rate_; }
    uint32_t bits() const { return bits_; }

    bool play(bool loop);
    void stop();
    bool playing();
    bool looping() const { return loop_; }
    // Byte positions in the data.
    uint32_t position();
    // The first byte not yet handed to OpenAL (the play position when stopped).
    uint32_t committedPosition();
    void setPosition(uint32_t bytes);

    void setGain(double gain);
    // The output gain of the device the voice plays on, over its own gain.
    void setDeviceGain(double gain);
    void setPan(double left, double right);
    void setPitch(double ratio);
    // OpenAL's frame (metres, right-handed, y up).
    void setPlace(double x, double y, double z, bool relative);
    void setDistances(double minimum, double maximum);
    void setRolloff(double factor);
    // Gain falls as (distance / minimum) ^ -rolloff instead of minimum over a rolled-off distance.
    void setDistanceModel(bool exponent);
    void setCone(double insideDegrees, double outsideDegrees, double outsideGain);

    // Hands processed segments back and queues the next ones; restarts a starved source.
    void pump();

private:
    struct Segment {
        ALuint buffer[2];
        uint32_t startFrame;
        uint32_t frames;
    };
    uint32_t frameBytes() const { return bits_ / 8; }
    bool audible() const { return source_[0] != 0; }
    // A silent voice's frame now (may pass the end of a one-shot sound), and its restart
    // from a frame at the present time.
    uint64_t clockFrame() const;
    void clockFrom(uint32_t frame);
    uint32_t totalFrames() const { return size() / frameBytes(); }
    int sourceCount() const { return spatial_ ? 1 : 2; }
    void unqueueProcessed(bool all);
    void fill();
    bool queueSegment();
    void applyGains();
    void startSources();

    bool spatial_;
    bool silent_ = false;
    ALuint source_[2] = {0, 0};
    // A silent voice's clock: the frame it played at when the clock was last set, and when.
    uint32_t clockStartFrame_ = 0;
    std::chrono::steady_clock::time_point clockStart_{};
    std::vector<uint8_t> data_;
    uint32_t rate_ = 22050;
    uint32_t bits_ = 16;
    bool playing_ = false;
    bool loop_ = false;
    uint32_t playFrame_ = 0; // where playback starts or stopped
    uint32_t nextFrame_ = 0; // the next frame to queue
    double gain_ = 1.0;
    double deviceGain_ = 1.0;
    double pan_[2] = {1.0, 1.0};
    double pitch_ = 1.0;
    std::deque<Segment> queued_;
    std::vector<Segment> spare_;
    std::vector<int16_t> scratch_;
};

// Voices register themselves so that the output can pump them.
void voiceRegister(Voice* voice);
void voiceUnregister(Voice* voice);
void pumpAll();

// Locks bytes of a voice's data at offset: one piece up to the end, the rest from 0.
bool lockRing(Voice& voice, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
              void** second, uint32_t* secondBytes);

} // namespace audio

// ---- the spatial device's objects ----

struct SpatialDevice {
    int id = 0;
    bool initialised = false;
    bool reflections = false;
    bool geometryOn = false;
    bool frameOpen = false;
    double outputGain = 1.0; // its sources' share of the output (0 to 1)
    std::vector<SpatialSource*> sources;
    std::vector<SpatialGeomList*> lists;
    std::vector<SpatialMaterial*> materials;
    // The list being specified and the polygon being built.
    SpatialGeomList* building = nullptr;
    SpatialMaterial* material = nullptr;
    uint32_t tag = 0;
    int vertexCount = 0;
    std::vector<double> vertices;
};

struct SpatialSource {
    int id = 0;
    SpatialDevice* device = nullptr;
    uint32_t flags = 0;
    audio::Voice voice;
    double minimum = 1.0, maximum = 1000.0, distanceScale = 1.0, reflectionScale = 1.0;
    explicit SpatialSource(bool spatial) : voice(spatial) {}
};

struct SpatialMaterial {
    int id = 0;
    SpatialDevice* device = nullptr;
    double value[4] = {0, 0, 0, 0};
};

struct SpatialGeomPolygon {
    uint32_t tag;
    int materialId;
    std::vector<double> vertices; // x, y, z per vertex
};

struct SpatialGeomList {
    int id = 0;
    SpatialDevice* device = nullptr;
    bool open = false;
    std::vector<SpatialGeomPolygon> polygons;
};

// ---- the mixer's objects ----

struct MixDevice {
    int id = 0;
    int refs = 1;
    MixCooperativeLevel level = MIX_LEVEL_NORMAL;
    std::vector<MixBuffer*> buffers;
};

struct Mix3DSettings {
    MixMode3D mode = MIX_3D_NORMAL;
    double minimum = 1.0, maximum = 1e9;
    double position[3] = {0, 0, 0};
    double coneInside = 360, coneOutside = 360;
    int32_t coneOutsideVolume = 0;
};

struct MixBuffer {
    int id = 0;
    int refs = 1;
    MixDevice* device = nullptr;
    uint32_t flags = 0;
    uint32_t rate = 22050, bits = 16, channels = 1;
    audio::Voice* voice = nullptr; // none for the primary buffer
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    Mix3DSettings now, pending;
    bool pendingDirty = false;
    MixListener* listener = nullptr;
};

struct MixListenerSettings {
    double distanceFactor = 1.0, dopplerFactor = 1.0, rolloffFactor = 1.0;
    double position[3] = {0, 0, 0};
    double front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
};

struct MixListener {
    int id = 0;
    MixBuffer* primary = nullptr;
    MixListenerSettings now, pending;
    bool pendingDirty = false;
};

namespace audio {
// Applies a buffer's 3D settings and the listener's roll-off to its voice.
void mix3DApply(MixBuffer* buffer);
// The listener of a device's primary buffer, if any.
MixListener* mixDeviceListener(MixDevice* device);
} // namespace audio

#endif
