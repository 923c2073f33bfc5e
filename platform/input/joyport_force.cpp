// Force feedback on the port's axes: a spring, a damper, an inertia and a constant force per
// force-capable axis, with the device's own centring off while they play.
#include "platform/input/joyport_local.h"

namespace {

// Plays up to four effects on each force-capable axis and keeps their handles in the device's
// effect table. joyportForceBegin switches the device's own centring off, then creates and starts
// the effects; the setters change them in place, pause and resume stop and start them, and
// joyportForceEnd releases them and turns the centring back on. The setters need a successful
// begin and report an error on an empty table entry. They also do nothing while force feedback is
// switched off, which begin and end do not check.
constexpr InputEffectKind kKinds[JOY_EFFECTS] = {INPUT_EFFECT_SPRING, INPUT_EFFECT_DAMPER,
                                                 INPUT_EFFECT_CONSTANT, INPUT_EFFECT_INERTIA};
// Created, downloaded and started in this order.
constexpr JoyEffect kCreateOrder[JOY_EFFECTS] = {JOY_SPRING, JOY_DAMPER, JOY_INERTIA, JOY_FORCE};

// A force value in full-scale units; out-of-range and undefined values stay representable
// so that the device, not the conversion, limits them.
int32_t fullScale(float v) {
    double x = static_cast<double>(v) * INPUT_FULL_SCALE;
    // Only a value that is not a number differs from itself; it becomes no force.
    if (!(x == x)) return 0;
    // Limited before the cast, because converting a double outside the int32_t range is undefined.
    // A value of 1.5 still passes as one and a half times full scale.
    if (x > 2e9) return 2000000000;
    if (x < -2e9) return -2000000000;
    return static_cast<int32_t>(x);
}

bool acceptable(InputResult r) {
    // Besides plain success, the results for a skipped download, a restart or truncated parameters
    // count as done. INPUT_NO_EFFECT is not among them, so the setters report it as a failure.
    return r == INPUT_OK || r == INPUT_DOWNLOAD_SKIPPED || r == INPUT_RESTARTED ||
           r == INPUT_TRUNCATED || r == INPUT_TRUNCATED_AND_RESTARTED;
}

// Unacquires, trying again until the device says it is released.
bool unacquire(InputDevice* dev) {
    for (int attempt = 0; attempt < 5; attempt++) {
        InputResult r = inputDeviceUnacquire(dev);
        // INPUT_NO_EFFECT means there was nothing left to release, and only that ends the loop
        // with success. After a call that did release something, another has to confirm it.
        if (r == INPUT_NO_EFFECT) return true;
        if (!inputSucceeded(r)) return false;
    }
    _Error("Device wouldn't unacquire after 5 tries?\n");
    return false;
}

void releaseEffects(JoyDevice& d, int32_t local) {
    for (InputEffect*& e : d.effect[local]) {
        inputEffectRelease(e);
        // Cleared so that a second release finds nothing to free and the setters can tell that the
        // effect is gone.
        e = nullptr;
    }
}

InputEffectParams condition(float offset, float coefficient) {
    InputEffectParams p{};
    p.offset = fullScale(offset);
    // The same strength on both sides of the offset. Only the spring passes an offset other than
    // 0; the damper and the inertia stay centred.
    p.positiveCoefficient = p.negativeCoefficient = fullScale(coefficient);
    p.gain = INPUT_FULL_SCALE;
    return p;
}

// New parameters for an effect: a playing one takes them in place, as a wheel's driver
// expects (stopping and starting it at every step jerks the wheel); one that was stopped,
// by a pause, starts again with them.
InputResult setEffect(InputEffect* effect, const InputEffectParams& params) {
    return inputEffectSetParams(effect, params, !inputEffectIsPlaying(effect));
}

bool forceCallsOn(void) {
    // Guards the setters, pause and resume. Opening the port keeps forceEnabled, so the switch may
    // be set before joyportBegin.
    return g_joy.open && g_joy.forceEnabled;
}

// The effects of a global axis; null unless the force calls are on and the axis is known.
InputEffect** effectsOf(int32_t axis) {
    if (!forceCallsOn()) return nullptr;
    int32_t local = 0;
    JoyDevice* d = joyDeviceOfAxis(axis, &local);
    return d ? d->effect[local] : nullptr;
}

void eachEffect(bool start) {
    // Both message tables are indexed by the effect's number, so they have to keep the same order
    // as kKinds.
    static const char* const kPause[JOY_EFFECTS] = {
        "Could not pause spring\n", "Could not pause damper\n", "Could not pause force\n",
        "Could not pause inertia\n"};
    static const char* const kResume[JOY_EFFECTS] = {
        "Could not resume spring\n", "Could not resume damper\n", "Could not resume force\n",
        "Could not resume inertia\n"};
    if (!forceCallsOn()) return;
    for (int32_t k = 0; k < g_joy.deviceCount; k++) {
        JoyDevice& d = g_joy.device[k];
        for (int32_t i = 0; i < d.axisCount; i++) {
            for (int32_t e = 0; e < JOY_EFFECTS; e++) {
                if (!d.effect[i][e]) continue;
                InputResult r =
                    start ? inputEffectStart(d.effect[i][e]) : inputEffectStop(d.effect[i][e]);
                // A failure is reported and the loop goes on, so one bad effect does not keep the
                // others from stopping or starting.
                if (!inputSucceeded(r)) _Error("%s", start ? kResume[e] : kPause[e]);
            }
        }
    }
}

} // namespace

const char* joyResultName(InputResult result) {
    switch (result) {
    case INPUT_OK: return "DI_OK";
    case INPUT_NO_EFFECT: return "S_FALSE";
    case INPUT_PENDING: return "E_PENDING";
    case INPUT_UNSUPPORTED: return "DIERR_UNSUPPORTED";
    case INPUT_NO_INTERFACE: return "DIERR_NOINTERFACE";
    case INPUT_GENERIC: return "DIERR_GENERIC";
    case INPUT_NO_AGGREGATION: return "DIERR_NOAGGREGATION";
    case INPUT_DEVICE_NOT_REGISTERED: return "DIERR_DEVICENOTREG";
    case INPUT_INSUFFICIENT_PRIVILEGES: return "DIERR_INSUFFICIENTPRIVS";
    case INPUT_DEVICE_FULL: return "DIERR_DEVICEFULL";
    case INPUT_MORE_DATA: return "DIERR_MOREDATA";
    case INPUT_NOT_DOWNLOADED: return "DIERR_NOTDOWNLOADED";
    case INPUT_HAS_EFFECTS: return "DIERR_HASEFFECTS";
    case INPUT_NOT_EXCLUSIVE_ACQUIRED: return "DIERR_NOTEXCLUSIVEACQUIRED";
    case INPUT_INCOMPLETE_EFFECT: return "DIERR_INCOMPLETEEFFECT";
    case INPUT_NOT_BUFFERED: return "DIERR_NOTBUFFERED";
    case INPUT_EFFECT_PLAYING: return "DIERR_EFFECTPLAYING";
    case INPUT_NOT_FOUND: return "DIERR_NOTFOUND";
    case INPUT_OTHER_APP_HAS_PRIORITY: return "DIERR_OTHERAPPHASPRIO";
    case INPUT_NOT_ACQUIRED: return "DIERR_NOTACQUIRED";
    case INPUT_OUT_OF_MEMORY: return "DIERR_OUTOFMEMORY";
    case INPUT_NOT_INITIALIZED: return "DIERR_NOTINITIALIZED";
    case INPUT_INPUT_LOST: return "DIERR_INPUTLOST";
    case INPUT_INVALID_PARAM: return "DIERR_INVALIDPARAM";
    case INPUT_BAD_DRIVER_VERSION: return "DIERR_BADDRIVERVER";
    case INPUT_ACQUIRED: return "DIERR_ACQUIRED";
    case INPUT_OLD_VERSION: return "DIERR_OLDDIRECTINPUTVERSION";
    case INPUT_BETA_VERSION: return "DIERR_BETADIRECTINPUTVERSION";
    case INPUT_ALREADY_INITIALIZED: return "DIERR_ALREADYINITIALIZED";
    // A code outside the list still gives a string, so the result can go straight into a "%s".
    default: return "unknown";
    }
}

// Does not look at forceEnabled, so effects made before the switch was turned off are released
// too. joyDevicesClose calls it before it lets the devices go.
void joyEffectsReleaseAll(void) {
    for (int32_t k = 0; k < g_joy.deviceCount; k++)
        for (int32_t i = 0; i < g_joy.device[k].axisCount; i++) releaseEffects(g_joy.device[k], i);
}

void joyportSetForceFeedback(bool on) {
    // Changes the flag only; effects already playing go on. To silence them, pause first, since
    // joyportPauseEffects does nothing once the flag is off.
    g_joy.forceEnabled = on;
}

bool joyportAxisHasForce(int32_t axis) {
    int32_t local = 0;
    JoyDevice* d = joyDeviceOfAxis(axis, &local);
    return d && d->axisForce[local];
}

bool joyportForceBegin(int32_t axis) {
    int32_t local = 0;
    JoyDevice* d = joyDeviceOfAxis(axis, &local);
    if (!d || !d->axisForce[local]) {
        _Error("FFBegin - can't lookup or isn't FF capable.\n");
        return false;
    }
    // Effects of an earlier begin go first, so none is left playing unowned.
    releaseEffects(*d, local);
    if (!unacquire(d->device)) {
        _Error("Could not unacquire to turn off autocenter.\n");
        return false;
    }
    // The centring is changed between unacquire and acquire. If this fails, the device stays
    // unacquired until joyDevicesRead meets INPUT_NOT_ACQUIRED and takes it back.
    InputResult r = inputDeviceSetAutocenter(d->device, false);
    if (!inputSucceeded(r)) {
        _Error("%s\n", joyResultName(r));
        return false;
    }
    if (!inputSucceeded(inputDeviceAcquire(d->device))) {
        _Error("Could not reacquire after turn off autocenter.\n");
        return false;
    }
    for (JoyEffect e : kCreateOrder) {
        // The constant force starts at zero, so nothing pushes until joyportSetForce is called.
        // The others start at full coefficient around the centre, so the spring takes over from
        // the device's own centring straight away.
        InputEffectParams p = e == JOY_FORCE ? InputEffectParams{} : condition(0.0f, 1.0f);
        p.gain = INPUT_FULL_SCALE;
        InputEffect* made = nullptr;
        r = inputEffectCreate(d->device, kKinds[e], d->axisSlot[local], p, &made);
        if (inputSucceeded(r)) r = inputEffectStart(made);
        // Covers a failed create as well as a failed start. The new effect is not in the table
        // yet, so it is released by itself, and releaseEffects then removes those made in earlier
        // rounds: the axis ends with all four effects or with none.
        if (!inputSucceeded(r)) {
            _Error("%s\n", joyResultName(r));
            inputEffectRelease(made);
            releaseEffects(*d, local);
            return false;
        }
        d->effect[local][e] = made;
    }
    return true;
}

void joyportForceEnd(int32_t axis) {
    int32_t local = 0;
    JoyDevice* d = joyDeviceOfAxis(axis, &local);
    if (!d || !d->axisForce[local]) {
        _Error("FFEnd on axis that isn't FF capable?\n");
        return;
    }
    releaseEffects(*d, local);
    // Mirrors the begin: the effects are gone first, then the device is unacquired for the change
    // of its centring.
    if (!unacquire(d->device)) {
        _Error("Could not unacquire to turn autocenter back on.\n");
        return;
    }
    // A failure here is only reported, so that the device is still acquired again below and keeps
    // giving input.
    if (!inputSucceeded(inputDeviceSetAutocenter(d->device, true)))
        _Error("Could not turn autocenter back on.\n");
    if (!inputSucceeded(inputDeviceAcquire(d->device)))
        _Error("Could reacquire after turn autocenter back on.\n");
}

void joyportSetSpring(int32_t axis, float offset, float coefficient, float damping) {
    InputEffect** e = effectsOf(axis);
    if (!e) return;
    // Both are checked before either is changed, so a missing damper does not leave a spring with
    // new values and no damping.
    if (!e[JOY_SPRING] || !e[JOY_DAMPER]) {
        _Error("joyportAxisSetSpring: Spring and/or damper NULL?\n");
        return;
    }
    if (!acceptable(setEffect(e[JOY_SPRING], condition(offset, coefficient))))
        _Error("joyportAxisSetSpring: Failed spring\n");
    // Tried even when the spring failed; each of the two reports for itself.
    if (!acceptable(setEffect(e[JOY_DAMPER], condition(0.0f, damping))))
        _Error("joyportAxisSetSpring: Failed damper\n");
}

void joyportSetForce(int32_t axis, float force) {
    InputEffect** e = effectsOf(axis);
    if (!e) return;
    if (!e[JOY_FORCE]) {
        _Error("joyportAxisSetForce: Force NULL?\n");
        return;
    }
    InputEffectParams p{};
    // The sign is kept, so a negative force pushes the opposite way.
    p.magnitude = fullScale(force);
    p.gain = INPUT_FULL_SCALE;
    if (!acceptable(setEffect(e[JOY_FORCE], p))) _Error("joyportAxisSetForce: Failed\n");
}

void joyportSetInertia(int32_t axis, float value) {
    InputEffect** e = effectsOf(axis);
    if (!e) return;
    if (!e[JOY_INERTIA]) {
        _Error("joyportAxisSetInertia: NULL?\n");
        return;
    }
    // Inertia has no offset of its own, so only its strength changes.
    if (!acceptable(setEffect(e[JOY_INERTIA], condition(0.0f, value))))
        _Error("joyportAxisSetInertia: Failed\n");
}

void joyportPauseEffects(void) {
    // Stops the effects without releasing them, so resume can start the same ones. A setter called
    // during the pause starts its effect again, so the setters have to be held back until
    // joyportResumeEffects.
    eachEffect(false);
}

void joyportResumeEffects(void) {
    eachEffect(true);
}
