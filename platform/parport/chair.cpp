// The vibration chair: a four-channel seat shaker on a parallel port. Each step a level from
// speed, engine speed, throttle, surface and damage, shaped per channel by the body's
// accelerations, smoothed over the last few steps and written to the port; collisions play a
// short jolt sequence. Levels are bytes that stop at 0 and 255 rather than wrap.
#include "platform/parport/chair.h"

#include "platform/parport/parport.h"
#include "platform/vexcore/vexcore.h"

ChairState g_chair = {false, {}, {}, true, false, nullptr, false};

namespace {

ChairSettings (*s_settings)(void) = nullptr;
uint32_t (*s_random)(void) = nullptr;

ChairSettings settingsNow(void) {
    return s_settings ? s_settings() : ChairSettings{};
}

uint8_t sat(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A product or quotient of a level and a float factor, kept within a byte.
uint8_t satf(double v) {
    if (!(v == v) || v < 0) return 0;
    return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

int32_t samples(const ChairSettings& set) {
    int32_t n = set.smoothingSamples;
    return n < 2 ? 2 : (n > CHAIR_RING ? CHAIR_RING : n);
}

// The port when the chair is on and it can be written.
ParPort* chairPort(const ChairSettings& set) {
    if (!set.on) return nullptr;
    if (!g_chair.port && !g_chair.portTried) {
        g_chair.portTried = true;
        g_chair.port = parportOpen(static_cast<uint16_t>(set.portAddress));
        if (!g_chair.port)
            DebugPrintf("No vibration chair: no parallel port at 0x%X\n", set.portAddress);
    }
    return g_chair.port;
}

void put(ParPort* port, uint8_t control, uint8_t data) {
    uint16_t base = parportBase(port);
    parportWrite(port, static_cast<uint16_t>(base + 2), control);
    parportWrite(port, base, data);
}

// The base level of this step, from speed, engine speed and throttle.
uint8_t baseLevel(const FeedbackRace& r, const ChairSettings& set) {
    uint8_t s = sat(static_cast<int64_t>(r.mph / 20) * set.mphScale / 100);
    if (s == 0) s = 1;
    uint8_t rev = 0;
    if (r.rpm != 0) rev = sat((static_cast<int64_t>(r.rpm / 100) + 40) * set.rpmScale / 150);
    uint8_t b = rev == 0 || s > rev ? s : rev;
    if (rev == 0) return sat(b / 10 * 6);
    return sat(static_cast<int64_t>(b / 10 * 4 / 10) * (r.throttle / 102) + b / 10 * 6);
}

// The newest samples of channels 1 to 3 leaning with the body.
void shape(uint8_t* newest, uint8_t level, const FeedbackRace& r, const ChairSettings& set) {
    double lon = static_cast<double>(static_cast<int64_t>(r.pitchFilter) * set.longGScale) * 0.005;
    double lat = static_cast<double>(static_cast<int64_t>(r.rollFilter) * set.latGScale) / 4400.0;
    auto upTo2 = [](double x) { return x < 2.0 ? x : 2.0; };
    if (lon > 1) newest[1] = satf(level * lon);
    if (lat > 1)
        newest[2] = satf(level / upTo2(lat));
    else if (lat < -1)
        newest[2] = satf(level * upTo2(-lat));
    if (lon < -1) newest[2] = satf(newest[2] * -lon);
    if (lat > 1)
        newest[3] = satf(level * upTo2(lat));
    else if (lat < -1)
        newest[3] = satf(level / upTo2(-lat));
    if (lon < -1) newest[3] = satf(newest[3] * -lon);
}

// The collision's jolt: true while it owns the port this step.
bool kickSequence(ParPort* port, FeedbackRace& r, uint8_t level) {
    if (r.clock < r.kickTime) {
        r.kickTime = 0;
        return true;
    }
    if (r.clock <= 500) return false;
    int64_t k = r.kickTime, t = r.clock;
    if (t > k && t <= k + 100) {
        put(port, 9, 0);
    } else if (t > k + 100 && t <= k + 300) {
        int64_t kick = r.kickLevel < 0 ? 0 : r.kickLevel;
        uint8_t v = sat(level + static_cast<int64_t>(level >> 3) * kick);
        v = static_cast<uint8_t>(v + (255 - v) / 4);
        put(port, 0, r.kickLevel >= 4 ? 255 : v);
    } else if (t > k + 300 && t < k + 400) {
        put(port, 0x0F, 0);
    } else {
        return false;
    }
    g_chair.secondaryAllowed = false;
    return true;
}

} // namespace

void vibeChairSetSource(ChairSettings (*settings)(void), uint32_t (*random)(void)) {
    s_settings = settings;
    s_random = random;
}

bool vibeChairActive(void) {
    return chairPort(settingsNow()) != nullptr;
}

void vibeChairStep(FeedbackRace& r) {
    ChairSettings set = settingsNow();
    ParPort* port = chairPort(set);
    if (!port) return;
    ChairState& c = g_chair;
    if (!c.started) {
        for (auto& ring : c.ring)
            for (uint8_t& s : ring) s = 0;
        c.burstPending = false;
        put(port, 0, 1);
        c.started = true;
        return;
    }
    c.secondaryAllowed = true;
    uint8_t level = baseLevel(r, set);

    int32_t rumble = 0;
    if (r.surface < 12) {
        level = sat(level + 20);
        rumble = 40;
    }
    for (int32_t bit = 0; bit <= 26; bit += 2) {
        if (!((r.damage >> bit) & 3)) continue;
        rumble += bit <= 6 ? 10 : 3;
        level = sat(level + (bit <= 6 ? 3 : 2));
    }
    uint8_t surfaceLevel =
        sat(static_cast<int64_t>(r.mph) * set.surfaceEffectScale * rumble / 40000);

    int32_t n = samples(set);
    uint8_t newest[CHAIR_CHANNELS];
    for (int32_t ch = 0; ch < CHAIR_CHANNELS; ch++) {
        for (int32_t i = 0; i + 1 < n; i++) c.ring[ch][i] = c.ring[ch][i + 1];
        newest[ch] = level;
    }
    shape(newest, level, r, set);
    for (int32_t ch = 0; ch < CHAIR_CHANNELS; ch++) c.ring[ch][n - 1] = newest[ch];

    if (kickSequence(port, r, level)) return;

    for (int32_t ch = 0; ch < CHAIR_CHANNELS; ch++) {
        int32_t sum = 0;
        for (int32_t i = 0; i < n; i++) sum += c.ring[ch][i] / n;
        c.channel[ch] = sum == 0 ? 1 : sat(sum);
    }

    // On rough surface at speed channel 0 gets random bursts, after one quiet step.
    if (r.mph <= 0 || r.surface >= 12) {
        c.burstPending = true;
    } else {
        c.secondaryAllowed = false;
        if (c.burstPending) {
            put(port, 9, 0);
            c.burstPending = false;
            return;
        }
        int32_t k = static_cast<int32_t>((s_random() >> 8) % 11);
        if (k == 3) k = 0;
        if (k == 5 || k == 6) k = 10;
        int32_t add = surfaceLevel / 10 * k;
        if (add > set.surfaceEffectCutoff) add = set.surfaceEffectCutoff;
        if (add > 255 - c.channel[0]) add = 255 - c.channel[0];
        if (add < 0) add = 0;
        c.channel[0] = static_cast<uint8_t>(c.channel[0] + add);
        if (k < 5) c.channel[0] = 1;
    }
    put(port, 0, c.channel[0]);
}

void vibeChairChannelWrite(int32_t channel) {
    ParPort* port = chairPort(settingsNow());
    if (!port || !g_chair.secondaryAllowed || channel < 1 || channel >= CHAIR_CHANNELS) return;
    put(port, static_cast<uint8_t>(channel), g_chair.channel[channel]);
}

void vibeChairReset(void) {
    ParPort* port = chairPort(settingsNow());
    if (!port) return;
    put(port, g_chair.secondaryAllowed ? 9 : 0, 1);
    g_chair.started = false;
    g_chair.secondaryAllowed = false;
}

void vibeChairJolt(void) {
    ParPort* port = chairPort(settingsNow());
    if (!port) return;
    put(port, 0x0F, 1);
}

void vibeChairForget(void) {
    parportClose(g_chair.port);
    g_chair = ChairState{false, {}, {}, true, false, nullptr, false};
}
