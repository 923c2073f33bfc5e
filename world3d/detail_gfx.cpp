// The graphics detail options turned into the render flags and the render-class mask: the
// options of the game options, the session's scenery classes, the in-car hot keys and the
// automatic control by the measured frame rate.
#include "world3d/world3d_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "ui/ui.h"

#include <atomic>

namespace {

enum Kind : uint8_t { ON_OFF, ON_OFF_2, THREE };
constexpr int32_t NONE = -1;

struct Option {
    Kind kind;
    int32_t flag[2]; // the render flags it drives, NONE for none
    int32_t cls;     // the render class it drives, NONE for none
};

// By option byte: grass, clouds, track objects, grandstands, walls, horizon, car texture,
// smoke, skid marks, trees, billboards, vehicles, infield, fence, people. An option that
// drives only a class sets the flag of that class at its level 1.
const Option kOptions[GFX_OPTIONS] = {
    {ON_OFF, {0, 1}, NONE},       {ON_OFF, {7, NONE}, NONE},      {THREE, {3, NONE}, 3},
    {ON_OFF, {6, 14}, NONE},      {ON_OFF, {2, NONE}, NONE},      {ON_OFF, {5, NONE}, NONE},
    {ON_OFF, {4, NONE}, NONE},    {ON_OFF_2, {NONE, NONE}, NONE}, {ON_OFF_2, {NONE, NONE}, NONE},
    {ON_OFF_2, {NONE, NONE}, 8},  {THREE, {9, NONE}, 9},          {THREE, {11, NONE}, 11},
    {ON_OFF_2, {NONE, NONE}, 12}, {ON_OFF_2, {NONE, NONE}, 30},   {ON_OFF_2, {NONE, NONE}, 15},
};

enum : int32_t {
    GRASS = 0,
    CLOUDS,
    TRACK_OBJECTS,
    GRANDSTANDS,
    WALLS,
    HORIZON,
    CAR_TEXTURE,
    SMOKE,
    SKIDS,
    TREES,
    BILLBOARDS,
    VEHICLES,
    INFIELD,
    FENCE,
    PEOPLE,
};

// The automatic control's order, from the first option to raise to the first to lower.
const int32_t kPriority[14] = {CAR_TEXTURE, SKIDS,  TRACK_OBJECTS, VEHICLES, BILLBOARDS,
                               FENCE,       TREES,  SMOKE,         HORIZON,  WALLS,
                               GRANDSTANDS, CLOUDS, GRASS,         INFIELD};

constexpr uint32_t ALWAYS_ON = 1u << 10 | 1u << 13 | 0xFu << 26;
constexpr uint32_t CROWD = 1u << 15, RACE_ONLY = 1u << 6, PRACTICE_ONLY = 1u << 14;

struct Control {
    bool practice = false;
    int32_t countdown[2] = {15, 4};
    std::atomic<int32_t> frames{0}, ticks{0};
} s;

uint8_t& optionByte(int32_t i) {
    return g_gameOptions.detail[i];
}

int32_t level(int32_t i) {
    return optionByte(i) & 7;
}

uint32_t bit(int32_t n) {
    return n == NONE ? 0 : 1u << n;
}

// The rule of one option's bits at its level.
void applyRule(int32_t i) {
    const Option& o = kOptions[i];
    const int32_t l = level(i);
    uint32_t flags = bit(o.flag[0]) | bit(o.flag[1]);
    if (l == 1 && o.cls != NONE) flags |= bit(o.cls);
    const uint32_t cls = bit(o.cls);
    if (l == 1) {
        renderFlags |= flags;
        renderClassMask |= cls;
    } else if (l == 0) {
        renderFlags &= ~(bit(o.flag[0]) | bit(o.flag[1]));
        renderClassMask |= cls;
    } else {
        renderFlags &= ~(bit(o.flag[0]) | bit(o.flag[1]));
        renderClassMask &= ~cls;
    }
    // In practice the crowd stays away whatever the option says.
    if (i == PEOPLE && s.practice) renderClassMask &= ~CROWD;
}

// Flags 6 and 14 follow the grandstands unless the track objects are low.
void grandstandsFollow(void) {
    if (level(TRACK_OBJECTS) == 2)
        renderFlags &= ~(bit(6) | bit(14));
    else
        applyRule(GRANDSTANDS);
}

void setLevel(int32_t i, int32_t l, bool keepAuto) {
    uint8_t& b = optionByte(i);
    gfxOptSetLevel(&b, l);
    if (!keepAuto) gfxOptSetAuto(&b, false);
}

int32_t raised(int32_t i) {
    const int32_t l = level(i);
    if (kOptions[i].kind == THREE) return l == 2 ? 0 : 1;
    return 1;
}

int32_t lowered(int32_t i) {
    const int32_t l = level(i);
    switch (kOptions[i].kind) {
    case ON_OFF: return 0;
    case ON_OFF_2: return 2;
    default: return l == 1 ? 0 : 2;
    }
}

void toggle(int32_t i) {
    const int32_t l = level(i);
    int32_t next;
    switch (kOptions[i].kind) {
    case ON_OFF: next = l != 1 ? 1 : 0; break;
    case ON_OFF_2: next = l == 1 ? 2 : 1; break;
    default: next = l == 1 ? 0 : l == 0 ? 2 : 1; break;
    }
    setLevel(i, next, false);
    applyRule(i);
    if (i == TRACK_OBJECTS) grandstandsFollow();
}

void resetControl(void) {
    s.countdown[0] = 15;
    s.countdown[1] = 4;
    s.frames = 0;
    s.ticks = 0;
}

} // namespace

void gfxOptSetLevel(uint8_t* option, int32_t l) {
    if (option) *option = uint8_t((*option & ~7) | (l & 7));
}

void gfxOptSetAuto(uint8_t* option, bool on) {
    if (option) *option = uint8_t(on ? *option | 8 : *option & ~8);
}

void gfxOptionsApply(void) {
    renderFlags = 0;
    for (int32_t i = 0; i < GFX_OPTIONS; ++i) applyRule(i);
    grandstandsFollow();
    // What no option drives and the game always draws.
    renderFlags |= ALWAYS_ON;
    renderClassMask |= ALWAYS_ON;
    resetControl();
}

void gfxRaceScenery(void) {
    s.practice = false;
    renderClassMask |= RACE_ONLY;
    renderClassMask &= ~PRACTICE_ONLY;
    applyRule(PEOPLE);
}

void gfxPracticeScenery(void) {
    s.practice = true;
    renderClassMask &= ~(RACE_ONLY | CROWD);
    renderClassMask |= PRACTICE_ONLY;
}

void gfxOptionsHotkeys(void) {
    if (kbdIsDown(17)) {
        const struct {
            int32_t key, option;
        } combos[] = {
            {'B', BILLBOARDS}, {'T', VEHICLES}, {'I', INFIELD}, {'F', FENCE}, {'P', PEOPLE}};
        for (const auto& c : combos)
            if (kbdWasPressed(c.key)) toggle(c.option);
        return;
    }
    const int32_t digits[10] = {TREES, GRASS,   CLOUDS,      TRACK_OBJECTS, GRANDSTANDS,
                                WALLS, HORIZON, CAR_TEXTURE, SMOKE,         SKIDS};
    for (int32_t d = 0; d <= 9; ++d)
        if (kbdWasPressed('0' + d)) toggle(digits[d]);
}

void gfxCountTick(void) {
    ++s.ticks;
}

void gfxCountFrame(void) {
    ++s.frames;
}

void gfxAutoDetail(void) {
    if (--s.countdown[0] >= 0) return;
    if (--s.countdown[1] >= 0) return;
    // The frames over the ticks they took, as frames a second; without the tick count, the
    // twenty calls of one per simulation step (15 a second).
    const int32_t ticks = s.ticks, frames = s.frames;
    const int32_t rate = ticks > 0 ? frames * 30 / ticks : frames * 15 / 20;
    if (rate >= g_gameOptions.frameRateMax) {
        for (int32_t i : kPriority) {
            if (!(optionByte(i) & 8) || level(i) == 1) continue;
            setLevel(i, raised(i), true);
            applyRule(i);
            break;
        }
    } else if (rate < g_gameOptions.frameRateMin) {
        for (int32_t k = 13; k >= 0; --k) {
            const int32_t i = kPriority[k];
            if (!(optionByte(i) & 8) || level(i) == lowered(i)) continue;
            if (kOptions[i].kind == THREE && level(i) == 2) continue;
            setLevel(i, lowered(i), true);
            applyRule(i);
            break;
        }
    }
    resetControl();
}
