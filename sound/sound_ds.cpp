// The 8-bit driver: up to 20 mixer buffers, one per playing sound, 3D buffers for the
// opponent engines and crashes, and a looping ring for streamed sounds. A new sound is made
// silent and started by the next service pass.
#include "sound/sound_local.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Plays sounds through mixer buffers held in a fixed table of slots; a driver sample number is the
// slot index plus one and counts as valid while the slot has a buffer. Starting a sound claims a
// slot, fills a silent buffer and marks it; the service pass then plays it, feeds streaming rings
// and notices sounds that have ended. Volume, pan, rate and place calls look the slot up first and
// return false when it is empty. Opening must succeed before any sound can start.
struct DSSlot {
    MixBuffer* buffer = nullptr;
    bool is3D = false;
    int32_t start = 0; // 0 none, 1 play once, 2 play looping
    // Set by the service pass once the mixer has accepted the play call, not when the sound is
    // started.
    bool playing = false;
    // Also true for streamed sounds, whose ring has to loop whatever the description says.
    bool looping = false;
    SosDriverFunction streamFunction = nullptr;
    SosDriverFunction endFunction = nullptr;
    bool streaming = false;
    // Byte counts for the ring: where the next write goes, where playback stood at the last pass,
    // and how much may be overwritten without touching unplayed data.
    uint32_t ringSize = 0, writeCursor = 0, lastPlay = 0, free = 0;
    // Points into the caller's block, not a copy, so that block must stay in place until the rest
    // has been written.
    const uint8_t* pendingData = nullptr;
    uint32_t pendingLength = 0;
    bool pending = false;
    // The private description given to the stream function, so a request for data leaves the
    // caller's own description alone.
    _SOS_SAMPLE copy{};
    int32_t type = 0;
    int32_t bits = 8;
    int32_t lastSample = 128;
};

struct DSState {
    MixDevice* device = nullptr;
    MixBuffer* primary = nullptr;
    MixListener* listener = nullptr;
    // Stays false after a plain close, so code that needs the driver tests the device pointer as
    // well.
    bool failed = false;
    // From 0 to 1. Opening sets it to 0, so sounds stay silent until a master volume arrives.
    double master = 0;
    SoundTypeParams types[SOUND_TYPES];
    DSSlot slots[SOUND_SLOTS];
};

DSState ds;

DSSlot* slotOf(int32_t driverSample) {
    if (driverSample < 1 || driverSample > SOUND_SLOTS) return nullptr;
    DSSlot* s = &ds.slots[driverSample - 1];
    return s->buffer ? s : nullptr;
}

// Empties the slot without calling the end function; a caller that owes that call must read the
// pointer beforehand.
void releaseSlot(DSSlot* s) {
    SoundMainThreadLock lock;
    if (s->buffer) {
        mixBufferStop(s->buffer);
        mixBufferRelease(s->buffer);
    }
    *s = DSSlot{};
}

// Writes as much of a block as the ring has room for; the rest stays pending. A block without
// data continues the last sample value.
void writeRing(DSSlot* s, const uint8_t* data, uint32_t length) {
    uint32_t bytesPerSample = s->bits == 8 ? 1 : 2;
    // Rounds down to whole samples so that a 16-bit value is not split: with 300 bytes offered and
    // 101 free, 100 are written and 200 stay pending.
    uint32_t n = std::min(length, s->free) / bytesPerSample * bytesPerSample;
    s->pending = n < length;
    s->pendingData = s->pending && data ? data + n : nullptr;
    s->pendingLength = length - n;
    if (n == 0) return;
    // A write across the ring's end comes back as two pieces. In a ring of 1000 bytes with the
    // cursor at 900, 300 bytes split into 100 and 200 and the cursor ends at 200. The done counter
    // runs on through both pieces.
    void* piece[2] = {nullptr, nullptr};
    uint32_t bytes[2] = {0, 0};
    if (!mixBufferLock(s->buffer, s->writeCursor, n, &piece[0], &bytes[0], &piece[1], &bytes[1]))
        return;
    uint32_t done = 0;
    for (int p = 0; p < 2; ++p) {
        auto* out = static_cast<uint8_t*>(piece[p]);
        for (uint32_t i = 0; i < bytes[p]; i += bytesPerSample, done += bytesPerSample) {
            if (data) {
                // Sixteen-bit data is read low byte first and sign-extended; the value is kept so
                // that a later block without data can hold it instead of jumping.
                s->lastSample = s->bits == 8
                                    ? data[done]
                                    : static_cast<int16_t>(data[done] | (data[done + 1] << 8));
            }
            if (s->bits == 8) {
                out[i] = static_cast<uint8_t>(s->lastSample);
            } else {
                out[i] = static_cast<uint8_t>(s->lastSample & 0xFF);
                out[i + 1] = static_cast<uint8_t>((s->lastSample >> 8) & 0xFF);
            }
        }
    }
    mixBufferUnlock(s->buffer, piece[0], bytes[0], piece[1], bytes[1]);
    s->writeCursor = (s->writeCursor + n) % s->ringSize;
    s->free -= n;
}

void resetTypes() {
    for (SoundTypeParams& t : ds.types) t = SoundTypeParams{};
}

} // namespace

bool sndDSFailed() {
    return ds.failed;
}

bool sndDSOpen(const SosDriverRecord* record) {
    // Opening twice in a row releases the first device and its slots before new ones are made.
    sndDSClose();
    for (DSSlot& s : ds.slots) s = DSSlot{};
    resetTypes();
    ds.master = 0;
    // Assumed failed from the start, so each early return leaves the driver marked as unusable;
    // the flag is cleared once everything has worked.
    ds.failed = true;
    if ((record->bitsPerSample != 8 && record->bitsPerSample != 16) || record->sampleRate <= 0)
        return false;
    ds.device = mixCreate();
    if (!ds.device) return false;
    void* window = soundHostMainWindow();
    MixBufferDesc primary{MIX_BUFFER_PRIMARY | MIX_BUFFER_3D, 0, 0, 0, 0};
    // The chain fixes the order and stops at the first step that fails: the primary buffer gets
    // its format and starts playing before the exclusive level is requested.
    bool ok = mixSetCooperativeLevel(ds.device, window, MIX_LEVEL_PRIORITY) &&
              (ds.primary = mixCreateBuffer(ds.device, &primary)) != nullptr &&
              mixBufferSetFormat(ds.primary, 11025, 8, 2) && mixBufferPlay(ds.primary, true) &&
              mixSetCooperativeLevel(ds.device, window, MIX_LEVEL_EXCLUSIVE);
    if (ok) {
        ds.listener = mixListenerGet(ds.primary);
        if (!ds.listener) {
            _Error("Direct Sound 3D listener creation failed\n");
            ok = false;
        }
    }
    // Positions are passed in metres, hence a distance factor of 1. A Doppler factor of 0 leaves
    // pitch to sndDSRate alone.
    ok = ok && mixListenerSetDistanceFactor(ds.listener, 1.0, false) &&
         mixListenerSetDopplerFactor(ds.listener, 0.0, false) &&
         mixListenerSetRolloffFactor(ds.listener, 0.15, false);
    if (!ok) {
        sndDSClose();
        return false;
    }
    ds.failed = false;
    return true;
}

void sndDSClose() {
    // Sound buffers go first, then the listener and the primary buffer, and the device that made
    // them last.
    for (DSSlot& s : ds.slots) releaseSlot(&s);
    mixListenerRelease(ds.listener);
    ds.listener = nullptr;
    if (ds.primary && mixBufferRelease(ds.primary) == 0 && ds.device)
        mixSetCooperativeLevel(ds.device, soundHostMainWindow(), MIX_LEVEL_NORMAL);
    ds.primary = nullptr;
    if (ds.device) mixRelease(ds.device);
    ds.device = nullptr;
}

bool sndDSCaps(SosCaps* caps) {
    MixCaps c{};
    if (!ds.device || !mixGetCaps(ds.device, &c)) return false;
    caps->bitsPerSample = c.primary16Bit ? 16 : 8;
    caps->stereo = c.primaryStereo;
    caps->name = "sound, 8 bit";
    return true;
}

int32_t sndDSStart(SoundSample* sample) {
    _SOS_SAMPLE* d = sample->description;
    if (ds.failed || !ds.device || !d->data || d->length == 0) return 0;
    int index = -1;
    for (int i = 0; i < SOUND_SLOTS && index < 0; ++i) {
        DSSlot& s = ds.slots[i];
        if (!s.buffer) {
            index = i;
        } else if (s.start == 0 && !mixBufferIsPlaying(s.buffer)) {
            releaseSlot(&s);
            index = i;
        }
    }
    if (index < 0) {
        _Error("Could not allocate local Direct Sound buffer\n");
        return 0;
    }
    DSSlot& s = ds.slots[index];
    const int32_t type = sample->sampleType;
    // Buffers that are not placed get panning instead of a position; the two sets of flags exclude
    // each other.
    const bool placed = (type == SOUND_TYPE_OPPONENT || type == SOUND_TYPE_CRASH) && sample->is3D;
    const bool loop = (d->flags & SOS_FLAG_LOOP) != 0;
    const bool streaming = d->streamFunction != nullptr;
    MixBufferDesc desc{};
    desc.flags = placed ? MIX_BUFFER_VOLUME | MIX_BUFFER_FREQUENCY | MIX_BUFFER_3D |
                              MIX_BUFFER_EXACT_POSITION
                        : MIX_BUFFER_VOLUME | MIX_BUFFER_FREQUENCY | MIX_BUFFER_PAN;
    if (type == SOUND_TYPE_OPPONENT || type == SOUND_TYPE_CRASH) desc.flags |= MIX_BUFFER_SOFTWARE;
    if (loop) desc.flags |= MIX_BUFFER_STATIC;
    desc.bytes = d->length;
    // The first block does not set the size here: the buffer is a fixed ring, and whatever does
    // not fit stays pending.
    if (streaming) {
        desc.bytes = SOUND_STREAM_RING;
        desc.flags |= MIX_BUFFER_SOFTWARE;
    }
    desc.rate = d->sampleRate ? static_cast<uint32_t>(d->sampleRate) : 11025;
    desc.bits = static_cast<uint32_t>(d->bitsPerSample);
    desc.channels = 1;
    s.buffer = mixCreateBuffer(ds.device, &desc);
    bool ok = s.buffer != nullptr;
    // Asks the buffer what it really is instead of relying on the flags requested.
    if (ok && (mixBufferFlags(s.buffer) & MIX_BUFFER_3D)) {
        s.is3D = true;
        // The minimum is at least 0.01 metres and the maximum at least the minimum, so distances
        // of 0 and 0 become 0.01 and 0.01.
        double minimum = std::max(sample->minDistance / SOUND_UNITS_PER_METRE, 0.01);
        double maximum = std::max(sample->maxDistance / SOUND_UNITS_PER_METRE, minimum);
        if (!mix3DSetMode(s.buffer, MIX_3D_NORMAL, true) ||
            !mix3DSetConeAngles(s.buffer, 360, 360, true) ||
            !mix3DSetConeOutsideVolume(s.buffer, -10000, true) ||
            !mix3DSetMinDistance(s.buffer, minimum, true) ||
            !mix3DSetMaxDistance(s.buffer, maximum, true)) {
            _Error("Direct Sound 3D buffer creation failed\n");
            ok = false;
        }
    }
    if (ok) {
        s.type = type;
        s.bits = d->bitsPerSample;
        // The middle of the range is silence: 128 for unsigned 8-bit samples, 0 for signed 16-bit
        // ones.
        s.lastSample = s.bits == 8 ? 128 : 0;
        s.looping = loop || streaming;
        s.streaming = streaming;
        s.streamFunction = d->streamFunction;
        s.endFunction = d->endFunction;
        s.copy = *d;
        s.ringSize = desc.bytes;
        s.free = desc.bytes;
        s.writeCursor = s.lastPlay = 0;
        // Depends on the bits, ring size, free count and cursor set just above.
        writeRing(&s, static_cast<const uint8_t*>(d->data), d->length);
        ok = mixBufferSetVolume(s.buffer, -10000) && (s.is3D || mixBufferSetPan(s.buffer, 0));
    }
    if (!ok) {
        _Error("Direct Sound sample start play failed\n");
        releaseSlot(&s);
        return 0;
    }
    s.start = s.looping ? 2 : 1;
    d->driverSample = index + 1;
    return index + 1;
}

bool sndDSStop(int32_t driverSample) {
    DSSlot* s = slotOf(driverSample);
    if (!s) return false;
    // Read before the release wipes the slot, and called after it, so the end function finds the
    // slot already free.
    SosDriverFunction end = s->endFunction;
    releaseSlot(s);
    if (end) end(nullptr);
    return true;
}

// A new block replaces any pending rest, so it should follow a request from the service pass,
// which asks when nothing is pending.
bool sndDSContinue(_SOS_SAMPLE* sample) {
    DSSlot* s = slotOf(sample->driverSample);
    if (!s || !s->streaming) return false;
    writeRing(s, static_cast<const uint8_t*>(sample->data), sample->length);
    return true;
}

int32_t sndDSSamplesPlaying() {
    int32_t n = 0;
    for (const DSSlot& s : ds.slots)
        if (s.buffer && s.playing) ++n;
    return n;
}

bool sndDSVolume(int32_t driverSample, int32_t volume) {
    DSSlot* s = slotOf(driverSample);
    if (!s) return false;
    double v = 0;
    // Type and master volumes are factors: type 0.5, volume 32767 and master 1 give 16383. A
    // one-shot that has played out gets 0.
    if (s->playing || s->start) v = ds.types[s->type].scaledVolume * volume * ds.master;
    return mixBufferSetVolume(s->buffer, soundVolumeToDriver(static_cast<int32_t>(v)));
}

bool sndDSPan(int32_t driverSample, uint32_t pan) {
    DSSlot* s = slotOf(driverSample);
    if (!s) return false;
    // 3D buffers are placed, not panned.
    return s->is3D || mixBufferSetPan(s->buffer, soundPanToDriver(pan));
}

bool sndDSRate(int32_t driverSample, int32_t hz) {
    DSSlot* s = slotOf(driverSample);
    if (!s) return false;
    // Limits the rate to about half and exactly twice 11025 Hz; higher pitches all sound at 22050.
    return mixBufferSetFrequency(s->buffer, static_cast<uint32_t>(std::clamp(hz, 5512, 22050)));
}

bool sndDS3DPos(int32_t driverSample, const FixVec* p) {
    DSSlot* s = slotOf(driverSample);
    if (!s) return false;
    // A sample without a 3D buffer has nothing to place, which counts as success.
    if (!s->is3D) return true;
    // The mixer's frame is left-handed with y up: the game's (x, y, z) is its (x, z, y).
    return mix3DSetPosition(s->buffer, p->x / SOUND_UNITS_PER_METRE, p->z / SOUND_UNITS_PER_METRE,
                            p->y / SOUND_UNITS_PER_METRE, true);
}

// Drops the sounds without calling their end functions, unlike sndDSStop.
void sndDSStopAll() {
    for (DSSlot& s : ds.slots) releaseSlot(&s);
}

void sndDSMasterVolume(int32_t volume) {
    ds.master = std::clamp(volume, 0, 0x7FFF) / 32767.0;
}

void sndDSTypeVolume(int32_t type, int32_t volume) {
    if (type < 0 || type >= SOUND_TYPES) return;
    SoundTypeParams& t = ds.types[type];
    t.typeVolume = std::clamp(volume, 0, 0x7FFF) / 32767.0;
    // The product is refreshed here and in sndDSTypeParameters, since either factor may change
    // first. Playing sounds follow at their next sndDSVolume call.
    t.scaledVolume = t.typeVolume * t.volumeScale;
}

void sndDSListener(const SoundListener* l) {
    if (!ds.listener) return;
    mixListenerSetPosition(ds.listener, l->position.x / SOUND_UNITS_PER_METRE,
                           l->position.z / SOUND_UNITS_PER_METRE,
                           l->position.y / SOUND_UNITS_PER_METRE, true);
    // A full turn is 2^32 heading units: 0 looks along the game's x, and 1073741824, a quarter
    // turn, along its y, which is the mixer's z.
    double h = l->heading * (2 * std::numbers::pi / 4294967296.0);
    mixListenerSetOrientation(ds.listener, std::cos(h), 0, std::sin(h), 0, 1, 0, true);
}

void sndDSTypeParameters(const SoundTweakRow* table) {
    for (int type = 1; type < SOUND_TYPES; ++type) {
        SoundTypeParams& t = ds.types[type];
        t.volumeScale = table[type].volumeScale;
        t.scaledVolume = t.typeVolume * t.volumeScale;
    }
}

void sndDSService() {
    if (ds.failed || !ds.device) return;
    // Position and orientation changes made as deferred take effect together here, so without this
    // pass the listener would stay where it was.
    mixListenerCommitDeferred(ds.listener);
    for (int i = 0; i < SOUND_SLOTS; ++i) {
        DSSlot* s = &ds.slots[i];
        if (!s->buffer) continue;
        if (s->start) {
            bool ok = mixBufferPlay(s->buffer, s->start == 2);
            s->start = 0;
            if (!ok) {
                releaseSlot(s);
                continue;
            }
            s->playing = true;
        } else if (s->playing && s->streaming) {
            uint32_t play = 0;
            if (!mixBufferGetCurrentPosition(s->buffer, &play, nullptr)) {
                _Error("Could not obtain Direct Sound sample cursor position\n");
                if (!mixBufferIsPlaying(s->buffer)) releaseSlot(s);
                continue;
            }
            // Handles the wrap: in a ring of 1000 bytes, moving from 900 to 100 means 200 were
            // played. A full lap would read as 0, so passes must come more often than the ring
            // takes to play.
            uint32_t played = (play + s->ringSize - s->lastPlay) % s->ringSize;
            s->lastPlay = play;
            s->free = std::min(s->free + played, s->ringSize);
            // The rest of the last block goes in before new data is requested, which keeps the
            // stream in order.
            if (s->pending) {
                writeRing(s, s->pendingData, s->pendingLength);
            } else if (s->free < s->ringSize) {
                // Data is still queued ahead: ask for the next block. The stream function may
                // end the sample, which releases this slot.
                s->copy.data = nullptr;
                s->copy.length = 0;
                // Lets the stream function hand this description back to sosDIGISampleContinue. If
                // it supplies nothing, the free count grows to the full ring and the branch below
                // ends the sample.
                s->copy.driverSample = i + 1;
                if (s->streamFunction) s->streamFunction(&s->copy);
            } else {
                sndDSStop(i + 1);
            }
        } else if (s->playing && !s->looping && !mixBufferIsPlaying(s->buffer)) {
            // A one-shot has played out; its buffer waits for reuse.
            s->playing = false;
            if (s->endFunction) s->endFunction(nullptr);
        }
    }
}

// Leaves is3D untouched when the slot is empty; callers that don't need it may pass null.
bool sndDSSlotInUse(int32_t driverSample, bool* is3D) {
    DSSlot* s = slotOf(driverSample);
    if (s && is3D) *is3D = s->is3D;
    return s != nullptr;
}
