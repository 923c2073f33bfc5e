// The standings of a session (practice, qualifying, the race running, accelerated, final and
// its analysis), their table of rows and its texts, the exports and printing, and the season
// standings. Shared by their files and their tests.
#ifndef SCREENS_STANDINGS_STANDINGS_LOCAL_H
#define SCREENS_STANDINGS_STANDINGS_LOCAL_H

#include "screens/screens_local.h"

#include <atomic>
#include <string>

#include "sim/data/data.h"
#include "sim/race/race.h"

// ---- the table of rows ----

enum { STANDINGS_ROWS = 44, STANDINGS_EMPTY_SLOT = 44, STANDINGS_NAME = 31 };

struct StandingsRow {
    uint8_t slot;
    uint8_t startPosition;
    uint8_t position;
    int16_t lapsDown;
    int16_t laps;
    int16_t lapsLed;
    int32_t gapMs; // the first row of the race table: the leader's average lap
    int32_t timeMs;
    int32_t points;
    uint8_t outCode;
    int32_t inPits;
    int32_t carNumber;
    char name[STANDINGS_NAME];
    char owner[STANDINGS_NAME];
};

enum StandingsKind : uint8_t {
    STANDINGS_NONE = 0,
    STANDINGS_PRACTICE = 1,
    STANDINGS_QUALIFYING = 2,
    STANDINGS_RACE = 3,
    STANDINGS_FINAL = 4,
    STANDINGS_SINGLE = 5,
    STANDINGS_ACCEL = 6,
    STANDINGS_ANALYSIS = 7,
};

// Column codes of the cell texts.
enum : int32_t {
    COL_START = 1,
    COL_POSITION = 2,
    COL_LAPS = 4,
    COL_LED = 5,
    COL_STATUS = 6,
    COL_TIME = 7,
    COL_POINTS = 8,
    COL_OUT = 9,
    COL_NAME = 11,
    COL_OWNER = 12,
    COL_NUMBER = 13,
};

extern StandingsRow standingsRows[STANDINGS_ROWS];
extern int32_t standingsRowCount;
extern uint8_t standingsKind;
extern bool standingsSeasonView;
// Set on the tick thread when the session is lost; the main thread acts on it.
extern std::atomic<bool> standingsLeaveRequested;
// The leader's current lap, which the race fill keeps for the accelerated screen.
extern int32_t standingsLeaderLap;

// Sets the count (clamped to the table) and empties every row.
void standingsClear(int32_t count);
void standingsFillPractice(void);
void standingsFillQualifying(void);
void standingsFillRace(void);
void standingsFillRaceEnd(void);
// Writes one column of a row (at least 64 bytes).
void standingsCellText(int32_t row, int32_t column, char* out);
// "Current after 3 events" ("1 event" for one).
void standingsAfterEventsText(char* out, size_t size, int32_t done);
// A share of the points by the race's full distance in miles: a third below 250, two thirds
// below 394.
int32_t standingsScalePoints(int32_t points, int64_t distanceMiles);

// The six texts of the race analysis (the screen and the export share them).
struct RaceAnalysis {
    char raceTime[32];
    char avgSpeed[32];
    char margin[32];
    char cautions[16];
    char leadChanges[16];
    char weather[64];
};
void standingsAnalysisCompute(RaceAnalysis* out);

// ---- the exports ----

// The session export of the table as it stands, by its kind, into an open file; false when
// a write failed.
bool standingsExportWrite(file_tag* f);
// The season export; false when a write failed. Nothing is written with no race run.
bool seasonStandingsWrite(file_tag* f);
// The session (or season) export saved as a file of "EXPORTS"; false (and an older file of
// the name kept) when it could not be written whole.
bool standingsSaveFile(const char* name, bool season);
// The name a save dialog proposes at first: the track and the session ("creston_race"), or
// the season's name.
void standingsDefaultName(char* out, size_t size, bool season);
// The name the save dialog proposes now (FILE_BOX_NAME_SIZE bytes, which the dialog fills
// with the name chosen): the last one chosen when it saved this same table, else the table's
// own name.
char* standingsSaveName(bool season);
// The btnSave handlers and the printing.
void standingsOnSave(Workspace* workspace, Widget* widget, intptr_t, int32_t);
void seasonStandingsSave(Workspace* workspace, Widget* widget, intptr_t, int32_t);
void seasonStandingsPrint(Workspace* workspace, Widget* widget, intptr_t, int32_t);
// The print command (CUPS's "lp") and the file the printout is written to in "EXPORTS".
extern const char* g_printCommand;
extern const char* const kPrintFileName;
// Runs the print command on a file; false when there is no printer to take it.
bool standingsPrintFile(const char* path);

// The integrity mark of the final-result exports.
struct StandingsSignature {
    bool active;
    uint32_t offline;
    uint32_t a;
    uint32_t b;
};
extern StandingsSignature g_signature;

// The date the export's closing lines carry ("Written by ..."); tests fix it.
extern std::string (*g_exportClock)(void);

#endif
