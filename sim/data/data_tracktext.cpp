// The track description ("%s.txt"): the keyword table, its parser and the accessors.
#include "sim/data/data_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "core/core_session.h"

#include <cstdio>

namespace {

// Reads the track's text file into one shared description that the rest of the program queries.
// Loading starts from defaults, feeds each line to the keyword parser, derives a few values and
// only then replaces the shared copy. Some values exist twice, as read from the file and as a
// working copy, so the race can change one and restore it later. On a network client, the tyre and
// speedway values received from the host are laid over the file's, both on arrival and after every
// later load.
TrackDescription s_desc;

// The values index s_keywords, so both lists must keep the same order and length. A new keyword
// goes into both at the same place, before K_COUNT, which ends the search in parseLine.
enum Keyword : int {
    K_FVERS,
    K_PIT,
    K_PITSP,
    K_SPDWY,
    K_SPDWT,
    K_TTYPE,
    K_TNAME,
    K_SNAME,
    K_LENGT,
    K_LAPS,
    K_FNAME,
    K_CITYN,
    K_PACEA,
    K_QUAL,
    K_BLIMP,
    K_GFLAG,
    K_CARS,
    K_BLAPT,
    K_BLAP,
    K_TEMP,
    K_TEMP2,
    K_WIND,
    K_WIND2,
    K_RAIN,
    K_RELST,
    K_RELS,
    K_PIT2,
    K_TIRET,
    K_TIRES,
    K_TIRE2,
    K_SCTNS,
    K_DDLNG,
    K_DIDNT,
    K_FASTN,
    K_FASTT,
    K_FASTP,
    K_QUALN,
    K_QUALT,
    K_QUALP,
    K_RACEN,
    K_RACET,
    K_RACEP,
    K_RACEL,
    K_RACEO,
    K_OPPN,
    K_PLYRN,
    K_VERSN,
    K_MIRRL,
    K_MIRRC,
    K_MIRRR,
    K_TMIRL,
    K_TMIRC,
    K_TMIRR,
    K_COLOR,
    K_ASTRN,
    K_APOWR,
    K_PTICK,
    K_PCARL,
    K_PBRKS,
    K_AIDMG,
    K_FQUAL,
    K_SUN,
    K_PACCEL,
    K_PEEK,
    K_NIGHT,
    K_SLOWF,
    K_COUNT
};

// Matched on the first five characters of a line; shorter keywords are padded with blanks.
const char s_keywords[K_COUNT + 1][6] = {
    "FVERS", "PIT  ", "PITSP", "SPDWY", "SPDWT", "TTYPE", "TNAME", "SNAME", "LENGT", "LAPS ",
    "FNAME", "CITYN", "PACEA", "QUAL ", "BLIMP", "GFLAG", "CARS ", "BLAPT", "BLAP ", "TEMP ",
    "TEMP2", "WIND ", "WIND2", "RAIN ", "RELST", "RELS ", "PIT2 ", "TIRET", "TIRES", "TIRE2",
    "SCTNS", "DDLNG", "DIDNT", "FASTN", "FASTT", "FASTP", "QUALN", "QUALT", "QUALP", "RACEN",
    "RACET", "RACEP", "RACEL", "RACEO", "OPPN ", "PLYRN", "VERSN", "MIRRL", "MIRRC", "MIRRR",
    "TMIRL", "TMIRC", "TMIRR", "COLOR", "ASTRN", "APOWR", "PTICK", "PCARL", "PBRKS", "AIDMG",
    "FQUAL", "SUN  ", "PACCE", "PEEK ", "NIGHT", "SLOWF", "XXXXX"};

// Kept after it has been applied, because a later trackTextLoad rebuilds the description from the
// file and has to lay these values over it again.
TrackSettingsMessage s_received;
bool s_receivedValid;

// Reads up to max numbers and returns how many were found. Only those are copied to v, so the
// values a short line leaves out keep their earlier contents, normally the defaults. Twenty
// targets are handed to the parser, so max must not exceed 20 and v needs room for max.
int readInts(const char* text, int32_t* v, int max) {
    int32_t t[TRACK_PLACES_MAX] = {};
    int n =
        parseInts(text, max, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9],
                  &t[10], &t[11], &t[12], &t[13], &t[14], &t[15], &t[16], &t[17], &t[18], &t[19]);
    for (int i = 0; i < n; ++i) v[i] = t[i];
    return n;
}

// Whole degrees to a BinaryAngle, negated when asked; values outside -360..360 stay raw.
int32_t degreesToAngle(int32_t v, bool fine, bool negate = false) {
    // The limits themselves, 360 and -360, also pass through unscaled. The bound keeps the product
    // below within 32 bits: 359 * 1048576 is about 376 million.
    if (v <= -360 || v >= 360) return v;
    // The division drops the fraction, so the fine form keeps four more bits. 90 degrees gives
    // 0x40000000 either way, but 2 degrees gives 364 << 16 = 23855104 coarse and 5825 << 12 =
    // 23859200 fine. The shift is done unsigned so that negative angles wrap as intended.
    const int32_t a = fine ? static_cast<int32_t>(static_cast<uint32_t>(v * 1048576 / 360) << 12)
                           : static_cast<int32_t>(static_cast<uint32_t>(v * 65536 / 360) << 16);
    // Unsigned subtraction, because 180 degrees is 0x80000000, which has no positive counterpart
    // in a signed 32-bit integer.
    return negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Meaningful ranges of the values that are scaled or offset when they are read: speeds in
// miles per hour, race laps, named-place distances in units of 100000 and track distances
// and offsets (a track is at most TRK_MAX_LENGTH long).
constexpr int32_t kMaxMph = 500;
constexpr int32_t kMaxLaps = 9999;
// The division rounds down, so a clamped place multiplied by 100000 again stays within
// TRK_MAX_LENGTH.
constexpr int32_t kMaxPlace = TRK_MAX_LENGTH / 100000;

void readPit(TrackDescription& d, int which, const char* values) {
    int32_t v[11] = {};
    int n = readInts(values, v, 11);
    if (which == 1) d.hasPit2 = true;
    // The first eight values are required. A shorter line is reported and leaves all the distances
    // of this pit road as they were.
    if (n < 8) {
        _Error("Invalid PIT or PIT2 line in track.txt file.\n");
        return;
    }
    // Limited before the fixed offsets below are subtracted, so that a wild number in the file
    // cannot carry into the derived distances.
    for (int32_t& value : v) value = clampInt(value, -TRK_MAX_LENGTH, TRK_MAX_LENGTH);
    PitRoad& p = d.pit[which];
    p.wallLateral = v[0];
    p.entry = v[1];
    p.entryZoneStart = v[1] - 1800000;
    p.exit = v[2];
    p.firstStall = v[3];
    p.lastStall = v[4];
    p.stallLateral = v[5];
    p.mergeEnd = v[6];
    p.stallCount = v[7];
    // The ninth value is optional. Without it the approach starts 480000 before the first stall: a
    // stall at 3000000 gives 2520000.
    p.approachStart = n >= 9 ? v[8] : v[3] - 480000;
    // The last two values count only as a pair and only in version 2 files. The version is known
    // only once its line is parsed, so FVERS has to stand above the PIT lines.
    if (n >= 11 && d.fvers == 2) {
        p.approachZoneStart = v[9];
        p.approachZoneEnd = v[10];
    }
}

// Fills one column of the table, all seven rows or none: an incomplete line leaves the column's
// earlier values in place.
void readMirror(int32_t (&m)[7][4], int column, const char* values) {
    int32_t v[7];
    if (readInts(values, v, 7) != 7) return;
    for (int r = 0; r < 7; ++r) m[r][column] = v[r];
}

// The text after the keyword cut to size - 1 characters.
void readText(char* out, size_t size, const char* values) {
    dataCopyText(out, size, values);
}

// Handles one line and changes only what that line gives, so a repeated keyword overrides the
// earlier one. lapsSeen carries the number of LAPS values back to the loader.
void parseLine(TrackDescription& d, const char* line, int* lapsSeen) {
    // Guarantees five characters to compare. A three-letter keyword therefore needs its two
    // blanks: "PIT  " matches, while "PIT 1" does not and is ignored like any unknown line.
    if (std::strlen(line) < 5) return;
    int id = 0;
    while (id < K_COUNT && std::strncmp(line, s_keywords[id], 5) != 0) ++id;
    if (id >= K_COUNT) return;
    // Skips the whole first word and not just five characters, so PACCEL, matched as "PACCE", does
    // not leave its last letter in front of the numbers. With nothing after the keyword, values
    // ends up as an empty text.
    const char* values = line;
    while (*values && *values != ' ') ++values;
    while (*values == ' ') ++values;
    int32_t v[TRACK_PLACES_MAX] = {};
    int n;
    switch (id) {
    case K_FVERS:
        if (readInts(values, v, 1) < 1) {
            _Error("Too few parameters for FVERS line.\n");
            d.fvers = 1;
        } else {
            d.fvers = v[0];
        }
        break;
    case K_PIT: readPit(d, 0, values); break;
    case K_PIT2: readPit(d, 1, values); break;
    case K_PITSP:
        if (readInts(values, v, 1) == 1) {
            d.pitSpeedMph = clampInt(v[0], 0, kMaxMph);
            // The limit allows two miles per hour over the posted speed, at 586 each: 55 gives
            // 32230 + 1172 = 33402, the same as the default.
            d.pitSpeedLimit = d.pitSpeedMph * 586 + 1172;
        }
        break;
    case K_SPDWY: readInts(values, d.speedway, 3); break;
    case K_SPDWT: readInts(values, d.spdwt, 3); break;
    case K_TTYPE: readInts(values, &d.trackType, 1); break;
    case K_LENGT: readInts(values, &d.lengthThousandths, 1); break;
    case K_LAPS:
        n = readInts(values, d.laps, 2);
        for (int i = 0; i < n; ++i) d.laps[i] = clampInt(d.laps[i], 0, kMaxLaps);
        // Stays at its earlier count when the line has no numbers, so an empty LAPS line does not
        // undo a good one.
        if (n > 0) *lapsSeen = n;
        break;
    case K_FNAME: readText(d.fullName, sizeof d.fullName, values); break;
    case K_CITYN: readText(d.city, sizeof d.city, values); break;
    case K_PACEA:
        n = readInts(values, v, 6);
        if (n >= 1) d.paceCarsPerRow = v[0];
        if (n >= 2) d.paceFrontRow = v[1];
        for (int i = 2; i < 5 && i < n; ++i) d.paceColumns[i - 2] = v[i];
        // The pace speed is the sixth value and is taken only from a full line. Otherwise the
        // default stays, and only a version 2 file is told that it is missing.
        if (n == 6)
            d.paceSpeed = clampInt(v[5], 0, kMaxMph) * 587;
        else if (d.fvers == 2)
            _Error("Missing pace speed.\n");
        break;
    case K_QUAL:
        n = readInts(values, v, 2);
        if (n >= 1) d.qualFormat = v[0];
        if (n >= 2) d.qualLaps = v[1];
        break;
    case K_BLIMP: readInts(values, d.blimp, 2); break;
    case K_GFLAG:
        n = readInts(values, v, 2);
        for (int i = 0; i < n; ++i) v[i] = clampInt(v[i], 0, TRK_MAX_LENGTH);
        // One number fixes the stand. Two give a range from which the place is drawn each time the
        // file is read, so reloading the same track can move it.
        if (n == 1)
            d.flagStandDistance = v[0];
        else if (n == 2)
            d.flagStandDistance = randomRange(v[0], v[1]);
        break;
    case K_CARS: readInts(values, d.cars, 2); break;
    case K_BLAPT:
        if (readInts(values, &d.blapt, 1) == 1) d.blapt = clampInt(d.blapt, 0, RECORD_TIME_MAX);
        break;
    case K_BLAP:
        if (readInts(values, &d.blap, 1) == 1) d.blap = clampInt(d.blap, 0, RECORD_TIME_MAX);
        break;
    case K_TEMP: readInts(values, d.temp[0], 2); break;
    case K_TEMP2: readInts(values, d.temp[1], 2); break;
    case K_WIND:
    case K_WIND2: {
        const int sel = id == K_WIND ? 0 : 1;
        const bool fine = id == K_WIND2;
        n = readInts(values, v, 5);
        // Only the wind's direction is negated; its spread and the north angle keep their sign. 90
        // in the file becomes 0xC0000000.
        if (n >= 1) d.wind[sel][0] = degreesToAngle(v[0], fine, true);
        if (n >= 2) d.wind[sel][1] = degreesToAngle(v[1], fine);
        if (n >= 3) d.wind[sel][2] = v[2];
        if (n >= 4) d.wind[sel][3] = v[3];
        // Shared by both wind lines: the last one that gives a fifth value decides it.
        if (n >= 5) d.northAngle = static_cast<BinaryAngle>(degreesToAngle(v[4], fine));
        break;
    }
    case K_RELS: readInts(values, &d.rels, 1); break;
    case K_TIRES:
    case K_TIRE2: {
        int32_t* t = d.tires[id == K_TIRES ? 0 : 1];
        n = readInts(values, v, 7);
        for (int i = 0; i < n && i < 6; ++i) t[i] = v[i];
        // These two values travel as 16 bits in the settings message, and the cap keeps a larger
        // number from losing its upper bits there.
        if (t[0] > 65535) t[0] = 65535;
        if (t[3] > 65535) t[3] = 65535;
        break;
    }
    case K_SCTNS:
        n = readInts(values, v, TRACK_PLACES_MAX);
        if (n > 0) {
            for (int i = 0; i < n; ++i) d.sctns[i] = v[i];
            d.sctnsCount = n;
        }
        break;
    case K_DDLNG:
        n = readInts(values, v, TRACK_PLACES_MAX);
        // Restarted for each line, since the line replaces the whole list. Only nonzero distances
        // are counted, and the loader uses the count to place the pits entry after them.
        d.placeCount = 0;
        for (int i = 0; i < n; ++i) {
            v[i] = clampInt(v[i], 0, kMaxPlace);
            d.placeDistance[i] = v[i] != 0 ? v[i] * 100000 : 0;
            if (v[i] != 0) ++d.placeCount;
        }
        break;
    case K_DIDNT:
        n = readInts(values, v, TRACK_PLACES_MAX);
        for (int i = 0; i < n; ++i) {
            // An unknown identifier is reported and becomes 0, while the rest of the line is still
            // used.
            if (v[i] < 0 || v[i] > TRACK_PLACE_PITS) {
                _Error("Invalid track section identifier in track.txt.\n");
                v[i] = 0;
            }
            d.placeId[i] = v[i];
        }
        break;
    case K_VERSN: readInts(values, &d.version, 1); break;
    case K_MIRRL: readMirror(d.mirror, 0, values); break;
    case K_MIRRC: readMirror(d.mirror, 1, values); break;
    case K_MIRRR: readMirror(d.mirror, 2, values); break;
    case K_TMIRL: readMirror(d.mirrorSecond, 0, values); break;
    case K_TMIRC: readMirror(d.mirrorSecond, 1, values); break;
    case K_TMIRR: readMirror(d.mirrorSecond, 2, values); break;
    case K_COLOR:
        if (readInts(values, v, 2) == 2) {
            d.mirrorColour[0] = static_cast<uint8_t>(clampInt(v[0], 8, 255));
            d.mirrorColour[1] = static_cast<uint8_t>(clampInt(v[1], 8, 255));
        }
        break;
    case K_ASTRN: readInts(values, &d.arcadeSkill, 1); break;
    case K_APOWR: readInts(values, &d.arcadePower, 1); break;
    case K_PTICK:
    case K_PCARL: {
        int32_t* t = id == K_PTICK ? d.pitTicks : d.pitCarLengths;
        n = readInts(values, v, 2);
        // A single number serves for both entries.
        if (n == 1)
            t[0] = t[1] = v[0];
        else if (n == 2)
            t[0] = v[0], t[1] = v[1];
        break;
    }
    case K_PBRKS: readInts(values, d.brakeFactors, 2); break;
    case K_AIDMG: readInts(values, d.aiDamage, 2); break;
    case K_FQUAL: d.fastQual = true; break;
    case K_SUN:
        n = readInts(values, v, 2);
        if (n >= 1) d.sunHeading = static_cast<BinaryAngle>(degreesToAngle(v[0], false, true));
        if (n >= 2) d.sunElevation = static_cast<BinaryAngle>(degreesToAngle(v[1], false));
        break;
    case K_PACCEL:
        n = readInts(values, v, 2);
        // Limited before scaling: 10 gives 5860, and anything above 50 gives 29300.
        if (n >= 1) d.paceAccelSpeed = clampInt(v[0], -5, 50) * 586;
        if (n >= 2) d.paceAccelRamp = clampInt(v[1], 0, 400) * 6000;
        break;
    // The keyword without a number means 1, which is also the default, so it takes "PEEK 0" to
    // change anything. The computer cars' pace laps test for that 0.
    case K_PEEK: d.peek = readInts(values, v, 1) == 1 ? v[0] : 1; break;
    case K_NIGHT: d.night = true; break;
    case K_SLOWF:
        d.slowField = true;
        DebugPrintf("Set SLOW FOR FIELD\n");
        break;
    default: break; // TNAME, SNAME, RAIN, RELST, TIRET and the record keywords
    }
}

// The season event's selector during a season, else the quick race event's.
int lapSelector(void) {
    int sel = 0;
    if (seasonIsActive())
        sel = calendarEventSelector(g_gameOptions.raceNumber);
    else
        sel = g_quickRaceEvent[offsetof(CalendarEvent, selector)];
    // Reduced to 0 or 1 because the result indexes the two LAPS values.
    return sel != 0 ? 1 : 0;
}

// The tyre values of the settings message, in message order: which set (TIRES or TIRE2),
// which value, where and how wide. The order is also the checksum's.
struct TyreField {
    int set, value;
    size_t offset, bytes;
};
// The offsets are the byte layout of TrackSettingsMessage, so the table and that structure must
// change together. Eight 2-byte values fill bytes 0 to 15 and four 4-byte values fill bytes 16 to
// 31.
const TyreField s_tyreFields[12] = {{0, 0, 0, 2},  {0, 3, 2, 2},  {1, 0, 4, 2},  {1, 3, 6, 2},
                                    {0, 1, 8, 2},  {0, 4, 10, 2}, {1, 1, 12, 2}, {1, 4, 14, 2},
                                    {0, 2, 16, 4}, {0, 5, 20, 4}, {1, 2, 24, 4}, {1, 5, 28, 4}};

// Copies byte by byte through the table, the reverse of trackSettingsBuild. The 2-byte values
// widen without a sign, so 0xFFFF arrives as 65535.
void applyReceived(TrackDescription& d) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(&s_received);
    for (const TyreField& t : s_tyreFields) {
        uint16_t narrow;
        int32_t wide;
        if (t.bytes == 2)
            std::memcpy(&narrow, m + t.offset, 2), wide = narrow;
        else
            std::memcpy(&wide, m + t.offset, 4);
        d.tires[t.set][t.value] = wide;
    }
    // Only the working copy is set; the value from the file stays in speedway.
    d.speedwayWork[0] = s_received.speedway;
}

} // namespace

// Everything not assigned here is zero. The result goes to the caller's copy, so the shared
// description is untouched.
void trackTextResetDefaults(TrackDescription* out) {
    TrackDescription d{};
    d.fvers = 1;
    d.pitSpeedMph = 55;
    // What a PITSP line of 55 would give. The pace speed below is likewise 53 * 587 = 31111.
    d.pitSpeedLimit = 33402;
    d.paceCarsPerRow = 1;
    d.paceFrontRow = 1500000;
    d.paceSpeed = 31111;
    d.qualFormat = 0;
    d.qualLaps = 10;
    d.flagStandDistance = 6000000;
    d.cars[0] = d.cars[1] = 43;
    d.blap = 30000;
    d.rels = 100;
    const int32_t tires[6] = {32768, 5000, 76000000, 32768, 5000, 76000000};
    for (int i = 0; i < 6; ++i) d.tires[0][i] = d.tires[1][i] = tires[i];
    d.sctns[0] = 3;
    d.sctns[1] = 5;
    d.sctns[2] = 8;
    d.sctnsCount = 3;
    // The preferences' mirror values (their own defaults unless ve.ini replaced them), which
    // the track's own lines may replace in turn.
    std::memcpy(d.mirror, g_prefs.mirror, sizeof d.mirror);
    d.mirrorColour[0] = 214;
    d.mirrorColour[1] = 236;
    d.arcadeSkill = 125;
    d.arcadePower = 125;
    d.pitTicks[0] = d.pitTicks[1] = 30;
    d.brakeFactors[0] = 35;
    d.brakeFactors[1] = 50;
    d.aiDamage[0] = 5;
    d.aiDamage[1] = 50;
    // 135 degrees, with an elevation just under 60. A SUN line's heading is negated when read, so
    // -135 there gives this same heading.
    d.sunHeading = 0x60000000;
    d.sunElevation = 0x2AAAAAAA;
    d.peek = 1;
    // With no DDLNG line the place count is 0, so the list consists of the pits alone.
    d.placeId[0] = TRACK_PLACE_PITS;
    *out = d;
}

const TrackDescription& trackDesc(void) {
    return s_desc;
}

// Weather setup writes the sun vector and the wind here. A load replaces the whole description and
// zeroes them, so the weather has to be set up or received after the track text.
TrackDescription& trackDescWritable(void) {
    return s_desc;
}

// Parses into a local copy, so a file that cannot be opened returns false with the previous
// track's description still whole.
bool trackTextLoad(const char* fileName) {
    // Every read starts from the same clean state: nothing leaks from the last track.
    TrackDescription d;
    trackTextResetDefaults(&d);
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        _Error("can't open track text file\n");
        return false;
    }
    int lapsSeen = 0;
    const char* line;
    while (dataReadLine(f, &line)) parseLine(d, line, &lapsSeen);
    libfileClose(f);

    // Has to wait until all lines are read, because DDLNG and DIDNT may come in either order. The
    // pits entry replaces any identifier DIDNT put at this index.
    d.placeId[d.placeCount] = TRACK_PLACE_PITS;
    d.lapsCount = lapsSeen;
    // Two LAPS values are alternatives chosen by the event; with one value, or none, the first
    // entry is used.
    d.raceLaps = lapsSeen == 2 ? d.laps[lapSelector()] : d.laps[0];
    std::snprintf(d.lengthText, sizeof d.lengthText, msgText(369), d.lengthThousandths / 1000,
                  d.lengthThousandths % 1000);
    // Taken after parsing, so the working copies start equal to the file's values.
    std::memcpy(d.speedwayWork, d.speedway, sizeof d.speedwayWork);
    std::memcpy(d.mirrorWork, d.mirror, sizeof d.mirrorWork);
    s_desc = d;

    if (!(netRole() == NET_SLAVE)) {
        // The field is the smallest of three numbers: the race setup's count, the option's cars
        // plus one, and the track's second CARS value plus one. With the default 43 the track
        // allows 44. A client leaves its roster size alone here.
        rosterSetFieldSize(rosterRaceSetupCount(0));
        if (rosterFieldSize() > g_raceOptions.numCars + 1)
            rosterSetFieldSize(g_raceOptions.numCars + 1);
        if (rosterFieldSize() > s_desc.cars[1] + 1) rosterSetFieldSize(s_desc.cars[1] + 1);
    }
    // Must follow the assignment of s_desc, which has just overwritten the host's values with the
    // file's.
    if ((netRole() == NET_SLAVE) && s_receivedValid) applyReceived(s_desc);
    return true;
}

int32_t trackRaceLaps(void) {
    // The race length's percentage comes from the option record's file: a 64-bit product.
    const int64_t laps = static_cast<int64_t>(s_desc.raceLaps) * g_raceOptions.raceLength / 100;
    // A race has at least three laps: 4 laps at 50 percent come to 2 and are raised to 3.
    return laps < 3 ? 3 : laps > INT32_MAX ? INT32_MAX : static_cast<int32_t>(laps);
}

// Sets the length before the percentage, which trackRaceLaps still applies. The next load replaces
// it.
void trackSetRaceLaps(int32_t laps) {
    s_desc.raceLaps = laps;
}

int32_t trackValueRels(void) {
    return s_desc.rels;
}
int32_t trackValueApowr(void) {
    return s_desc.arcadePower;
}
int32_t trackValueAstrn(void) {
    return s_desc.arcadeSkill;
}
int32_t trackValuePtick(void) {
    return s_desc.pitTicks[0];
}
int32_t trackValuePtick2(void) {
    return s_desc.pitTicks[1];
}
int32_t trackValuePcarl(void) {
    return s_desc.pitCarLengths[0];
}
int32_t trackValuePcarl2(void) {
    return s_desc.pitCarLengths[1];
}
int32_t trackTextVersion(void) {
    return s_desc.version;
}
bool trackIsNight(void) {
    return s_desc.night;
}
// Looks at the first pit road only, and a lateral of exactly 0 counts as non-negative.
bool trackPitSideNonNegative(void) {
    return s_desc.pit[0].stallLateral >= 0;
}
int32_t trackValueBlapt(void) {
    return s_desc.blapt;
}
bool trackOnSpeedway(void) {
    return s_desc.speedwayWork[0] != 0;
}

// Undoes changes to the working copies, including a speedway flag received from the host, by going
// back to the file's values.
void trackTextRestoreRaceValues(void) {
    std::memcpy(s_desc.speedwayWork, s_desc.speedway, sizeof s_desc.speedwayWork);
    std::memcpy(s_desc.mirrorWork, s_desc.mirror, sizeof s_desc.mirrorWork);
}

// Can only withdraw the speedway flag, never grant it. The flag survives for a length from
// 76032000 to 85536000, both included, on a track of type 3.
void trackSpeedwayCheck(int32_t length) {
    if (s_desc.speedway[0] == 0) return;
    if (length > 85536000 || length < 76032000 || s_desc.trackType != 3) {
        // Both copies are cleared; otherwise trackTextRestoreRaceValues would bring the flag back.
        s_desc.speedway[0] = 0;
        s_desc.speedwayWork[0] = 0;
        DebugPrintf("Override on_speedway - invalid track type\n");
    }
}

void trackSettingsBuild(TrackSettingsMessage* m) {
    *m = TrackSettingsMessage{};
    uint8_t* out = reinterpret_cast<uint8_t*>(m);
    for (const TyreField& t : s_tyreFields) {
        const int32_t v = s_desc.tires[t.set][t.value];
        const uint16_t narrow = static_cast<uint16_t>(v);
        // The source is chosen by width: copying two bytes straight from the 32-bit value would
        // depend on the machine's byte order.
        std::memcpy(out + t.offset, t.bytes == 2 ? static_cast<const void*>(&narrow) : &v, t.bytes);
    }
    m->trackLength = g_track.length;
    // Sends the working flag, so a speedway withdrawn by trackSpeedwayCheck goes out as 0.
    m->speedway = static_cast<uint8_t>(s_desc.speedwayWork[0]);
}

// The message must hold at least a whole TrackSettingsMessage. Its values take effect at once and
// are kept for later loads.
void trackTextReceive(const void* message) {
    std::memcpy(&s_received, message, sizeof s_received);
    s_receivedValid = true;
    applyReceived(s_desc);
}

uint32_t trackTextChecksum(uint32_t seed) {
    // Three 16-byte blocks (values 1 and 4, then 2 and 5, then 3 and 6): one run of CRC.
    int32_t values[12];
    // Gathers the values as full 32-bit numbers in the table's order, so reordering s_tyreFields
    // changes the sum and both ends must use the same table.
    for (int i = 0; i < 12; ++i)
        values[i] = s_desc.tires[s_tyreFields[i].set][s_tyreFields[i].value];
    return crc32Update(values, sizeof values, seed);
}
