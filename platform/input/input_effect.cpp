// Force effects: conditions (spring, damper, inertia) and a constant force on one axis,
// played through SDL's haptic API or, for simulated force axes, only recorded.
#include "platform/input/input_local.h"

namespace {

// The flag is only ever set, never cleared, so one flag can gather the outcome of several calls.
// The caller starts it as false.
int32_t limit(int32_t v, int32_t low, int32_t high, bool* truncated) {
    if (v < low) {
        *truncated = true;
        return low;
    }
    if (v > high) {
        *truncated = true;
        return high;
    }
    return v;
}

// The parameters a device can take; truncated tells whether any was limited.
InputEffectParams limited(const InputEffectParams& p, bool* truncated) {
    const int32_t f = INPUT_FULL_SCALE;
    InputEffectParams q;
    q.offset = limit(p.offset, -f, f, truncated);
    q.positiveCoefficient = limit(p.positiveCoefficient, -f, f, truncated);
    q.negativeCoefficient = limit(p.negativeCoefficient, -f, f, truncated);
    q.magnitude = limit(p.magnitude, -f, f, truncated);
    // Gain alone has no negative side, so -500 becomes 0 and counts as truncated.
    q.gain = limit(p.gain, 0, f, truncated);
    return q;
}

// Full scale and the effect's gain to SDL's 16-bit levels.
Sint16 level16(int32_t v, int32_t gain) {
    // Applies the gain first, then rescales to 32767, dropping fractions at each division. A value
    // of 5000 at gain 5000 becomes 2500, then 8191. Inputs must already be limited: full scale at
    // full gain gives exactly 32767, the largest level that fits.
    return static_cast<Sint16>(static_cast<int64_t>(v) * gain / INPUT_FULL_SCALE * 32767 /
                               INPUT_FULL_SCALE);
}

// These type values are also SDL's feature bits, which lets inputEffectCreate test them against
// SDL_HapticQuery.
Uint16 conditionType(InputEffectKind kind) {
    switch (kind) {
    case INPUT_EFFECT_SPRING: return SDL_HAPTIC_SPRING;
    case INPUT_EFFECT_DAMPER: return SDL_HAPTIC_DAMPER;
    case INPUT_EFFECT_INERTIA: return SDL_HAPTIC_INERTIA;
    default: return SDL_HAPTIC_CONSTANT;
    }
}

SDL_HapticEffect hapticEffect(const InputEffect& e) {
    SDL_HapticEffect h;
    // Whatever is not set below stays zero, including delay, trigger button, envelope and dead
    // band.
    SDL_memset(&h, 0, sizeof h);
    int axes = SDL_HapticNumAxes(e.device->haptic);
    // SDL's direction and condition arrays have three entries, so the index must stay below 3 as
    // well as below the device's axis count. Any other slot falls back to index 0.
    int axis = e.slot < axes && e.slot < 3 ? e.slot : 0;
    const InputEffectParams& p = e.params;
    if (e.kind == INPUT_EFFECT_CONSTANT) {
        h.type = SDL_HAPTIC_CONSTANT;
        h.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        h.constant.direction.dir[axis] = 1;
        h.constant.length = SDL_HAPTIC_INFINITY;
        h.constant.level = level16(p.magnitude, p.gain);
    } else {
        h.type = conditionType(e.kind);
        h.condition.direction.type = SDL_HAPTIC_CARTESIAN;
        h.condition.direction.dir[axis] = 1;
        h.condition.length = SDL_HAPTIC_INFINITY;
        // Saturation caps the force on each side. The zero left by the clearing would allow none,
        // so it is opened fully and the coefficients alone set the strength.
        h.condition.right_sat[axis] = 0xFFFF;
        h.condition.left_sat[axis] = 0xFFFF;
        h.condition.right_coeff[axis] = level16(p.positiveCoefficient, p.gain);
        h.condition.left_coeff[axis] = level16(p.negativeCoefficient, p.gain);
        // The offset is a position, not a force, so the effect's gain must not move it. Passing
        // full scale as the gain leaves only the unit change: 5000 becomes 16383.
        h.condition.center[axis] = level16(p.offset, INPUT_FULL_SCALE);
    }
    return h;
}

// Create and set-parameters pass the values as the caller gave them, before limiting, so a
// recording shows the request and the result shows the truncation. Gain is not among the four
// recorded values.
void recordEffect(const char* name, const InputEffect& e, const InputEffectParams& asked,
                  InputResult r) {
    const InputEffectParams& p = asked;
    input::record(name, e.device, e.slot, e.kind,
                  {p.offset, p.positiveCoefficient, p.negativeCoefficient, p.magnitude}, r);
}

} // namespace

InputResult inputEffectCreate(InputDevice* device, InputEffectKind kind, int32_t slot,
                              const InputEffectParams& params, InputEffect** out) {
    if (!device || !out || kind < INPUT_EFFECT_SPRING || kind > INPUT_EFFECT_CONSTANT)
        return INPUT_INVALID_PARAM;
    *out = nullptr;
    // A local effect gives the recorder something to describe even when creation fails. Its id of
    // -1 remains for simulated devices, and it starts as not playing.
    InputEffect probe{device, kind, slot, params, -1, false};
    InputResult r = INPUT_OK;
    bool truncated = false;
    // Nothing to do in this branch, as r already holds the requested failure. The branches after
    // it run from slot support to acquisition to the device itself.
    if (input::failing("inputEffectCreate", &r)) {
    } else if (slot < 0 || slot >= INPUT_STATE_AXES || !((device->forceSlots >> slot) & 1)) {
        r = INPUT_UNSUPPORTED;
    } else if (!device->acquired) {
        r = INPUT_NOT_EXCLUSIVE_ACQUIRED;
    } else {
        probe.params = limited(params, &truncated);
        if (device->haptic) {
            SDL_HapticEffect h = hapticEffect(probe);
            // Asking for support first separates an effect type the device cannot play from one it
            // has no room for.
            if (!(SDL_HapticQuery(device->haptic) & h.type))
                r = INPUT_UNSUPPORTED;
            else if ((probe.hapticId = SDL_HapticNewEffect(device->haptic, &h)) < 0)
                r = INPUT_DEVICE_FULL;
        }
    }
    // The lasting copy is made only once the device has accepted the effect; on failure the
    // caller's pointer stays null.
    if (r == INPUT_OK) {
        *out = new InputEffect(probe);
        device->effects++;
        // Set after the success test, because INPUT_TRUNCATED also means success but does not
        // equal INPUT_OK.
        if (truncated) r = INPUT_TRUNCATED;
    }
    recordEffect("inputEffectCreate", probe, params, r);
    return r;
}

InputResult inputEffectSetParams(InputEffect* effect, const InputEffectParams& params,
                                 bool restart) {
    if (!effect) return INPUT_INVALID_PARAM;
    InputResult r = INPUT_OK;
    bool truncated = false;
    if (!input::failing("inputEffectSetParams", &r)) {
        InputEffectParams q = limited(params, &truncated);
        InputDevice* d = effect->device;
        // Parameters are left untouched when the device is not held.
        if (d->lost || !d->acquired) {
            r = INPUT_NOT_EXCLUSIVE_ACQUIRED;
        } else {
            // Stored in limited form before hapticEffect runs, since that reads them from the
            // effect.
            effect->params = q;
            if (d->haptic) {
                SDL_HapticEffect h = hapticEffect(*effect);
                // Without restart a playing effect is updated in place.
                if (restart && effect->playing) SDL_HapticStopEffect(d->haptic, effect->hapticId);
                if (SDL_HapticUpdateEffect(d->haptic, effect->hapticId, &h) != 0)
                    r = INPUT_GENERIC;
                else if (restart &&
                         SDL_HapticRunEffect(d->haptic, effect->hapticId, SDL_HAPTIC_INFINITY) != 0)
                    r = INPUT_GENERIC;
            }
            // Outside the haptic branch so that simulated effects count as playing too.
            if (r == INPUT_OK && restart) effect->playing = true;
        }
        // Only plain success is refined, so a failure code is never hidden by truncation or
        // restart.
        if (r == INPUT_OK && (restart || truncated))
            r = restart ? (truncated ? INPUT_TRUNCATED_AND_RESTARTED : INPUT_RESTARTED)
                        : INPUT_TRUNCATED;
    }
    recordEffect("inputEffectSetParams", *effect, params, r);
    return r;
}

// Reports the stored flag without asking SDL. Unacquiring or unplugging the device does not change
// it.
bool inputEffectIsPlaying(const InputEffect* effect) {
    return effect && effect->playing;
}

InputResult inputEffectStart(InputEffect* effect) {
    if (!effect) return INPUT_INVALID_PARAM;
    InputResult r = INPUT_OK;
    InputDevice* d = effect->device;
    if (!input::failing("inputEffectStart", &r)) {
        // An unplugging shows here only after an acquire or state read has noticed it, as those
        // are the calls that run checkLost.
        if (d->lost || !d->acquired)
            r = INPUT_NOT_EXCLUSIVE_ACQUIRED;
        else if (d->haptic &&
                 SDL_HapticRunEffect(d->haptic, effect->hapticId, SDL_HAPTIC_INFINITY) != 0)
            r = INPUT_GENERIC;
        if (r == INPUT_OK) effect->playing = true;
    }
    // Start takes no parameters, so the record carries the effect's stored, already limited ones.
    recordEffect("inputEffectStart", *effect, effect->params, r);
    return r;
}

InputResult inputEffectStop(InputEffect* effect) {
    if (!effect) return INPUT_INVALID_PARAM;
    InputResult r = INPUT_OK;
    InputDevice* d = effect->device;
    if (!input::failing("inputEffectStop", &r)) {
        if (d->lost || !d->acquired)
            r = INPUT_NOT_EXCLUSIVE_ACQUIRED;
        else if (d->haptic && SDL_HapticStopEffect(d->haptic, effect->hapticId) != 0)
            r = INPUT_GENERIC;
        // Cleared only on success, so a refused stop leaves the effect reported as playing.
        if (r == INPUT_OK) effect->playing = false;
    }
    recordEffect("inputEffectStop", *effect, effect->params, r);
    return r;
}

// Needs no acquisition and cannot be made to fail by a test. The device must still exist, since
// its handle and effect count are used.
void inputEffectRelease(InputEffect* effect) {
    if (!effect) return;
    InputDevice* d = effect->device;
    if (d->haptic && effect->hapticId >= 0) SDL_HapticDestroyEffect(d->haptic, effect->hapticId);
    d->effects--;
    // Recorded before the delete because the recorder reads the effect's fields.
    recordEffect("inputEffectRelease", *effect, effect->params, INPUT_OK);
    delete effect;
}
