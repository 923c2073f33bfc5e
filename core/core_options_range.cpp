// The meaningful values of the option records' fields. A record read from a file keeps, for
// every field outside them, the value it had before the file was read (the built-in one, or
// what "ve.ini" chose), and the log says which.
#include "core/core_options.h"

#include <stddef.h>
#include <string.h>

#include "platform/vexcore/vexcore.h"

namespace {

// Tests a freshly loaded record against tables that describe its numeric fields by byte offset,
// width and accepted values. keepRanges walks a table, gets a field's value from readField and
// copies the old bytes back when the value does not fit; the two public functions supply the table
// and the file name for the log. The earlier copy has to be taken before the load, and it is not
// tested itself, so it must already hold good values. rasterName is text and is compared with the
// name table separately.
struct FieldRange {
    const char* name;
    uint16_t offset;
    uint8_t width; // bytes of a signed little-endian integer: 1, 2 or 4
    int32_t low, high;
    bool (*valid)(int32_t value); // instead of low..high when set
};

// Level 0 to 2 in bits 0 to 2, bit 3 automatic, nothing above.
bool detailLevel(int32_t v) {
    // 10 is level 2 with the automatic bit and passes; 3 fails on its level and 16 on bit 4. A
    // byte of 128 or more arrives negative and fails on its high bits.
    return (v & ~0x0F) == 0 && (v & 7) <= 2;
}
bool screenWidthValue(int32_t v) {
    return v == 640 || v == 800 || v == 1024;
}
bool sampleDepth(int32_t v) {
    return v == 0 || v == 8 || v == 16; // 0 reads as 16 at start-up
}
bool desktopDepth(int32_t v) {
    return v == 0 || v == 8 || v == 15 || v == 16 || v == 24 || v == 32;
}
bool startKindValue(int32_t v) {
    return v == 0 || v == 1 || v == 5;
}

// Offset and width come from the struct, so a row follows a field that moves or changes its
// integer type. It suits integers of 1, 2 or 4 bytes, the widths readField handles.
#define GAME(field, low, high)                                                                     \
    { #field, offsetof(GameOptions, field), sizeof(GameOptions::field), low, high, nullptr }
#define GAMEV(field, check)                                                                        \
    { #field, offsetof(GameOptions, field), sizeof(GameOptions::field), 0, 0, check }
// Needs a literal index, because #i puts it into the logged name: DETAIL(12) becomes "detail[12]".
#define DETAIL(i)                                                                                  \
    { "detail[" #i "]", offsetof(GameOptions, detail) + i, 1, 0, 0, detailLevel }
#define RACE(field, low, high)                                                                     \
    { #field, offsetof(RaceOptions, field), sizeof(RaceOptions::field), low, high, nullptr }

// 43 with 44 slots; numCars and maxPlayers may reach the full 44.
constexpr int32_t kLastSlot = CORE_CAR_SLOTS - 1;

// Reserved words, texts (cut to their fields on load) and the hash seed take any value.
const FieldRange kGameRanges[] = {
    DETAIL(0),
    DETAIL(1),
    DETAIL(2),
    DETAIL(3),
    DETAIL(4),
    DETAIL(5),
    DETAIL(6),
    DETAIL(7),
    DETAIL(8),
    DETAIL(9),
    DETAIL(10),
    DETAIL(11),
    DETAIL(12),
    DETAIL(13),
    DETAIL(14),
    GAMEV(screenWidth, screenWidthValue),
    GAME(shiftHelp, 0, 1),
    GAME(brakeHelp, 0, 1),
    GAME(frameRateMin, 0, 100),
    GAME(frameRateMax, 0, 100),
    GAME(carsAhead, 0, kLastSlot),
    GAME(carsBehind, 0, kLastSlot),
    GAME(volOurEngine, 0, 100),
    GAME(volOurSkid, 0, 100),
    GAME(volOppEngines, 0, 100),
    GAME(volCrash, 0, 100),
    GAME(volSfx, 0, 100),
    GAME(numOppEngines, 0, kLastSlot),
    GAME(volMaster, 0, 100),
    GAME(volSpeech, 0, 100),
    GAME(spotterRadio, 0, 1),
    GAME(lapDisplay, 0, 1),
    GAME(spotterLevel, 0, 4),
    GAME(raceNumber, 0, CORE_CALENDAR_EVENTS - 1),
    GAME(optionsPage, 0, 2),
    GAME(panelToggle, 0, 1),
    GAME(joystickDriver, 0, 1),
    GAME(viewMode, 0, 2),
    GAME(multiHost, 0, 1),
    GAME(connectIpx, 0, 1),
    GAME(connectIp, 0, 1),
    GAME(connectInternet, 0, 1),
    GAME(latencyLimit, 0, 2000), // milliseconds: up to two seconds
    GAME(maxPlayers, 1, CORE_CAR_SLOTS),
    GAME(sound3D, 0, 3),
    GAMEV(sampleBits, sampleDepth),
    GAME(forceFeedback, 0, 1),
    GAME(allowAI, 0, 1),
    GAME(fixedSetup, 0, 1),
    GAME(drawAhead, 0, 6),
    GAME(cpuClass, 0, 2),
    GAME(replayBufferMb, 1, 64),
    GAME(skidBuffer, 0, 2),
    GAME(antialias, 0, 1),
    GAME(savePassword, 0, 1),
    GAME(mirrorMode, 0, 1),
    GAMEV(desktopBits, desktopDepth),
    GAME(rasterIndex, 0, 2),
    GAME(showUsers, 0, 1),
    GAME(desktopWidth, 0, 16384),
    GAME(desktopHeight, 0, 16384),
};

// A field without a row, such as vehicleKind or seriesIndex, keeps what the file held. startKind
// is written out because the RACE macro has no place for a check function.
const FieldRange kRaceRanges[] = {
    RACE(oppStrength, 0, 100),
    RACE(raceLength, 1, 100),
    RACE(paceLap, 0, 1),
    RACE(numCars, 1, CORE_CAR_SLOTS),
    RACE(damage, 0, 1),
    RACE(breakdowns, 0, 1),
    RACE(yellows, 0, 1),
    RACE(doubleFile, 0, 1),
    RACE(weather, 0, 2),
    RACE(temperature, -400, 1400), // -40 to 140 degrees Fahrenheit
    RACE(windDir, 0, 7),
    RACE(windSpeed, 0, 999),
    RACE(driveMode, 0, 1),
    {"startKind", offsetof(RaceOptions, startKind), 1, 0, 0, startKindValue},
    RACE(halfTime, 0, 1),
};

#undef GAME
#undef GAMEV
#undef DETAIL
#undef RACE

int32_t readField(const uint8_t* record, const FieldRange& f) {
    uint32_t u = 0;
    // Joined byte by byte, because packed fields can lie at odd offsets: screenWidth starts at
    // byte 15.
    for (int i = 0; i < f.width; ++i) u |= (uint32_t)record[f.offset + i] << (8 * i);
    const int shift = 32 - 8 * f.width; // sign-extend the narrower fields
    // With width 2, bytes FF FF give 0x0000FFFF; shifting up by 16 and back down as a signed value
    // gives -1.
    return shift ? (int32_t)(u << shift) >> shift : (int32_t)u;
}

int keepRanges(const char* file, uint8_t* record, const uint8_t* before, const FieldRange* table,
               size_t count) {
    int kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const FieldRange& f = table[i];
        const int32_t v = readField(record, f);
        if (f.valid ? f.valid(v) : v >= f.low && v <= f.high) continue;
        // A frameRateMax of 500 fails 0 to 100 and goes back to the earlier value, 25 if that was
        // the built-in one. The copy has to precede the log line, which reads the record again for
        // the value kept.
        memcpy(record + f.offset, before + f.offset, f.width);
        DebugPrintf("%s: %s %d is out of range; keeping %d\n", file, f.name, v,
                    readField(record, f));
        ++kept;
    }
    return kept;
}

} // namespace

int gameoptsKeepRanges(GameOptions* loaded, const GameOptions* before) {
    auto* record = reinterpret_cast<uint8_t*>(loaded);
    int kept = keepRanges("options.cfg", record, reinterpret_cast<const uint8_t*>(before),
                          kGameRanges, sizeof kGameRanges / sizeof kGameRanges[0]);
    // The configured rasteriser is one of the table's names, or none.
    bool known = loaded->rasterName[0] == 0;
    // An empty field skips the search. The terminator takes part in the comparison, so "None"
    // matches but "Nones" does not, and a null slot ends the loop.
    for (int i = 0; !known && i < RASTER_NAME_SLOTS && g_rasterNames[i] && g_rasterNames[i][0]; ++i)
        known = strncmp(loaded->rasterName, g_rasterNames[i], sizeof loaded->rasterName) == 0;
    if (!known) {
        memcpy(loaded->rasterName, before->rasterName, sizeof loaded->rasterName);
        DebugPrintf("options.cfg: rasterName is not a rasteriser's name; keeping \"%s\"\n",
                    loaded->rasterName);
        ++kept;
    }
    return kept;
}

int raceoptsKeepRanges(RaceOptions* loaded, const RaceOptions* before) {
    return keepRanges("race.cfg", reinterpret_cast<uint8_t*>(loaded),
                      reinterpret_cast<const uint8_t*>(before), kRaceRanges,
                      sizeof kRaceRanges / sizeof kRaceRanges[0]);
}
