// Season files in "SEASONS": the header, one statistics block per race, and the points
// and standings computed from them.
#include "sim/data/data_local.h"

#include "core/core_options.h"
#include "core/core_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

// Keeps a season in one file: a header followed by race blocks of fixed size, so block n starts at
// SEASON_HEADER_BYTES + n * SEASON_RACE_BYTES. seasonSetFileName has to run before the season is
// created, loaded or written. seasonCreate lays out blank blocks, seasonWriteRaceWith fills the
// next one and raises racesRun, and loadseason reads the finished races back, works out their
// points and sums them through g_raceStats into g_standings. g_seasonHeader links these steps: it
// gives the row count and carries a raw image of the race options.
SeasonHeader g_seasonHeader;
RaceStatistics g_raceStats;
SeasonStanding g_standings[ROSTER_SLOTS];

namespace {

constexpr const char* SEASON_EXT = "se2";
// Length of the raw copy between g_raceOptions and the header's image; the OPT_ values are byte
// offsets into that image. The name takes 9 bytes from 12, so it ends where the car count starts
// at 21.
constexpr int RACE_OPTIONS_BYTES = 130;
constexpr int OPT_SEASON_NAME = 12;
constexpr int OPT_NUM_CARS = 21;
constexpr int OPT_YELLOWS = 33;
constexpr int OPT_VEHICLE_KIND = 74;

char s_seasonName[9];
char s_seasonFile[16];
char s_bisName[16];
bool s_seasonActive;
bool s_saveActive;
// Holds one saved set of options, so a second seasonApplyRaceOptions before the restore overwrites
// the first.
uint8_t s_keptOptions[RACE_OPTIONS_BYTES];
int32_t s_shortLow = 999;
int32_t s_shortHigh = 1;

// Copies the bytes because offsets such as 21 and 33 are not aligned for a direct 32-bit read.
int32_t optionWord(const uint8_t* image, int offset) {
    int32_t v;
    std::memcpy(&v, image + offset, 4);
    return v;
}

// Starts from the home folder so the result does not depend on where the caller was. On success
// the current folder stays "SEASONS", which the bare file names used afterwards rely on.
bool enterSeasons(void) {
    if (!dataChDirHome()) {
        _Error("couldn't change into home directory\n");
        return false;
    }
    if (!libfileChDir("SEASONS")) {
        _Error("couldn't change into seasons directory\n");
        return false;
    }
    return true;
}

// A header read from a file is used only when its counts fit the records they index.
bool headerValid(const SeasonHeader& h) {
    // carSlots includes slot 0, hence the minimum of 1. racesRun may equal raceCount, which is a
    // finished season. The memchr makes sure calendarFile has a terminator before it is used as a
    // string.
    return h.raceCount <= CALENDAR_EVENTS && h.racesRun <= h.raceCount && h.carSlots >= 1 &&
           h.carSlots <= ROSTER_SLOTS && std::memchr(h.calendarFile, 0, sizeof h.calendarFile);
}

// Rows count from 0 but cars from slot 1, so 41 slots give 40 rows. A header still zeroed gives 0
// rather than -1.
int rowsInUse(void) {
    return g_seasonHeader.carSlots > 0 ? g_seasonHeader.carSlots - 1 : 0;
}

struct CreateContext {
    int events;
    int slots;
};

// Callback for libfileSave; ctx is the CreateContext built in seasonCreate. A header failure stops
// at once, while a failed block is remembered and the later blocks are still tried.
bool writeNewSeason(file_tag* f, void* ctx) {
    const CreateContext& c = *static_cast<CreateContext*>(ctx);
    if (!libfileWrite(f, &g_seasonHeader, sizeof g_seasonHeader)) {
        _Error("couldn't write season header out\n");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < c.events; ++i) {
        RaceStatistics block{};
        // Gives the rows in use a valid car from the start: row 0 holds slot 1, row 1 slot 2. The
        // rows after them keep slot 0.
        for (int r = 0; r < c.slots - 1; ++r) block.cars[r].slot = static_cast<uint8_t>(r + 1);
        if (!libfileWrite(f, &block.header, sizeof block.header)) {
            _Error("couldn't write raceStatistics header\n");
            _Error("couldn't write race\n");
            ok = false;
        } else if (!libfileWrite(f, block.cars, sizeof block.cars)) {
            _Error("couldn't write raceStatistics cars array\n");
            _Error("couldn't write race\n");
            ok = false;
        }
    }
    return ok;
}

// Opens the season file and reads its header and calendar; the file stays open for the
// blocks. The message texts name the caller.
bool openSeason(file_tag** out, const char* caller) {
    *out = nullptr;
    if (!dataChDirHome()) {
        _Error("couldn't change into home directory\n");
        return false;
    }
    if (!libfileChDir("SEASONS")) {
        _Error("couldn't change into main season directory\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!vxIsPlainName(s_seasonFile) || !libfileOpenRead(&f, s_seasonFile)) {
        _Error("couldn't open saved season file\n");
        return false;
    }
    // Read into a local first, so an unreadable or invalid header leaves g_seasonHeader as it was.
    SeasonHeader h;
    if (!libfileReadExact(f, &h, sizeof h) || !headerValid(h)) {
        _Error("couldn't read season file header\n");
        libfileClose(f);
        return false;
    }
    // From here the new header is in force, even if the calendar then fails to load.
    g_seasonHeader = h;
    if (!vxIsPlainName(h.calendarFile) || !calendarLoad(h.calendarFile)) {
        _Error("could not load schedule in %s()\n", caller);
        libfileClose(f);
        return false;
    }
    *out = f;
    return true;
}

// Reads from the current position, header first and then the rows. On failure the output may be
// partly filled, so callers read into a local and copy it to g_raceStats afterwards.
bool readRace(file_tag* f, RaceStatistics* out) {
    if (!libfileReadExact(f, &out->header, sizeof out->header)) {
        _Error("couldn't read raceStatistics header\n");
        return false;
    }
    if (!libfileReadExact(f, out->cars, sizeof out->cars)) {
        _Error("couldn't read raceStatistics cars array\n");
        return false;
    }
    return true;
}

// The row index is the finishing position, and r picks the calendar event whose length scales the
// points.
void racePoints(RaceStatistics& race, int r) {
    for (int i = 0; i < rowsInUse(); ++i) seasonRacePoints(&race.cars[i], i, r);
}

// The season file as it stands on the disk (in the seasons folder), at least its header.
bool readImage(std::vector<uint8_t>& out) {
    out.clear();
    file_tag* f = nullptr;
    if (!vxIsPlainName(s_seasonFile) || !libfileOpenRead(&f, s_seasonFile)) {
        _Error("couldn't open season file\n");
        return false;
    }
    const int32_t size = libfileSize(f);
    // Insisting on a full header lets the writers copy one over the start of the image without
    // checking its size again.
    bool ok = size >= SEASON_HEADER_BYTES;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = libfileReadExact(f, out.data(), static_cast<uint32_t>(size));
    }
    libfileClose(f);
    if (!ok) _Error("couldn't read season file\n");
    return ok;
}

bool writeImage(file_tag* f, void* ctx) {
    const std::vector<uint8_t>& image = *static_cast<const std::vector<uint8_t>*>(ctx);
    return libfileWrite(f, image.data(), static_cast<uint32_t>(image.size()));
}

// The whole file written anew and renamed over the old one.
bool saveImage(const std::vector<uint8_t>& image) {
    // The cast is needed because the callback context is a plain void pointer; writeImage turns it
    // back to const and only reads it.
    return libfileSave(s_seasonFile, writeImage, const_cast<std::vector<uint8_t>*>(&image), false);
}

} // namespace

// ---- names ----

void seasonSetFileName(char* name) {
    if (!name) return;
    // Cuts the caller's own buffer at the first dot. "MYSEASON.SE2" becomes "MYSEASON" there, and
    // the file name is built as "MYSEASON.se2".
    if (char* dot = std::strchr(name, '.')) *dot = 0;
    // Names longer than eight characters are cut: "LONGSEASON" is stored as "LONGSEAS".
    std::snprintf(s_seasonName, sizeof s_seasonName, "%.8s", name);
    std::snprintf(s_seasonFile, sizeof s_seasonFile, "%s.%s", s_seasonName, SEASON_EXT);
}

const char* seasonBaseName(void) {
    return s_seasonName;
}

const char* seasonFileName(void) {
    return s_seasonFile;
}

const char* seasonFileExtension(void) {
    return SEASON_EXT;
}

// Rebuilt in a static buffer at each call, so an earlier result changes when this runs again after
// a new season name.
const char* seasonBisName(void) {
    std::snprintf(s_bisName, sizeof s_bisName, "%s.BIS", s_seasonName);
    return s_bisName;
}

// Writes into the header's option image, not g_raceOptions or the disk. seasonStoreRaceOptions
// overwrites that image, so set the name after it and then write the header.
void seasonSetListName(const char* name) {
    char* field = reinterpret_cast<char*>(g_seasonHeader.raceOptions + OPT_SEASON_NAME);
    dataCopyText(field, 9, name);
}

// Null tests the current season file, a name without a dot gets the season extension, and a name
// with one is used as given. The test opens and closes the file and leaves the current folder at
// "SEASONS".
bool seasonFileExists(const char* name) {
    char file[32];
    if (!name)
        dataCopyText(file, s_seasonFile);
    else if (!std::strchr(name, '.'))
        std::snprintf(file, sizeof file, "%.8s.%.3s", name, SEASON_EXT);
    else
        dataCopyText(file, name);
    fileSetDrive(homedrivenum);
    if (!enterSeasons()) return false;
    file_tag* f = nullptr;
    if (!vxIsPlainName(file) || !libfileOpenRead(&f, file)) {
        _Error("%s\n", "couldn't open season file");
        return false;
    }
    libfileClose(f);
    return true;
}

bool seasonAnyExists(void) {
    if (!enterSeasons()) return false;
    char pattern[16], name[VX_MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "*.%.3s", SEASON_EXT);
    return libfileFindFirst(name, pattern);
}

// The name must include its extension; unlike seasonFileExists, none is added here.
bool seasonDelete(const char* fileName) {
    if (!enterSeasons()) return false;
    if (!vxIsPlainName(fileName) || !libfileDelete(fileName)) {
        _Error("couldn't delete season file\n");
        return false;
    }
    return true;
}

// ---- create and write ----

bool seasonCreate(void) {
    // Removes this season's .BIS file from the listed track folders, so leftovers from an earlier
    // season of the same name do not carry over. Failures here are logged without stopping the
    // creation. The track list must be built beforehand, or no folder is visited.
    const char* bis = seasonBisName();
    for (int i = 0; i < trackCount(); ++i) {
        if (!dataChDirHome())
            _Error("couldn't change into home directory\n");
        else if (!libfileChDir("TRACKS"))
            _Error("couldn't change into TRACKS directory\n");
        else if (!libfileChDir(trackDirName(i)))
            _Error("couldn't change into specific track directory\n");
        else if (vxIsPlainName(bis))
            libfileDelete(bis);
    }
    if (!enterSeasons()) return false;
    // The car count comes from the header's option image, so seasonStoreRaceOptions has to run
    // before this to pick up the current options.
    int32_t numCars = optionWord(g_seasonHeader.raceOptions, OPT_NUM_CARS);
    // Leaves room for slot 0: 40 cars give 41 slots, and the largest count gives ROSTER_SLOTS.
    // Zero cars still give 1 slot, which headerValid accepts.
    numCars = numCars < 0 ? 0 : numCars > ROSTER_SLOTS - 1 ? ROSTER_SLOTS - 1 : numCars;
    dataCopyText(g_seasonHeader.calendarFile, sizeof g_seasonHeader.calendarFile,
                 seriesFileName(seriesCurrent()));
    g_seasonHeader.raceCount = static_cast<uint8_t>(calendarEventCount());
    g_seasonHeader.racesRun = 0;
    g_seasonHeader.carSlots = static_cast<uint8_t>(numCars + 1);
    CreateContext c{calendarEventCount(), numCars + 1};
    if (!vxIsPlainName(s_seasonFile) || !libfileSave(s_seasonFile, writeNewSeason, &c, false)) {
        _Error("couldn't open season save file\n");
        return false;
    }
    return true;
}

// Reads the whole file, replaces the header bytes and saves it all again, so the race blocks carry
// over unchanged.
bool seasonWriteHeader(void) {
    if (!enterSeasons()) return false;
    std::vector<uint8_t> image;
    if (!readImage(image)) return false;
    std::memcpy(image.data(), &g_seasonHeader, sizeof g_seasonHeader);
    if (!saveImage(image)) {
        _Error("couldn't write header\n");
        return false;
    }
    return true;
}

bool seasonWriteRaceWith(SeasonRaceFill fill) {
    SeasonHeader& h = g_seasonHeader;
    // Refuses a full season, and checks the header because racesRun decides where the block goes.
    if (h.racesRun >= h.raceCount || !headerValid(h)) {
        _Error("couldn't write race\n");
        return false;
    }
    if (!enterSeasons()) return false;
    std::vector<uint8_t> image;
    if (!readImage(image)) return false;
    // The callback receives a zeroed block, the number of rows to fill and whether the yellows
    // option is nonzero. Working on a local keeps g_raceStats unchanged if the save fails.
    RaceStatistics race{};
    fill(&race, rowsInUse(), optionWord(h.raceOptions, OPT_YELLOWS) != 0);

    // The block and the header that counts it reach the disk together, or the file, and
    // the count in memory, stay as they were.
    const size_t at = SEASON_HEADER_BYTES + size_t{SEASON_RACE_BYTES} * h.racesRun;
    // A file that ends too early is extended with zeros to hold the block. With racesRun at 2, the
    // block follows the header and two earlier blocks.
    if (image.size() < at + SEASON_RACE_BYTES) image.resize(at + SEASON_RACE_BYTES, 0);
    std::memcpy(image.data() + at, &race.header, sizeof race.header);
    std::memcpy(image.data() + at + sizeof race.header, race.cars, sizeof race.cars);
    SeasonHeader next = h;
    next.racesRun = static_cast<uint8_t>(h.racesRun + 1);
    std::memcpy(image.data(), &next, sizeof next);
    if (!saveImage(image)) {
        _Error("couldn't write race\n");
        return false;
    }
    h = next;
    g_raceStats = race;
    return true;
}

// ---- load ----

bool loadseason(void) {
    file_tag* f = nullptr;
    if (!openSeason(&f, "loadseason")) return false;
    const int slots = g_seasonHeader.carSlots;
    // Clears the totals, because seasonAccumulateRace adds to them and a second load would
    // otherwise count races twice. Index i belongs to slot i until the sort below.
    for (int i = 1; i < slots; ++i) {
        g_standings[i] = SeasonStanding{};
        g_standings[i].slot = static_cast<uint8_t>(i);
    }
    for (int r = 0; r < g_seasonHeader.racesRun; ++r) {
        RaceStatistics race;
        if (!readRace(f, &race)) {
            _Error("can't read race\n");
            // A failed read can stop partway through a block, so move to the start of the next
            // one; after race 0 that is the header plus one block. If the seek fails too, the
            // standings cover the races counted so far.
            if (!libfileSeekFromStart(f, SEASON_HEADER_BYTES + SEASON_RACE_BYTES * (r + 1))) break;
            continue;
        }
        racePoints(race, r);
        if (CalendarEvent* e = r < calendarEventCount() ? calendarEvent(r) : nullptr) {
            // Rows whose slot lies outside the season's field are not counted.
            bool rowsOk = true;
            for (int i = 0; i < rowsInUse(); ++i)
                if (race.cars[i].slot >= slots) rowsOk = false;
            if (!rowsOk) {
                _Error("can't read race\n");
                continue;
            }
            // seasonAccumulateRace takes its rows from g_raceStats, so this has to come first. The
            // last race counted stays there after the load.
            g_raceStats = race;
            seasonAccumulateRace(e);
        }
    }
    libfileClose(f);
    // After sorting, the index is a rank, not a slot; use the slot field to tell whose row it is.
    // seasonAccumulateRace indexes by slot, so it must not add to the sorted table. Cars level on
    // points keep slot order.
    std::stable_sort(
        g_standings + 1, g_standings + (slots > 1 ? slots : 1),
        [](const SeasonStanding& a, const SeasonStanding& b) { return a.points > b.points; });
    return true;
}

// Returns false only when the season cannot be opened. An index out of range or a failed read
// returns true and leaves g_raceStats unchanged. The index is checked against raceCount, not
// racesRun, so a race not yet run can be read too.
bool loadSeasonRace(int i) {
    file_tag* f = nullptr;
    if (!openSeason(&f, "loadSeasonRace")) return false;
    if (i < 0 || i >= g_seasonHeader.raceCount) {
        libfileClose(f);
        return true;
    }
    RaceStatistics race;
    if (!libfileSeekFromStart(f, SEASON_HEADER_BYTES + SEASON_RACE_BYTES * i)) {
        _Error("couldn't fileSeek\n");
    } else if (readRace(f, &race)) {
        racePoints(race, i);
        g_raceStats = race;
    }
    libfileClose(f);
    return true;
}

int seasonRaceCount(void) {
    return g_seasonHeader.raceCount;
}
int seasonRacesDone(void) {
    return g_seasonHeader.racesRun;
}
int seasonCarSlots(void) {
    return g_seasonHeader.carSlots;
}

// Only lowers the count: 30 entries allow 31 slots including slot 0, and a smaller season keeps
// its own number.
void seasonClampCarSlots(void) {
    const int field = entryListCount() + 1;
    if (g_seasonHeader.carSlots > field) g_seasonHeader.carSlots = static_cast<uint8_t>(field);
}

void seasonStoreRaceOptions(void) {
    std::memcpy(g_seasonHeader.raceOptions, &g_raceOptions, RACE_OPTIONS_BYTES);
}

// Saves the current options before replacing them; the other order would lose them. Pair it with
// seasonRestoreRaceOptions, which copies zeros over the options if nothing was applied first.
void seasonApplyRaceOptions(void) {
    std::memcpy(s_keptOptions, &g_raceOptions, RACE_OPTIONS_BYTES);
    std::memcpy(&g_raceOptions, g_seasonHeader.raceOptions, RACE_OPTIONS_BYTES);
}

void seasonRestoreRaceOptions(void) {
    std::memcpy(&g_raceOptions, s_keptOptions, RACE_OPTIONS_BYTES);
}

bool seasonVehicleKindDiffers(void) {
    return optionWord(g_seasonHeader.raceOptions, OPT_VEHICLE_KIND) != g_raceOptions.vehicleKind;
}

// For use after seasonApplyRaceOptions, when g_raceOptions already holds the season's value and
// the earlier one survives only in s_keptOptions.
bool seasonVehicleKindDiffersFromSaved(void) {
    return optionWord(g_seasonHeader.raceOptions, OPT_VEHICLE_KIND) !=
           optionWord(s_keptOptions, OPT_VEHICLE_KIND);
}

// ---- points and standings ----

int32_t seasonPointsForPosition(int, int position) {
    // Positions count from 0: the winner gets 150, the eleventh car 150 - 3 * 10 = 120. The first
    // argument has no effect.
    if (position < 0 || position >= ROSTER_SLOTS - 1) return 0;
    return 150 - 3 * position;
}

void seasonRacePoints(RaceStatsRow* row, int position, int race) {
    // Starting from zero lets the points be worked out again at each load without building up.
    row->points = 0;
    row->bonus = 0;
    if (row->outCode == 22 || row->outCode == 23) return;
    int32_t points = seasonPointsForPosition(row->slot, position) + row->bonus;
    const CalendarEvent* e = calendarEvent(race);
    // A race without a calendar event counts as 400, which earns full points.
    const int32_t length = e ? e->length : 400;
    // Below 250 a race pays one third, from 250 to 393 two thirds, and from 394 the full amount.
    // Position 10 earns 40, 80 or 120. The divisions are exact, since 150 - 3 * position is a
    // multiple of three.
    if (length < 250)
        points /= 3;
    else if (length < 394)
        points = points * 2 / 3;
    row->points = static_cast<int16_t>(points);
}

// Adds the race in g_raceStats to the totals, so calling it twice counts the race twice. Points
// must already be in the rows, and g_standings must still be indexed by slot.
void seasonAccumulateRace(CalendarEvent* event) {
    const RaceStatistics& race = g_raceStats;
    if (event) event->winner = race.cars[0].slot;
    for (int i = 0; i < rowsInUse(); ++i) {
        const RaceStatsRow& row = race.cars[i];
        if (row.slot >= ROSTER_SLOTS) continue;
        SeasonStanding& s = g_standings[row.slot];
        // The order of these checks matters: code 23 does not count as a start, while code 22
        // counts as a start and nothing more.
        if (row.outCode == 23) continue;
        s.starts++;
        if (row.outCode == 22) continue;
        if (i == 0) s.wins++;
        if (i < 5) s.top5++;
        if (i < 10) s.top10++;
        // The pole is the fastest qualifier's: a car first in the order without a time has
        // none.
        if (row.qualPosition == 1 && row.qualTime < DATA_NO_TIME) {
            s.poles++;
            if (event) event->pole = row.slot;
        }
        s.points += row.points;
        s.bonus += row.bonus;
        // These cars keep their points and finishing place; the code only adds to the dnf count.
        if (row.outCode >= 1 && row.outCode <= 21) s.dnf++;
    }
}

// ---- flags and small values ----

void seasonSetActive(bool on) {
    s_seasonActive = on;
}
bool seasonIsActive(void) {
    return s_seasonActive;
}
void seasonSetSaveActive(bool on) {
    s_saveActive = on;
}
bool seasonSaveIsActive(void) {
    return s_saveActive;
}

// The range starts inverted so that the first value between the limits becomes both bounds.
void driverRatingBoundsReset(void) {
    s_shortLow = 999;
    s_shortHigh = 1;
}
int32_t driverShortLowBound(void) {
    return s_shortLow;
}
int32_t driverShortHighBound(void) {
    return s_shortHigh;
}
// Two separate tests, because a first value of 500 has to set both low and high to 500.
void driverShortBoundsWiden(int32_t v) {
    if (v < s_shortLow) s_shortLow = v;
    if (v > s_shortHigh) s_shortHigh = v;
}

// Edits the text in place and turns tabs and line ends into underscores too. The cast matters
// because isspace is undefined for negative char values.
char* textBlanksToUnderscores(char* text) {
    for (char* p = text; *p; ++p)
        if (std::isspace(static_cast<unsigned char>(*p))) *p = '_';
    return text;
}

// Not an exact reverse: an underscore in the original text also becomes a blank.
char* textUnderscoresToBlanks(char* text) {
    for (char* p = text; *p; ++p)
        if (*p == '_') *p = ' ';
    return text;
}
