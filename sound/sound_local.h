// Shared inside the sound module: the sample interface that sits between the handle layer
// and the two drivers, the drivers, the tweak table, the field-sound state and the host: what
// the module reads of the shell, the race and the track.
#ifndef SOUND_SOUND_LOCAL_H
#define SOUND_SOUND_LOCAL_H

#include "sound/sound.h"

#include <stdint.h>

#include <vector>

// ---------------------------------------------------------------------------------------
// The host (sound_host.cpp in the game; tests bring their own)
// ---------------------------------------------------------------------------------------

// The options record fields the module reads (all 32-bit).
enum SoundOption {
    SOUND_OPT_VOL_ENGINE,   // 51, 0 to 100
    SOUND_OPT_VOL_TYRES,    // 55
    SOUND_OPT_VOL_OPPONENT, // 59
    SOUND_OPT_VOL_CRASH,    // 63
    SOUND_OPT_VOL_EFFECT,   // 67
    SOUND_OPT_OPP_CHANNELS, // 75
    SOUND_OPT_VOL_MASTER,   // 79
    SOUND_OPT_VOL_VOICE,    // 83
    SOUND_OPT_3D_BITS,      // 222: bit 0 opponent-car boxes, bit 1 track walls
    SOUND_OPT_SAMPLE_BITS,  // 226: 8 or 16
};

// A car as the field sound and the car-sound tick see it.
struct SoundCar {
    int32_t slot;
    int32_t distance;
    int32_t lateral;
    int32_t speed;
    int32_t lateralSpeed;
    bool failed;     // the mechanical-failure bit of its damage word
    bool offTrack;   // marked as not on the track
    FixVec position; // its world pose for sound
    BinaryAngle heading;
    int32_t carNumber;
};

struct SoundPose {
    int32_t x, y, z;
    BinaryAngle heading;
};

struct SoundTrackSection {
    int32_t kind; // 2 a curve
    int32_t start;
    int32_t length;
};

int32_t soundHostOption(SoundOption which);
const char* soundHostDirName();
bool soundHostIsMainThread();
void soundHostLockEnter();
void soundHostLockLeave();
uint32_t soundHostTickCount();
void* soundHostMainWindow();
// 0 single player, 1 host, 2 client.
int32_t soundHostNetRole();
bool soundHostQualifyingRunning();
// -1 without a player car.
int32_t soundHostPlayerSlot();
// The neighbours in the cars' distance ring; -1 when none.
int32_t soundHostCarAhead(int32_t slot);
int32_t soundHostCarBehind(int32_t slot);
bool soundHostCar(int32_t slot, SoundCar* out);
// The racing number of a car slot (0 to 150).
int32_t soundHostCarNumber(int32_t slot);
// The player's setup: gear 1 to 4.
int32_t soundHostGearRatio(int32_t gear);
void soundHostTrackPose(SoundPose* out, int32_t distance, int32_t lateral);
// b less a, wrapped at half the track length.
int32_t soundHostTrackDelta(int32_t a, int32_t b);
int32_t soundHostTrackLength();
int32_t soundHostSectionCount();
int32_t soundHostSectionFor(int32_t distance);
bool soundHostSection(int32_t index, SoundTrackSection* out);
int32_t soundHostLineLateral(int32_t line, int32_t distance);

// Holds the game lock while it lives when made on the main thread, so that the tick thread's
// service never sees a half-changed source table.
class SoundMainThreadLock {
public:
    SoundMainThreadLock() : held_(soundHostIsMainThread()) {
        if (held_) soundHostLockEnter();
    }
    ~SoundMainThreadLock() {
        if (held_) soundHostLockLeave();
    }
    SoundMainThreadLock(const SoundMainThreadLock&) = delete;
    SoundMainThreadLock& operator=(const SoundMainThreadLock&) = delete;

private:
    bool held_;
};

// ---------------------------------------------------------------------------------------
// Units and tables
// ---------------------------------------------------------------------------------------

// Track units per metre in the drivers' 3D space.
constexpr double SOUND_UNITS_PER_METRE = 19685.0;
constexpr int SOUND_SLOTS = 20;
constexpr uint32_t SOUND_STREAM_RING = 40960;
constexpr int SOUND_TYPES = 10;

// Attenuations in hundredths of a decibel, 0 at index 0 to 10000 at 128.
int32_t soundAttenuation(int index);
// A 0..0xFFFF pan as the 8-bit driver's pan in hundredths of a decibel.
int32_t soundPanToDriver(uint32_t pan);
// A 0..0x7FFF volume as the 8-bit driver's attenuation.
int32_t soundVolumeToDriver(int32_t volume);
// The one volume a driver receives for a packed left/right volume.
int32_t soundPackedVolume(uint32_t packed);

// Per-type parameters, kept by each driver: types 0 to 9.
struct SoundTypeParams {
    double volumeScale = 1.0;
    double fixed3D = 1.0;
    double param3D[2] = {-1.0, -1.0};
    double typeVolume = 1.0;
    double scaledVolume = 1.0;
    bool typeDirty = true;
    bool scaledDirty = true;
};

// ---------------------------------------------------------------------------------------
// The sample interface (between the handle layer and the drivers)
// ---------------------------------------------------------------------------------------

typedef void (*SoundServiceFunction)();

struct SosDriverRecord {
    int32_t sampleRate;
    int32_t bitsPerSample;
    SoundServiceFunction service;
};

struct SosCaps {
    int32_t bitsPerSample;
    bool stereo;
    const char* name;
};

int32_t sosDIGIDriverOpen(SosDriverRecord* record, int32_t* outHandle, int32_t level);
int32_t sosDIGIDriverClose(int32_t handle);
int32_t sosDIGIDriverCaps(int32_t handle, SosCaps* caps);
int32_t sosDIGIStartSample(int32_t handle, SoundSample* sample);
int32_t sosDIGISampleStop(int32_t handle, int32_t driverSample);
// Whether the driver's sample still plays that description: the 3D driver's clean-up deletes
// played-out and old sources, and may give the number to another sample.
bool sosDIGISampleIsOf(int32_t driverSample, const _SOS_SAMPLE* description);
int32_t sosDIGISampleContinue(int32_t handle, _SOS_SAMPLE* sample);
int32_t sosDIGISamplesPlaying(int32_t handle);
int32_t sosDIGISampleVolume(int32_t handle, int32_t driverSample, uint32_t packedVolume);
int32_t sosDIGISamplePan(int32_t handle, int32_t driverSample, uint32_t pan);
int32_t sosDIGISampleRate(int32_t handle, int32_t driverSample, int32_t hz);
int32_t sosDIGISample3DPos(int32_t handle, SoundSample* sample, const FixVec* position);
int32_t sosDIGIStopAll(int32_t handle);
int32_t sosDIGIMasterVolume(int32_t handle, int32_t volume);
void sosDIGITypeVolume(int32_t handle, int32_t type, int32_t volume);
int32_t sosDIGIListenerPos(int32_t handle, const SoundListener* listener);
void sosDIGIListenerOrient(int32_t handle, const SoundTweakRow* table);

// The device state the handle layer and the tick read.
int32_t soundDriverMode();   // 1 the 16-bit 3D driver, 0 the 8-bit driver
int32_t soundDriverHandle(); // the handle layer's copy; 0 while no driver is reachable
int32_t soundDriverRate();
int32_t soundDriverBits();
// Back to the state at program start (a failed open is forgotten); for the tests.
void soundDeviceReset();
// Runs the open driver's service pass.
void soundDriverService();

// The handle layer's dispatchers, which the drivers call.
void sosEndDispatch(_SOS_SAMPLE* sample);
void sosStreamDispatch(_SOS_SAMPLE* sample);

// ---------------------------------------------------------------------------------------
// Car sounds, tweaks and the field-sound state
// ---------------------------------------------------------------------------------------

constexpr int SOUND_TWEAK_ROWS = 10;
constexpr int FIELD_CHANNELS = 7;

// Changes to the home folder and its sound folder of the sample depth; logs and is false
// when either is missing.
bool carSoundToFolder();

extern const SoundTweakRow g_soundTweak8[SOUND_TWEAK_ROWS];
extern const SoundTweakRow g_soundTweak16[SOUND_TWEAK_ROWS];
// Parses the text of "sndtweak.txt" into out (rows 1 to 9; a pitch reference of -1 keeps the
// built-in one) and the two box scalers; false, out untouched, when the text is rejected.
bool soundTweakParse(const char* text, const SoundTweakRow* builtin, SoundTweakRow* out,
                     float* p1Scaler, float* p2Scaler);

struct FieldListener {
    int32_t distance;
    int32_t lateral;
    int32_t height;
    BinaryAngle heading;
    SoundPose pose;
    int32_t section;
    bool valid;
    bool inRace;
};

// Every coordinate of a channel's position while its car has no place in the world.
constexpr int32_t FIELD_NOWHERE = INT32_MAX;

struct FieldChannel {
    int32_t car;  // slot, -1 none
    int32_t gear; // -3 none
    int32_t pitch;
    int32_t increment;
    FixVec position; // FIELD_NOWHERE while the car has no place
    BinaryAngle heading;
    BinaryAngle angles[2];
    int32_t carNumber;
};

struct FieldSoundState {
    FieldListener listener;
    int32_t masterCurrent;
    int32_t masterTarget;
    int32_t channels; // 0 to 7
    FieldChannel channel[FIELD_CHANNELS];
    bool on;
};
extern FieldSoundState g_fieldSound;

// The number of opponent channels the options ask for, kept to the seven samples there are.
int32_t fieldSoundChannelOption();

// The car sounds' state that the tick and the tests read.
struct CarSoundState {
    SoundSample* engineLow = nullptr;
    SoundSample* engineHigh = nullptr;
    SoundSample* squeal = nullptr;
    SoundSample* wheelSpin = nullptr;
    SoundSample* slide = nullptr;
    SoundSample* opponent[FIELD_CHANNELS] = {}; // 0 the loaded sample, 1 to 6 its copies
    int32_t option3D = 0;
    int32_t channels = 0;
    bool sessionRunning = false;
    SoundTweakRow tweak[SOUND_TWEAK_ROWS] = {};
    float p1Scaler = 0.33f, p2Scaler = 0.33f;
    // Sound geometry: the car list and the wall pair with the section each holds.
    int32_t carList = 0;
    int32_t wallList[2] = {0, 0};
    int32_t wallSection[2] = {-1, -1};
    int32_t wallId = 0;
};
extern CarSoundState g_carSound;
SoundSample* soundEffectSample(int32_t id);

// The car-sound hooks (installed by carSoundInstallCallbacks).
void carSoundTick();
void carSoundSessionBegin();
void carSoundSessionEnd();

// ---------------------------------------------------------------------------------------
// The 16-bit 3D driver
// ---------------------------------------------------------------------------------------

struct SpatialDevice;
struct SpatialSource;
struct SpatialGeomList;
struct SpatialMaterial;

// One occupied source slot.
struct sndSource {
    int32_t type = 0;
    bool is3D = false, loop = false, resident = false, created = false;
    bool playing = false, stopped = false, streaming = false, loaded = false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    int32_t rate = 0, bits = 16;
    // The stream ring: where the next block goes, what was written and played in all.
    uint32_t writeCursor = 0, lastWave = 0;
    uint64_t bytesLoaded = 0, bytesPlayed = 0;
    int32_t lastSample = 0;
    // The end pad: the value it ramps down from, and how far it has come.
    bool padding = false;
    int32_t padFrom = 0;
    int32_t padDone = 0;
    uint32_t createdTick = 0;
    double gain = 1.0, panLeft = 1.0, panRight = 1.0, pitch = 1.0, x = 0, y = 0, z = 0;
    bool gainDirty = true, panDirty = true, pitchDirty = true, positionDirty = true;
    bool stateDirty = true;
    SosDriverFunction streamFunction = nullptr, endFunction = nullptr;
    _SOS_SAMPLE* description = nullptr;
    SpatialSource* source = nullptr;
    const uint8_t* remainder = nullptr;
    uint32_t remainderLength = 0;
    bool remainderSilence = false;
    uint32_t bufferSize = 0;
};

// A polygon of the sound geometry: vertices already in the driver's axes (x, z, -y).
struct sndGeomPolygon {
    int32_t id;
    int32_t kind;
    int32_t count;
    double vertex[4][3];
};

struct sndGeomPolyList {
    int32_t kind; // 0 triangles, 1 quadrilaterals
    std::vector<sndGeomPolygon> polygons;
    SpatialGeomList* list = nullptr;
};

class sndGeometry {
public:
    explicit sndGeometry(SpatialDevice* device) : device_(device) {}
    ~sndGeometry();
    bool Init();
    // List numbers run from 1 to 8.
    bool PolyListCreate(int32_t* outList, int32_t kind);
    bool PolyListDestroy(int32_t list);
    bool PolyListAddList(int32_t list);
    bool PolyListClear(int32_t list);
    void PolyListDestroyAll();
    bool PolyListRespecify(int32_t list);
    bool PolyListRenderAll();
    bool PolygonAdd(int32_t id, int32_t list, int32_t count, const FixVec* vertices, int32_t kind);
    bool PolygonRemove(int32_t id, int32_t list);
    const sndGeomPolyList* List(int32_t list) const;

private:
    sndGeomPolyList* find(int32_t list, const char* where);
    SpatialDevice* device_;
    SpatialMaterial* materials_[5] = {};
    sndGeomPolyList* lists_[8] = {};
};

class sndDriverA3D {
public:
    bool Register();
    bool Open(int32_t rate, int32_t bits);
    bool Init(int32_t level);
    bool SetTypeParameters(const SoundTweakRow* table);
    bool Close();
    void Service();
    SoundServiceFunction GetServiceFunction();
    bool GetCaps(SosCaps* caps);
    bool FeatureQuery(int32_t feature);
    bool FeatureEnable(int32_t feature);
    bool FeatureDisable(int32_t feature);
    int32_t SampleCreate(SoundSample* sample);
    bool SampleLoadData(int32_t driverSample);
    bool SampleStart(int32_t driverSample);
    bool SampleContinue(_SOS_SAMPLE* sample);
    bool SampleStop(int32_t driverSample);
    bool SampleDestroy(int32_t driverSample);
    bool SampleDone(int32_t driverSample);
    bool StopAll();
    bool DestroyAll();
    bool MasterVolumeSet(int32_t volume);
    bool TypeVolumeSet(int32_t type, int32_t volume);
    bool SampleVolumeSet(int32_t driverSample, int32_t volume);
    bool SamplePanSet(int32_t driverSample, uint32_t pan);
    bool SampleRateSet(int32_t driverSample, int32_t rate);
    bool Sample3DPosSet(int32_t driverSample, const FixVec* position);
    bool SamplesPlaying(int32_t* outCount);
    bool ListenerSet(const SoundListener* listener);
    bool PolyListCreate(int32_t* outList, int32_t kind);
    bool PolyListDestroy(int32_t list);
    bool PolyListAddList(int32_t list);
    bool PolyListClear(int32_t list);
    bool PolyListDestroyAll();
    bool PolyListRespecify(int32_t list);
    bool PolyListRenderAll();
    bool PolygonAdd(int32_t id, int32_t list, int32_t count, const FixVec* vertices, int32_t kind);
    bool PolygonRemove(int32_t id, int32_t list);

    // For the tests and the device: the slot of a driver sample (1 to 20), or null.
    const sndSource* Slot(int32_t driverSample) const;
    const sndGeometry* Geometry() const { return geometry_; }
    bool IsOpen() const { return device_ != nullptr; }
    const SoundTypeParams& TypeParams(int32_t type) const { return types_[type]; }

private:
    sndSource* source(int32_t driverSample, const char* where);
    bool geometryOn() const { return threeD_ && geometry_; }
    void deleteSlot(int index);
    void stopSource(sndSource* s, bool callEnd);
    bool startSource(sndSource* s);
    void writeStream(sndSource* s, const uint8_t* data, uint32_t length, bool silence);
    void serviceStream(sndSource* s);

    SpatialDevice* device_ = nullptr;
    sndGeometry* geometry_ = nullptr;
    sndSource* slots_[SOUND_SLOTS] = {};
    SpatialSource* permanent_ = nullptr;
    int32_t rate_ = 22050, bits_ = 16;
    double masterGain_ = 0;
    bool masterDirty_ = true;
    double listenerPos_[3] = {0, 0, 0}, listenerAngles_[3] = {0, 0, 0};
    bool listenerDirty_ = true;
    bool initialised_ = false, reflections_ = false, threeD_ = false;
    int32_t geometryUsers_ = 0;
    uint32_t serviceCalls_ = 0;
    SoundTypeParams types_[SOUND_TYPES];
};

sndDriverA3D& soundA3D();

// ---------------------------------------------------------------------------------------
// The 8-bit driver
// ---------------------------------------------------------------------------------------

bool sndDSOpen(const SosDriverRecord* record);
void sndDSClose();
bool sndDSFailed();
bool sndDSCaps(SosCaps* caps);
int32_t sndDSStart(SoundSample* sample);
bool sndDSStop(int32_t driverSample);
bool sndDSContinue(_SOS_SAMPLE* sample);
int32_t sndDSSamplesPlaying();
bool sndDSVolume(int32_t driverSample, int32_t volume);
bool sndDSPan(int32_t driverSample, uint32_t pan);
bool sndDSRate(int32_t driverSample, int32_t hz);
bool sndDS3DPos(int32_t driverSample, const FixVec* position);
void sndDSStopAll();
void sndDSMasterVolume(int32_t volume);
void sndDSTypeVolume(int32_t type, int32_t volume);
void sndDSListener(const SoundListener* listener);
void sndDSTypeParameters(const SoundTweakRow* table);
void sndDSService();
// For the tests: whether a slot holds a buffer, and whether it is a 3D buffer.
bool sndDSSlotInUse(int32_t driverSample, bool* is3D);

#endif
