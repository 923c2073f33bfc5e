// Sound: the sound device and its two drivers behind one sample interface, WAV samples, the
// car, effect and field sounds, the sound hooks and the per-step sound events.
#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_math.h"
#include "core/core_player_sound.h"

// ---------------------------------------------------------------------------------------
// Device (start-up, shut-down, the sound options screen)
// ---------------------------------------------------------------------------------------

// Opens the device for 8 or 16 bits per sample; level goes to the 3D driver's Init.
// No result: success shows in soundIsOn.
void soundDeviceInit(int32_t depth, int32_t level);
void soundDeviceClose();
bool soundIsOn();
// On, but with no sound device to hear it (the game runs silently).
bool soundIsSilent();
// 3D sound (the 16-bit driver's feature 8); always off on the 8-bit path.
bool sound3DEnable();
void sound3DDisable();
bool sound3DIsOn();
void soundStopAll();
// 0 to 0x7FFF.
void soundMasterVolume(int32_t volume);
void soundTypeVolume(int32_t type, int32_t volume);

// ---------------------------------------------------------------------------------------
// Samples: the handle layer
// ---------------------------------------------------------------------------------------

// Sample types: each has its own volume and 3D parameters.
enum SoundSampleType : int32_t {
    SOUND_TYPE_ENGINE_LOW = 1,
    SOUND_TYPE_ENGINE_HIGH = 2,
    SOUND_TYPE_SQUEAL = 3,
    SOUND_TYPE_WHEELSPIN = 4,
    SOUND_TYPE_SLIDE = 5,
    SOUND_TYPE_OPPONENT = 6,
    SOUND_TYPE_CRASH = 7,
    SOUND_TYPE_EFFECT = 8,
    SOUND_TYPE_VOICE = 9,
};

// Result codes of the sample interface (sosErrorText gives their texts).
enum SosResult : int32_t {
    SOS_NO_CHANNEL = -1,
    SOS_OK = 0,
    SOS_CAPS_FAILED = 1,
    SOS_NO_MIX = 2,
    SOS_INIT_FAILED = 3,
    SOS_QUEUE_FAILED = 4,
    SOS_INVALID_HANDLE = 5,
    SOS_OPEN_FAILED = 6,
    SOS_OUTPUT_FAILED = 7,
    SOS_CLOSE_FAILED = 8,
    SOS_VOLUME_FAILED = 9,
    SOS_PAN_FAILED = 10,
    SOS_PITCH_FAILED = 11,
    SOS_FREQUENCY_FAILED = 12,
};
const char* sosErrorText(int32_t code);

// Description flags.
enum : uint32_t {
    SOS_FLAG_RESIDENT = 1u << 11, // the driver keeps the source and reuses it for the same data
    SOS_FLAG_LOOP = 1u << 12,
};

struct _SOS_SAMPLE;
typedef void (*SosDriverFunction)(_SOS_SAMPLE* sample);
// The one global stream function: may replace the description's data and *length with the
// next block, or set *done.
typedef void (*SosStreamFunction)(_SOS_SAMPLE* sample, uint32_t* length, int32_t* done);
typedef void (*SosEndFunction)(_SOS_SAMPLE* sample);

// One sample's description: zero-filled on creation, 240 bytes.
struct _SOS_SAMPLE {
    void* data;            // unsigned 8-bit or signed 16-bit little-endian mono PCM
    uint32_t length;       // bytes
    int32_t identifier;    // the creator's number, not read
    uint32_t flags;        // SOS_FLAG_*
    int32_t driverSample;  // written by the driver
    int32_t loopCount;     // -1 endless
    int32_t sampleRate;    // Hz
    int32_t bitsPerSample; // 8 or 16
    SosDriverFunction streamFunction;
    SosDriverFunction endFunction;
    uint8_t reserved[240 - 2 * sizeof(void*) - 7 * 4 - 2 * sizeof(SosDriverFunction)];
};
static_assert(sizeof(_SOS_SAMPLE) == 240);

// The game's handle of one sample (run-time only).
struct SoundSample {
    _SOS_SAMPLE* description;
    int32_t driverSample; // source number + 1 while playing, else 0
    int32_t sampleType;   // SoundSampleType
    uint8_t is3D;
    int32_t minDistance; // track units (6000 per foot)
    int32_t maxDistance;
};

// A 3D listener: world position in track units (z up) and heading.
struct SoundListener {
    FixVec position;
    BinaryAngle heading;
};

bool sosSampleCreate(SoundSample** out, int32_t identifier, void* data, uint32_t length,
                     int32_t rate, int32_t bits, int32_t loopCount);
void sosSampleFree(SoundSample* sample);
void sosSampleSetType(SoundSample* sample, int32_t type);
void sosSampleSetData(SoundSample* sample, void* data);
void* sosSampleGetData(const SoundSample* sample);
void sosSampleSetLength(SoundSample* sample, uint32_t length);
uint32_t sosSampleGetLength(const SoundSample* sample);
int32_t sosSampleGetRate(const SoundSample* sample);
int32_t sosSampleGetBits(const SoundSample* sample);
void sosSampleSetLoop(SoundSample* sample, int32_t count);
void sosSampleSetResident(SoundSample* sample);
void sosSampleSet3D(SoundSample* sample, int32_t minDistance, int32_t maxDistance);
void sosSampleSet2D(SoundSample* sample);
bool sosSampleStart(SoundSample* sample);
void sosSampleStop(SoundSample* sample);
// Left channel in the high 16 bits, right in the low 16 bits; 0x7FFF7FFF is full volume.
void sosSampleSetVolume(SoundSample* sample, uint32_t packedVolume);
// 0 to 0xFFFF, 0x8000 the centre.
void sosSampleSetPan(SoundSample* sample, uint32_t pan);
void sosSampleSetRate(SoundSample* sample, int32_t hz);
void sosSampleSet3DPos(SoundSample* sample, const FixVec* position);
void sosSampleOnEnd(SoundSample* sample, SosEndFunction function);
void sosSampleOnStream(SoundSample* sample, SosStreamFunction function);
void sosListenerPos(const SoundListener* listener);

// ---------------------------------------------------------------------------------------
// WAV samples (file names relative to the current library folder)
// ---------------------------------------------------------------------------------------

// A voice clip: its data (owned by the entry) and length in bytes.
struct SpccClip {
    void* data;
    uint32_t length;
};

bool wavLoadSample(SoundSample** out, const char* fileName);
void wavFreeSample(SoundSample* sample);
bool wavLoadData(SpccClip* clip, uint32_t* outLength, const char* fileName);
void wavFreeClip(void* data);

// ---------------------------------------------------------------------------------------
// Car and race sounds, sound hooks, sound effects
// ---------------------------------------------------------------------------------------

enum SoundEffectId : int32_t {
    SOUND_EFFECT_CRASH1 = 0x3000,
    SOUND_EFFECT_CRASH2 = 0x3001,
    SOUND_EFFECT_CRASH3 = 0x3002,
    SOUND_EFFECT_CRASH4 = 0x3003,
    SOUND_EFFECT_CRASH5 = 0x3004,
    SOUND_EFFECT_CRASH6 = 0x3005,
    SOUND_EFFECT_AIR_WRENCH = 0x3006,
    SOUND_EFFECT_CAR_TAP = 0x3007,
    SOUND_EFFECT_GEAR_SHIFT1 = 0x3008,
    SOUND_EFFECT_GEAR_SHIFT2 = 0x3009,
    SOUND_EFFECT_HAMMER = 0x300A,
    SOUND_EFFECT_JIGSAW = 0x300B,
    SOUND_EFFECT_TIRE_JACK = 0x300C,
};
enum { SOUND_EFFECT_FIRST = 0x3000, SOUND_EFFECT_COUNT = 13 };

// One row of the sound tweak table (rows 1 to 9 belong to sample types 1 to 9).
struct SoundTweakRow {
    float volumeScale;      // 0 to 1
    int32_t pitchReference; // engine pitch that plays at the driver's rate; -1 none
    float param3D1;
    float param3D2;
};
static_assert(sizeof(SoundTweakRow) == 16);

// Start-up, in this order: soundDeviceInit, sound3DEnable or sound3DDisable, appSoundOpen,
// carSoundsLoad, soundEventsReset, soundEffectLoad (0x3000 to 0x300C),
// carSoundInstallCallbacks, carSoundEnable3D or carSoundDisable3D. Shut-down: soundEffectFree,
// carSoundsFree, appSoundClose, soundDeviceClose.
bool appSoundOpen();
void appSoundClose();
bool carSoundsLoad();
void carSoundsFree();
void carSoundEnable3D();
void carSoundDisable3D();
void carSoundInstallCallbacks();
void carSoundStopEngines();

typedef void (*SoundHook)();
void soundHookSetTick(SoundHook hook);
void soundHookSetSessionStart(SoundHook hook);
void soundHookSetSessionEnd(SoundHook hook);
// Per tick while a session runs (driving view, replay screen).
void soundHookTick();
void soundHookSessionStart();
void soundHookSessionEnd();

// Expects the current library folder to be the sound folder.
bool soundEffectLoad(int32_t id);
void soundEffectFree(int32_t id);
// Plain stereo at volume (0 to 0x7FFF) on both channels, centre pan.
bool soundEffectStart(int32_t id, int32_t volume);
// In 3D at a track position, full volume; the volume argument only reaches sound events.
bool soundEffectPlay(int32_t id, int32_t volume, int32_t distance, int32_t lateral);

// ---------------------------------------------------------------------------------------
// Sound events: the effects of one simulation step, stored in replay frames
// ---------------------------------------------------------------------------------------

// 7 bytes as stored in replay frames.
struct SoundEvent {
    uint8_t effect;      // id less 0x3000, 0 to 12
    uint8_t distance[3]; // track distance >> 8, little-endian
    uint8_t lateral[2];  // lateral offset >> 8 (arithmetic), little-endian, signed
    uint8_t volume;      // as the caller gave it (0 to 127)
};
static_assert(sizeof(SoundEvent) == 7);
enum { SOUND_EVENTS_PER_STEP = 9 };

bool soundEventsReset();
void soundEventsBeginStep();
void soundSetListener(int32_t distance, int32_t lateral, int32_t height);
// effectId 0 picks one of the six crash effects at random.
void crashSoundPlay(int32_t volume, int32_t distance, int32_t lateral, int32_t effectId);
// Plays a recorded event; false (nothing played) for an effect outside the table.
bool soundEventPlay(const SoundEvent* event);
// The step's queue, for the replay recorder.
int32_t soundEventCount();
const SoundEvent* soundEventQueue();
SoundEvent soundEventEncode(int32_t effectId, int32_t distance, int32_t lateral, int32_t volume);

// ---------------------------------------------------------------------------------------
// Opponent field sound
// ---------------------------------------------------------------------------------------

// What the race simulation writes for the player's car each step (core's record).
FieldSoundPlayer* fieldSoundPlayer();

void fieldSoundBegin();
// Once per simulation step with the listener's (player car's) values.
void fieldSoundSelect(int32_t distance, int32_t lateral, int32_t unused, BinaryAngle heading,
                      int32_t speed, int32_t lateralSpeed);
// One car of a replay frame: its slot, recorded track position, along-track speed and
// lateral step (0 unless present in both frames).
struct FieldSoundReplayCar {
    int32_t slot;
    int32_t distance;
    int32_t lateral;
    int32_t speed;
    int32_t lateralStep;
};
// The same during replay playback, over the frame's cars (those present, in any order):
// followed indexes them (-1 none); the listener's values are the camera's. While the replay
// does not play, every channel is cleared.
void fieldSoundSelectReplay(const FieldSoundReplayCar* cars, int32_t count, int32_t followed,
                            int32_t listenerDistance, int32_t listenerLateral,
                            int32_t listenerHeight, BinaryAngle heading, int32_t speed,
                            int32_t lateralSpeed, bool playing);
void fieldSoundUpdate();
void fieldSoundReset();
void fieldSoundResetCars();

// ---------------------------------------------------------------------------------------
// The race's events
// ---------------------------------------------------------------------------------------

// What sound does on the race's sound events (the shell subscribes it at start-up).
struct RaceEvents;
RaceEvents* soundRaceEvents();

#endif
