// The voice: one sample with no data of its own through which a message's clips stream one
// after the other, followed by silence until the stream reports its end.
#include "sound/spotter/spotter_local.h"

#include <algorithm>

namespace {

constexpr int32_t kVoiceIdentifier = 6767;
constexpr int32_t kVoiceRate = 11025;
constexpr uint32_t kSilenceBlock = 1024;
// Silent blocks streamed after the last clip before the end is reported.
constexpr int32_t kTrailingBlocks = 150;
constexpr int32_t kSequenceMax = 10;

SoundSample* g_voice = nullptr;
SosEndFunction g_end = nullptr;
// The sequence under way has yet to report its end.
bool g_endDue = false;

struct Sequence {
    int32_t count = 0;
    SpotterClipId clip[kSequenceMax] = {};
    int32_t index = 0;
} g_sequence;

void clipData(SpotterClipId id, void** data, uint32_t* length) {
    const SpccClip& c = g_spccClips[id].clip;
    *data = c.data;
    *length = c.data ? c.length : kSilenceBlock;
}

// The end of a sequence reaches the scheduler once, whichever way it came.
void reportEnd(_SOS_SAMPLE* s) {
    if (!g_endDue) return;
    g_endDue = false;
    if (g_end) g_end(s);
}

void streamNext(_SOS_SAMPLE* s, uint32_t* length, int32_t* done) {
    Sequence& q = g_sequence;
    ++q.index;
    if (q.index > q.count + kTrailingBlocks) {
        *done = 1;
        // The 3D driver destroys a stream that reports done without calling its end
        // function, so the end is reported here; the slot is gone with it.
        if (g_voice) g_voice->driverSample = 0;
        reportEnd(s);
        return;
    }
    if (q.index < q.count) {
        clipData(q.clip[q.index], &s->data, length);
    } else {
        s->data = nullptr;
        *length = kSilenceBlock;
    }
}

// The sample's slot in the driver is gone once it has ended; the handle forgets it so that a
// later stop cannot reach a slot another sound took meanwhile.
void voiceEnded(_SOS_SAMPLE* s) {
    if (g_voice) g_voice->driverSample = 0;
    reportEnd(s);
}

} // namespace

bool spccSampleCreate() {
    if (g_voice) return true;
    if (!sosSampleCreate(&g_voice, kVoiceIdentifier, nullptr, 0, kVoiceRate, 8, 0)) return false;
    sosSampleSetType(g_voice, SOUND_TYPE_VOICE);
    return true;
}

void spccSampleFree() {
    if (!g_voice) return;
    if (g_voice->driverSample) sosSampleStop(g_voice);
    sosSampleFree(g_voice);
    g_voice = nullptr;
    g_sequence = Sequence{};
}

void spccSetEndFunction(SosEndFunction function) {
    g_end = function;
}

void spccPlaySequence(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value) {
    Sequence& q = g_sequence;
    q = Sequence{};
    if (a == SPCC_LAP_TIME) {
        q.count = spccNumberToClips(q.clip, std::clamp(value, 0, 11999));
    } else {
        q.clip[q.count++] = a;
        if (b != SPCC_NONE) q.clip[q.count++] = b;
        if (b != SPCC_NONE && c != SPCC_NONE) q.clip[q.count++] = c;
    }
    for (int32_t i = 0; i < q.count; ++i)
        if (q.clip[i] < 0 || q.clip[i] >= SPCC_CLIP_COUNT) q.clip[i] = 0;
    // A sequence cut short ends silently: the scheduler is already on the new one.
    g_endDue = false;
    if (g_voice && g_voice->driverSample) sosSampleStop(g_voice);
    g_endDue = true;
    if (!g_voice) {
        // Nothing to speak through: the message is over at once.
        q.index = q.count;
        reportEnd(nullptr);
        return;
    }
    sosSampleOnStream(g_voice, streamNext);
    sosSampleOnEnd(g_voice, voiceEnded);
    void* data = nullptr;
    uint32_t length = 0;
    clipData(q.clip[0], &data, &length);
    sosSampleSetData(g_voice, data);
    sosSampleSetLength(g_voice, length);
    if (sosSampleStart(g_voice)) sosSampleSetVolume(g_voice, 0x7FFF7FFF);
}

void spccStopVoice() {
    g_sequence.index = g_sequence.count;
    if (g_voice && g_voice->driverSample) sosSampleStop(g_voice);
}
