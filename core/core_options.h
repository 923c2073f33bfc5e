// The preferences of "ve.ini" and the option records "options.cfg" and "race.cfg", with their
// load and save: the settings every module reads.
#ifndef CORE_CORE_OPTIONS_H
#define CORE_CORE_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

// The car slots of a race and the events of a calendar, which bound fields of the records;
// the race and the race data assert that their own counts are these.
constexpr int32_t CORE_CAR_SLOTS = 44;
constexpr int32_t CORE_CALENDAR_EVENTS = 60;

enum { RASTER_NAME_SLOTS = 6 };
// "None", "3dfx Glide", "Direct 3D"; the table ends at the first null slot.
extern const char* const g_rasterNames[RASTER_NAME_SLOTS];
// The index of the game options' rasterName in the name table; 0 when it is not there.
int32_t gameoptsRasterIndex(void);

// =======================================================================================
// Preferences ("ve.ini")
// =======================================================================================

struct AppPrefs {
    int32_t mirror[7][4]; // rows 0..6, columns left, centre, right, extra mirror
    uint8_t frameRate;
    uint8_t spotterLapTimes;
    uint8_t showLatency;
    int32_t cpu;        // 0..2
    int32_t snd;        // 0 or 1 (16-bit samples)
    int32_t rast;       // 0..2
    int32_t rastDevice; // -1 unless set
    int32_t displayDelay;
    uint8_t smallReplay;
    float forceScale;
    float forceDamping;
    uint8_t showBitmapFlags;
    int32_t multiLog;
    uint8_t vibeOn;
    int32_t vibeMphScale;
    int32_t vibeRpmScale;
    int32_t vibeLatGScale;
    int32_t vibeLongGScale;
    int32_t vibeSurfaceEffectScale;
    int32_t vibePortAddress;
    int32_t vibeSmoothingSamples;
    int32_t vibeSurfaceEffectCutoff;
    uint8_t forceSmoke;
    uint8_t introVideo;
    int32_t gears[4];
    int32_t ipxPacket;
    int32_t ipPacket;
    int32_t networkMode;
    int32_t v2fxAA;
    char v2fxLoad[24];
    int32_t debugFlags;
    char registerPage[256];  // the online service's account registration page
    char storePage[256];     // where the trucks expansion is ordered
    char siblingFolder[256]; // where the sibling title is installed; empty: beside the home
    // Lines the shell applies once the file is read: the game port ("MULTI_PORT", 0 when
    // none was accepted), the task-switching keys blocked ("NO_WIN_KEYS"), "WINDOWED".
    int32_t multiPort;
    uint8_t noWinKeys;
    uint8_t windowed;
};
extern AppPrefs g_prefs;

// Reads the file once before the window exists; true when it could be opened.
bool prefsRead(const char* fileName);
void prefsParseLine(const char* line);
// Stores seven values into one column; false (nothing stored) unless count is 7.
bool mirrorPrefSet(int32_t table[7][4], int32_t column, const int32_t* values, int32_t count);
void prefsSetTenMode(int32_t mode);
bool prefsIsTenMode(void);
// The preference variables as before "ve.ini" is read.
void prefsReset(void);

// =======================================================================================
// Option records ("options.cfg", "race.cfg")
// =======================================================================================

#pragma pack(push, 1)
struct GameOptions {
    uint8_t detail[15]; // grass .. people; level in bits 0..2, bit 3 automatic
    int32_t screenWidth;
    int32_t shiftHelp;
    int32_t brakeHelp;
    int32_t reserved27;
    int32_t frameRateMin;
    int32_t frameRateMax;
    int32_t carsAhead;
    int32_t carsBehind;
    int32_t reserved47;
    int32_t volOurEngine;
    int32_t volOurSkid;
    int32_t volOppEngines;
    int32_t volCrash;
    int32_t volSfx;
    int32_t reserved71;
    int32_t numOppEngines;
    int32_t volMaster;
    int32_t volSpeech;
    int32_t spotterRadio;
    int32_t lapDisplay;
    int32_t spotterLevel;
    int32_t raceNumber;
    int32_t optionsPage;
    int32_t panelToggle;
    uint8_t reserved111[16];
    int32_t joystickDriver;
    int32_t viewMode;
    int32_t reserved135;
    int32_t multiHost;
    int32_t connectIpx;
    int32_t connectIp;
    int32_t connectInternet;
    int32_t latencyLimit;
    int32_t maxPlayers;
    char hostPassword[13];
    char userId[13];
    char carChoice[13];
    char rasterName[20];
    int32_t sound3D;
    int32_t sampleBits;
    int32_t forceFeedback;
    int32_t allowAI;
    int32_t fixedSetup;
    int32_t drawAhead;
    int32_t cpuClass;
    int32_t replayBufferMb;
    int32_t skidBuffer;
    int32_t antialias;
    int32_t savePassword;
    char onlinePassword[12];
    int16_t mirrorMode;
    uint8_t desktopBits;
    uint8_t rasterIndex;
    int32_t resultsHashSeed;
    int32_t showUsers;
    int16_t desktopWidth;
    int16_t desktopHeight;
    char trackChoice[17];
};

struct RaceOptions {
    int32_t oppStrength;
    int32_t raceLength;
    int32_t paceLap;
    char seasonName[9];
    int32_t numCars;
    int32_t damage;
    int32_t breakdowns;
    int32_t yellows;
    int32_t doubleFile;
    int32_t weather;
    int32_t reserved45;
    int32_t temperature;
    int32_t windDir;
    int32_t windSpeed;
    int32_t weatherExtra;
    int32_t driveMode;
    uint8_t startKind;
    int32_t halfTime;
    int32_t vehicleKind;
    char reserved78[12];
    int32_t driveModeExtra;
    int32_t seriesIndex;
    uint8_t reserved98[30];
    int16_t raceExtra;
};
#pragma pack(pop)

static_assert(sizeof(GameOptions) == 311);
static_assert(offsetof(GameOptions, screenWidth) == 15 && offsetof(GameOptions, reserved27) == 27);
static_assert(offsetof(GameOptions, frameRateMin) == 31 && offsetof(GameOptions, carsBehind) == 43);
static_assert(offsetof(GameOptions, volOurEngine) == 51 && offsetof(GameOptions, volSfx) == 67);
static_assert(offsetof(GameOptions, numOppEngines) == 75 && offsetof(GameOptions, volSpeech) == 83);
static_assert(offsetof(GameOptions, spotterLevel) == 95 &&
              offsetof(GameOptions, panelToggle) == 107);
static_assert(offsetof(GameOptions, reserved111) == 111 &&
              offsetof(GameOptions, joystickDriver) == 127);
static_assert(offsetof(GameOptions, viewMode) == 131 && offsetof(GameOptions, multiHost) == 139);
static_assert(offsetof(GameOptions, connectInternet) == 151 &&
              offsetof(GameOptions, maxPlayers) == 159);
static_assert(offsetof(GameOptions, hostPassword) == 163 && offsetof(GameOptions, userId) == 176);
static_assert(offsetof(GameOptions, carChoice) == 189 && offsetof(GameOptions, rasterName) == 202);
static_assert(offsetof(GameOptions, sound3D) == 222 && offsetof(GameOptions, sampleBits) == 226);
static_assert(offsetof(GameOptions, forceFeedback) == 230 && offsetof(GameOptions, allowAI) == 234);
static_assert(offsetof(GameOptions, fixedSetup) == 238 && offsetof(GameOptions, drawAhead) == 242);
static_assert(offsetof(GameOptions, cpuClass) == 246 &&
              offsetof(GameOptions, replayBufferMb) == 250);
static_assert(offsetof(GameOptions, skidBuffer) == 254 && offsetof(GameOptions, antialias) == 258);
static_assert(offsetof(GameOptions, savePassword) == 262 &&
              offsetof(GameOptions, onlinePassword) == 266);
static_assert(offsetof(GameOptions, mirrorMode) == 278 &&
              offsetof(GameOptions, desktopBits) == 280);
static_assert(offsetof(GameOptions, rasterIndex) == 281 &&
              offsetof(GameOptions, resultsHashSeed) == 282);
static_assert(offsetof(GameOptions, showUsers) == 286 &&
              offsetof(GameOptions, desktopWidth) == 290);
static_assert(offsetof(GameOptions, desktopHeight) == 292 &&
              offsetof(GameOptions, trackChoice) == 294);

static_assert(sizeof(RaceOptions) == 130);
static_assert(offsetof(RaceOptions, raceLength) == 4 && offsetof(RaceOptions, paceLap) == 8);
static_assert(offsetof(RaceOptions, seasonName) == 12 && offsetof(RaceOptions, numCars) == 21);
static_assert(offsetof(RaceOptions, damage) == 25 && offsetof(RaceOptions, breakdowns) == 29);
static_assert(offsetof(RaceOptions, yellows) == 33 && offsetof(RaceOptions, doubleFile) == 37);
static_assert(offsetof(RaceOptions, weather) == 41 && offsetof(RaceOptions, temperature) == 49);
static_assert(offsetof(RaceOptions, windDir) == 53 && offsetof(RaceOptions, windSpeed) == 57);
static_assert(offsetof(RaceOptions, weatherExtra) == 61 && offsetof(RaceOptions, driveMode) == 65);
static_assert(offsetof(RaceOptions, startKind) == 69 && offsetof(RaceOptions, halfTime) == 70);
static_assert(offsetof(RaceOptions, vehicleKind) == 74 && offsetof(RaceOptions, reserved78) == 78);
static_assert(offsetof(RaceOptions, driveModeExtra) == 90 &&
              offsetof(RaceOptions, seriesIndex) == 94);
static_assert(offsetof(RaceOptions, reserved98) == 98 && offsetof(RaceOptions, raceExtra) == 128);

// The records in static storage, holding the built-in values from program start.
extern GameOptions g_gameOptions;
extern RaceOptions g_raceOptions;
extern const GameOptions g_gameOptionsDefaults;
extern const RaceOptions g_raceOptionsDefaults;

// Write or read the whole record in the home folder; 1 on success, else 0 (a failed load
// leaves the record as it was).
int32_t gameoptsSave(void);
int32_t gameoptsLoad(void);
int32_t raceoptsSave(void);
int32_t raceoptsLoad(void);
// Start-up's load of both records. A file that is there but cannot be loaded is never
// replaced by the defaults: a damaged one is set aside as "<name>.bad", one that cannot be
// read is kept, its record's saves refused for the run (gameoptsFileKept); both are logged.
void optionRecordsStartupLoad(void);
bool gameoptsFileKept(void);
// What that load said of a file set aside or kept, a sentence a file; "" when nothing.
const char* optionRecordsStartupNotice(void);
// Saves "options.cfg" and, when `race`, "race.cfg", logging a failure with its reason; false
// when one failed (a file kept from start-up is not saved, and that is no failure).
bool optionRecordsSave(bool race);
// Lets this run's saves reach both files again (a test's fresh start).
void optionRecordsForget(void);
// Applies the three "ve.ini" choices.
void gameoptsInitialize(int32_t snd, int32_t rast, int32_t cpu);
// The sound folder of the chosen sample depth: "SOUND" for 8-bit samples, else "SOUND16".
const char* gameoptsSoundDirName(void);
int32_t raceoptsGetPaceLap(void);
void raceoptsSetPaceLap(int32_t value);
bool gameoptsShowEnterExit(void);
void gameoptsSetShowEnterExit(int32_t value);
// The season name ends inside its field, whatever the file or save held.
void raceoptsEndTexts(void);
// A record just read from its file: every field outside its meaningful values gets its
// value from before back (logged); the number of such fields.
int gameoptsKeepRanges(GameOptions* loaded, const GameOptions* before);
int raceoptsKeepRanges(RaceOptions* loaded, const RaceOptions* before);

// Writes a whole file in the current library folder through a temporary file renamed over
// the old one; owner-only permissions when privateFile. The logs name the file as given.
bool coreSaveFile(const char* name, const void* data, uint32_t size, bool privateFile);

#endif
