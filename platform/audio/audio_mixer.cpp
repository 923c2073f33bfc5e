// The buffer mixer: the device and its primary and secondary buffers.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace audio;

namespace {

// Creates a reference-counted mixing device with its buffers, and turns volume, pan and frequency
// numbers into gains and a pitch on a buffer's voice. A secondary buffer owns a Voice that holds
// its sample data and plays it; the primary buffer has none, so the calls for locking, position,
// volume, pan and frequency refuse it. The device keeps the output open from mixCreate until its
// last release, which also destroys the buffers still in its list. Public calls take the shared
// lock, and destroyBuffer relies on its caller holding it.
constexpr uint32_t kMaxBufferBytes = 64u << 20;

// Hundredths of a decibel to a linear gain; -10000 is silence.
double attenuationGain(int32_t hundredthsDb) {
    // The cutoff is needed because the power below never reaches zero: -10000 would still give
    // 0.00001.
    if (hundredthsDb <= -10000) return 0.0;
    // Dividing by 2000 combines 100 units per decibel with 20 decibels per tenfold amplitude, so
    // -2000 gives 0.1 and -600 about 0.5. Positive input is held at a gain of 1.
    return std::pow(10.0, std::min(hundredthsDb, 0) / 2000.0);
}

// Pan only ever attenuates the side opposite to it: 600 leaves the right at 1 and brings the left
// to about 0.5, while 0 leaves both at 1.
void applyPan(MixBuffer* b) {
    if (!b->voice) return;
    double left = b->pan > 0 ? attenuationGain(-b->pan) : 1.0;
    double right = b->pan < 0 ? attenuationGain(b->pan) : 1.0;
    b->voice->setPan(left, right);
}

// Ignores the reference count, so callers must have decided that the buffer goes. The device must
// still be alive, as its list is edited here.
void destroyBuffer(MixBuffer* b) {
    auto& v = b->device->buffers;
    // Leaving the list first keeps later walks over the device's buffers off freed memory, and it
    // is also what ends the loop in mixRelease.
    v.erase(std::remove(v.begin(), v.end(), b), v.end());
    // The listener is not owned by the buffer and outlives it until mixListenerRelease; a null
    // primary tells it that there are no buffers left to reach.
    if (b->listener) b->listener->primary = nullptr;
    delete b->voice;
    delete b;
}

} // namespace

MixDevice* mixCreate() {
    Guard g(mutex());
    // A failure asked for by name is tested first, so that path returns without an output
    // reference to give back.
    if (failing("mixCreate") || !outputAcquire()) return nullptr;
    auto* d = new (std::nothrow) MixDevice;
    if (!d) {
        outputRelease();
        return nullptr;
    }
    d->id = nextObjectId();
    record("mixCreate", d->id);
    return d;
}

// Returns the references left, 0 once the device is gone. The last release destroys the remaining
// buffers whatever their own counts, so pointers to them end here too.
int mixRelease(MixDevice* d) {
    if (!d) return 0;
    Guard g(mutex());
    record("mixRelease", d->id);
    if (--d->refs > 0) return d->refs;
    while (!d->buffers.empty()) destroyBuffer(d->buffers.back());
    delete d;
    // Pairs with the acquire in mixCreate, and comes after the voices have been deleted.
    outputRelease();
    return 0;
}

// The level is only stored on the device; the unnamed pointer is ignored.
bool mixSetCooperativeLevel(MixDevice* d, void*, MixCooperativeLevel level) {
    if (!d) return false;
    Guard g(mutex());
    record("mixSetCooperativeLevel", d->id, level);
    d->level = level;
    return true;
}

bool mixGetCaps(MixDevice* d, MixCaps* caps) {
    if (!d || !caps) return false;
    Guard g(mutex());
    record("mixGetCaps", d->id);
    if (failing("mixGetCaps")) return false;
    caps->primary16Bit = true;
    caps->primaryStereo = true;
    return true;
}

MixBuffer* mixCreateBuffer(MixDevice* d, const MixBufferDesc* desc) {
    if (!d || !desc) return nullptr;
    Guard g(mutex());
    // Logged under object 0 because no id exists yet; mixBufferCreated carries the id once
    // creation succeeds.
    record("mixCreateBuffer", 0, desc->flags, desc->bytes, desc->rate);
    if (failing("mixCreateBuffer")) return nullptr;
    bool primary = (desc->flags & MIX_BUFFER_PRIMARY) != 0;
    if (primary) {
        for (MixBuffer* b : d->buffers) {
            if (b->flags & MIX_BUFFER_PRIMARY) {
                // A device has one primary buffer: asking again returns the same object with one
                // more reference, and the rest of the new description is ignored. Each such call
                // needs its own mixBufferRelease.
                ++b->refs;
                return b;
            }
        }
    } else {
        bool flat = !(desc->flags & MIX_BUFFER_3D);
        // Secondary buffers are mono, 8 or 16 bits, at 100 to 100000 Hz. Pan is refused together
        // with 3D, where the voice's position decides the sides.
        if (desc->bytes == 0 || desc->bytes > kMaxBufferBytes || desc->channels != 1 ||
            (desc->bits != 8 && desc->bits != 16) || desc->rate < 100 || desc->rate > 100000 ||
            (!flat && (desc->flags & MIX_BUFFER_PAN)))
            return nullptr;
    }
    auto* b = new (std::nothrow) MixBuffer;
    if (!b) return nullptr;
    b->device = d;
    b->flags = desc->flags;
    b->rate = desc->rate;
    b->bits = desc->bits;
    b->channels = desc->channels;
    if (!primary) {
        b->voice = new (std::nothrow) Voice((desc->flags & MIX_BUFFER_3D) != 0);
        // The tests run in order and stop at the first failure, so a null voice is never called.
        // The buffer is not in the device's list yet, so plain deletes undo everything.
        if (!b->voice || !b->voice->valid() || !b->voice->setFormat(desc->rate, desc->bits) ||
            !b->voice->allocate(desc->bytes)) {
            delete b->voice;
            delete b;
            return nullptr;
        }
        if (desc->flags & MIX_BUFFER_3D) {
            b->voice->setDistanceModel(true);
            b->now.minimum = b->pending.minimum = 1.0;
            // Needs the device pointer set above: the roll-off comes from the device's listener,
            // so a buffer made after the listener starts with its current factor.
            mix3DApply(b);
        }
    }
    b->id = nextObjectId();
    d->buffers.push_back(b);
    record("mixBufferCreated", b->id, desc->flags);
    return b;
}

int mixBufferRelease(MixBuffer* b) {
    if (!b) return 0;
    Guard g(mutex());
    record("mixBufferRelease", b->id);
    if (--b->refs > 0) return b->refs;
    destroyBuffer(b);
    return 0;
}

uint32_t mixBufferFlags(const MixBuffer* b) {
    Guard g(mutex());
    return b ? b->flags : 0;
}

bool mixBufferSetFormat(MixBuffer* b, uint32_t rate, uint32_t bits, uint32_t channels) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferSetFormat", b->id, rate, bits, channels);
    // Only the primary buffer's format can change; the output mixes at its own rate.
    if (!(b->flags & MIX_BUFFER_PRIMARY) || (bits != 8 && bits != 16) ||
        (channels != 1 && channels != 2))
        return false;
    // These values are only remembered; nothing is reconfigured.
    b->rate = rate;
    b->bits = bits;
    b->channels = channels;
    return true;
}

bool mixBufferLock(MixBuffer* b, uint32_t offset, uint32_t bytes, void** first,
                   uint32_t* firstBytes, void** second, uint32_t* secondBytes) {
    if (!b || !b->voice) return false;
    Guard g(mutex());
    record("mixBufferLock", b->id, offset, bytes);
    return lockRing(*b->voice, offset, bytes, first, firstBytes, second, secondBytes);
}

// The voice is left untouched: the pointers are ignored and the sizes only logged.
bool mixBufferUnlock(MixBuffer* b, void*, uint32_t firstBytes, void*, uint32_t secondBytes) {
    if (!b || !b->voice) return false;
    Guard g(mutex());
    record("mixBufferUnlock", b->id, firstBytes, secondBytes);
    return true;
}

bool mixBufferPlay(MixBuffer* b, bool loop) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferPlay", b->id, loop);
    if (failing("mixBufferPlay")) return false;
    if (!b->voice) return loop; // the primary buffer always plays looping
    return b->voice->play(loop);
}

bool mixBufferStop(MixBuffer* b) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferStop", b->id);
    if (b->voice) b->voice->stop();
    return true;
}

bool mixBufferIsPlaying(MixBuffer* b) {
    Guard g(mutex());
    return b && b->voice && b->voice->playing();
}

// Both results are byte offsets, and either pointer may be null. Data from the write offset on has
// not been handed to OpenAL yet, so a streaming caller can still replace it.
bool mixBufferGetCurrentPosition(MixBuffer* b, uint32_t* play, uint32_t* write) {
    if (!b || !b->voice) return false;
    Guard g(mutex());
    if (play) *play = b->voice->position();
    if (write) *write = b->voice->committedPosition();
    return true;
}

bool mixBufferSetCurrentPosition(MixBuffer* b, uint32_t position) {
    if (!b || !b->voice) return false;
    Guard g(mutex());
    record("mixBufferSetCurrentPosition", b->id, position);
    // Offsets run from 0 to size - 1; one equal to the size is refused, not wrapped.
    if (position >= b->voice->size()) return false;
    b->voice->setPosition(position);
    return true;
}

bool mixBufferSetVolume(MixBuffer* b, int32_t hundredthsDb) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferSetVolume", b->id, hundredthsDb);
    // Out-of-range volumes are refused, not clamped, and the buffer must have been created with
    // the volume flag. A refused call leaves the previous volume in force.
    if (!b->voice || !(b->flags & MIX_BUFFER_VOLUME) || hundredthsDb > 0 || hundredthsDb < -10000)
        return false;
    b->volume = hundredthsDb;
    b->voice->setGain(attenuationGain(hundredthsDb));
    return true;
}

bool mixBufferSetPan(MixBuffer* b, int32_t hundredthsDb) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferSetPan", b->id, hundredthsDb);
    if (!b->voice || !(b->flags & MIX_BUFFER_PAN) || hundredthsDb < -10000 || hundredthsDb > 10000)
        return false;
    b->pan = hundredthsDb;
    applyPan(b);
    return true;
}

bool mixBufferSetFrequency(MixBuffer* b, uint32_t hz) {
    if (!b) return false;
    Guard g(mutex());
    record("mixBufferSetFrequency", b->id, hz);
    if (!b->voice || !(b->flags & MIX_BUFFER_FREQUENCY) || (hz != 0 && (hz < 100 || hz > 100000)))
        return false;
    b->frequency = hz;
    // Pitch is relative to the creation rate: 44100 on a 22050 Hz buffer gives 2.0, and 0 returns
    // to the original speed. The rate cannot be zero here, since creation requires at least 100.
    b->voice->setPitch(hz == 0 ? 1.0 : static_cast<double>(hz) / b->rate);
    return true;
}
