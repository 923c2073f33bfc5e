// The race data: track geometry and racing lines, the track list, track descriptions,
// weather and records, drivers and cars with the roster, entry lists, series calendars,
// seasons and championship points. Everything here runs on the main thread under the game
// lock, except the geometry conversions and line lookups, which the simulation calls on the
// tick thread under the same lock.
#ifndef SIM_DATA_DATA_H
#define SIM_DATA_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_math.h"
#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"

struct Bitmap;
struct Palette;
struct CarModel;

// ======================================================================================
// Track geometry (".trk")
// ======================================================================================

constexpr uint32_t TRK_MAGIC = 0x5452414B; // "TRAK", T in the most significant byte
constexpr int32_t TRK_VERSION = 1;
constexpr int TRK_MAX_LINES = 10;
constexpr int TRK_MAX_SECTIONS = 200;
constexpr int TRK_SURFACE_CLASSES = 28;
constexpr int32_t TRACK_UNITS_PER_FOOT = 6000;
// What a track file may hold, checked when it is read, so that every sum and product of the
// position queries fits in 32 bits: a track at most 2^29 units long (17 miles); every
// position, lateral line, band boundary, radius and arc centre within 2^28 units (8.5 miles)
// of the origin; elevation coefficients within 2^27 (4.2 miles) and their derivative's within
// 2^29; a straight's direction components at most 1 (Fixed30); sections at least 2^15 units
// (5.5 feet) long.
constexpr int32_t TRK_MAX_LENGTH = 1 << 29;
constexpr int32_t TRK_MAX_COORD = 1 << 28;
constexpr int32_t TRK_MAX_ELEVATION = 1 << 27;
constexpr int32_t TRK_MAX_SLOPE_COEFF = 1 << 29;
constexpr int32_t TRK_MAX_DIRECTION = 1 << 30;
constexpr int32_t TRK_MIN_SECTION_LENGTH = 1 << 15;
// The surface class where a section has no band table.
constexpr int32_t TRK_DEFAULT_SURFACE = 23;
// Bit 0 of a band's surface value marks a barrier strip (wall, fence, pit wall); the
// class is in the bits above it.
constexpr int32_t TRK_BAND_BARRIER = 1;
// Lateral positions of a missing wall on either side.
constexpr int32_t TRK_NO_WALL_LEFT = static_cast<int32_t>(0xD2BEC334);
constexpr int32_t TRK_NO_WALL_RIGHT = 0x2D413CCC;

enum : int32_t { TRK_STRAIGHT = 1, TRK_ARC = 2 };

#pragma pack(push, 1)
struct TrkHeader {
    uint32_t magic;
    int32_t version;
    int32_t length;
    int32_t lineCount;
    int32_t sectionCount;
    int32_t bandBytes;
    int32_t sectionBytes;
    int32_t lateral[TRK_MAX_LINES];
};

// One section record of the section-data block (the file may hold longer records).
struct TrackSection {
    int32_t type;          // 0: TRK_STRAIGHT or TRK_ARC
    int32_t start;         // 4
    int32_t length;        // 8
    BinaryAngle heading;   // 12: at the section start
    int32_t v16;           // 16: straight dirX (Fixed30) / arc centre x
    int32_t v20;           // 20: straight dirY (Fixed30) / arc centre y
    int32_t v24;           // 24: straight latDirX (Fixed30) / arc half turn (BinaryAngle)
    int32_t v28;           // 28: straight latDirY (Fixed30)
    int32_t projScale;     // 32: straight projection scale (Fixed30)
    int32_t xsectionIndex; // 36: first cross-section record (32 bytes each)
    int32_t bandCount;     // 40
    int32_t bandIndex;     // 44: first surface band (12 bytes each)
    int32_t reserved48[2]; // 48
    int32_t lineA;         // 56: read by the section fix-up and the track loader
    int32_t lineB;         // 60
};

struct TrackXSection {
    Fixed30 c3, c2, c1, c0; // elevation z(f) = ((c3 f + c2) f + c1) f + c0
    Fixed30 d2, d1;         // derivative: d2 f^2 + d1 f + c1
    int32_t v24;            // straight: origin x at the section start; arc: signed radius
    int32_t v28;            // straight: origin y at the section start
};

struct TrackSurfaceBand {
    int32_t startLateral; // the band's low-lateral boundary at the section start
    int32_t endLateral;   // ... and at the section end
    int32_t surface;      // class << 1, bit 0 TRK_BAND_BARRIER
};
#pragma pack(pop)
static_assert(sizeof(TrkHeader) == 68);
static_assert(sizeof(TrackSection) == 64 && offsetof(TrackSection, xsectionIndex) == 36);
static_assert(offsetof(TrackSection, lineA) == 56 && offsetof(TrackSection, lineB) == 60);
static_assert(sizeof(TrackXSection) == 32 && sizeof(TrackSurfaceBand) == 12);

// The loaded track. The file's indices stay in the section records; the run-time
// pointers they stand for are kept beside them.
struct TrackGeometry {
    int32_t length;        // L
    int32_t halfLength;    // L / 2
    int32_t negHalfLength; // L / -2
    int32_t sectionCount;  // NS
    int32_t lineCount;     // NX
    int32_t lateral[TRK_MAX_LINES];
    TrackSection** sections;         // NS, into sectionData
    TrackXSection** sectionXs;       // NS, each the section's NX cross-section records
    TrackSurfaceBand** sectionBands; // NS, the section's bands (null without bands)
    uint8_t* xsData;
    uint8_t* bandData;
    uint8_t* sectionData;
    int32_t bandBytes;    // FB
    int32_t sectionBytes; // SB
    uint32_t signature;
};
extern TrackGeometry g_track;

struct TrackPose {
    int32_t x, y, z;
    BinaryAngle heading, pitch, bank;
};

struct TrackCoord {
    int32_t distance, lateral, height;
};

// The walls either side of a track position: the barrier boundaries nearest to the lateral
// offset, left toward negative laterals, right toward positive ones, with the angle of each
// wall line against the track direction. A missing wall is at TRK_NO_WALL_LEFT or
// TRK_NO_WALL_RIGHT with angle 0.
struct TrackWalls {
    int32_t section;
    int32_t leftLateral;
    BinaryAngle leftAngle;
    int32_t rightLateral;
    BinaryAngle rightAngle;
    int32_t leftBand;  // index of the band beyond the left wall, -1 without one
    int32_t rightBand; // index of the barrier band that starts at the right wall, -1
};

bool trackLoadTrk(const char* fileName);
void trackFreeTrk(void);
int32_t trackLength(void);
uint32_t trackSignature(void);
int32_t trackSectionIndexFor(int32_t hint, int32_t distance);
const TrackSection* trackSectionForDistance(int32_t distance);
int32_t trackSectionIndexCached(int32_t distance);
void DtoXYZ(TrackPose* pose, int32_t distance, int32_t lateral);
int32_t DtoXYZSection(int32_t hint, TrackPose* pose, int32_t distance, int32_t lateral);
void DtoXYZAbove(TrackPose* pose, int32_t distance, int32_t lateral, int32_t height);
void trackPoseUpVector(Fixed30 vector[3], const TrackPose* pose);
// orientation: heading, pitch, bank of an object, composed in place.
void trackPoseCompose(BinaryAngle orientation[3], const TrackPose* pose);
int32_t trackSurfaceAt(int32_t distance, int32_t lateral);
bool XYZtoD(int32_t section, int32_t x, int32_t y, int32_t* distance, int32_t* lateral);
int32_t XYZtoDSearch(int32_t hint, TrackCoord* coord, int32_t x, int32_t y, int32_t z);
int32_t XYZtoDFromLast(TrackCoord* coord, int32_t x, int32_t y, int32_t z);
int32_t trackDeltaSigned(int32_t a, int32_t b);
int32_t trackDeltaForward(int32_t a, int32_t b);
// The walls at a track position (distance wrapped into the track); false with no track.
bool trackWallsAt(TrackWalls* out, int32_t distance, int32_t lateral);
// A band's low boundary at fraction f (Fixed30) of its section.
int32_t trackBandBoundary(const TrackSurfaceBand* band, Fixed30 f);

// ======================================================================================
// Racing lines (".lp")
// ======================================================================================

constexpr int LINE_COUNT = 10;
enum : int {
    LINE_RACE = 0,
    LINE_PASS1 = 1,
    LINE_PASS2 = 2,
    LINE_PIT = 3,
    LINE_PACE = 4,
    LINE_MINRACE = 5,
    LINE_MAXRACE = 6,
    LINE_MINPANIC = 7,
    LINE_MAXPANIC = 8,
    LINE_SPOT = 9,
};
constexpr int32_t LINE_DEFAULT_SPEED = 58600; // 100 mph
constexpr int32_t LINE_ABSENT_SPEED = 58700;
// Row values are clamped to these when a line is read (speeds to 1787 mph, offsets to the
// track's own bounds), so that the lookups' differences fit.
constexpr int32_t LINE_MAX_SPEED = 1 << 20;
constexpr int32_t LINE_MAX_LATERAL = TRK_MAX_COORD;

struct LineRow {
    int32_t speed, latSpeed, lateral;
};
static_assert(sizeof(LineRow) == 12);

// One allocation: the row count n, then n rows (row i for distance i x 65536).
struct RacingLine {
    int32_t rowCount;
    LineRow rows[1];
};

extern const char* const g_lineFileNames[LINE_COUNT];
extern RacingLine* g_lines[LINE_COUNT];

// Rows a line of the loaded track holds: (track length >> 16) + 2.
int32_t lineRowCountFor(int32_t trackLength);
RacingLine* lineFileLoad(const char* fileName);
bool linesLoad(void);
void linesFree(void);
void linesMarkPresent(void);
bool lineIsPresent(int line);
int linesPresentCount(void);
int linesPresentAt(int i);
void trackSectionFixups(void);
int32_t lineSpeedAt(int line, int32_t distance);
int32_t lineLatSpeedAt(int line, int32_t distance);
int32_t lineLateralAt(int line, int32_t distance);

// ======================================================================================
// Camera lists ("%s.cam")
// ======================================================================================

#pragma pack(push, 1)
// A TV camera: it stands at x, y, z and frames the stretch from start to end, the car
// filling a size that changes from the start over the abeam point to the end.
struct TrackTvCamera {
    int32_t abeam, x, y, z;
    int32_t start, sizeStart, sizeAbeam;
    int32_t end, sizeEnd;
};
struct TrackFixedCamera {
    int32_t distance, x, y, z;
    BinaryAngle heading, pitch, roll, fieldOfView;
    int32_t spare[4];
};
#pragma pack(pop)
static_assert(sizeof(TrackTvCamera) == 36 && sizeof(TrackFixedCamera) == 48);

struct TrackCameras {
    int32_t tvCount, trackCount, fixedCount;
    TrackTvCamera* tv;
    TrackTvCamera* track; // read and kept; nothing draws from them
    TrackFixedCamera* fixed;
};
extern TrackCameras g_trackCams;
bool trackCamsRead(const char* fileName);
void trackCamsFree(void);

// ======================================================================================
// Track list and folders
// ======================================================================================

constexpr int TRACK_LIST_MAX = 64;

bool trackListBuild(void);
void trackListFree(void);
int trackCount(void);
int trackCurrent(void);
void trackSetCurrent(int i);
const char* trackDirName(int i);
const char* trackTitle(int i);
int trackFindByName(const char* name);
int trackIndexOf(const char* name);
bool trackTitleExists(const char* title);
bool trackDirExists(const char* name);
bool trackChDir(void);
bool trackChDirIndex(int i);
bool trackChDirLinked(void);

// ======================================================================================
// Track description ("%s.txt")
// ======================================================================================

struct PitRoad {
    int32_t wallLateral;       // 1: the pit side lies beyond it
    int32_t entry;             // 2: where the pit lane leaves the track
    int32_t entryZoneStart;    // entry - 1800000
    int32_t exit;              // 3
    int32_t firstStall;        // 4
    int32_t lastStall;         // 5
    int32_t stallLateral;      // 6: its sign tells the pit side
    int32_t mergeEnd;          // 7
    int32_t stallCount;        // 8
    int32_t approachStart;     // 9: value 4 less 480000 when not given
    int32_t approachZoneStart; // 10 (FVERS 2, all 11 values)
    int32_t approachZoneEnd;   // 11
};

constexpr int TRACK_PLACES_MAX = 20;
constexpr int32_t TRACK_PLACE_PITS = 46;

struct TrackDescription {
    int32_t fvers;
    PitRoad pit[2];
    bool hasPit2;
    int32_t pitSpeedMph;
    int32_t pitSpeedLimit; // units per step
    int32_t speedway[3];   // SPDWY: flag, fewest and most laps between computer pit stops
    int32_t spdwt[3];
    int32_t trackType; // TTYPE: 3 the speedway type, 4 a road course
    int32_t lengthThousandths;
    int32_t laps[2];
    int32_t lapsCount;
    int32_t raceLaps; // the LAPS value chosen by the selector
    char fullName[51];
    char city[31];
    char lengthText[21];
    int32_t paceCarsPerRow;
    int32_t paceFrontRow;
    int32_t paceColumns[3];
    int32_t paceSpeed; // units per step
    int32_t qualFormat, qualLaps;
    int32_t blimp[2];
    int32_t flagStandDistance;
    int32_t cars[2];    // value 2 the track's field limit
    int32_t blapt;      // BLAPT: reference lap time, 0 when not given
    int32_t blap;       // BLAP: base lap time in ms
    int32_t temp[2][2]; // [selector] base, spread
    int32_t wind[2][4]; // [selector] direction base, direction spread, speed base, speed spread
    BinaryAngle northAngle;
    int32_t rels;
    int32_t tires[2][6];
    int32_t sctns[TRACK_PLACES_MAX]; // the SCTNS line as read
    int32_t sctnsCount;
    // Named track points (DDLNG, DIDNT): the end distance of each stretch and its place
    // number 0..46; the entry after the last holds TRACK_PLACE_PITS.
    int32_t placeDistance[TRACK_PLACES_MAX + 1];
    int32_t placeId[TRACK_PLACES_MAX + 1];
    int32_t placeCount;
    int32_t version; // VERSN
    int32_t mirror[7][4];
    int32_t mirrorSecond[7][4];
    uint8_t mirrorColour[2];
    int32_t arcadeSkill, arcadePower; // ASTRN, APOWR
    int32_t pitTicks[2];              // PTICK: computer cars, pace car
    int32_t pitCarLengths[2];         // PCARL
    int32_t brakeFactors[2];          // PBRKS
    int32_t aiDamage[2];              // AIDMG
    bool fastQual;                    // FQUAL
    BinaryAngle sunHeading, sunElevation;
    int32_t paceAccelSpeed, paceAccelRamp; // PACCEL
    int32_t peek;
    bool night;
    bool slowField;
    // Working copies, refreshed by trackTextRestoreRaceValues and a client's received
    // settings.
    int32_t speedwayWork[3];
    int32_t mirrorWork[7][4];
    // Derived by the weather.
    int32_t windX, windY;
    int32_t sunVector[3];
};

const TrackDescription& trackDesc(void);
bool trackTextLoad(const char* fileName);
int32_t trackRaceLaps(void);
void trackSetRaceLaps(int32_t laps);
int32_t trackValueRels(void);
int32_t trackValueApowr(void);
int32_t trackValueAstrn(void);
int32_t trackValuePtick(void);
int32_t trackValuePtick2(void);
int32_t trackValuePcarl(void);
int32_t trackValuePcarl2(void);
int32_t trackTextVersion(void);
bool trackIsNight(void);
bool trackPitSideNonNegative(void);
int32_t trackValueBlapt(void);
bool trackOnSpeedway(void); // the working speedway flag
void trackTextRestoreRaceValues(void);
// Clears the speedway flag when the loaded geometry does not fit it.
void trackSpeedwayCheck(int32_t trackLength);

#pragma pack(push, 1)
struct TrackSettingsMessage {
    uint16_t tires1[2];  // 0: TIRES 1, TIRES 4
    uint16_t tire21[2];  // 4: TIRE2 1, TIRE2 4
    uint16_t tires2[2];  // 8: TIRES 2, TIRES 5
    uint16_t tire22[2];  // 12: TIRE2 2, TIRE2 5
    int32_t tires3[2];   // 16: TIRES 3, TIRES 6
    int32_t tire23[2];   // 24: TIRE2 3, TIRE2 6
    int32_t trackLength; // 32
    uint8_t speedway;    // 36
};
#pragma pack(pop)
static_assert(sizeof(TrackSettingsMessage) == 37 && offsetof(TrackSettingsMessage, speedway) == 36);

void trackSettingsBuild(TrackSettingsMessage* out);
void trackTextReceive(const void* message);
uint32_t trackTextChecksum(uint32_t seed);

// ======================================================================================
// Weather
// ======================================================================================

#pragma pack(push, 1)
struct WeatherRecord {
    int32_t temperature;  // tenths of a degree
    int32_t windX, windY; // units per step
    BinaryAngle windDirection;
    int32_t windSpeed; // tenths of a mile per hour
    int32_t extra;
};
#pragma pack(pop)
static_assert(sizeof(WeatherRecord) == 24);

extern WeatherRecord g_weather;
void weatherSetup(int selector, bool chooseSky);
// What a host's weatherSetup calls at its end to share the weather with the clients.
void weatherSetShareHook(void (*share)(void));
// A client takes the host's weather: the record and the sky flag (the caller checks them
// with weatherInRange first).
void weatherReceive(const WeatherRecord& w, int32_t cloudy);
void weatherSetCloudy(int32_t flag);
bool weatherIsCloudy(void);
// The sky flag as weatherSetCloudy stored it (what the game-state save carries).
int32_t weatherCloudyFlag(void);
// Weather a track or the race options can give (a saved game's is checked with it).
bool weatherInRange(const WeatherRecord& w, int32_t cloudy);
char* weatherText(char* buffer);
char* weatherTextFromRecord(char* buffer, const WeatherRecord* record, bool cloudy);
char* compassText(char* buffer, BinaryAngle angle);

// ======================================================================================
// Track records ("records.txt")
// ======================================================================================

constexpr int32_t RECORD_UNSET = -1;
// A lap or qualifying time that is none (the race's RACE_NO_TIME).
constexpr int32_t DATA_NO_TIME = 0x1000000;
// Lap times (milliseconds) of the records and the description are clamped to an hour when
// read; a negative record time reads as unset.
constexpr int32_t RECORD_TIME_MAX = 3600000;

struct TrackRecords {
    char fastName[32], qualName[32], raceName[32], playerName[32], oppName[32];
    int32_t fastTime, fastPlace, qualTime, qualPlace, raceTime, racePlayer, raceLap, raceOpp;
};
extern TrackRecords g_records;

// No names and every time unset, as before a track's records are read.
void recordsClear(void);
void recordsRead(void);
bool recordsSave(void);
// The race's best laps into the records: bestLap[slot] (ROSTER_SLOTS of them) for the
// field's slots 1 and up (0 or DATA_NO_TIME for none), player the player's slot; the race's
// recordsUpdate gathers them.
void recordsTakeBestLaps(const int32_t* bestLap, int player);
const char* recordsFastLapName(void);
int32_t recordsFastLapTime(void);
const char* recordsPlayerRaceName(void);
int32_t recordsPlayerRaceValue(void);
int32_t recordsLapTimeBound(void);

// ======================================================================================
// Drivers and cars (".car")
// ======================================================================================

constexpr int ROSTER_SLOTS = 44;
constexpr int CAR_NUMBER_MAX = 150;
// The number text of a car: 1 to 99 as digits, 100 to 109 as "0" and the last digit,
// 110 to 150 in full, anything else empty (at least 4 bytes).
char* carNumberText(char* buffer, int32_t number);
constexpr uint32_t CHUNK_CAR = VIFF_ID('C', 'A', 'R', ' ');
constexpr uint32_t CHUNK_INFO = VIFF_ID('I', 'N', 'F', 'O');
constexpr uint32_t CHUNK_COBJ = VIFF_ID('C', 'O', 'B', 'J');
constexpr uint32_t CHUNK_PREP = VIFF_ID('P', 'R', 'E', 'P');
constexpr uint32_t CHUNK_PLET = VIFF_ID('P', 'L', 'E', 'T');
constexpr uint32_t CHUNK_BMAP = VIFF_ID('B', 'M', 'A', 'P');
constexpr int CAR_PREP_BYTES = 256;

// The small byte stream of the INFO chunk and the entry-list files.
struct CarFileStream {
    int32_t mode; // bit 0 set for reading
    file_tag* file;
};
uint32_t carStreamRead(CarFileStream* s, void* buffer, uint32_t count);
bool carStreamReadUint8(CarFileStream* s, uint8_t* out);
bool carStreamReadInt32(CarFileStream* s, int32_t* out);
// Reads at most max - 1 characters of a line (stops after a line feed; a carriage return
// ends the text), always terminated; returns the bytes taken from the stream.
uint32_t carStreamReadLine(CarFileStream* s, char* out, uint32_t max);
void carStreamWriteUint8(CarFileStream* s, uint8_t value);
void carStreamWriteInt32(CarFileStream* s, int32_t value);
void carStreamWriteText(CarFileStream* s, const char* text);

// Home drive, home folder, then "cars"; false with a message.
bool carsChDir(void);

// A record's car object is the 3D world's, which installs these at start: built from a car
// file's COBJ content over a chassis's body (false after a logged failure, nothing kept),
// written back as that content, put over another chassis's body, freed. Without them no car
// file is read whole (as without a rasteriser) and none is written.
struct CarModelHooks {
    bool (*load)(CarModel** out, file_tag* f, int32_t chassis);
    bool (*write)(file_tag* f, CarModel* model);
    void (*setBody)(CarModel* model, int32_t chassis);
    void (*free)(CarModel* model);
};
void carModelSetHooks(const CarModelHooks& hooks);

class CDriver {
public:
    void Clear();

    // ---- files ----
    bool OpenReadViff(file_tag** out);
    bool ReadCarFile();
    bool ReadDriverInfo();
    bool ReadDriverPicture();
    bool WriteCarFile();
    Bitmap* GetDriverPicture();
    bool LoadPictureFile(const char* path);
    void SetPicture(Bitmap* bitmap);
    Palette* GetPicturePalette() const { return m_picturePalette; }
    void SetPicturePalette(Palette* palette) { m_picturePalette = palette; }

    // ---- texts ----
    const char* GetName() const { return m_name; }
    void SetName(const char* text);
    const char* GetShortName() const { return m_shortName; }
    void SetShortName(const char* text);
    const char* GetOwner() const { return m_owner; }
    void SetOwner(const char* text);
    const char* GetCarName() const { return m_carName; }
    void SetCarName(const char* text);
    const char* GetHometown() const { return m_hometown; }
    void SetHometown(const char* text);
    const char* GetExtraText() const { return m_extraText; }
    void SetExtraText(const char* text);
    const char* GetBirthdate() const { return m_birthdate; }
    void SetBirthdate(const char* text);
    const char* GetBio() const { return m_bio; }
    void SetBio(const char* text);
    const char* GetBio2() const { return m_bio2; }
    void SetBio2(const char* text);
    const char* GetStatistics() const { return m_statistics; }
    void SetStatistics(const char* text);
    char* GetAbbreviatedName(char* out) const;
    char* MakeShortName(char* out) const;

    // ---- file names ----
    const char* GetFileName() const;
    const char* GetBaseName() const { return m_fileName; }
    void SetFileName(const char* name);
    void SetNetFileName(const char* name);
    void SetNetSecondFileName(const char* name);
    const char* GetNetFileName() const;
    const char* GetNetSecondFileName() const;
    void ClearNetNames();

    // ---- number and car ----
    int GetCarNumber() const { return m_carNumber; }
    void SetCarNumber(int number);
    char* FormatCarNumber(char* buffer) const;
    int GetCarChassis() const { return m_chassis; }
    void SetCarChassis(int chassis);
    int GetCarMake() const { return m_make; }
    void SetCarMake(int make);
    void SetChassisForTrackLength(bool longTrack);
    bool HasLongTrackChassis() const { return (m_chassis & 1) == 0; }
    int GetHubSelect() const { return m_hub; }
    void SetHubSelect(int hub);
    int32_t GetPrepValue(int i) const { return i >= 0 && i < 16 ? m_prep[i] : 0; }
    void SetPrepValue(int i, int32_t value);
    CarModel* GetCarObject() const { return m_carObject; }
    void SetCarObject(CarModel* object, bool borrowed);
    int32_t GetInfoFlags() const { return m_infoFlags; }
    void SetInfoFlags(int32_t flags) { m_infoFlags = flags; }
    bool IsChampion() const { return (m_infoFlags & 2) != 0; }
    bool IsCustom() const { return (m_infoFlags & 1) != 0; }
    int GetInfoByte3() const { return m_infoByte3; }
    void ClearInfoByte3() { m_infoByte3 = 0; }
    bool IsPaceCar() const;

    // ---- ratings ----
    int32_t GetAggMin() const { return m_agg[0]; }
    int32_t GetAggMax() const { return m_agg[1]; }
    void SetAggRange(int32_t low, int32_t high);
    int32_t GetDragMin() const { return m_drag[0]; }
    int32_t GetDragMax() const { return m_drag[1]; }
    void SetDragRange(int32_t low, int32_t high);
    int32_t GetPowerMin() const { return m_power[0]; }
    int32_t GetPowerMax() const { return m_power[1]; }
    void SetPowerRange(int32_t low, int32_t high);
    int32_t GetShortMin() const { return m_short[0]; }
    int32_t GetShortMax() const { return m_short[1]; }
    void SetShortRange(int32_t low, int32_t high);
    int32_t GetRoadMin() const { return m_road[0]; }
    int32_t GetRoadMax() const { return m_road[1]; }
    void SetRoadRange(int32_t low, int32_t high);
    int32_t GetSpeedMin() const { return m_speed[0]; }
    int32_t GetSpeedMax() const { return m_speed[1]; }
    void SetSpeedRange(int32_t low, int32_t high);
    int32_t GetTracMin() const { return m_trac[0]; }
    int32_t GetTracMax() const { return m_trac[1]; }
    void SetTracRange(int32_t low, int32_t high);
    int32_t GetQualMin() const { return m_qual[0]; }
    int32_t GetQualMax() const { return m_qual[1]; }
    void SetQualRange(int32_t low, int32_t high);
    int32_t RollAgg() const;
    int32_t RollPower() const;

    // The INFO and PREP chunks (also used by the data kit and the paint shop).
    bool WriteInfoChunk(file_tag* f) const;
    bool WritePrepChunk(file_tag* f) const;
    bool ReadInfoChunk(file_tag* f, int32_t size);

    // Fields in this order; texts are terminated in their fixed fields.
    char m_fileName[9];
    char m_name[32];
    char m_owner[32];
    char m_shortName[32];
    char m_carName[64];
    char m_hometown[32];
    char m_extraText[32];
    char m_birthdate[32];
    char m_bio[768];
    char m_bio2[768];
    char m_statistics[512];
    char m_netFileName[9];
    char m_netFileName2[9];
    uint8_t m_netNamesPresent;
    Palette* m_picturePalette;
    Bitmap* m_picture;
    void* m_cachedModel;
    CarModel* m_carObject;
    uint8_t m_carObjectBorrowed;
    int32_t m_infoFlags;
    uint8_t m_carNumber;
    uint8_t m_chassis;
    uint8_t m_infoByte3;
    int32_t m_power[2], m_short[2], m_drag[2], m_agg[2];
    int32_t m_prep[16];
    int32_t m_road[2], m_speed[2], m_trac[2];
    int32_t m_qual[2];
    int32_t m_hub;
    int32_t m_make;
    int32_t m_wheelSaved[4];
    int32_t m_bodySaved[2];
};

// ---- roster (by car slot) ----
CDriver* rosterDriver(int slot);
int rosterCarCount(void);
const char* rosterDriverName(int slot);
const char* rosterShortName(int slot);
const char* rosterOwnerName(int slot);
int rosterCarNumber(int slot);
const char* rosterCarNumberText(int slot);
int rosterChassis(int slot);
int rosterMake(int slot);
int rosterHubSelect(int slot);
char* rosterAbbreviatedName(int slot, char* out);
char* rosterMakeShortName(int slot, char* out);
void rosterSetDriverName(int slot, const char* name);
void rosterSetShortName(int slot, const char* name);
int32_t rosterRollAgg(int slot);
int32_t rosterRollPower(int slot);
int32_t rosterRollDrag(int slot);
int32_t rosterRollQual(int slot);
int32_t rosterRollShort(int slot);
int32_t rosterShortMin(int slot);
int32_t rosterShortMax(int slot);
// A slot's entry made again from its own car file: the record cleared, its car object and
// picture released, the car file read again and the chassis set for the track; false when
// the file could not be read.
bool rosterEntryReload(int slot, bool longTrack);
void rosterSetFieldSize(int n);
int rosterFieldSize(void);
void rosterFieldFromEntryList(void);
int rosterRaceSetupCount(int which);
void setVehicleKind(int32_t value);
// True when the track is longer than one mile (long-track chassis).
bool trackIsLong(int32_t trackLength);

// ======================================================================================
// Entry lists (".lst")
// ======================================================================================

constexpr int ENTRY_LIST_SLOTS = 512;
constexpr int ENTRY_LIST_CAPACITY = 43;
constexpr int SEASON_LISTS_MAX = 12;

#pragma pack(push, 1)
struct EntryListEntry {
    char fileName[160];
    char driverName[31];
    int32_t carNumber;
};
#pragma pack(pop)
static_assert(sizeof(EntryListEntry) == 195);

void entryListSetCapacity(int n);
int entryListCount(void);
int entryListCapacity(void);
EntryListEntry* entryListEntry(int i);
int entryListFind(const char* fileName);
bool entryListSwap(int i, int direction);
bool entryListRemove(int i);
void entryListSort(bool byName);
// The same order for any array of entries.
void entryListSortEntries(EntryListEntry* entries, int count, bool byName);
// An entry for a car file read from the cars folder (never the default driver files); false
// when the file cannot be read.
bool entryListMakeEntry(const char* fileName, EntryListEntry* out);
// Every car file of the cars folder, as entries, at most capacity; the number found.
int carFilesScan(EntryListEntry* out, int capacity);
bool entryListFieldText(const EntryListEntry* entry, char* out, int column);
bool entryListAdd(const char* fileName);
bool entryListScanCars(void);
void entryListSerialize(CarFileStream* stream);
bool entryListSaveAs(const char* fileName);
bool entryListWrite(void);
bool entryListRead(int i);
bool seasonListsScan(void);
int seasonListCount(void);
const char* seasonListName(int i);
int seasonListFind(const char* name);
int seasonListCurrentIndex(void);
const char* entryListCurrentFile(void);
int raceFieldLoad(void);
int raceFieldReload(void);
int raceFieldDropCarObjects(void);

// ======================================================================================
// Series calendars (".cal"), seasons ("SEASONS/*.se2") and points
// ======================================================================================

constexpr int SERIES_MAX = 40;
constexpr int CALENDAR_EVENTS = 60;
static_assert(CALENDAR_EVENTS == CORE_CALENDAR_EVENTS);

#pragma pack(push, 1)
struct CalendarEvent {
    uint8_t number;    // 0
    uint8_t track;     // 1
    uint8_t extra;     // 2
    uint8_t selector;  // 3
    uint8_t month;     // 4
    uint8_t day;       // 5
    uint8_t winner;    // 6
    uint8_t pole;      // 7
    char text[34];     // 8
    char name[34];     // 42
    int32_t laps;      // 76
    int32_t trackLaps; // 80
    char note[255];    // 84
    char picture[255]; // 339
    int32_t length;    // 594
};

struct SeasonHeader {
    char calendarFile[20];    // 0
    uint8_t raceCount;        // 20
    uint8_t racesRun;         // 21
    uint8_t carSlots;         // 22
    uint8_t raceOptions[130]; // 23: the RaceOptions image
};

struct RaceStatsHeader {
    int32_t track;       // 0
    char weather[16];    // 4
    int16_t laps;        // 20
    int32_t raceTime;    // 22
    int32_t avgLapTime;  // 26
    char margin[11];     // 30
    int16_t cautions;    // 41
    int16_t cautionLaps; // 43
    int32_t leadChanges; // 45
    uint8_t mostLapsLed; // 49
};

struct RaceStatsRow {
    uint8_t slot;         // 0
    uint8_t qualPosition; // 1
    int32_t qualTime;     // 2
    int16_t laps;         // 6
    int16_t lapsLed;      // 8
    uint8_t outCode;      // 10
    int16_t points;       // 11
    int16_t bonus;        // 13
};

struct RaceStatistics {
    RaceStatsHeader header;
    RaceStatsRow cars[ROSTER_SLOTS];
};

struct SeasonStanding {
    int32_t points;
    int32_t bonus;
    uint8_t slot;
    uint8_t wins, top5, top10, poles, starts, dnf;
};
#pragma pack(pop)
static_assert(sizeof(CalendarEvent) == 598 && offsetof(CalendarEvent, laps) == 76);
static_assert(offsetof(CalendarEvent, picture) == 339 && offsetof(CalendarEvent, length) == 594);
static_assert(sizeof(SeasonHeader) == 153);
static_assert(sizeof(RaceStatsHeader) == 50 && offsetof(RaceStatsHeader, mostLapsLed) == 49);
static_assert(sizeof(RaceStatsRow) == 15 && sizeof(RaceStatistics) == 710);
static_assert(sizeof(SeasonStanding) == 15);

constexpr int32_t SEASON_HEADER_BYTES = 153;
constexpr int32_t SEASON_RACE_BYTES = 710;

// ---- series and calendar ----
void seriesInit(void);
int seriesCount(void);
int seriesCurrent(void);
// No series is current: the next calendarLoad reads its file whatever it names.
void seriesForget(void);
int seriesFind(const char* fileName);
const char* seriesDisplayName(int i);
const char* seriesFileName(int i);
bool calendarLoad(const char* fileName);
void calendarClear(void);
int calendarEventCount(void);
CalendarEvent* calendarEvent(int i);
int calendarCurrentEvent(void);
int32_t calendarEventLaps(void);
void calendarEventSetTrackLaps(int32_t laps);
int32_t calendarEventTrackLaps(void);
int calendarEventSelector(int i);
// The quick race's event record, a CalendarEvent's bytes: the quick race screen fills it in;
// the track's lap selector and the network's race settings read it.
extern uint8_t g_quickRaceEvent[sizeof(CalendarEvent)];

// ---- season files ----
extern SeasonHeader g_seasonHeader;
extern RaceStatistics g_raceStats;
extern SeasonStanding g_standings[ROSTER_SLOTS];
void seasonSetFileName(char* name);
const char* seasonBaseName(void);
const char* seasonFileName(void);
const char* seasonFileExtension(void);
const char* seasonBisName(void);
bool seasonFileExists(const char* name);
bool seasonAnyExists(void);
bool seasonDelete(const char* fileName);
bool seasonCreate(void);
bool seasonWriteHeader(void);
// The race just run as the season's next race: once the file is known to take it, fill
// writes the race's statistics (rows of the running order, leader first, then empty rows;
// yellows when the season runs cautions); false, and nothing changed, when it cannot. The
// race's seasonWriteRace passes its own fill.
typedef void (*SeasonRaceFill)(RaceStatistics* race, int rows, bool yellows);
bool seasonWriteRaceWith(SeasonRaceFill fill);
bool loadseason(void);
bool loadSeasonRace(int i);
int seasonRaceCount(void);
int seasonRacesDone(void);
int seasonCarSlots(void);
void seasonClampCarSlots(void);
void seasonStoreRaceOptions(void);
void seasonApplyRaceOptions(void);
void seasonRestoreRaceOptions(void);
bool seasonVehicleKindDiffers(void);
bool seasonVehicleKindDiffersFromSaved(void);

// ---- points and standings ----
int32_t seasonPointsForPosition(int car, int position);
void seasonRacePoints(RaceStatsRow* row, int position, int race);
void seasonAccumulateRace(CalendarEvent* event);

// ---- flags and small values ----
void seasonSetActive(bool on);
bool seasonIsActive(void);
void seasonSetSaveActive(bool on);
bool seasonSaveIsActive(void);
void driverRatingBoundsReset(void);
int32_t driverShortLowBound(void);
int32_t driverShortHighBound(void);
void driverShortBoundsWiden(int32_t value);
char* textBlanksToUnderscores(char* text);
char* textUnderscoresToBlanks(char* text);

#endif
