// The 16-bit 3D driver's source slots: finding a slot (with the clean-up of finished and old
// effect sources), loading data, streaming through the ring, stopping and deleting.
#include "sound/sound_local.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Crash and effect sources older than this (about 5 s) make way for new ones.
constexpr uint32_t kEffectMaxAgeTicks = 150;
// SampleCreate tests this before it adds the new source, so four present are left alone and the
// thinning starts at five.
constexpr int kMaxEffectSources = 4;
// Samples of the ramp that ends a stream, from its last value to silence.
constexpr int kStreamPadSamples = 1280;

bool isEffectType(int32_t t) {
    return t == SOUND_TYPE_CRASH || t == SOUND_TYPE_EFFECT;
}

} // namespace

const sndSource* sndDriverA3D::Slot(int32_t driverSample) const {
    if (driverSample < 1 || driverSample > SOUND_SLOTS) return nullptr;
    return slots_[driverSample - 1];
}

// Gives back a slot only if it also holds a device source, so callers can use s->source without a
// test of their own.
sndSource* sndDriverA3D::source(int32_t driverSample, const char* where) {
    if (driverSample < 1 || driverSample > SOUND_SLOTS) {
        _Error("Error - Invalid sample handle in %s()\n", where);
        return nullptr;
    }
    sndSource* s = slots_[driverSample - 1];
    if (!s || !s->source) _Error("Error - Invalid sound source pntr in %s()\n", where);
    return s && s->source ? s : nullptr;
}

// Takes the array index, not the handle. SampleCreate and DestroyAll already hold the lock when
// they call this, so the lock has to allow nesting. The end function is not called, and the sample
// data and description are left to their owners.
void sndDriverA3D::deleteSlot(int index) {
    sndSource* s = slots_[index];
    if (!s) return;
    SoundMainThreadLock lock;
    if (s->source) {
        if (s->playing) spatialSourceStop(s->source);
        spatialSourceRelease(s->source);
    }
    delete s;
    slots_[index] = nullptr;
}

// Leaves playing set: playing means started at some time, and stopped tells that it was halted
// since. The end function comes last and s is not used after it, so the callback may destroy the
// slot.
void sndDriverA3D::stopSource(sndSource* s, bool callEnd) {
    spatialSourceStop(s->source);
    s->stopped = true;
    s->stateDirty = true;
    if (callEnd && s->endFunction) s->endFunction(s->description);
}

// A stream must play looped as well, because its data goes round and round in the ring. The flags
// change only once the device has accepted the play call.
bool sndDriverA3D::startSource(sndSource* s) {
    if (soundHostIsMainThread())
        DebugPrintf("sndDriverA3D::SampleStart() called from the foreground thread\n");
    bool looped = s->loop || s->streaming;
    if (looped) {
        spatialSourceRewind(s->source);
        // Goes with the rewind. With an old position left here, serviceStream would count bytes
        // that were never played.
        s->lastWave = 0;
    }
    if (!spatialSourcePlay(s->source, looped)) return false;
    s->playing = true;
    s->stopped = false;
    s->stateDirty = true;
    return true;
}

// Tries in turn a resident source with the same data, a clean-up, a free slot, and for crashes and
// effects the oldest young one's slot. Returns the handle, also stored in the sample and its
// description, or 0 on failure. The lock is held throughout because slots may be deleted on the
// way.
int32_t sndDriverA3D::SampleCreate(SoundSample* sample) {
    if (!device_ || !sample) return 0;
    SoundMainThreadLock lock;
    _SOS_SAMPLE* d = sample->description;
    const int32_t type = sample->sampleType;
    // A resident source of the same data is used again.
    for (int i = 0; i < SOUND_SLOTS; ++i) {
        sndSource* s = slots_[i];
        if (s && s->resident && s->data == d->data && s->length == d->length &&
            s->rate == d->sampleRate && s->bits == d->bitsPerSample) {
            // Back to the not-started state, but loaded stays set, so SampleLoadData returns at
            // once without copying the data again. The callbacks and description now belong to the
            // new request.
            s->playing = s->stopped = false;
            s->stateDirty = true;
            s->description = d;
            s->endFunction = d->endFunction;
            s->streamFunction = d->streamFunction;
            sample->driverSample = d->driverSample = i + 1;
            return i + 1;
        }
    }
    // Clean up: played-out one-shots, and crash and effect sources past their age; of the
    // younger ones the oldest may be taken over.
    const uint32_t now = soundHostTickCount();
    int victim = -1;
    uint32_t victimAge = 0;
    for (int i = SOUND_SLOTS - 1; i >= 0; --i) {
        sndSource* s = slots_[i];
        if (!s) continue;
        // A source not started yet has not "played out".
        bool playedOut = s->playing && !s->loop && !s->resident && !s->streaming &&
                         !spatialSourceIsPlaying(s->source);
        // A finished voice source is spared unless the new sample is a voice too.
        if (playedOut && !(s->type == SOUND_TYPE_VOICE && type != SOUND_TYPE_VOICE)) {
            deleteSlot(i);
            continue;
        }
        if (isEffectType(s->type) && !s->resident) {
            // Unsigned subtraction gives the right age even after the tick counter wraps: now 5
            // and created 0xFFFFFFFB make 10.
            uint32_t age = now - s->createdTick;
            if (age > kEffectMaxAgeTicks) {
                deleteSlot(i);
                continue;
            }
            // Only a greater age replaces the choice, so among equals the highest slot wins, as
            // the loop runs downwards.
            if (victim < 0 || age > victimAge) {
                victim = i;
                victimAge = age;
            }
        }
    }
    // Too many crash and effect sources: keep the newest of each kind.
    int effects = 0, newest[2] = {-1, -1};
    // Resident sources add to the count but are never picked as newest nor deleted below. The
    // signed difference orders the ticks correctly across a wrap.
    for (int i = 0; i < SOUND_SLOTS; ++i) {
        sndSource* s = slots_[i];
        if (!s || !isEffectType(s->type)) continue;
        ++effects;
        int k = s->type == SOUND_TYPE_CRASH ? 0 : 1;
        if (!s->resident &&
            (newest[k] < 0 ||
             static_cast<int32_t>(s->createdTick - slots_[newest[k]]->createdTick) > 0))
            newest[k] = i;
    }
    // With five non-resident sources, three crashes and two effects, the newest crash and the
    // newest effect stay and three slots come free.
    if (effects > kMaxEffectSources) {
        for (int i = 0; i < SOUND_SLOTS; ++i) {
            sndSource* s = slots_[i];
            if (s && isEffectType(s->type) && !s->resident && i != newest[0] && i != newest[1])
                deleteSlot(i);
        }
    }
    int index = -1;
    for (int i = 0; i < SOUND_SLOTS && index < 0; ++i)
        if (!slots_[i]) index = i;
    // Only a crash or effect may push out another one; for other types a full table is an error.
    // The slot is tested again because the thinning above may have deleted the victim.
    if (index < 0 && isEffectType(type) && victim >= 0 && slots_[victim]) {
        deleteSlot(victim);
        index = victim;
    }
    if (index < 0) {
        _Error("Sound source table full in SampleCreate()\n");
        return 0;
    }
    // The type indexes types_ further down, so it has to be in range before a source is built.
    if (type < 0 || type >= SOUND_TYPES) {
        _Error("Error - Invalid sound sample type in SampleCreate()\n");
        return 0;
    }
    auto* s = new (std::nothrow) sndSource;
    if (!s) {
        _Error("sndSource constructor mem allocation failed in SampleCreate()\n");
        return 0;
    }
    s->type = type;
    s->is3D = sample->is3D != 0;
    s->loop = (d->flags & SOS_FLAG_LOOP) != 0;
    s->resident = (d->flags & SOS_FLAG_RESIDENT) != 0;
    s->streaming = d->streamFunction != nullptr;
    s->data = static_cast<const uint8_t*>(d->data);
    s->length = d->length;
    s->rate = d->sampleRate;
    s->bits = d->bitsPerSample;
    // Silence is 128 in unsigned 8-bit data and 0 in signed 16-bit data. A stream that opens with
    // a silent block therefore ramps from silence and makes no click.
    s->lastSample = s->bits == 8 ? 128 : 0;
    s->createdTick = now;
    s->streamFunction = d->streamFunction;
    s->endFunction = d->endFunction;
    s->description = d;
    uint32_t flags = (s->is3D ? SPATIAL_SOURCE_3D : 0) | (s->streaming ? SPATIAL_SOURCE_STREAM : 0);
    s->source = spatialSourceCreate(device_, flags);
    if (!s->source) {
        _Error("Error - Invalid A3D sound source pntr in SampleCreate()\n");
        delete s;
        return 0;
    }
    s->created = true;
    if (s->is3D) {
        const SoundTypeParams& t = types_[type];
        spatialSourceSetOrientation(s->source, 0, 0, 1);
        spatialSourceSetRolloff(s->source, t.fixed3D);
        spatialSourceSetMinMaxDistance(s->source, sample->minDistance / SOUND_UNITS_PER_METRE,
                                       sample->maxDistance / SOUND_UNITS_PER_METRE);
        // The tweak row's parameters: a scale of the distances, and of the reflections.
        if (t.param3D[0] > 0) spatialSourceSetDistanceScale(s->source, t.param3D[0]);
        if (t.param3D[1] > 1e-6) spatialSourceSetReflectionScale(s->source, t.param3D[1]);
    }
    // The slot is filled only now, so the failures above can simply delete s and leave the table
    // as it was.
    slots_[index] = s;
    sample->driverSample = d->driverSample = index + 1;
    return index + 1;
}

// Any failure past the lookup destroys the slot, so after false the handle is no longer valid. A
// rate of 0 in the sample means the driver's own rate.
bool sndDriverA3D::SampleLoadData(int32_t driverSample) {
    sndSource* s = source(driverSample, "SampleLoadData");
    if (!s) return false;
    if (s->resident && s->loaded) return true;
    bool ok = spatialSourceSetWaveFormat(s->source, s->rate ? s->rate : rate_, s->bits, 1);
    if (!ok) _Error("Error - SetWaveFormat() failed in SampleLoadData()\n");
    // A stream gets a ring of fixed size that writeStream fills bit by bit; other samples get a
    // buffer of exactly their length.
    uint32_t size = s->streaming ? SOUND_STREAM_RING : s->length;
    ok = ok && spatialSourceAllocateData(s->source, size);
    if (ok && s->streaming) {
        s->bufferSize = size;
        s->writeCursor = 0;
        s->bytesLoaded = s->bytesPlayed = 0;
        writeStream(s, s->data, s->length, s->data == nullptr);
    } else if (ok) {
        s->bufferSize = size;
        void *a = nullptr, *b = nullptr;
        uint32_t na = 0, nb = 0;
        // The lock starts at 0 and covers the whole buffer, so the first piece must take all the
        // data. If it is shorter than the length, the load counts as failed.
        bool locked = s->data && spatialSourceLock(s->source, 0, size, &a, &na, &b, &nb);
        if (locked) {
            std::memcpy(a, s->data, na);
            if (!spatialSourceUnlock(s->source, a, na, b, nb))
                _Error("Error - Unlock() failed in loadSndSampleData()\n");
        }
        if (!locked || na != s->length) {
            _Error("Error - sound sample data not completely loaded in SampleLoadData()\n");
            _Error("Error - loadSndSampleData() failed in SampleLoadData()\n");
            ok = false;
        }
    }
    if (!ok) {
        SampleDestroy(driverSample);
        return false;
    }
    s->loaded = true;
    return true;
}

bool sndDriverA3D::SampleStart(int32_t driverSample) {
    sndSource* s = source(driverSample, "SampleStart");
    return s && startSource(s);
}

// Writes as much of a block into the ring as there is room for; the rest waits. A block
// without data ends the stream: a ramp from the last sample to silence, then silence.
void sndDriverA3D::writeStream(sndSource* s, const uint8_t* data, uint32_t length, bool silence) {
    // The play position can run past the last byte written; the minimum then makes queued 0
    // instead of a huge unsigned number.
    uint64_t queued = s->bytesLoaded - std::min(s->bytesPlayed, s->bytesLoaded);
    // In a ring of 16000 bytes with 20000 loaded and 10000 played, 10000 are still queued and 6000
    // may be written without overwriting unheard data.
    uint32_t room =
        s->bufferSize - static_cast<uint32_t>(std::min<uint64_t>(queued, s->bufferSize));
    uint32_t bytesPerSample = s->bits == 8 ? 1 : 2;
    // Whole samples only: 16-bit data with room for 701 bytes writes 700.
    uint32_t n = std::min(length, room) / bytesPerSample * bytesPerSample;
    // serviceStream passes these same fields in as arguments; they arrive by value, so clearing
    // them first loses nothing.
    s->remainder = nullptr;
    s->remainderLength = 0;
    s->remainderSilence = false;
    if (n < length) {
        // Points into the caller's block and copies nothing, so the block must stay in memory
        // until the rest has been written.
        s->remainder = silence ? nullptr : data + n;
        s->remainderLength = length - n;
        s->remainderSilence = silence;
    }
    // The ring is full. The entire block is already noted as remainder and serviceStream tries
    // again.
    if (n == 0) return;
    void* piece[2] = {nullptr, nullptr};
    uint32_t pieceBytes[2] = {0, 0};
    if (!spatialSourceLock(s->source, s->writeCursor, n, &piece[0], &pieceBytes[0], &piece[1],
                           &pieceBytes[1]))
        return;
    const int32_t quiet = s->bits == 8 ? 128 : 0;
    uint32_t done = 0;
    // The locked part comes in two pieces where it wraps: 3000 bytes from position 15000 of a
    // 16000 ring are 1000 and then 2000. The index i starts again in each piece, while done runs
    // on through the source data.
    for (int p = 0; p < 2; ++p) {
        auto* out = static_cast<uint8_t*>(piece[p]);
        for (uint32_t i = 0; i < pieceBytes[p]; i += bytesPerSample, done += bytesPerSample) {
            int32_t v;
            if (!silence) {
                v = s->bits == 8 ? data[done]
                                 : static_cast<int16_t>(data[done] | (data[done + 1] << 8));
                // Remembered for each sample, since the stream may end after any block and the
                // ramp has to start from the last value written.
                s->lastSample = v;
                s->padding = false;
            } else {
                // Straight down to silence over the pad; it stays there.
                if (!s->padding) {
                    // The ramp's start and progress live in the source, so a ramp cut short by a
                    // full ring goes on in the next call. Real data clears the flag, and a later
                    // silence begins a new ramp.
                    s->padding = true;
                    s->padFrom = s->lastSample;
                    s->padDone = 0;
                }
                // Counted before use and held at the pad length. From 12800 in 16-bit data the
                // first value is 12790, the 640th is 6400, and from the 1280th on it is 0.
                if (s->padDone < kStreamPadSamples) ++s->padDone;
                v = quiet +
                    (s->padFrom - quiet) * (kStreamPadSamples - s->padDone) / kStreamPadSamples;
                s->lastSample = v;
            }
            if (s->bits == 8) {
                out[i] = static_cast<uint8_t>(v);
            } else {
                out[i] = static_cast<uint8_t>(v & 0xFF);
                out[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
            }
        }
    }
    if (!spatialSourceUnlock(s->source, piece[0], pieceBytes[0], piece[1], pieceBytes[1]))
        _Error("Error - Unlock() failed in padSndSampleData()\n");
    // The cursor wraps with the ring, while bytesLoaded is a running total that serviceStream
    // compares with bytesPlayed.
    s->writeCursor = (s->writeCursor + n) % s->bufferSize;
    s->bytesLoaded += n;
}

// Hands the next block to a running stream, as the stream function does from within serviceStream.
// A null data pointer starts the closing ramp. A remainder still waiting would be dropped, which
// is why serviceStream asks for a block only when there is none. A null sample becomes handle 0
// and fails in source().
bool sndDriverA3D::SampleContinue(_SOS_SAMPLE* sample) {
    sndSource* s = source(sample ? sample->driverSample : 0, "SampleContinue");
    if (!s || !s->streaming) return false;
    s->data = static_cast<const uint8_t*>(sample->data);
    s->length = sample->length;
    writeStream(s, s->data, s->length, s->data == nullptr);
    return true;
}

void sndDriverA3D::serviceStream(sndSource* s) {
    uint32_t wave = 0;
    spatialSourceGetWavePosition(s->source, &wave);
    // Distance moved since the last call, across the ring's end too: from 15000 to 1000 in a 16000
    // ring is 2000. A full lap looks like no movement, so this must run at least once per lap.
    uint32_t played = (wave + s->bufferSize - s->lastWave) % s->bufferSize;
    s->lastWave = wave;
    s->bytesPlayed += played;
    // The rest of the old block goes before any new one, otherwise the sound would come out of
    // order.
    if (s->remainderLength > 0) {
        writeStream(s, s->remainder, s->remainderLength, s->remainderSilence);
    } else if (s->bytesPlayed < s->bytesLoaded) {
        // The stream function hands over the next block (and continues) or ends the sample,
        // which deletes this source. Without a new block nothing more is written.
        if (s->streamFunction) {
            // Cleared first, so that a callback that supplies nothing does not leave the previous
            // block in the description.
            s->description->data = nullptr;
            s->description->length = 0;
            s->streamFunction(s->description);
        }
    } else {
        // Everything written has been played, so the stream ends here and its owner hears of it
        // through the end function.
        stopSource(s, true);
    }
}

// The slot and its loaded data stay, so the sample can be started again; SampleDestroy is what
// frees them.
bool sndDriverA3D::SampleStop(int32_t driverSample) {
    sndSource* s = source(driverSample, "SampleStop");
    if (!s) return false;
    stopSource(s, true);
    return true;
}

bool sndDriverA3D::SampleDestroy(int32_t driverSample) {
    if (!source(driverSample, "SampleDestroy")) return false;
    deleteSlot(driverSample - 1);
    return true;
}

// True while a started, unlooped sample is still sounding on the device. It is false before the
// start, after a stop, once played out, for looped samples and for a bad handle.
bool sndDriverA3D::SampleDone(int32_t driverSample) {
    sndSource* s = source(driverSample, "SampleDone");
    return s && !s->loop && s->playing && !s->stopped && spatialSourceIsPlaying(s->source);
}

// No end functions run here, and the sources keep their slots.
bool sndDriverA3D::StopAll() {
    for (sndSource* s : slots_)
        if (s && s->playing && !s->stopped) stopSource(s, false);
    return true;
}

bool sndDriverA3D::DestroyAll() {
    SoundMainThreadLock lock;
    for (int i = 0; i < SOUND_SLOTS; ++i) deleteSlot(i);
    return true;
}
