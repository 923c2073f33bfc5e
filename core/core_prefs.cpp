// "ve.ini": one preference a line, read once before the window exists.
#include "core/core_options.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

namespace {

// The values are matched to AppPrefs by position, so a field added or moved there needs the same
// change here. The first block has a row for each of a mirror line's seven numbers and a column
// each for MIRRL, MIRRC, MIRRR and MIRRX. Its angles are already converted: 119304640 is 10
// degrees (10 * 11930464) and 1193046400 is 200 half degrees (200 * 5965232).
const AppPrefs kPrefsAtStart = {
    {{0, 0, 0, -7500},
     {0, 0, 0, 0},
     {8000, 8000, 8000, 6000},
     {-1226000000, 0, 1226000000, 119304640},
     {150000, 150000, 150000, 1193046400},
     {250000, 275000, 250000, 270000},
     {93592, 45888, 93592, 65536}},
    0,     // frameRate
    0,     // spotterLapTimes
    0,     // showLatency
    2,     // cpu
    1,     // snd
    0,     // rast
    -1,    // rastDevice
    300,   // displayDelay
    0,     // smallReplay
    1.5f,  // forceScale
    0.5f,  // forceDamping
    0,     // showBitmapFlags
    0,     // multiLog
    0,     // vibeOn
    100,   // vibeMphScale
    100,   // vibeRpmScale
    100,   // vibeLatGScale
    100,   // vibeLongGScale
    100,   // vibeSurfaceEffectScale
    0x378, // vibePortAddress
    4,     // vibeSmoothingSamples
    128,   // vibeSurfaceEffectCutoff
    0,     // forceSmoke
    1,     // introVideo
    {0, 0, 0, 0},
    15, // ipxPacket
    0,  // ipPacket
    0,  // networkMode
    0,  // v2fxAA
    "", // v2fxLoad
    0,  // debugFlags
    "", // registerPage
    "", // storePage
    "", // siblingFolder
    0,  // multiPort
    0,  // noWinKeys
    0,  // windowed
};

// Degrees and half degrees as binary angles, modulo 2^32.
int32_t angleTimes(int32_t value, uint32_t factor) {
    // The product is formed unsigned because it may wrap, which is undefined for a signed
    // multiplication. 270 degrees give 270 * 11930464 = 3221225280, returned as -1073742016, the
    // same direction as -90 degrees.
    return (int32_t)((uint32_t)value * factor);
}

// A web page's address: the first word of the line; one too long is refused whole.
void webPageLine(const char* arg, char* out, size_t size) {
    const size_t n = strcspn(arg, " \t\r\n");
    // A word of size - 1 characters still fits, as one byte goes to the terminator. A refused word
    // leaves the old text in place, while an empty argument stores an empty text.
    if (n >= size) {
        _Error("PREFS: Web page address too long.\n");
        return;
    }
    memcpy(out, arg, n);
    out[n] = 0;
}

bool argEmpty(const char* arg) {
    return !*arg;
}

// One integer; false with the "too few" message when there is none.
bool oneInt(const char* arg, int32_t* out, const char* tooFew) {
    // parseInts returns 0 only when the text is empty. A word without digits counts as one integer
    // of value 0, so "CPU fast" reads as 0 without a message.
    if (parseInts(arg, 1, out) < 1) {
        _Error("%s\n", tooFew);
        return false;
    }
    return true;
}

// One integer for the line of key name, with that line's "too few" message.
bool lineInt(const char* arg, int32_t* out, const char* name) {
    char message[128];
    snprintf(message, sizeof message, "Too few parameters for %s line.", name);
    return oneInt(arg, out, message);
}

// One integer in lo..hi stored in *target, with the messages of the chair's keys.
void rangedInt(const char* arg, int32_t lo, int32_t hi, int32_t* target, const char* name,
               const char* got) {
    int32_t v = 0;
    if (!lineInt(arg, &v, name)) return;
    // Unlike configInt, a value outside the range is dropped, not moved to the nearest limit:
    // VIBE_MPH_SCALE 250 leaves the 100 set at the start.
    if (v < lo || v > hi) {
        _Error("Out of range parameter for %s line.\n", name);
        return;
    }
    *target = v;
    // The text in got is itself the format, so it must hold exactly one conversion, for an int.
    _Error(got, v);
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// One integer for key, held within lo..hi; a line without one stores fallback.
void configInt(const char* arg, const char* key, int32_t lo, int32_t hi, int32_t fallback,
               int32_t* target) {
    int32_t v = 0;
    // A bare key differs from an absent one: with no CPU line the starting 2 stays, but CPU alone
    // stores the fallback, 0.
    if (!lineInt(arg, &v, key)) {
        *target = fallback;
        return;
    }
    *target = clampInt(v, lo, hi);
    _Error("PREFS: Got %s config: %d\n", key, *target);
}

void mirrorLine(int32_t column, const char* arg) {
    int32_t v[7];
    int n = parseInts(arg, 7, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    // A column is replaced whole or not at all. A shorter line also leaves the tail of v unset, so
    // nothing may read v before this test.
    if (n < 7) return;
    // The wide mirror divides by its span and its depth scale: neither may be 0.
    if (column == 3 && (angleTimes(v[4], 5965232u) == 0 || v[6] == 0)) {
        // The test above looks at the product, not only at v[4], because a number other than 0 can
        // wrap to it: 268435456 * 5965232 is a multiple of 2^32. Returning here, before anything
        // is stored, keeps the old column.
        _Error("PREFS: MIRRX needs a span and a depth scale other than 0\n");
        return;
    }
    // Numbers from -359 to 359 are taken as whole degrees, so 10 becomes 119304640. Anything
    // larger is taken as a binary angle already and stored unchanged.
    if (v[3] >= -359 && v[3] <= 359) v[3] = angleTimes(v[3], 11930464u);
    // mirrorPrefSet stores v[4] as written, which is right for the first three columns. The wide
    // mirror's entry is then overwritten with the converted angle, so this must follow the call.
    if (mirrorPrefSet(g_prefs.mirror, column, v, n) && column == 3)
        g_prefs.mirror[4][3] = angleTimes(v[4], 5965232u);
}

void forcePercent(const char* arg, float* target, bool capAtOne, const char* name,
                  const char* got) {
    int32_t v = 0;
    if (!lineInt(arg, &v, name)) return;
    if (v < 0 || v > 200) {
        _Error("Out of range parameter for %s line.\n", name);
        return;
    }
    // The percentage applies to the value held now, not to a fixed base: 50 turns the starting
    // forceScale of 1.5 into 0.75, and a second such line would make it 0.375. 100 changes
    // nothing.
    float value = (float)v * *target * 0.01f;
    if (capAtOne && value > 1.0f) value = 1.0f;
    *target = value;
    _Error(got, (double)value);
}

void packetParam(const char* arg, int32_t* target, const char* tooFew, const char* set) {
    int32_t v = 0;
    // A line without a number stores 7, which is neither of the starting values (15 for IPX, 0 for
    // IP). A number that is given is stored without a range check.
    if (!oneInt(arg, &v, tooFew)) {
        *target = 7;
        return;
    }
    *target = v;
    _Error("%s\n", set);
}

} // namespace

AppPrefs g_prefs = kPrefsAtStart;

void prefsReset(void) {
    // This also drops what prefsSetTenMode stored. prefsRead does not call it, so a file's lines
    // apply on top of whatever g_prefs holds.
    g_prefs = kPrefsAtStart;
}

bool mirrorPrefSet(int32_t table[7][4], int32_t column, const int32_t* values, int32_t count) {
    if (count != 7 || column < 0 || column > 3) return false;
    // The seven numbers of one line run down a single column, so values[row] lands in
    // table[row][column] and the other three columns stay as they were.
    for (int row = 0; row < 7; ++row) table[row][column] = values[row];
    return true;
}

void prefsSetTenMode(int32_t mode) {
    g_prefs.networkMode = mode;
}
bool prefsIsTenMode(void) {
    return g_prefs.networkMode == 2;
}

void prefsParseLine(const char* line) {
    char key[80];
    size_t n = 0;
    const char* p = line;
    while (*p && *p != ' ' && *p != '\t' && *p != '=') {
        // A key over 79 characters is cut, but p still moves past all of it, so the argument
        // starts in the right place. The cast matters because toupper is undefined for a negative
        // char.
        if (n < sizeof key - 1) key[n++] = (char)toupper((unsigned char)*p);
        ++p;
    }
    key[n] = 0;
    while (*p == ' ' || *p == '\t' || *p == '=') ++p;
    // "cpu=1", "CPU = 1" and "CPU 1" all arrive here as the key CPU with the argument "1". A line
    // that starts with a blank has an empty key and, like an unknown key, is passed over silently.
    const char* arg = p;
    int32_t v = 0;

    if (strcmp(key, "MIRRL") == 0) {
        mirrorLine(0, arg);
    } else if (strcmp(key, "MIRRC") == 0) {
        mirrorLine(1, arg);
    } else if (strcmp(key, "MIRRR") == 0) {
        mirrorLine(2, arg);
    } else if (strcmp(key, "MIRRX") == 0) {
        mirrorLine(3, arg);
    } else if (strcmp(key, "TMIRL") == 0 || strcmp(key, "TMIRC") == 0 ||
               strcmp(key, "TMIRR") == 0 || strcmp(key, "TMIRX") == 0 ||
               strcmp(key, "GENERATE_SKIDS") == 0) {
        // accepted and ignored
    } else if (strcmp(key, "V2FXAA") == 0) {
        // Base 0 lets this key take hexadecimal, so 0x10 is 16, and a leading 0 means octal. A
        // missing number gives 0.
        g_prefs.v2fxAA = (int32_t)strtol(arg, nullptr, 0);
        DebugPrintf("PREFS: Setting V2FXAA to %d\n", g_prefs.v2fxAA);
    } else if (strcmp(key, "V2FXLOAD") == 0) {
        // Takes the rest of the line up to 23 characters, inner blanks included, where webPageLine
        // stops at the first blank.
        snprintf(g_prefs.v2fxLoad, sizeof g_prefs.v2fxLoad, "%.23s", arg);
        DebugPrintf("PREFS: Setting V2FXLOAD to %s\n", g_prefs.v2fxLoad);
    } else if (strcmp(key, "REGISTER_PAGE") == 0) {
        webPageLine(arg, g_prefs.registerPage, sizeof g_prefs.registerPage);
    } else if (strcmp(key, "STORE_PAGE") == 0) {
        webPageLine(arg, g_prefs.storePage, sizeof g_prefs.storePage);
    } else if (strcmp(key, "SIBLING_FOLDER") == 0) {
        webPageLine(arg, g_prefs.siblingFolder, sizeof g_prefs.siblingFolder);
    } else if (strcmp(key, "FRAMERATE") == 0) {
        // For switches like this one the key alone counts and the argument is not read, so
        // "FRAMERATE 0" turns it on too.
        g_prefs.frameRate = 1;
        DebugPrintf("PREFS: Displaying frame rate\n");
    } else if (strcmp(key, "SPOTTER_LAPTIMES") == 0) {
        g_prefs.spotterLapTimes = 1;
        DebugPrintf("PREFS: Requesting spotter lap times\n");
    } else if (strcmp(key, "SHOW_LATENCY") == 0) {
        g_prefs.showLatency = 1;
        DebugPrintf("PREFS: Enabled latency reporting\n");
    } else if (strcmp(key, "CPU") == 0) {
        configInt(arg, "CPU", 0, 2, 0, &g_prefs.cpu);
    } else if (strcmp(key, "RAST") == 0) {
        configInt(arg, "RAST", 0, 2, 0, &g_prefs.rast);
    } else if (strcmp(key, "SND") == 0) {
        configInt(arg, "SND", 0, 1, 0, &g_prefs.snd);
    } else if (strcmp(key, "RAST_DEVICE") == 0) {
        configInt(arg, "RAST_DEVICE", INT32_MIN, INT32_MAX, -1, &g_prefs.rastDevice);
    } else if (strcmp(key, "DISPLAY_DELAY") == 0) {
        // Passing the current value as the fallback makes a bare DISPLAY_DELAY line keep the
        // delay.
        configInt(arg, "DISPLAY_DELAY", INT32_MIN, INT32_MAX, g_prefs.displayDelay,
                  &g_prefs.displayDelay);
    } else if (strcmp(key, "SMALL_REPLAY") == 0) {
        g_prefs.smallReplay = 1;
        _Error("PREFS: Requested short replays\n");
    } else if (strcmp(key, "FORCE_SCALE_PERCENT") == 0) {
        forcePercent(arg, &g_prefs.forceScale, false, "FORCE_SCALE_PERCENT",
                     "PREFS: Got forceScale config: %f\n");
    } else if (strcmp(key, "FORCE_DAMPING_PERCENT") == 0) {
        forcePercent(arg, &g_prefs.forceDamping, true, "FORCE_DAMPING_PERCENT",
                     "PREFS: Got forceDamping config: %f\n");
    } else if (strcmp(key, "SHOW_BITMAP_FLAGS") == 0) {
        g_prefs.showBitmapFlags = 1;
        _Error("PREFS: Show bitmap flags enabled\n");
    } else if (strcmp(key, "MULTI_LOG") == 0) {
        configInt(arg, "MULTI_LOG", INT32_MIN, INT32_MAX, 1, &g_prefs.multiLog);
    } else if (strcmp(key, "VIBE_ON") == 0) {
        if (argEmpty(arg))
            g_prefs.vibeOn = 1;
        else
            _Error("Too many parameters for PREF_CHAIR_ON line.\n");
    } else if (strcmp(key, "VIBE_MPH_SCALE") == 0) {
        rangedInt(arg, 0, 200, &g_prefs.vibeMphScale, "PREF_VIBE_MPH_SCALE",
                  "PREFS: Got vibeMphScale config: %i\n");
    } else if (strcmp(key, "VIBE_RPM_SCALE") == 0) {
        rangedInt(arg, 0, 200, &g_prefs.vibeRpmScale, "PREF_VIBE_RPM_SCALE",
                  "PREFS: Got vibeRpmScale config: %i\n");
    } else if (strcmp(key, "VIBE_PORT_ADDRESS_NUM") == 0) {
        static const int32_t kPorts[4] = {0x278, 0x2BC, 0x378, 0x3BC};
        if (oneInt(arg, &v, "Too few parameters for PREF_VIBE_PORT_ADDRESS line.")) {
            // The line gives a position in kPorts, not an address: 3 picks kPorts[2], 0x378, which
            // is also the starting value.
            if (v >= 1 && v <= 4) {
                g_prefs.vibePortAddress = kPorts[v - 1];
            } else {
                _Error("Invalid Port Address Number for PREF_VIBE_PORT_ADDRESS line.\n");
                _Error("Port Address Number must be 1, 2, 3 or 4 for port 278, 2BC, 378 or 3BC.\n");
            }
        }
    } else if (strcmp(key, "MULTI_PORT") == 0) {
        if (oneInt(arg, &v, "Too few parameters for MULTI_PORT line.")) {
            // The network refuses any other port and keeps the one it had.
            if (v >= 100 && v <= 65535)
                g_prefs.multiPort = v;
            else
                _Error("%s\n", "Bad substitute port!");
            _Error("PREFS: Set substitute PORT to %d\n", v);
        }
    } else if (strcmp(key, "NO_WIN_KEYS") == 0) {
        _Error("PREFS: Set NO_WIN_KEYS\n");
        g_prefs.noWinKeys = 1;
    } else if (strcmp(key, "FORCE_SMOKE") == 0) {
        g_prefs.forceSmoke = 1;
        _Error("PREFS: Forcing smoke ON for multiplayer server.\n");
    } else if (strcmp(key, "VIBE_NUM_SMOOTHING_SAMPLES") == 0) {
        rangedInt(arg, 2, 10, &g_prefs.vibeSmoothingSamples, "PREF_VIBE_SAMPLES",
                  "PREFS: Got vibeNumSmoothingSamples config: %i\n");
    } else if (strcmp(key, "VIBE_LAT_G_SCALE") == 0) {
        rangedInt(arg, 0, 200, &g_prefs.vibeLatGScale, "PREF_VIBE_LAT_G_SCALE",
                  "PREFS: Got vibeLatGScale config: %i\n");
    } else if (strcmp(key, "VIBE_LONG_G_SCALE") == 0) {
        rangedInt(arg, 0, 200, &g_prefs.vibeLongGScale, "PREF_VIBE_LONG_G_SCALE",
                  "PREFS: Got vibeLongGScale config: %i\n");
    } else if (strcmp(key, "VIBE_SURFACE_EFFECT_CUTOFF") == 0) {
        rangedInt(arg, 0, 255, &g_prefs.vibeSurfaceEffectCutoff, "PREF_VIBE_SURFACE_CUTOFF",
                  "PREFS: Got vibeSurfaceEffectCutoff config: %i\n");
    } else if (strcmp(key, "VIBE_SURFACE_EFFECT_SCALE") == 0) {
        rangedInt(arg, 0, 200, &g_prefs.vibeSurfaceEffectScale, "PREF_VIBE_SURFACE_SCALE",
                  "PREFS: Got vibeSurfaceEffectScale config: %i\n");
    } else if (strcmp(key, "NOVIDEO") == 0) {
        g_prefs.introVideo = 0;
        _Error("PREFS: Turning off intro video.\n");
    } else if (strcmp(key, "WINDOWED") == 0) {
        g_prefs.windowed = 1;
        _Error("PREFS: Running windowed mode.\n");
    } else if (strcmp(key, "DFLAGS") == 0) {
        // parseInts skips letters, so the flags must be written in decimal: 0x10 would be read as
        // 10, not 16.
        if (oneInt(arg, &v, "Too few parameters for PREF_DEBUG_FLAGS.")) {
            g_prefs.debugFlags = v;
            _Error("PREFS: Set debug flags.\n");
        }
    } else if (strcmp(key, "GEARS") == 0) {
        int32_t g[4];
        // The numbers go through g so that a line with fewer than four leaves the gears untouched.
        if (parseInts(arg, 4, &g[0], &g[1], &g[2], &g[3]) == 4) memcpy(g_prefs.gears, g, sizeof g);
    } else if (strcmp(key, "IPX_PKT") == 0) {
        packetParam(arg, &g_prefs.ipxPacket, "Too few parameters for IPX_PKT.",
                    "PREFS: Set IPX packet param.");
    } else if (strcmp(key, "IP_PKT") == 0) {
        packetParam(arg, &g_prefs.ipPacket, "Too few parameters for IP_PKT.",
                    "PREFS: Set IP packet param.");
    }
}

bool prefsRead(const char* fileName) {
    FILE* f = fopen(fileName, "r");
    // Without a file g_prefs keeps its values and gameoptsInitialize is not called, so the caller
    // has to act on the false.
    if (!f) return false;
    char line[256]; // 254 characters, the line feed and the terminator
    // A line longer than the buffer comes in pieces, and each later piece is parsed as a line of
    // its own.
    while (fgets(line, sizeof line, f)) {
        size_t n = strcspn(line, "\n");
        line[n] = 0;
        // A file saved on Windows keeps a carriage return before the line feed.
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = 0;
        prefsParseLine(line);
    }
    fclose(f);
    // This waits for the end of the file because a later line for the same key replaces an earlier
    // one, and only then are the three values final.
    gameoptsInitialize(g_prefs.snd, g_prefs.rast, g_prefs.cpu);
    return true;
}
