// The opponent field sound: which cars the engine channels carry (the nearest to the
// listener, kept on their channels), their pitch from a gear model and the Doppler shift, and
// the per-tick ramps of the master volume, the player's engine pitch, the tyre levels and the
// opponent pitches.
#include "sound/sound_local.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

// Picks the cars nearest the listener for a limited set of engine channels, then ramps their
// pitches, the player's sound levels and the master volume tick by tick. A selection, from the
// live race or a replay frame, walks the ring of cars outward from the listener's car, matches the
// result to the channels in use and gives each channel a place and a pitch increment.
// fieldSoundUpdate adds those increments without looking at the cars again. The state lives in
// g_fieldSound and the player record between calls, so fieldSoundBegin comes first: it sets the
// channel count and turns the ramps on.
FieldSoundState g_fieldSound;

// Hands out the one shared record. resetPlayer refills it in place, so the pointer stays good
// across a reset.
FieldSoundPlayer* fieldSoundPlayer() {
    return &g_fieldSoundPlayer;
}

namespace {

constexpr int32_t kListenerHeight = 24000; // four feet
constexpr int32_t kSpeedLimit = 293000;
constexpr int32_t kSoundSpeed = 436000;
constexpr int32_t kReplayReach = 12000000;
constexpr int32_t kIdlePitch = 2000;
// One less than this is no real gear, so gearPitch cannot take its hold branch for a car without a
// gear.
constexpr int32_t kNoGear = -3;

struct Candidate {
    int32_t id; // a slot, or an index into the replay's cars
    int32_t nearness;
};

// The longer leg plus half the shorter approximates the straight distance: 3000 along and 1000
// across give 3500. The sum is made in 64 bits and capped, so large legs cannot wrap.
int32_t nearness(int32_t d, int32_t l) {
    int64_t a = std::llabs(d), b = std::llabs(l);
    return static_cast<int32_t>(std::min<int64_t>(std::max(a, b) + std::min(a, b) / 2, INT32_MAX));
}

// Walks the ring both ways from the listener's car, taking the nearer car each time, until n
// cars are taken or a walker comes round to the listener's car.
template <class Ring> std::vector<int32_t> chooseCars(const Ring& ring, int32_t self, int n) {
    std::vector<int32_t> taken;
    int32_t walker[2] = {ring.ahead(self), ring.behind(self)};
    if (walker[0] < 0 || walker[1] < 0) return taken;
    int32_t near[2] = {ring.nearness(walker[0]), ring.nearness(walker[1])};
    const bool fieldOfTwo = walker[0] == walker[1];
    // The ring holds at most every car once in each direction.
    for (int guard = 0; static_cast<int>(taken.size()) < n && guard < 2 * 64; ++guard) {
        // A walker back at the listener's car has passed all the others on its way, so the walk
        // can end.
        bool home = walker[0] == self || walker[1] == self || walker[0] < 0 || walker[1] < 0;
        if (home && !(taken.empty() && fieldOfTwo && !ring.failed(walker[0]))) break;
        int w = near[0] < near[1] ? 0 : 1; // ties go the second way
        int32_t car = walker[w];
        if (car < 0 || car == self) break;
        // Passing walkers would meet cars already taken; a car goes on one channel only.
        if (!ring.failed(car) && std::find(taken.begin(), taken.end(), car) == taken.end())
            taken.push_back(car);
        walker[w] = w == 0 ? ring.ahead(car) : ring.behind(car);
        // A missing neighbour ranks last, and its negative number ends the walk on the next pass.
        near[w] = walker[w] >= 0 ? ring.nearness(walker[w]) : INT32_MAX;
    }
    return taken;
}

// Keeps a car on its channel while it stays among the nearest.
void keepChannels(std::vector<int32_t>& list, int n) {
    // Unfilled places become -1, so callers can index n entries. n must not exceed FIELD_CHANNELS.
    list.resize(n, -1);
    for (int i = 0; i < n; ++i) {
        int32_t previous = g_fieldSound.channel[i].car;
        if (previous < 0) continue;
        auto it = std::find(list.begin(), list.end(), previous);
        // Swapping loses no chosen car. With channels holding 5 and 8 and a new list of 8, 3, car
        // 8 returns to channel 1 and car 3 gets channel 0.
        if (it != list.end() && it - list.begin() != i) std::swap(*it, list[i]);
    }
}

// The product needs 64 bits: speed 256000 with a ratio of 10000 passes the 32-bit range before the
// division brings it to 5000. Reversing counts like driving forward.
int32_t gearRpm(int32_t speed, int gear) {
    return static_cast<int32_t>(static_cast<int64_t>(std::abs(speed)) * soundHostGearRatio(gear) /
                                512000);
}

// The base pitch of a channel's engine from its car's speed, holding a gear on the way down.
int32_t gearPitch(FieldChannel& ch, int32_t speed) {
    int chosen = 4;
    for (int g = 1; g <= 4; ++g) {
        if (gearRpm(speed, g) < 4250) {
            chosen = g;
            break;
        }
    }
    // One gear down waits until the present gear has fallen to 2250, so a car near the 4250 limit
    // does not flip between two gears. In third at 3000, with second chosen, third is held.
    if (chosen == ch.gear - 1) {
        if (gearRpm(speed, ch.gear) <= 2250) ch.gear = chosen;
    } else {
        // Upshifts, drops of more than one gear and a car's first gear take effect at once.
        ch.gear = chosen;
    }
    int32_t rpm = gearRpm(speed, ch.gear);
    if (rpm < 1000) return kIdlePitch;
    // The pieces join without a jump: 1000 gives 2000, the idle pitch, and 10000 gives 20000.
    return rpm <= 10000 ? 2 * rpm : 20000;
}

// Gear and pitch are left alone. With a zero increment the pitch stands still, and callers that
// need a fresh gear reset it themselves.
void clearChannel(FieldChannel& ch) {
    ch.car = -1;
    ch.increment = 0;
    ch.position = {FIELD_NOWHERE, FIELD_NOWHERE, FIELD_NOWHERE};
    ch.heading = 0;
    ch.angles[0] = ch.angles[1] = 0;
    ch.carNumber = 0;
}

void resetChannels() {
    for (FieldChannel& ch : g_fieldSound.channel) {
        clearChannel(ch);
        ch.gear = kNoGear;
        ch.pitch = kIdlePitch;
    }
}

void resetPlayer() {
    FieldSoundPlayer& p = g_fieldSoundPlayer;
    p = FieldSoundPlayer{};
    p.enginePitch = kIdlePitch;
    p.tyrePitch = 8192;
}

// Leaves inRace to the caller, which knows whether this is a live race or a replay.
void setListener(int32_t distance, int32_t lateral, int32_t height, BinaryAngle heading) {
    FieldListener& l = g_fieldSound.listener;
    l.distance = distance;
    l.lateral = lateral;
    l.height = height;
    l.heading = heading;
    soundHostTrackPose(&l.pose, distance, lateral);
    // Has to follow soundHostTrackPose, which overwrites the whole pose, height and heading
    // included.
    l.pose.z = height;
    l.pose.heading = heading;
    l.section = soundHostSectionFor(distance);
    l.valid = true;
}

// The Doppler-shifted target pitch of a car seen from the listener.
int32_t dopplerPitch(int32_t base, int32_t dd, int32_t dl, int32_t speed, int32_t lateralSpeed,
                     int32_t carSpeed, int32_t carLateralSpeed) {
    int32_t r = static_cast<int32_t>(std::min<uint32_t>(fixHypot(dd, dl), INT32_MAX));
    // At zero distance both legs are zero too, so any divisor gives no shift.
    if (r == 0) r = 1;
    // Both speeds are projected on the line from listener to car. A listener closing at 43600 on a
    // standing car straight ahead turns a base of 4000 into 4000 * 479600 / 436000 = 4400; equal
    // velocities leave the base as it is.
    int64_t num = kSoundSpeed + static_cast<int64_t>(fixMulDiv(lateralSpeed, dl, r)) +
                  fixMulDiv(speed, dd, r);
    int64_t den = kSoundSpeed + static_cast<int64_t>(fixMulDiv(carLateralSpeed, dl, r)) +
                  fixMulDiv(carSpeed, dd, r);
    if (den <= 0) den = 1;
    return static_cast<int32_t>(std::clamp<int64_t>(base * num / den, 0, INT32_MAX));
}

// Spreads the change over four ticks, with the remainder dropped: from 4000 to 4403 is 100 a tick,
// reaching 4400.
void aim(FieldChannel& ch, int32_t target) {
    ch.increment = (target - ch.pitch) / 4;
}

// ---- the live race ----

struct LiveRing {
    int32_t distance, lateral;
    int32_t ahead(int32_t slot) const { return soundHostCarAhead(slot); }
    int32_t behind(int32_t slot) const { return soundHostCarBehind(slot); }
    // A slot without a car counts as failed, so the walk never puts it on a channel.
    bool failed(int32_t slot) const {
        SoundCar c{};
        return !soundHostCar(slot, &c) || c.failed;
    }
    int32_t nearness(int32_t slot) const {
        SoundCar c{};
        if (!soundHostCar(slot, &c)) return INT32_MAX;
        // The scope operator is needed because this member hides the free function of the same
        // name.
        return ::nearness(soundHostTrackDelta(distance, c.distance), c.lateral - lateral);
    }
};

// ---- a replay frame: its cars in track order ----

struct ReplayRing {
    const FieldSoundReplayCar* cars;
    std::vector<int32_t> order; // indexes by distance
    // The inverse of order, so a car's neighbours are found without a search.
    std::vector<int32_t> place; // index -> position in order
    int32_t distance, lateral;
    int32_t ahead(int32_t i) const {
        return order[(place[i] + 1) % static_cast<int32_t>(order.size())];
    }
    int32_t behind(int32_t i) const {
        int32_t n = static_cast<int32_t>(order.size());
        // Adding n first keeps the remainder from going negative: position 0 of 5 goes to 4.
        return order[(place[i] + n - 1) % n];
    }
    bool failed(int32_t) const { return false; }
    int32_t nearness(int32_t i) const {
        return ::nearness(soundHostTrackDelta(distance, cars[i].distance),
                          cars[i].lateral - lateral);
    }
};

} // namespace

void fieldSoundBegin() {
    FieldSoundState& f = g_fieldSound;
    resetPlayer();
    f.listener = FieldListener{};
    f.channels = fieldSoundChannelOption();
    resetChannels();
    // Starting from silence makes fieldSoundUpdate fade the sound in.
    f.masterCurrent = 0;
    // Percent to the 0 to 0x7FFF scale: 80 gives 26213.
    f.masterTarget = soundHostOption(SOUND_OPT_VOL_MASTER) * 0x7FFF / 100;
    struct {
        int32_t type;
        SoundOption option;
    } const volumes[] = {
        {1, SOUND_OPT_VOL_ENGINE}, {2, SOUND_OPT_VOL_ENGINE}, {3, SOUND_OPT_VOL_TYRES},
        {4, SOUND_OPT_VOL_TYRES},  {5, SOUND_OPT_VOL_TYRES},  {6, SOUND_OPT_VOL_OPPONENT},
        {7, SOUND_OPT_VOL_CRASH},  {8, SOUND_OPT_VOL_EFFECT}, {9, SOUND_OPT_VOL_VOICE}};
    for (const auto& v : volumes) soundTypeVolume(v.type, soundHostOption(v.option) * 0x7FFF / 100);
    f.on = true;
}

// The height argument is unused: the live listener sits at kListenerHeight.
void fieldSoundSelect(int32_t distance, int32_t lateral, int32_t, BinaryAngle heading,
                      int32_t speed, int32_t lateralSpeed) {
    FieldSoundState& f = g_fieldSound;
    int32_t self = soundHostPlayerSlot();
    // Without a player car the channels and listener stay as they were.
    if (self < 0) return;
    LiveRing ring{distance, lateral};
    std::vector<int32_t> list = chooseCars(ring, self, f.channels);
    keepChannels(list, f.channels);
    setListener(distance, lateral, kListenerHeight, heading);
    SoundCar player{};
    f.listener.inRace = soundHostCar(self, &player) && !player.offTrack;
    for (int i = 0; i < f.channels; ++i) {
        FieldChannel& ch = f.channel[i];
        SoundCar c{};
        if (list[i] < 0 || !soundHostCar(list[i], &c)) {
            clearChannel(ch);
            ch.gear = kNoGear;
            continue;
        }
        if (ch.car != list[i]) ch.gear = kNoGear; // another car: its own gear
        ch.car = list[i];
        // The limit is below kSoundSpeed, so a car's speed along the track alone cannot bring the
        // Doppler divisor to zero.
        int32_t v = std::clamp(c.speed, -kSpeedLimit, kSpeedLimit);
        int32_t base = gearPitch(ch, v);
        int32_t dd = soundHostTrackDelta(distance, c.distance);
        aim(ch,
            dopplerPitch(base, dd, c.lateral - lateral, speed, lateralSpeed, v, c.lateralSpeed));
        ch.position = c.position;
        ch.heading = c.heading;
        ch.carNumber = c.carNumber;
    }
}

void fieldSoundSelectReplay(const FieldSoundReplayCar* cars, int32_t count, int32_t followed,
                            int32_t listenerDistance, int32_t listenerLateral,
                            int32_t listenerHeight, BinaryAngle heading, int32_t speed,
                            int32_t lateralSpeed, bool playing) {
    FieldSoundState& f = g_fieldSound;
    // Clearing the car number also makes the next selection start each channel with a fresh gear.
    if (!playing || !cars || count <= 0 || followed < 0 || followed >= count) {
        for (FieldChannel& ch : f.channel) clearChannel(ch);
        return;
    }
    ReplayRing ring{cars, {}, {}, listenerDistance, listenerLateral};
    for (int32_t i = 0; i < count; ++i) ring.order.push_back(i);
    // Cars at equal distance keep their frame order, so ties do not reshuffle the ring.
    std::stable_sort(ring.order.begin(), ring.order.end(),
                     [cars](int32_t a, int32_t b) { return cars[a].distance < cars[b].distance; });
    ring.place.resize(count);
    for (int32_t p = 0; p < count; ++p) ring.place[ring.order[p]] = p;
    std::vector<int32_t> list = chooseCars(ring, followed, f.channels);
    // Channels remember slots; the choice works on indexes of this frame.
    for (int32_t& i : list) i = cars[i].slot;
    keepChannels(list, f.channels);
    setListener(listenerDistance, listenerLateral, listenerHeight, heading);
    f.listener.inRace = true;
    for (int i = 0; i < f.channels; ++i) {
        FieldChannel& ch = f.channel[i];
        const FieldSoundReplayCar* c = nullptr;
        for (int32_t k = 0; k < count && list[i] >= 0; ++k)
            if (cars[k].slot == list[i]) c = &cars[k];
        if (!c) {
            clearChannel(ch);
            ch.gear = kNoGear;
            continue;
        }
        if (ch.car != c->slot) ch.gear = kNoGear;
        ch.car = c->slot;
        int32_t dd = soundHostTrackDelta(listenerDistance, c->distance);
        int32_t dl = c->lateral - listenerLateral;
        // A car beyond reach keeps its channel and gear but has no place, and its pitch holds
        // until it is near again.
        if (fixHypot(dd, dl) > static_cast<uint32_t>(kReplayReach)) {
            ch.position = {FIELD_NOWHERE, FIELD_NOWHERE, FIELD_NOWHERE};
            ch.increment = 0;
            continue;
        }
        int32_t v = std::clamp(c->speed, -kSpeedLimit, kSpeedLimit);
        int32_t base = gearPitch(ch, v);
        aim(ch, dopplerPitch(base, dd, dl, speed, lateralSpeed, v, c->lateralStep));
        SoundPose pose{};
        soundHostTrackPose(&pose, c->distance, c->lateral);
        ch.position = {pose.x, pose.y, pose.z};
        ch.heading = pose.heading;
        ch.carNumber = c->slot;
    }
}

void fieldSoundUpdate() {
    FieldSoundState& f = g_fieldSound;
    // A tenth of the target per tick, rounded up so that the target is reached in ten.
    int32_t step = (f.masterTarget + 9) / 10;
    if (f.on) {
        // A target of 26213 gives steps of 2622; the tenth would reach 26220, so the minimum stops
        // it at the target.
        f.masterCurrent = std::min(f.masterCurrent + step, f.masterTarget);
        soundMasterVolume(f.masterCurrent);
        FieldSoundPlayer& p = g_fieldSoundPlayer;
        p.enginePitch = static_cast<int16_t>(p.enginePitch + p.engineStep);
        for (int i = 0; i < 3; ++i)
            p.tyreLevel[i] =
                static_cast<int8_t>(std::clamp(p.tyreLevel[i] + p.tyreStep[i], 0, 127));
        // The ramp has no end of its own: it runs on until a selection aims it again or clears the
        // channel.
        for (FieldChannel& ch : f.channel) ch.pitch += ch.increment;
    } else if (f.masterCurrent > 0) {
        // At least 1 is taken off, so the fade still ends when the target, and with it the step,
        // is zero.
        f.masterCurrent = std::max(f.masterCurrent - std::max(step, 1), 0);
        soundMasterVolume(f.masterCurrent);
    }
}

// The master values are kept on purpose of the fade: with on false, fieldSoundUpdate lowers the
// volume from where it stands.
void fieldSoundReset() {
    FieldSoundState& f = g_fieldSound;
    f.listener = FieldListener{};
    f.on = false;
    resetPlayer();
    resetChannels();
}

// Only the car and gear are forgotten; pitch, increment and position stay until the next
// selection.
void fieldSoundResetCars() {
    for (FieldChannel& ch : g_fieldSound.channel) {
        ch.car = -1;
        ch.gear = kNoGear;
    }
}
