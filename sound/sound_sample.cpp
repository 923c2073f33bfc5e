// The handle layer: SoundSample handles with their descriptions, and the end and stream
// dispatchers through which the drivers reach the one global end and stream function.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One end function and one stream function serve all handles, so setting either through any handle
// replaces it for the others too.
SosEndFunction globalEnd = nullptr;
SosStreamFunction globalStream = nullptr;

} // namespace

// Besides serving as the description's end function, this is called directly by sosSampleStart
// when a sample could not start.
void sosEndDispatch(_SOS_SAMPLE* sample) {
    if (globalEnd)
        globalEnd(sample);
    else
        DebugPrintf("NULL SAMPLE FUNCTION - PUNT\n");
}

void sosStreamDispatch(_SOS_SAMPLE* sample) {
    // With no stream function or no sample the driver is told neither to stop nor to continue.
    if (!globalStream || !sample) return;
    int32_t done = 0;
    // The length goes by address, so the stream function can change it in the description before
    // the driver continues. A nonzero done ends the sample instead.
    globalStream(sample, &sample->length, &done);
    if (done)
        sosDIGISampleStop(soundDriverHandle(), sample->driverSample);
    else
        sosDIGISampleContinue(soundDriverHandle(), sample);
}

bool sosSampleCreate(SoundSample** out, int32_t identifier, void* data, uint32_t length,
                     int32_t rate, int32_t bits, int32_t loopCount) {
    *out = nullptr;
    auto* sample = new (std::nothrow) SoundSample{};
    if (!sample) {
        _Error("Could not allocate memory for a sound sample\n");
        return false;
    }
    // The zeroed block leaves flags and both function pointers clear. It comes from calloc, so
    // sosSampleFree must release it with free, not delete.
    auto* d = static_cast<_SOS_SAMPLE*>(std::calloc(1, sizeof(_SOS_SAMPLE)));
    if (!d) {
        _Error("Could not allocate memory for a _SOS_SAMPLE\n");
        delete sample;
        return false;
    }
    // Only the pointer is kept. It may be null at first: wavLoadSample creates the handle before
    // reading the data and sets the pointer afterwards.
    d->data = data;
    d->length = length;
    d->identifier = identifier;
    d->sampleRate = rate;
    d->bitsPerSample = bits;
    d->loopCount = loopCount;
    // Any nonzero count marks a loop, a negative one included.
    if (loopCount != 0) d->flags |= SOS_FLAG_LOOP;
    sample->description = d;
    *out = sample;
    return true;
}

// Frees the handle and its description but not the audio data. An owner of the data must fetch the
// pointer first, as wavFreeSample does. Null is accepted, which wavLoadSample relies on when
// creation failed.
void sosSampleFree(SoundSample* sample) {
    if (!sample) return;
    std::free(sample->description);
    delete sample;
}

void sosSampleSetType(SoundSample* s, int32_t type) {
    s->sampleType = type;
}
void sosSampleSetData(SoundSample* s, void* data) {
    s->description->data = data;
}
void* sosSampleGetData(const SoundSample* s) {
    return s->description->data;
}
void sosSampleSetLength(SoundSample* s, uint32_t length) {
    s->description->length = length;
}
uint32_t sosSampleGetLength(const SoundSample* s) {
    return s->description->length;
}
int32_t sosSampleGetRate(const SoundSample* s) {
    return s->description->sampleRate;
}
int32_t sosSampleGetBits(const SoundSample* s) {
    return s->description->bitsPerSample;
}

// Looping drops the end and stream functions, so sosSampleOnEnd or sosSampleOnStream must come
// after this call to have effect. Unlike in sosSampleCreate, a count of 0 still sets the loop
// flag.
void sosSampleSetLoop(SoundSample* s, int32_t count) {
    s->description->flags |= SOS_FLAG_LOOP;
    s->description->loopCount = count;
    s->description->endFunction = nullptr;
    s->description->streamFunction = nullptr;
}

void sosSampleSetResident(SoundSample* s) {
    s->description->flags |= SOS_FLAG_RESIDENT;
}

void sosSampleSet3D(SoundSample* s, int32_t minDistance, int32_t maxDistance) {
    s->is3D = 1;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
}

void sosSampleSet2D(SoundSample* s) {
    s->is3D = 0;
    s->minDistance = 0;
    s->maxDistance = 0;
}

bool sosSampleStart(SoundSample* s) {
    if (soundDriverHandle()) s->driverSample = sosDIGIStartSample(soundDriverHandle(), s);
    // A sample that did not start will not reach its end in the driver, so the end is reported
    // here, before this function returns false.
    if (s->driverSample == 0 && s->description->endFunction) sosEndDispatch(s->description);
    return s->driverSample != 0;
}

void sosSampleStop(SoundSample* s) {
    // A source the driver has cleaned up is gone already; its number may be another's now.
    if (soundDriverHandle() && s->driverSample &&
        sosDIGISampleIsOf(s->driverSample, s->description))
        sosDIGISampleStop(soundDriverHandle(), s->driverSample);
    // Cleared even when nothing was stopped, so a second stop does not reach the driver.
    s->driverSample = 0;
}

void sosSampleSetVolume(SoundSample* s, uint32_t packedVolume) {
    if (soundDriverHandle())
        sosDIGISampleVolume(soundDriverHandle(), s->driverSample, packedVolume);
}

void sosSampleSetPan(SoundSample* s, uint32_t pan) {
    if (soundDriverHandle()) sosDIGISamplePan(soundDriverHandle(), s->driverSample, pan);
}

void sosSampleSetRate(SoundSample* s, int32_t hz) {
    if (soundDriverHandle()) sosDIGISampleRate(soundDriverHandle(), s->driverSample, hz);
}

void sosSampleSet3DPos(SoundSample* s, const FixVec* position) {
    if (soundDriverHandle()) sosDIGISample3DPos(soundDriverHandle(), s, position);
}

// The driver is given the dispatcher, not the function itself; the description's pointer also
// tells sosSampleStart whether to report a failed start.
void sosSampleOnEnd(SoundSample* s, SosEndFunction function) {
    s->description->endFunction = sosEndDispatch;
    globalEnd = function;
}

void sosSampleOnStream(SoundSample* s, SosStreamFunction function) {
    s->description->streamFunction = sosStreamDispatch;
    globalStream = function;
}

void sosListenerPos(const SoundListener* listener) {
    if (soundDriverHandle()) sosDIGIListenerPos(soundDriverHandle(), listener);
}
