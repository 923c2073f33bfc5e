// The car-sound hooks: session begin (tweak table, field sound, starting the loops), the tick
// (rates, volumes and places from the field-sound state) and session end.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The sound geometry of one tick (sound_car_geometry.cpp).
void carSoundGeometryTick(const FieldSoundState& state);

namespace {

// Keeps the looping samples of the player's car and the opponents in step with the field-sound
// state. Session begin loads the tweak table, hands it to the driver and starts the loops; each
// tick copies the state, sends geometry and listener, and steers the loops' rate, volume and place
// through one helper. Session end stops the loops and resets the field sound. The shared car-sound
// state carries tweak table, samples and channel count between these calls, so begin comes before
// the ticks.
constexpr int32_t kPitchMin = 2000, kPitchMax = 20000;
// Opponents stand on the ground: their sound comes from the middle of the car.
constexpr int32_t kOpponentHeight = 15000;
constexpr int32_t kTweakFileLimit = 65536;

void readTweakFile(const SoundTweakRow* builtin) {
    CarSoundState& c = g_carSound;
    std::memcpy(c.tweak, builtin, sizeof c.tweak);
    c.p1Scaler = c.p2Scaler = 0.33f;
    if (!carSoundToFolder()) return;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "sndtweak.txt")) return; // none is no error
    int32_t size = libfileSize(f);
    // A size outside 0 to 65536 is clamped for the allocation alone; the read is then skipped and
    // the error reported. The extra byte holds the terminator: a file of 100 bytes gets 101.
    std::vector<char> text(static_cast<size_t>(std::clamp(size, 0, kTweakFileLimit)) + 1, '\0');
    uint32_t got = 0;
    bool read = size >= 0 && size <= kTweakFileLimit &&
                libfileReadAtMost(&got, f, text.data(), static_cast<uint32_t>(text.size() - 1));
    libfileClose(f);
    text[std::min<size_t>(got, text.size() - 1)] = '\0';
    if (!read || !soundTweakParse(text.data(), builtin, c.tweak, &c.p1Scaler, &c.p2Scaler))
        _Error("Error parsing sound tweak text file\n");
}

// Scales the driver rate by pitch over the row's reference: at 11025 Hz, pitch 4000 against
// reference 2000 gives 22050. A reference of zero or less leaves the rate unscaled and avoids the
// division.
int32_t pitchRate(int32_t pitch, int row) {
    int32_t reference = g_carSound.tweak[row].pitchReference;
    if (reference <= 0) return soundDriverRate();
    int64_t p = std::clamp(pitch, kPitchMin, kPitchMax);
    return static_cast<int32_t>(soundDriverRate() * p / reference);
}

// Packs one volume into both 16-bit halves, so 0x7FFF becomes 0x7FFF7FFF; the clamp keeps one half
// from spilling into the other.
uint32_t bothChannels(int32_t volume) {
    uint32_t v = static_cast<uint32_t>(std::clamp(volume, 0, 0x7FFF));
    return (v << 16) | v;
}

void steer(SoundSample* s, int32_t pitch, int row, int32_t volume, const FixVec* where) {
    if (!s) return;
    sosSampleSetRate(s, pitchRate(pitch, row));
    sosSampleSetVolume(s, bothChannels(volume));
    if (s->is3D) sosSampleSet3DPos(s, where);
}

} // namespace

int32_t fieldSoundChannelOption() {
    // Only seven opponent samples exist.
    return std::clamp(soundHostOption(SOUND_OPT_OPP_CHANNELS), 0, FIELD_CHANNELS);
}

void carSoundSessionBegin() {
    CarSoundState& c = g_carSound;
    const SoundTweakRow* builtin =
        soundHostOption(SOUND_OPT_SAMPLE_BITS) == 8 ? g_soundTweak8 : g_soundTweak16;
    readTweakFile(builtin);
    sosDIGIListenerOrient(soundDriverHandle(), c.tweak);
    c.channels = fieldSoundChannelOption();
    fieldSoundBegin();
    // No wall section is held yet, which makes the geometry tick build both lists.
    c.wallSection[0] = c.wallSection[1] = -1;
    for (SoundSample* s : {c.engineLow, c.engineHigh, c.squeal, c.wheelSpin, c.slide})
        if (s) sosSampleStart(s);
    for (int k = 0; k < c.channels; ++k)
        if (c.opponent[k]) sosSampleStart(c.opponent[k]);
    c.sessionRunning = true;
}

void carSoundTick() {
    CarSoundState& c = g_carSound;
    FieldSoundState state = g_fieldSound;
    bool placeOpponents =
        !(soundHostNetRole() == 1 && soundHostQualifyingRunning()); // a host's qualifying
    // Edits the local copy alone. An emptied channel gets car -1, which skips its box and mutes
    // its loop further down.
    for (int k = 0; k < FIELD_CHANNELS; ++k) {
        FieldChannel& ch = state.channel[k];
        if (!placeOpponents) {
            ch = FieldChannel{};
            ch.car = -1;
        }
        // Has to precede the geometry: boxes reach 15000 up and down from here, so they span
        // heights 0 to 30000.
        ch.position.z = kOpponentHeight;
    }
    if (sound3DIsOn()) carSoundGeometryTick(state);
    SoundListener listener{{state.listener.pose.x, state.listener.pose.y, state.listener.pose.z},
                           state.listener.heading};
    sosListenerPos(&listener);
    const FieldSoundPlayer& p = g_fieldSoundPlayer;
    const FixVec& at = listener.position;
    // Level 127 gives 32512; 128 gives 32768, which the clamp takes to 32767.
    steer(c.engineLow, p.enginePitch, 1, p.engineLevel[0] * 256, &at);
    steer(c.engineHigh, p.enginePitch, 2, p.engineLevel[1] * 256, &at);
    steer(c.squeal, p.tyrePitch, 3, p.tyreLevel[0] * 256, &at);
    steer(c.wheelSpin, p.tyrePitch, 4, p.tyreLevel[1] * 256, &at);
    steer(c.slide, p.tyrePitch, 5, p.tyreLevel[2] * 256, &at);
    const bool eightBit = soundDriverBits() == 8;
    for (int k = 0; k < c.channels; ++k) {
        const FieldChannel& ch = state.channel[k];
        int32_t volume = 0x7FFF;
        if (eightBit && ch.pitch < 2026) volume = 13106;
        // A channel without a car is silent rather than a far-away idle.
        if (ch.car < 0) volume = 0;
        steer(c.opponent[k], ch.pitch, 6, volume, &ch.position);
    }
    // Comes last so that the driver's pass picks up this tick's listener and sample settings.
    if (c.sessionRunning) soundDriverService();
}

void carSoundSessionEnd() {
    CarSoundState& c = g_carSound;
    for (int k = c.channels - 1; k >= 0; --k)
        if (c.opponent[k]) sosSampleStop(c.opponent[k]);
    for (SoundSample* s : {c.slide, c.wheelSpin, c.squeal, c.engineHigh, c.engineLow})
        if (s) sosSampleStop(s);
    fieldSoundReset();
    c.sessionRunning = false;
}
