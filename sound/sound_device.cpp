// The sound device: opening and closing it, and the sample interface that forwards every
// operation to the driver of the current mode.
#include "sound/sound_local.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

#include <cstdio>

namespace {

// Routes every sample operation to one of two drivers, picked by a mode number: 1 for the A3D
// driver, 0 for the 8-bit one. Device init derives the mode from the sample depth, opens the
// driver, asks for its capabilities and then publishes a handle, which is 1 when open and 0
// otherwise. The game-facing volume, stop and service calls do nothing while that handle is 0. A
// failed init also blocks later ones until the device is reset.
int32_t driverMode = 0;
int32_t driverHandle = 0;
// Set at the very end of a successful init, so callers that test it see nothing of a half-opened
// driver.
int32_t handleCopy = 0;
// Lives as long as the program because currentRecord points at it; the open call fills in the
// service function.
SosDriverRecord driverRecord = {11025, 8, nullptr};
SosDriverRecord* currentRecord = nullptr;
bool opened = false;
int32_t enabled = 1;

// Indexed directly by error code, so the order of the texts must follow the codes up to
// SOS_FREQUENCY_FAILED.
const char* const kErrorTexts[] = {
    "No error",
    "Error getting sound output device capabilities",
    "Sound Mix structure not allocated",
    "Sound system initialization error",
    "Sound sample cannot be queued in channel",
    "Invalid handle to sound sample",
    "Error opening sound data",
    "Error during sound data output",
    "Error closing sound data",
    "Error during sound volume adjustment",
    "Error during sound panning adjustment",
    "Error during sound pitch adjustment",
    "Error during sound frequency adjustment",
};

bool a3dMode() {
    return driverMode == 1;
}
// The 8-bit path answers nothing done once its open failed.
bool dsMode() {
    return driverMode == 0 && !sndDSFailed();
}

} // namespace

const char* sosErrorText(int32_t code) {
    if (code == SOS_NO_CHANNEL) return "No sound channel available";
    if (code >= 0 && code <= SOS_FREQUENCY_FAILED) return kErrorTexts[code];
    return "Unknown error in sound system";
}

int32_t soundDriverMode() {
    return driverMode;
}
int32_t soundDriverHandle() {
    return handleCopy;
}
// Yields 0 until a driver is open, so a rate scaled from it is 0 as well.
int32_t soundDriverRate() {
    return currentRecord ? currentRecord->sampleRate : 0;
}
int32_t soundDriverBits() {
    return currentRecord ? currentRecord->bitsPerSample : 0;
}

void soundDriverService() {
    if (handleCopy && currentRecord && currentRecord->service) currentRecord->service();
}

// ---- the sample interface ----

int32_t sosDIGIDriverOpen(SosDriverRecord* record, int32_t* outHandle, int32_t level) {
    *outHandle = 0;
    // The steps run in this order and stop at the first failure; Close then undoes whatever had
    // been done.
    if (a3dMode()) {
        sndDriverA3D& d = soundA3D();
        if (!d.Register() || !d.Open(record->sampleRate, record->bitsPerSample) || !d.Init(level)) {
            d.Close();
            return SOS_INIT_FAILED;
        }
        record->service = d.GetServiceFunction();
    } else if (driverMode == 0) {
        // No close is needed on failure here, because sndDSOpen releases what it had created
        // before it returns false.
        if (!sndDSOpen(record)) return SOS_INIT_FAILED;
        record->service = sndDSService;
    } else {
        return SOS_INIT_FAILED;
    }
    // An output that is discarded still counts as a successful open, so the rest of the sound code
    // runs unchanged.
    if (audioOutputModeInUse() == AUDIO_OUTPUT_DISCARD)
        DebugPrintf("Sound: no audio device, the output is discarded\n");
    *outHandle = 1;
    return SOS_OK;
}

// Tests the mode itself rather than dsMode(), so the 8-bit driver is closed even when its open
// failed.
int32_t sosDIGIDriverClose(int32_t) {
    if (a3dMode())
        soundA3D().Close();
    else if (driverMode == 0)
        sndDSClose();
    return SOS_OK;
}

int32_t sosDIGIDriverCaps(int32_t, SosCaps* caps) {
    if (a3dMode()) return soundA3D().GetCaps(caps) ? SOS_OK : SOS_CAPS_FAILED;
    if (dsMode()) return sndDSCaps(caps) ? SOS_OK : SOS_CAPS_FAILED;
    return SOS_CAPS_FAILED;
}

// Returns the driver's sample number, with 0 for a sample that could not be started; the other
// calls refuse 0 as an invalid handle.
int32_t sosDIGIStartSample(int32_t, SoundSample* sample) {
    if (a3dMode()) {
        sndDriverA3D& d = soundA3D();
        int32_t ds = d.SampleCreate(sample);
        if (ds == 0 || !d.SampleLoadData(ds)) return 0;
        return ds;
    }
    if (dsMode()) return sndDSStart(sample);
    return 0;
}

int32_t sosDIGISampleStop(int32_t, int32_t driverSample) {
    if (driverSample == 0) return SOS_INVALID_HANDLE;
    if (a3dMode()) return soundA3D().SampleDestroy(driverSample) ? SOS_OK : SOS_CLOSE_FAILED;
    if (dsMode()) return sndDSStop(driverSample) ? SOS_OK : SOS_CLOSE_FAILED;
    return SOS_OK;
}

// In A3D mode the slot must hold this very description object, compared by address; equal contents
// are not enough. The 8-bit mode makes no such check and answers true.
bool sosDIGISampleIsOf(int32_t driverSample, const _SOS_SAMPLE* description) {
    if (!a3dMode()) return true;
    const sndSource* s = soundA3D().Slot(driverSample);
    return s && s->description == description;
}

int32_t sosDIGISampleContinue(int32_t, _SOS_SAMPLE* sample) {
    if (!sample || sample->driverSample == 0) return SOS_INVALID_HANDLE;
    if (a3dMode()) soundA3D().SampleContinue(sample);
    if (dsMode()) sndDSContinue(sample);
    return SOS_OK;
}

int32_t sosDIGISamplesPlaying(int32_t) {
    if (a3dMode()) {
        int32_t count = 0;
        return soundA3D().SamplesPlaying(&count) ? count : SOS_OUTPUT_FAILED;
    }
    if (dsMode()) return sndDSSamplesPlaying();
    return 0;
}

// Both drivers take a single volume, so the packed pair is reduced to one first. When neither
// driver answers, ok stays true and the call reports success.
int32_t sosDIGISampleVolume(int32_t, int32_t driverSample, uint32_t packedVolume) {
    if (driverSample == 0) return SOS_INVALID_HANDLE;
    int32_t volume = soundPackedVolume(packedVolume);
    bool ok = true;
    if (a3dMode()) ok = soundA3D().SampleVolumeSet(driverSample, volume);
    if (dsMode()) ok = sndDSVolume(driverSample, volume);
    return ok ? SOS_OK : SOS_VOLUME_FAILED;
}

int32_t sosDIGISamplePan(int32_t, int32_t driverSample, uint32_t pan) {
    if (driverSample == 0) return SOS_INVALID_HANDLE;
    bool ok = true;
    if (a3dMode()) ok = soundA3D().SamplePanSet(driverSample, pan);
    if (dsMode()) ok = sndDSPan(driverSample, pan);
    return ok ? SOS_OK : SOS_PAN_FAILED;
}

// The failure code depends on the mode: a frequency error from the A3D driver, a pitch error from
// the 8-bit one.
int32_t sosDIGISampleRate(int32_t, int32_t driverSample, int32_t hz) {
    if (driverSample == 0) return SOS_INVALID_HANDLE;
    if (a3dMode())
        return soundA3D().SampleRateSet(driverSample, hz) ? SOS_OK : SOS_FREQUENCY_FAILED;
    if (dsMode()) return sndDSRate(driverSample, hz) ? SOS_OK : SOS_PITCH_FAILED;
    return SOS_OK;
}

// The driver's own answer is dropped: a sample that has already ended is no error to the caller.
int32_t sosDIGISample3DPos(int32_t, SoundSample* sample, const FixVec* position) {
    if (!sample || sample->driverSample == 0) return SOS_INVALID_HANDLE;
    if (a3dMode()) soundA3D().Sample3DPosSet(sample->driverSample, position);
    if (dsMode()) sndDS3DPos(sample->driverSample, position);
    return SOS_OK;
}

// The A3D driver stops and destroys in two steps; the 8-bit call does both by releasing its slots.
int32_t sosDIGIStopAll(int32_t) {
    if (a3dMode()) {
        soundA3D().StopAll();
        soundA3D().DestroyAll();
    }
    if (dsMode()) sndDSStopAll();
    return SOS_OK;
}

int32_t sosDIGIMasterVolume(int32_t, int32_t volume) {
    if (a3dMode()) return soundA3D().MasterVolumeSet(volume) ? SOS_OK : SOS_VOLUME_FAILED;
    if (dsMode()) sndDSMasterVolume(volume);
    return SOS_OK;
}

void sosDIGITypeVolume(int32_t, int32_t type, int32_t volume) {
    if (a3dMode()) soundA3D().TypeVolumeSet(type, volume);
    if (dsMode()) sndDSTypeVolume(type, volume);
}

int32_t sosDIGIListenerPos(int32_t, const SoundListener* listener) {
    if (a3dMode()) soundA3D().ListenerSet(listener);
    if (dsMode()) sndDSListener(listener);
    return SOS_OK;
}

void sosDIGIListenerOrient(int32_t, const SoundTweakRow* table) {
    if (a3dMode()) soundA3D().SetTypeParameters(table);
    if (dsMode()) sndDSTypeParameters(table);
}

// ---- the device ----

void soundDeviceInit(int32_t depth, int32_t level) {
    // Cleared by a failed init, so repeated calls return at once until soundDeviceReset sets it
    // again.
    if (!enabled) return;
    // Depth 16 gives mode 1 at 22050 Hz and depth 8 gives mode 0 at 11025 Hz. Any other depth
    // falls to mode 0 with rate and bits 0, which sndDSOpen refuses, so it ends in the error
    // branch below.
    driverMode = depth == 16 ? 1 : 0;
    driverRecord.sampleRate = depth == 8 ? 11025 : depth == 16 ? 22050 : 0;
    driverRecord.bitsPerSample = depth == 8 || depth == 16 ? depth : 0;
    driverRecord.service = nullptr;
    // The progress lines go to the log: standard output is kept for what the player asks.
    DebugPrintf("Digital Sound\n");
    DebugPrintf("Port %x  IRQ %d  DMA %d\n", 0, 0, 0);
    int32_t handle = 0;
    SosCaps caps = {0, false, ""};
    int32_t code = sosDIGIDriverOpen(&driverRecord, &handle, level);
    if (code == SOS_OK) {
        driverHandle = handle;
        currentRecord = &driverRecord;
        code = sosDIGIDriverCaps(handle, &caps);
        // A driver that cannot say what it is has not opened: close it rather than count
        // the device as opened with nothing behind it.
        if (code != SOS_OK) sosDIGIDriverClose(handle);
    }
    if (code != SOS_OK) {
        driverHandle = 0;
        handleCopy = 0;
        currentRecord = nullptr;
        enabled = 0;
        DebugPrintf("Digital Sound Device Initialization Error : %s\n", sosErrorText(code));
        // The hint about card settings is left out when the driver opened but could not report its
        // capabilities.
        if (code != SOS_CAPS_FAILED)
            DebugPrintf(
                "Unable to init sound effects system.  Verify sound card settings in setup.exe.\n");
        return;
    }
    // Without a device the game runs silently: the line says so instead of naming only a driver.
    const bool silent = audioOutputModeInUse() == AUDIO_OUTPUT_DISCARD;
    DebugPrintf("Confirmed with %s%s\n", caps.name, silent ? " (no audio device: silent)" : "");
    opened = true;
    handleCopy = driverHandle;
}

// A second call finds the handle at 0 and leaves the driver alone. The opened flag is kept here;
// soundDeviceReset is what clears it.
void soundDeviceClose() {
    if (driverHandle && opened) sosDIGIDriverClose(driverHandle);
    driverHandle = 0;
    handleCopy = 0;
    currentRecord = nullptr;
}

bool soundIsOn() {
    return opened;
}

bool soundIsSilent() {
    return opened && audioOutputModeInUse() == AUDIO_OUTPUT_DISCARD;
}

void soundDeviceReset() {
    // Must come first: closing tests the opened flag and picks the driver by mode, and both are
    // reset below.
    soundDeviceClose();
    opened = false;
    enabled = 1;
    driverMode = 0;
}

// Asks for the feature back after enabling it, so the result tells whether it took effect. The
// car-sound tick tests the same feature before it sends geometry.
bool sound3DEnable() {
    sndDriverA3D& d = soundA3D();
    d.FeatureEnable(8);
    return d.FeatureQuery(8);
}

void sound3DDisable() {
    sndDriverA3D& d = soundA3D();
    d.FeatureDisable(8);
    // The polygon lists serve the 3D feature, so they go with it.
    d.PolyListDestroyAll();
}

bool sound3DIsOn() {
    return soundA3D().FeatureQuery(8);
}

void soundStopAll() {
    if (handleCopy && sosDIGISamplesPlaying(handleCopy) > 0) sosDIGIStopAll(handleCopy);
}

void soundMasterVolume(int32_t volume) {
    if (handleCopy) sosDIGIMasterVolume(handleCopy, volume);
}

void soundTypeVolume(int32_t type, int32_t volume) {
    if (handleCopy) sosDIGITypeVolume(handleCopy, type, volume);
}
