// The spatial audio device: the device, its listener and its sources.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

using namespace audio;

namespace {

// Implements the spatial device as plain handles over Voice objects, with one shared mutex around
// the state. A typical call rejects bad arguments, takes the lock, logs itself, and then changes
// the voice or the OpenAL listener. The device owns its sources, geometry lists and materials, and
// holds one reference on the process-wide output from creation until release. Settings that must
// outlast a single call, such as output gain and distance scale, are kept on the device or source
// and reapplied.
constexpr double kDegrees = std::numbers::pi / 180.0;

// The source keeps its distances unscaled and multiplies them here, so distances and scale may be
// set in either order. A minimum of 2 and maximum of 50 with a scale of 0.5 reach the voice as 1
// and 25.
void applyDistances(SpatialSource* s) {
    s->voice.setDistances(s->minimum * s->distanceScale, s->maximum * s->distanceScale);
}

} // namespace

SpatialDevice* spatialCreate() {
    Guard g(mutex());
    // The injected failure is tested first, so it takes no output reference. Once outputAcquire()
    // succeeds, every way out must give that reference back.
    if (failing("spatialCreate") || !outputAcquire()) return nullptr;
    auto* d = new (std::nothrow) SpatialDevice;
    if (!d) {
        outputRelease();
        return nullptr;
    }
    d->id = nextObjectId();
    record("spatialCreate", d->id);
    return d;
}

void spatialRelease(SpatialDevice* d) {
    if (!d) return;
    Guard g(mutex());
    record("spatialRelease", d->id);
    // Deferral belongs to the OpenAL context, not to this device, so an open frame is ended before
    // the device goes; otherwise another user of the output would stay deferred.
    if (d->frameOpen) alProcessUpdatesSOFT();
    // Whatever the caller still holds goes with the device.
    while (!d->sources.empty()) spatialSourceRelease(d->sources.back());
    while (!d->lists.empty()) spatialGeomListRelease(d->lists.back());
    while (!d->materials.empty()) spatialMaterialRelease(d->materials.back());
    // The loops above end because each release erases its object from the device's list; they also
    // lock again, so the mutex has to be recursive. The output goes last, since the voices need
    // its context to delete their sources. It may join the pump thread under this lock, which
    // works because that thread only tries the lock.
    delete d;
    outputRelease();
}

bool spatialInit(SpatialDevice* d, bool firstReflections) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialInit", d->id, firstReflections);
    // A failed init leaves the earlier initialised and reflections values as they were.
    if (failing("spatialInit")) return false;
    d->initialised = true;
    d->reflections = firstReflections;
    return true;
}

bool spatialReflectionsAvailable(SpatialDevice* d) {
    Guard g(mutex());
    return d && d->initialised && d->reflections;
}

bool spatialGetCaps(SpatialDevice* d, SpatialCaps* caps) {
    if (!d || !caps) return false;
    Guard g(mutex());
    record("spatialGetCaps", d->id);
    if (failing("spatialGetCaps")) return false;
    // Fixed answers, not queried from OpenAL; on failure the caller's structure is left untouched.
    caps->maxSources = 256;
    caps->hardware3D = true;
    return true;
}

bool spatialSetExclusive(SpatialDevice* d, void*, bool exclusive) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialSetExclusive", d->id, exclusive);
    return true;
}

bool spatialSetMaxSources(SpatialDevice* d, int count) {
    if (!d || count < 0) return false;
    Guard g(mutex());
    // The count is logged but not stored, so spatialSourceCreate does not enforce it.
    record("spatialSetMaxSources", d->id, count);
    return true;
}

bool spatialSetOutputGain(SpatialDevice* d, double gain) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialSetOutputGain", d->id, gain);
    // The device's own output: the buffer mixer's sounds (a movie's track) play on.
    d->outputGain = std::clamp(gain, 0.0, 1.0);
    // Existing sources are updated here; later ones pick up the stored gain when they are created.
    for (SpatialSource* s : d->sources) s->voice.setDeviceGain(d->outputGain);
    return true;
}

bool spatialSetEqualizer(SpatialDevice* d, double gain) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialSetEqualizer", d->id, gain);
    return true;
}

bool spatialFrameClear(SpatialDevice* d) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialFrameClear", d->id);
    // From here OpenAL holds back source and listener changes until the flush, so a frame's moves
    // take effect together. A second clear without a flush keeps the same frame open.
    if (!d->frameOpen) alDeferUpdatesSOFT();
    d->frameOpen = true;
    return true;
}

bool spatialFrameFlush(SpatialDevice* d) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialFrameFlush", d->id);
    // A flush with no open frame leaves OpenAL alone and still succeeds.
    if (d->frameOpen) alProcessUpdatesSOFT();
    d->frameOpen = false;
    return true;
}

bool spatialListenerSetPosition(SpatialDevice* d, double x, double y, double z) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialListenerSetPosition", d->id, x, y, z);
    // The listener is the context's, so all spatial devices move the same one.
    alListener3f(AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return true;
}

bool spatialListenerSetOrientationAngles(SpatialDevice* d, double yaw, double pitch, double roll) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialListenerSetOrientationAngles", d->id, yaw, pitch, roll);
    // Angles arrive in degrees. Yaw 90 with no pitch gives a facing of (-1, 0, 0), so positive yaw
    // turns left; positive pitch looks up.
    double cy = std::cos(yaw * kDegrees), sy = std::sin(yaw * kDegrees);
    double cp = std::cos(pitch * kDegrees), sp = std::sin(pitch * kDegrees);
    double cr = std::cos(roll * kDegrees), sr = std::sin(roll * kDegrees);
    // Facing -z with y up, pitched about x, then turned about y.
    double at[3] = {-cp * sy, sp, -cp * cy};
    double up0[3] = {sp * sy, cp, sp * cy};
    // Roll turns the up vector about the facing direction.
    double side[3] = {at[1] * up0[2] - at[2] * up0[1], at[2] * up0[0] - at[0] * up0[2],
                      at[0] * up0[1] - at[1] * up0[0]};
    float v[6];
    for (int i = 0; i < 3; ++i) {
        v[i] = static_cast<float>(at[i]);
        // The side vector is facing cross up, (1, 0, 0) when all angles are zero. A roll of 90
        // then makes that the up vector, so positive roll tips the head to the right. OpenAL wants
        // facing first, then up, in one array of six.
        v[3 + i] = static_cast<float>(up0[i] * cr + side[i] * sr);
    }
    alListenerfv(AL_ORIENTATION, v);
    return true;
}

SpatialSource* spatialSourceCreate(SpatialDevice* d, uint32_t flags) {
    if (!d) return nullptr;
    Guard g(mutex());
    if (failing("spatialSourceCreate")) return nullptr;
    auto* s = new (std::nothrow) SpatialSource((flags & SPATIAL_SOURCE_3D) != 0);
    if (!s) return nullptr;
    // The voice's constructor reports failure to get OpenAL sources through valid(), so it is
    // checked before the source joins the device's list.
    if (!s->voice.valid()) {
        delete s;
        return nullptr;
    }
    s->id = nextObjectId();
    s->device = d;
    s->flags = flags;
    d->sources.push_back(s);
    record("spatialSourceCreate", s->id, flags);
    applyDistances(s);
    s->voice.setDeviceGain(d->outputGain);
    return s;
}

void spatialSourceRelease(SpatialSource* s) {
    if (!s) return;
    Guard g(mutex());
    record("spatialSourceRelease", s->id);
    auto& list = s->device->sources;
    // It must leave the list before it is deleted, as gain changes and the device's release go
    // through these pointers.
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    delete s;
}

bool spatialSourceSetWaveFormat(SpatialSource* s, uint32_t rate, uint32_t bits, uint32_t channels) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceSetWaveFormat", s->id, rate, bits, channels);
    // Only mono is accepted; any other channel count is refused before the voice is touched, so
    // its old format stays and it plays on.
    return channels == 1 && s->voice.setFormat(rate, bits);
}

bool spatialSourceAllocateData(SpatialSource* s, uint32_t bytes) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceAllocateData", s->id, bytes);
    return s->voice.allocate(bytes);
}

uint32_t spatialSourceDataSize(const SpatialSource* s) {
    Guard g(mutex());
    return s ? s->voice.size() : 0;
}

namespace audio {

// Both stand-ins lock their data the same way: one piece up to the end, the rest from 0.
bool lockRing(Voice& v, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
              void** second, uint32_t* secondBytes) {
    uint32_t size = v.size();
    // An offset at or past the end is refused, but a request for the full size is allowed from any
    // valid offset.
    if (!first || !firstBytes || size == 0 || offset >= size || bytes > size) return false;
    // With a size of 1000, an offset of 900 and 300 bytes, the first piece is 100 bytes at 900 and
    // the second 200 bytes at 0.
    uint32_t a = std::min(bytes, size - offset);
    *first = v.data() + offset;
    *firstBytes = a;
    if (second) *second = bytes > a ? v.data() : nullptr;
    if (secondBytes) *secondBytes = bytes - a;
    // A request that wraps fails when the caller gave nowhere to put the second pointer.
    return second || bytes == a;
}

} // namespace audio

bool spatialSourceLock(SpatialSource* s, uint32_t offset, uint32_t bytes, void** first,
                       uint32_t* firstBytes, void** second, uint32_t* secondBytes) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceLock", s->id, offset, bytes);
    return lockRing(s->voice, offset, bytes, first, firstBytes, second, secondBytes);
}

bool spatialSourceUnlock(SpatialSource* s, void*, uint32_t firstBytes, void*,
                         uint32_t secondBytes) {
    if (!s) return false;
    // The lock handed out pointers straight into the voice's data, so there is nothing to copy
    // back.
    Guard g(mutex());
    record("spatialSourceUnlock", s->id, firstBytes, secondBytes);
    return true;
}

bool spatialSourcePlay(SpatialSource* s, bool loop) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourcePlay", s->id, loop);
    // Tested after the call is logged, so a failed play still shows in the record; spatialCreate
    // tests first and leaves no entry.
    if (failing("spatialSourcePlay")) return false;
    return s->voice.play(loop);
}

bool spatialSourceRewind(SpatialSource* s) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceRewind", s->id);
    // A playing voice carries on from the start; a stopped one only remembers the new position.
    s->voice.setPosition(0);
    return true;
}

bool spatialSourceStop(SpatialSource* s) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceStop", s->id);
    s->voice.stop();
    return true;
}

bool spatialSourceIsPlaying(SpatialSource* s) {
    Guard g(mutex());
    // playing() pumps the voice first, so a one-shot sound that has just run out reports false.
    return s && s->voice.playing();
}

bool spatialSourceGetWavePosition(SpatialSource* s, uint32_t* out) {
    if (!s || !out) return false;
    Guard g(mutex());
    *out = s->voice.position();
    return true;
}

bool spatialSourceSetGain(SpatialSource* s, double gain) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceSetGain", s->id, gain);
    s->voice.setGain(gain);
    return true;
}

bool spatialSourceSetPanValues(SpatialSource* s, double left, double right) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceSetPanValues", s->id, left, right);
    // Panning is for flat sources and positions are for 3D ones; the wrong kind is refused after
    // being logged.
    if (s->flags & SPATIAL_SOURCE_3D) return false;
    s->voice.setPan(left, right);
    return true;
}

bool spatialSourceSetPitch(SpatialSource* s, double ratio) {
    // Written as a negated comparison so that NaN is refused too. The voice then clamps the ratio
    // to its own range.
    if (!s || !(ratio > 0)) return false;
    Guard g(mutex());
    record("spatialSourceSetPitch", s->id, ratio);
    s->voice.setPitch(ratio);
    return true;
}

bool spatialSourceSetPosition(SpatialSource* s, double x, double y, double z) {
    if (!s) return false;
    Guard g(mutex());
    record("spatialSourceSetPosition", s->id, x, y, z);
    if (!(s->flags & SPATIAL_SOURCE_3D)) return false;
    // The last argument makes the position absolute in the world, not relative to the listener.
    s->voice.setPlace(x, y, z, false);
    return true;
}

bool spatialSourceSetMinMaxDistance(SpatialSource* s, double minimum, double maximum) {
    if (!s || minimum < 0 || maximum < minimum) return false;
    Guard g(mutex());
    record("spatialSourceSetMinMaxDistance", s->id, minimum, maximum);
    s->minimum = minimum;
    s->maximum = maximum;
    applyDistances(s);
    return true;
}

bool spatialSourceSetOrientation(SpatialSource* s, double x, double y, double z) {
    if (!s) return false;
    Guard g(mutex());
    // Orientation is only logged; the voice's cone and direction are not changed.
    record("spatialSourceSetOrientation", s->id, x, y, z);
    return true;
}

bool spatialSourceSetRolloff(SpatialSource* s, double factor) {
    if (!s || factor < 0) return false;
    Guard g(mutex());
    record("spatialSourceSetRolloff", s->id, factor);
    s->voice.setRolloff(factor);
    return true;
}

bool spatialSourceSetDistanceScale(SpatialSource* s, double scale) {
    if (!s || !(scale > 0)) return false;
    Guard g(mutex());
    record("spatialSourceSetDistanceScale", s->id, scale);
    s->distanceScale = scale;
    applyDistances(s);
    return true;
}

bool spatialSourceSetReflectionScale(SpatialSource* s, double scale) {
    if (!s || scale < 0) return false;
    Guard g(mutex());
    record("spatialSourceSetReflectionScale", s->id, scale);
    // Kept on the source only; the voice's sound does not change.
    s->reflectionScale = scale;
    return true;
}
