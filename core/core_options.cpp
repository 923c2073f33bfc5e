// The option records "options.cfg" and "race.cfg": built-in values, load and save as raw
// images, and the preferences applied to them.
#include "core/core_options.h"

#include <bit>
#include <errno.h>
#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "platform/vexcore/vexcore.h"

// Moves each record between memory and disk as one block of bytes. A load goes through loadRecord,
// then ends the texts and hands the result to the range check with a copy taken beforehand. At
// start-up startupLoad wraps that path and answers a damaged or unreadable file with a rename or a
// raised kept flag. While that flag is set saveRecord refuses to write; a later successful load or
// optionRecordsForget clears it. gameoptsInitialize changes memory alone, so its choices reach the
// disk with the next save.
static_assert(std::endian::native == std::endian::little, "the records are stored as they lie");

namespace {

// Fields not set here stay zero, among them rasterName, which reads as index 0. These values are
// also the fallback when a loaded field is rejected, and a fallback is not tested itself, so a new
// default has to lie inside its row of the range table.
GameOptions makeGameDefaults() {
    GameOptions o;
    memset(&o, 0, sizeof o);
    const uint8_t detail[15] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1};
    memcpy(o.detail, detail, sizeof detail);
    o.screenWidth = 640;
    o.shiftHelp = 1;
    o.brakeHelp = 1;
    o.frameRateMin = 13;
    o.frameRateMax = 25;
    o.carsAhead = 12;
    o.carsBehind = 3;
    o.reserved47 = 100;
    o.volOurEngine = o.volOurSkid = o.volOppEngines = o.volCrash = o.volSfx = 75;
    o.reserved71 = 90;
    o.numOppEngines = 4;
    o.volMaster = 100;
    o.volSpeech = 90;
    o.spotterRadio = 1;
    o.lapDisplay = 1;
    o.optionsPage = 2;
    o.panelToggle = 1;
    o.joystickDriver = 1;
    o.connectIpx = o.connectIp = o.connectInternet = 1;
    o.maxPlayers = 32;
    o.sampleBits = 16;
    o.allowAI = 1;
    o.drawAhead = 1;
    o.cpuClass = 1;
    o.replayBufferMb = 5;
    o.skidBuffer = 2;
    o.antialias = 1;
    o.resultsHashSeed = 0x5EED0F12;
    o.showUsers = 1;
    return o;
}

RaceOptions makeRaceDefaults() {
    RaceOptions o;
    memset(&o, 0, sizeof o);
    o.oppStrength = 97;
    o.raceLength = 10;
    memcpy(o.seasonName, "70SEASON", 9);
    o.numCars = 43;
    o.doubleFile = 1;
    o.temperature = 700;
    memcpy(o.reserved78, "70SEASON", 9);
    return o;
}

bool homeDirEnter() {
    if (libfileChDir(homedir)) return true;
    DebugPrintf("couldn't go to homedir\n");
    return false;
}

// How a record file's load went.
enum class Loaded { YES, MISSING, DAMAGED, UNREADABLE };

// A record file, and whether this run keeps its saves off it: a file that could not be read
// may still hold the player's settings, and defaults written over it would lose them.
struct RecordFile {
    const char* name;
    bool kept;
};
RecordFile s_optionsFile{"options.cfg", false};
RecordFile s_raceFile{"race.cfg", false};

int32_t saveRecord(RecordFile& file, const void* record, uint32_t size, bool privateFile) {
    if (file.kept) {
        DebugPrintf("%s was not saved: the file that could not be read is kept\n", file.name);
        return 0;
    }
    if (!homeDirEnter()) return 0;
    return coreSaveFile(file.name, record, size, privateFile) ? 1 : 0;
}

// Reads the file into a scratch copy first, so a failed read leaves the record as it was.
Loaded loadRecord(RecordFile& file, void* record, uint32_t size) {
    const char* name = file.name;
    if (!homeDirEnter()) return Loaded::UNREADABLE;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        DebugPrintf("couldn't open %s\n", name);
        // ENOENT alone counts as missing. Other open errors, such as refused permission, mean a
        // file may be there, and calling it missing would let the next save replace it.
        return vxFileError() == ENOENT ? Loaded::MISSING : Loaded::UNREADABLE;
    }
    const int32_t onDisk = libfileSize(f);
    // Size is the sole test for damage: 311 bytes for options.cfg, 130 for race.cfg. A 310-byte
    // options.cfg is DAMAGED, while a negative size means the query failed and says nothing about
    // the contents.
    if (onDisk != (int32_t)size) {
        DebugPrintf("%s not correct size\n", name);
        libfileClose(f);
        return onDisk < 0 ? Loaded::UNREADABLE : Loaded::DAMAGED;
    }
    uint8_t scratch[512];
    // The size test comes first, so a record grown past 512 bytes gives UNREADABLE instead of
    // overrunning the scratch buffer.
    bool ok = size <= sizeof scratch && libfileReadExact(f, scratch, size);
    libfileClose(f);
    if (!ok) {
        DebugPrintf("couldn't read %s\n", name);
        return Loaded::UNREADABLE;
    }
    memcpy(record, scratch, size);
    // The contents are now in memory, so a later save no longer loses them.
    file.kept = false;
    return Loaded::YES;
}

// What start-up's loads told the log, for the player's screen.
char s_startupNotice[2 * VX_MAX_PATH + 400];

void startupNote(const char* text) {
    // n is the length so far: the first note starts at 0 without a newline, later ones follow
    // after one. snprintf cuts a note that does not fit and still ends the string, so n stays
    // below the buffer size.
    const size_t n = strlen(s_startupNotice);
    snprintf(s_startupNotice + n, sizeof s_startupNotice - n, "%s%s", n ? "\n" : "", text);
}

// Start-up's load of a record file. A missing file means defaults, saved as usual; a damaged
// one is set aside as "<name>.bad"; one that could not be read is kept as it is for this
// run. Both go on with the defaults in memory and say so.
bool startupLoad(RecordFile& file, int32_t (*load)(Loaded*)) {
    Loaded how = Loaded::MISSING;
    if (load(&how)) return true;
    if (how == Loaded::MISSING) return false;
    const char* name = file.name;
    const int error = vxFileError();
    char aside[VX_MAX_PATH];
    snprintf(aside, sizeof aside, "%s.bad", name);
    char from[VX_MAX_PATH], to[VX_MAX_PATH];
    // A damaged file alone is renamed. If building a path or the rename fails, control falls
    // through to the kept branch, so the old bytes stay where they are. After a successful rename
    // the name is free and saves go on as usual.
    if (how == Loaded::DAMAGED && vxPathBelow(from, sizeof from, homedir, name) &&
        vxPathBelow(to, sizeof to, homedir, aside) && rename(from, to) == 0) {
        char text[2 * VX_MAX_PATH + 80];
        snprintf(text, sizeof text,
                 "%s is damaged: it is kept as %s, and the built-in settings are used.", name,
                 aside);
        _Error("%s\n", text);
        startupNote(text);
        return false;
    }
    file.kept = true;
    char text[VX_MAX_PATH + 200];
    snprintf(text, sizeof text,
             "%s could not be read (%s): it is kept as it is, the built-in settings are used, "
             "and changes to them are not saved this time.",
             name, how == Loaded::DAMAGED ? "damaged" : strerror(error ? error : EIO));
    _Error("%s\n", text);
    startupNote(text);
    return false;
}

} // namespace

const char* const g_rasterNames[RASTER_NAME_SLOTS] = {"None", "3dfx Glide", "Direct 3D"};

int32_t gameoptsRasterIndex(void) {
    // One byte more than the field, so a name filling all 20 bytes still ends before strcmp reads
    // it.
    char name[sizeof g_gameOptions.rasterName + 1];
    memcpy(name, g_gameOptions.rasterName, sizeof g_gameOptions.rasterName);
    name[sizeof g_gameOptions.rasterName] = 0;
    for (int32_t i = 0; i < RASTER_NAME_SLOTS && g_rasterNames[i]; ++i)
        if (strcmp(name, g_rasterNames[i]) == 0) return i;
    return 0;
}

const GameOptions g_gameOptionsDefaults = makeGameDefaults();
const RaceOptions g_raceOptionsDefaults = makeRaceDefaults();
GameOptions g_gameOptions = makeGameDefaults();
RaceOptions g_raceOptions = makeRaceDefaults();

// "options.cfg" keeps the host and online passwords: readable by its owner only.
int32_t gameoptsSave(void) {
    return saveRecord(s_optionsFile, &g_gameOptions, sizeof g_gameOptions, true);
}
int32_t raceoptsSave(void) {
    return saveRecord(s_raceFile, &g_raceOptions, sizeof g_raceOptions, false);
}

void raceoptsEndTexts(void) {
    g_raceOptions.seasonName[sizeof g_raceOptions.seasonName - 1] = 0;
}

namespace {

int32_t gameoptsLoadHow(Loaded* how) {
    // Copied before the load overwrites the record; the range check takes its replacements from
    // here.
    const GameOptions before = g_gameOptions;
    *how = loadRecord(s_optionsFile, &g_gameOptions, sizeof g_gameOptions);
    if (*how != Loaded::YES) return 0;
    // Every text of the record ends inside its field, whatever the file held.
    GameOptions& o = g_gameOptions;
    // The last byte goes to the terminator, so the 13-byte fields hold at most 12 characters and
    // onlinePassword at most 11.
    o.hostPassword[sizeof o.hostPassword - 1] = 0;
    o.userId[sizeof o.userId - 1] = 0;
    o.carChoice[sizeof o.carChoice - 1] = 0;
    o.rasterName[sizeof o.rasterName - 1] = 0;
    o.onlinePassword[sizeof o.onlinePassword - 1] = 0;
    o.trackChoice[sizeof o.trackChoice - 1] = 0;
    // The number of replaced fields is dropped: a file with rejected values in it still counts as
    // loaded.
    gameoptsKeepRanges(&o, &before);
    return 1;
}

int32_t raceoptsLoadHow(Loaded* how) {
    const RaceOptions before = g_raceOptions;
    *how = loadRecord(s_raceFile, &g_raceOptions, sizeof g_raceOptions);
    if (*how != Loaded::YES) return 0;
    raceoptsEndTexts();
    raceoptsKeepRanges(&g_raceOptions, &before);
    return 1;
}

} // namespace

// Drops the reason for a failure and leaves kept alone in that case, so a failed load outside
// start-up does not block saves.
int32_t gameoptsLoad(void) {
    Loaded how;
    return gameoptsLoadHow(&how);
}
int32_t raceoptsLoad(void) {
    Loaded how;
    return raceoptsLoadHow(&how);
}

void optionRecordsStartupLoad(void) {
    s_startupNotice[0] = 0;
    if (!startupLoad(s_optionsFile, gameoptsLoadHow))
        DebugPrintf("Cannot load GAMEOPTS - using defaults\n");
    if (!startupLoad(s_raceFile, raceoptsLoadHow))
        DebugPrintf("Cannot load RACEOPTS - using defaults\n");
}

const char* optionRecordsStartupNotice(void) {
    return s_startupNotice;
}

bool gameoptsFileKept(void) {
    return s_optionsFile.kept;
}

bool optionRecordsSave(bool race) {
    bool ok = true;
    for (RecordFile* file : {&s_optionsFile, race ? &s_raceFile : nullptr}) {
        // Skipped before the save call, because saveRecord answers 0 for a kept file and that
        // would count as a failure below.
        if (!file || file->kept) continue;
        const int32_t saved = file == &s_optionsFile ? gameoptsSave() : raceoptsSave();
        if (saved) continue;
        const int error = vxFileError();
        _Error("The options could not be saved to %s (%s)\n", file->name,
               strerror(error ? error : EIO));
        ok = false;
    }
    return ok;
}

void optionRecordsForget(void) {
    s_optionsFile.kept = s_raceFile.kept = false;
}

void gameoptsInitialize(int32_t snd, int32_t rast, int32_t cpu) {
    DebugPrintf("gameoptsInitialize snd %d rast %d cpu %d\n", snd, rast, cpu);
    GameOptions& o = g_gameOptions;
    // Stored before the test of rast, so a rast outside 0 to 2 still applies the cpu and sound
    // choices but leaves the name, width and drawing values as they were.
    o.cpuClass = cpu;
    o.sampleBits = snd != 0 ? 16 : 8;
    if (cpu == 2) o.replayBufferMb = 15;
    if (rast < 0 || rast > 2) return;
    // Cleared first, so that "None" written over "3dfx Glide" leaves no tail.
    memset(o.rasterName, 0, sizeof o.rasterName);
    memcpy(o.rasterName, g_rasterNames[rast], strnlen(g_rasterNames[rast], sizeof o.rasterName));
    bool cpuKnown = cpu >= 0 && cpu <= 2;
    switch (rast) {
    case 0:
        // drawAhead combines both choices: cpu 0, 1, 2 gives 0, 2, 4 here and 1, 3, 5 for the
        // other two rasterisers.
        if (cpuKnown) o.drawAhead = cpu * 2;
        o.screenWidth = cpu == 2 ? 800 : 640;
        break;
    case 1:
        if (cpuKnown) o.drawAhead = cpu * 2 + 1;
        // Writing 1 replaces the whole byte, so the automatic bit is cleared too.
        o.detail[0] = o.detail[1] = o.detail[12] = 1;
        o.screenWidth = cpu == 0 ? 640 : 800;
        break;
    case 2:
        if (cpuKnown) o.drawAhead = cpu * 2 + 1;
        o.antialias = 0;
        o.detail[0] = o.detail[1] = 1;
        o.screenWidth = cpu == 2 ? 800 : 640;
        break;
    }
}

const char* gameoptsSoundDirName(void) {
    return g_gameOptions.sampleBits == 8 ? "SOUND" : "SOUND16";
}

int32_t raceoptsGetPaceLap(void) {
    return g_raceOptions.paceLap;
}
void raceoptsSetPaceLap(int32_t value) {
    g_raceOptions.paceLap = value;
}
bool gameoptsShowEnterExit(void) {
    return g_gameOptions.showUsers != 0;
}
void gameoptsSetShowEnterExit(int32_t value) {
    // Keeps the low byte: 256 is stored as 0 and reads as off.
    g_gameOptions.showUsers = (uint8_t)value;
}
