// The buffer mixer's 3D buffers and listener, with their deferred settings.
#include "platform/audio/audio_local.h"

#include <cmath>
#include <new>

using namespace audio;

namespace audio {

// Keeps two copies of the 3D settings of each buffer and listener: setters write the pending copy,
// and the current copy is what reaches OpenAL. An immediate call copies pending over current and
// applies it at once; a deferred one only marks the object dirty until mixListenerCommitDeferred.
// The listener hangs off the device's primary buffer, and its roll-off is set on the voices one by
// one, so a listener change runs through the device's buffers again. The setters take the shared
// lock, and the helpers expect it to be held.
MixListener* mixDeviceListener(MixDevice* d) {
    for (MixBuffer* b : d->buffers)
        if ((b->flags & MIX_BUFFER_PRIMARY) && b->listener) return b->listener;
    return nullptr;
}

// Pushes the whole current copy to the voice, never the pending one. Primary and flat buffers
// return at once, so callers can pass every buffer of a device.
void mix3DApply(MixBuffer* b) {
    if (!b->voice || !(b->flags & MIX_BUFFER_3D)) return;
    const Mix3DSettings& s = b->now;
    // The mixer's frame is left-handed: z runs forward, OpenAL's runs backward.
    if (s.mode == MIX_3D_DISABLE)
        b->voice->setPlace(0, 0, 0, true);
    else
        b->voice->setPlace(s.position[0], s.position[1], -s.position[2],
                           s.mode == MIX_3D_HEAD_RELATIVE);
    b->voice->setDistances(s.minimum, s.maximum);
    // The outside volume uses the mixer's hundredths of a decibel: -600 becomes a gain of about
    // 0.5, and -10000 is made exactly 0.
    b->voice->setCone(s.coneInside, s.coneOutside,
                      s.coneOutsideVolume <= -10000 ? 0.0
                                                    : std::pow(10.0, s.coneOutsideVolume / 2000.0));
    // Without a listener the roll-off is 1, the same as a new listener's default.
    MixListener* l = mixDeviceListener(b->device);
    b->voice->setRolloff(l ? l->now.rolloffFactor : 1.0);
}

} // namespace audio

namespace {

bool is3D(MixBuffer* b) {
    return b && b->voice && (b->flags & MIX_BUFFER_3D);
}

// Ends each buffer setter, after the new value has been written to the pending copy.
void settle(MixBuffer* b, bool deferred) {
    if (deferred) {
        b->pendingDirty = true;
        return;
    }
    // The whole structure is copied, so an immediate call also brings in earlier deferred ones:
    // after a deferred position, an immediate minimum distance puts both into effect.
    b->now = b->pending;
    b->pendingDirty = false;
    mix3DApply(b);
}

void applyListener(MixListener* l) {
    const MixListenerSettings& s = l->now;
    // Negating z turns the left-handed frame into OpenAL's, as mix3DApply does for buffers;
    // flipping only one of the two would swap front and back.
    alListener3f(AL_POSITION, static_cast<float>(s.position[0]), static_cast<float>(s.position[1]),
                 static_cast<float>(-s.position[2]));
    // OpenAL takes the forward vector first, then up. The default front of (0, 0, 1) becomes (0,
    // 0, -1), OpenAL's own default direction.
    float v[6] = {static_cast<float>(s.front[0]),  static_cast<float>(s.front[1]),
                  static_cast<float>(-s.front[2]), static_cast<float>(s.top[0]),
                  static_cast<float>(s.top[1]),    static_cast<float>(-s.top[2])};
    alListenerfv(AL_ORIENTATION, v);
    // The listener's roll-off applies to every 3D buffer of the device.
    if (l->primary)
        for (MixBuffer* b : l->primary->device->buffers) mix3DApply(b);
}

// Applying the listener reads only the buffers' current copies, so their deferred changes stay
// deferred.
void settleListener(MixListener* l, bool deferred) {
    if (deferred) {
        l->pendingDirty = true;
        return;
    }
    l->now = l->pending;
    l->pendingDirty = false;
    applyListener(l);
}

} // namespace

bool mix3DSetMode(MixBuffer* b, MixMode3D mode, bool deferred) {
    if (!is3D(b)) return false;
    Guard g(mutex());
    record("mix3DSetMode", b->id, mode, deferred);
    b->pending.mode = mode;
    settle(b, deferred);
    return true;
}

bool mix3DSetConeAngles(MixBuffer* b, uint32_t inside, uint32_t outside, bool deferred) {
    // Whole degrees from 0 to 360, with the inner cone no wider than the outer. Equal angles are
    // accepted.
    if (!is3D(b) || inside > 360 || outside > 360 || inside > outside) return false;
    Guard g(mutex());
    record("mix3DSetConeAngles", b->id, inside, outside, deferred);
    b->pending.coneInside = inside;
    b->pending.coneOutside = outside;
    settle(b, deferred);
    return true;
}

bool mix3DSetConeOutsideVolume(MixBuffer* b, int32_t hundredthsDb, bool deferred) {
    if (!is3D(b) || hundredthsDb > 0 || hundredthsDb < -10000) return false;
    Guard g(mutex());
    record("mix3DSetConeOutsideVolume", b->id, hundredthsDb, deferred);
    b->pending.coneOutsideVolume = hundredthsDb;
    settle(b, deferred);
    return true;
}

bool mix3DSetMinDistance(MixBuffer* b, double metres, bool deferred) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances.
    if (!is3D(b) || !(metres > 0)) return false;
    Guard g(mutex());
    record("mix3DSetMinDistance", b->id, metres, deferred);
    b->pending.minimum = metres;
    settle(b, deferred);
    return true;
}

bool mix3DSetMaxDistance(MixBuffer* b, double metres, bool deferred) {
    if (!is3D(b) || !(metres > 0)) return false;
    Guard g(mutex());
    record("mix3DSetMaxDistance", b->id, metres, deferred);
    b->pending.maximum = metres;
    settle(b, deferred);
    return true;
}

bool mix3DSetPosition(MixBuffer* b, double x, double y, double z, bool deferred) {
    if (!is3D(b)) return false;
    Guard g(mutex());
    // The position fills all three logged values, so the deferred flag is not logged here.
    record("mix3DSetPosition", b->id, x, y, z);
    b->pending.position[0] = x;
    b->pending.position[1] = y;
    b->pending.position[2] = z;
    settle(b, deferred);
    return true;
}

// Needs a primary buffer created with the 3D flag. Repeated calls return the same listener without
// counting references, so a single mixListenerRelease ends it for every holder.
MixListener* mixListenerGet(MixBuffer* primary) {
    if (!primary || !(primary->flags & MIX_BUFFER_PRIMARY) || !(primary->flags & MIX_BUFFER_3D))
        return nullptr;
    Guard g(mutex());
    if (failing("mixListenerGet")) return nullptr;
    if (!primary->listener) {
        auto* l = new (std::nothrow) MixListener;
        if (!l) return nullptr;
        l->id = nextObjectId();
        l->primary = primary;
        primary->listener = l;
        // Both links must be in place first: the listener reaches the buffers through its primary,
        // and mix3DApply finds the roll-off through the primary's listener. This sets OpenAL's
        // listener to the defaults straight away.
        applyListener(l);
    }
    record("mixListenerGet", primary->listener->id);
    return primary->listener;
}

void mixListenerRelease(MixListener* l) {
    if (!l) return;
    Guard g(mutex());
    record("mixListenerRelease", l->id);
    // Clears the link so that mixDeviceListener cannot return freed memory. The primary may
    // already be gone, in which case destroyBuffer has nulled it.
    if (l->primary) l->primary->listener = nullptr;
    delete l;
}

bool mixListenerSetDistanceFactor(MixListener* l, double factor, bool deferred) {
    if (!l || !(factor > 0)) return false;
    Guard g(mutex());
    record("mixListenerSetDistanceFactor", l->id, factor, deferred);
    l->pending.distanceFactor = factor;
    settleListener(l, deferred);
    return true;
}

bool mixListenerSetDopplerFactor(MixListener* l, double factor, bool deferred) {
    if (!l || factor < 0 || factor > 10) return false;
    Guard g(mutex());
    record("mixListenerSetDopplerFactor", l->id, factor, deferred);
    l->pending.dopplerFactor = factor;
    settleListener(l, deferred);
    return true;
}

bool mixListenerSetRolloffFactor(MixListener* l, double factor, bool deferred) {
    if (!l || factor < 0 || factor > 10) return false;
    Guard g(mutex());
    record("mixListenerSetRolloffFactor", l->id, factor, deferred);
    // The factor is an exponent on the mixer's voices: at twice the minimum distance, 1 gives a
    // gain of 0.5, 2 gives 0.25, and 0 removes the fall-off.
    l->pending.rolloffFactor = factor;
    settleListener(l, deferred);
    return true;
}

bool mixListenerSetPosition(MixListener* l, double x, double y, double z, bool deferred) {
    if (!l) return false;
    Guard g(mutex());
    record("mixListenerSetPosition", l->id, x, y, z);
    l->pending.position[0] = x;
    l->pending.position[1] = y;
    l->pending.position[2] = z;
    settleListener(l, deferred);
    return true;
}

bool mixListenerSetOrientation(MixListener* l, double fx, double fy, double fz, double tx,
                               double ty, double tz, bool deferred) {
    if (!l) return false;
    Guard g(mutex());
    // Only the front vector fits in the log; the top vector is stored but not recorded.
    record("mixListenerSetOrientation", l->id, fx, fy, fz);
    // Stored in the mixer's own frame; applyListener flips z on the way out.
    double f[3] = {fx, fy, fz}, t[3] = {tx, ty, tz};
    for (int i = 0; i < 3; ++i) {
        l->pending.front[i] = f[i];
        l->pending.top[i] = t[i];
    }
    settleListener(l, deferred);
    return true;
}

bool mixListenerCommitDeferred(MixListener* l) {
    if (!l) return false;
    Guard g(mutex());
    record("mixListenerCommitDeferred", l->id);
    // The listener goes first, so buffers settled below pick up the new roll-off.
    if (l->pendingDirty) settleListener(l, false);
    // Only dirty buffers are copied. Once the primary has been destroyed there is no way to the
    // device, and just the listener's own settings are committed.
    if (l->primary)
        for (MixBuffer* b : l->primary->device->buffers)
            if (b->pendingDirty) settle(b, false);
    return true;
}
