// The audio stand-ins over OpenAL Soft: a spatial 3D audio device (sources, listener,
// geometry lists) and a buffer mixer (primary and secondary buffers with volume, pan and
// frequency, 3D buffers, a listener with deferred settings). Both play through one process-wide
// output: the default sound device, or when none opens, none at all (sounds keep their time
// and end, unmixed); tests select a loopback output that they render into memory themselves.
//
// Every call may come from any thread; one lock inside keeps them apart.
#ifndef PLATFORM_AUDIO_AUDIO_H
#define PLATFORM_AUDIO_AUDIO_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------------

enum AudioOutputMode {
    AUDIO_OUTPUT_DEVICE,   // the default device; falls back to AUDIO_OUTPUT_DISCARD
    AUDIO_OUTPUT_DISCARD,  // nothing heard: sounds keep time but are never mixed
    AUDIO_OUTPUT_LOOPBACK, // a loopback device rendered only by audioLoopbackRender
};

// The mode and rate the next output opens with (the output opens with the first device
// created and closes with the last one released). Defaults: AUDIO_OUTPUT_DEVICE, 44100 Hz.
// A device hears the mix through the output's limiter (no sample reaches full scale); a
// loopback output asHeard renders through it too, else it renders the mix as it is.
void audioSetOutputMode(AudioOutputMode mode, uint32_t rate = 44100, bool asHeard = false);
// The mode of the open output (after any fallback); -1 when none is open.
int audioOutputModeInUse();
uint32_t audioOutputRate();
// The frames the stand-ins have mixed themselves since start (loopback renders); none with
// no sound device, where nothing is mixed at all.
uint64_t audioFramesMixed();
// Renders frames of interleaved stereo float into out (2 x frames values). False when no
// loopback output is open.
bool audioLoopbackRender(float* out, uint32_t frames);

// ---------------------------------------------------------------------------------------
// Recording: what the stand-ins were asked to do
// ---------------------------------------------------------------------------------------

struct AudioCall {
    std::string name; // the stand-in function, e.g. "spatialSourcePlay"
    int object;       // the object's number (devices, sources, buffers: counted from 1), or 0
    double value[3];
};

void audioRecordBegin();
// Ends recording and hands over what was recorded.
std::vector<AudioCall> audioRecordEnd();
// The calls recorded so far, without ending.
std::vector<AudioCall> audioRecordPeek();
// The next call of the named stand-in function fails (creation, initialisation, capability
// and play calls), so that callers' failure paths can be tried.
void audioFailNext(const char* name);

// ---------------------------------------------------------------------------------------
// Spatial audio device (3D sources, listener, geometry)
// ---------------------------------------------------------------------------------------
// Coordinates are metres in a right-handed frame with y up; angles are degrees. Gains are
// linear, 0 to 1.

struct SpatialDevice;
struct SpatialSource;
struct SpatialGeomList;
struct SpatialMaterial;

// Positioned; otherwise a native (2D) source with pan values.
constexpr uint32_t SPATIAL_SOURCE_3D = 1u << 0;
// Its data is refilled while it plays.
constexpr uint32_t SPATIAL_SOURCE_STREAM = 1u << 1;

// Null when no output can be opened.
SpatialDevice* spatialCreate();
void spatialRelease(SpatialDevice* device);
// firstReflections asks for the reflection engine; see spatialReflectionsAvailable.
bool spatialInit(SpatialDevice* device, bool firstReflections);
// Reflections are not rendered; geometry is accepted and kept.
bool spatialReflectionsAvailable(SpatialDevice* device);
struct SpatialCaps {
    int maxSources;
    bool hardware3D;
};
bool spatialGetCaps(SpatialDevice* device, SpatialCaps* caps);
bool spatialSetExclusive(SpatialDevice* device, void* window, bool exclusive);
bool spatialSetMaxSources(SpatialDevice* device, int count);
bool spatialSetOutputGain(SpatialDevice* device, double gain);
bool spatialSetEqualizer(SpatialDevice* device, double gain);
// A frame: changes made after Clear are heard together at the next Flush.
bool spatialFrameClear(SpatialDevice* device);
bool spatialFrameFlush(SpatialDevice* device);

bool spatialListenerSetPosition(SpatialDevice* device, double x, double y, double z);
// Yaw turns about +y from facing -z toward -x; pitch raises the view; roll tilts it.
bool spatialListenerSetOrientationAngles(SpatialDevice* device, double yaw, double pitch,
                                         double roll);

SpatialSource* spatialSourceCreate(SpatialDevice* device, uint32_t flags);
void spatialSourceRelease(SpatialSource* source);
bool spatialSourceSetWaveFormat(SpatialSource* source, uint32_t rate, uint32_t bits,
                                uint32_t channels);
bool spatialSourceAllocateData(SpatialSource* source, uint32_t bytes);
uint32_t spatialSourceDataSize(const SpatialSource* source);
// Locks bytes at offset, wrapping at the end of the data: up to two pieces.
bool spatialSourceLock(SpatialSource* source, uint32_t offset, uint32_t bytes, void** first,
                       uint32_t* firstBytes, void** second, uint32_t* secondBytes);
bool spatialSourceUnlock(SpatialSource* source, void* first, uint32_t firstBytes, void* second,
                         uint32_t secondBytes);
bool spatialSourcePlay(SpatialSource* source, bool loop);
bool spatialSourceRewind(SpatialSource* source);
bool spatialSourceStop(SpatialSource* source);
bool spatialSourceIsPlaying(SpatialSource* source);
// Play position in bytes from the start of the data.
bool spatialSourceGetWavePosition(SpatialSource* source, uint32_t* outBytes);
bool spatialSourceSetGain(SpatialSource* source, double gain);
bool spatialSourceSetPanValues(SpatialSource* source, double left, double right);
bool spatialSourceSetPitch(SpatialSource* source, double ratio);
bool spatialSourceSetPosition(SpatialSource* source, double x, double y, double z);
bool spatialSourceSetMinMaxDistance(SpatialSource* source, double minimum, double maximum);
bool spatialSourceSetOrientation(SpatialSource* source, double x, double y, double z);
// How fast the gain falls beyond the minimum distance (1 halves it at twice the distance).
bool spatialSourceSetRolloff(SpatialSource* source, double factor);
// Scales the minimum and maximum distances.
bool spatialSourceSetDistanceScale(SpatialSource* source, double scale);
// Scales the share of the source in the reflections (kept; reflections are not rendered).
bool spatialSourceSetReflectionScale(SpatialSource* source, double scale);

SpatialMaterial* spatialMaterialCreate(SpatialDevice* device, double reflectance,
                                       double reflectanceHigh, double transmittance,
                                       double transmittanceHigh);
void spatialMaterialRelease(SpatialMaterial* material);
bool spatialSetMaxReflectionDelay(SpatialDevice* device, double seconds);
bool spatialGeometryEnable(SpatialDevice* device, bool on);
bool spatialGeometryIsOn(SpatialDevice* device);
// A geometry list is specified between Begin and End and sent with Render.
SpatialGeomList* spatialGeomListCreate(SpatialDevice* device);
void spatialGeomListRelease(SpatialGeomList* list);
bool spatialGeomListBegin(SpatialGeomList* list);
bool spatialGeomListEnd(SpatialGeomList* list);
bool spatialGeomListRender(SpatialGeomList* list);
int spatialGeomListPolygonCount(const SpatialGeomList* list);
bool spatialGeomBindMaterial(SpatialDevice* device, SpatialMaterial* material);
bool spatialGeomTag(SpatialDevice* device, uint32_t tag);
// vertexCount 3 or 4.
bool spatialGeomBegin(SpatialDevice* device, int vertexCount);
bool spatialGeomVertex(SpatialDevice* device, double x, double y, double z);
bool spatialGeomEnd(SpatialDevice* device);

// ---------------------------------------------------------------------------------------
// Buffer mixer (primary and secondary buffers, 3D buffers, listener)
// ---------------------------------------------------------------------------------------
// Volumes and pans are in hundredths of a decibel (-10000 to 0; pan -10000 left only to
// 10000 right only). 3D coordinates are metres in a left-handed frame with y up.

struct MixDevice;
struct MixBuffer;
struct MixListener;

enum MixCooperativeLevel { MIX_LEVEL_NORMAL, MIX_LEVEL_PRIORITY, MIX_LEVEL_EXCLUSIVE };

constexpr uint32_t MIX_BUFFER_PRIMARY = 1u << 0;
constexpr uint32_t MIX_BUFFER_VOLUME = 1u << 1;
constexpr uint32_t MIX_BUFFER_FREQUENCY = 1u << 2;
constexpr uint32_t MIX_BUFFER_PAN = 1u << 3;
constexpr uint32_t MIX_BUFFER_3D = 1u << 4;
constexpr uint32_t MIX_BUFFER_EXACT_POSITION = 1u << 5;
constexpr uint32_t MIX_BUFFER_SOFTWARE = 1u << 6;
constexpr uint32_t MIX_BUFFER_STATIC = 1u << 7;

struct MixBufferDesc {
    uint32_t flags;
    uint32_t bytes; // 0 for the primary buffer
    uint32_t rate;
    uint32_t bits;
    uint32_t channels;
};

struct MixCaps {
    bool primary16Bit;
    bool primaryStereo;
};

enum MixMode3D { MIX_3D_NORMAL, MIX_3D_HEAD_RELATIVE, MIX_3D_DISABLE };

// Null when no output can be opened.
MixDevice* mixCreate();
// Returns the references left.
int mixRelease(MixDevice* device);
bool mixSetCooperativeLevel(MixDevice* device, void* window, MixCooperativeLevel level);
bool mixGetCaps(MixDevice* device, MixCaps* caps);

MixBuffer* mixCreateBuffer(MixDevice* device, const MixBufferDesc* desc);
// Returns the references left; a device's primary buffer holds a reference to the device.
int mixBufferRelease(MixBuffer* buffer);
uint32_t mixBufferFlags(const MixBuffer* buffer);
bool mixBufferSetFormat(MixBuffer* buffer, uint32_t rate, uint32_t bits, uint32_t channels);
bool mixBufferLock(MixBuffer* buffer, uint32_t offset, uint32_t bytes, void** first,
                   uint32_t* firstBytes, void** second, uint32_t* secondBytes);
bool mixBufferUnlock(MixBuffer* buffer, void* first, uint32_t firstBytes, void* second,
                     uint32_t secondBytes);
bool mixBufferPlay(MixBuffer* buffer, bool loop);
bool mixBufferStop(MixBuffer* buffer);
bool mixBufferIsPlaying(MixBuffer* buffer);
// Play cursor, and the write cursor: the first byte not yet committed to the output.
bool mixBufferGetCurrentPosition(MixBuffer* buffer, uint32_t* play, uint32_t* write);
bool mixBufferSetCurrentPosition(MixBuffer* buffer, uint32_t position);
bool mixBufferSetVolume(MixBuffer* buffer, int32_t hundredthsDb);
bool mixBufferSetPan(MixBuffer* buffer, int32_t hundredthsDb);
bool mixBufferSetFrequency(MixBuffer* buffer, uint32_t hz);

// 3D buffer settings: deferred ones take effect at mixListenerCommitDeferred.
bool mix3DSetMode(MixBuffer* buffer, MixMode3D mode, bool deferred);
bool mix3DSetConeAngles(MixBuffer* buffer, uint32_t inside, uint32_t outside, bool deferred);
bool mix3DSetConeOutsideVolume(MixBuffer* buffer, int32_t hundredthsDb, bool deferred);
bool mix3DSetMinDistance(MixBuffer* buffer, double metres, bool deferred);
bool mix3DSetMaxDistance(MixBuffer* buffer, double metres, bool deferred);
bool mix3DSetPosition(MixBuffer* buffer, double x, double y, double z, bool deferred);

// The listener of a primary buffer made with MIX_BUFFER_3D; null otherwise.
MixListener* mixListenerGet(MixBuffer* primary);
void mixListenerRelease(MixListener* listener);
bool mixListenerSetDistanceFactor(MixListener* listener, double factor, bool deferred);
bool mixListenerSetDopplerFactor(MixListener* listener, double factor, bool deferred);
bool mixListenerSetRolloffFactor(MixListener* listener, double factor, bool deferred);
bool mixListenerSetPosition(MixListener* listener, double x, double y, double z, bool deferred);
bool mixListenerSetOrientation(MixListener* listener, double frontX, double frontY, double frontZ,
                               double topX, double topY, double topZ, bool deferred);
bool mixListenerCommitDeferred(MixListener* listener);

#endif
