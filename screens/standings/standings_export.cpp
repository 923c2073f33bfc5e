// The standings exports: fixed-width text tables in "EXPORTS" with the extension "stn", the
// final result's integrity mark, and the season standings saved or printed.
#include "screens/standings/standings_local.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "net/net.h"

// Writes the standings as fixed-width text with CR LF line ends, then saves or prints them. The
// writers send their text through ExportOut, which remembers a failed write and feeds two
// checksums while g_signature is active. For a final result the order matters: offlineBlock starts
// the mark after the header, the rows and the analysis follow, and closingLines prints the mark
// last. standingsSaveFile enters EXPORTS and passes the session or the season writer to
// libfileSave. The button handlers add the checks, the name dialog and the messages, and printing
// saves to a fixed name before it runs the print command on that file.
extern char** environ;

// Shared by all exports and reset by offlineBlock, so two session exports must not run at the same
// time.
StandingsSignature g_signature = {false, 0, 0, 0};

namespace {

// The integrity mark's starting values: they only have to be the same in every build that
// reads such files. The mark tells an edited file from an unedited one; it is no secret and
// protects nothing.
constexpr uint32_t kOfflineStart = 0x53544E31u; // "STN1"
// Checksum a starts here and depends on the text alone. Checksum b starts from the offline value,
// so it also depends on the lines of "offline.cfg".
constexpr uint32_t kChecksumAStart = 0x0u;
// Both the length of a rule and the page width that pageLine keeps to.
constexpr uint32_t kRuleWidth = 80;
constexpr const char* kSeasonTitle = "Season Standings";

std::string localClock(void) {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    // The layout of ctime without its line end. %e pads the day with a blank, so one-digit and
    // two-digit days take the same room.
    strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &t);
    return text;
}

// Writes texts to an open file, the integrity mark's checksums following while it is active.
struct ExportOut {
    // Borrowed: the caller opens and closes the file.
    file_tag* f;
    // Once false it stays false. Later texts are still tried, and the writer returns this value at
    // its end.
    bool ok = true;
    bool signs = true; // the season export never updates the checksums

    // The checksums take the bytes handed in, before the write and whether or not it succeeds. An
    // empty text writes nothing and cannot fail.
    void Put(const char* text) {
        const uint32_t n = (uint32_t)strlen(text);
        if (signs && g_signature.active) {
            g_signature.a = crc32Update(text, n, g_signature.a);
            g_signature.b = crc32Update(text, n, g_signature.b);
        }
        if (n && !libfileWrite(f, text, n)) ok = false;
    }
    // A text longer than 511 characters is cut. The attribute counts the hidden this pointer as
    // argument 1, so the format is argument 2.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        Put(text);
    }
    void Rule() {
        // The three extra bytes are CR, LF and the terminating zero; memcpy takes all three from
        // the literal, and Put needs the zero to find the length.
        char line[kRuleWidth + 3];
        memset(line, '-', kRuleWidth);
        memcpy(line + kRuleWidth, "\r\n", 3);
        Put(line);
    }
};

// A line of columns laid out as printf's widths would, kept to the page: where a long name
// would run past its edge (a 28-character track name after 55 columns), the padding of the
// columns before it goes first, from the first on, down to one blank.
struct Column {
    const char* text;
    // A least width, as in printf: longer text widens the column and is never cut.
    int32_t width;
    bool left; // padded on the right
};
// Works in two passes: the first measures the columns, the second joins them with what padding is
// left. Columns after the eighth are dropped, and no text may be null.
std::string pageLine(std::initializer_list<Column> columns) {
    int32_t widths[8] = {}, lengths[8] = {};
    int32_t n = 0, total = 0;
    for (const Column& c : columns) {
        if (n == 8) break;
        lengths[n] = (int32_t)strlen(c.text);
        widths[n] = c.width > lengths[n] ? c.width : lengths[n];
        total += widths[n++];
    }
    int32_t excess = total - (int32_t)kRuleWidth;
    // For example, widths of 25, 15 and 15 and a track name of 28 make 83, an excess of 3. A title
    // of 8 characters in the first column has 25 - 8 - 1 = 16 to spare, so it gives all 3 and the
    // other columns stay put. If all the slack together is too little, the line runs past the
    // page.
    for (int32_t i = 0; i < n && excess > 0; ++i) {
        // An empty column is all padding; one with text keeps a blank beside its neighbour.
        const int32_t slack = widths[i] - lengths[i] - (lengths[i] > 0 ? 1 : 0);
        // Slack is -1 for a text that fills its column; such a column gives nothing.
        const int32_t take = slack < excess ? (slack > 0 ? slack : 0) : excess;
        widths[i] -= take;
        excess -= take;
    }
    std::string line;
    int32_t i = 0;
    for (const Column& c : columns) {
        if (i == n) break;
        // Never negative: a width starts at least as long as its text, and no more than the slack
        // was taken from it.
        const std::string pad(size_t(widths[i] - lengths[i]), ' ');
        line += c.left ? std::string(c.text) + pad : pad + c.text;
        ++i;
    }
    return line;
}

// Gives the event as raw bytes, from the calendar in mode 3 and from qraceEventGet otherwise. The
// header reads the number at byte 0 and the date at bytes 4 and 5, so the layout must hold there.
// The header also copes with null.
const uint8_t* exportEvent(void) {
    if (sessionModeNumber() == 3)
        return reinterpret_cast<const uint8_t*>(calendarEvent(calendarCurrentEvent()));
    return qraceEventGet();
}

// Writes two lines of columns and a rule. Outside mode 3 the date, the number, the season's name
// and the events text stay empty.
void header(ExportOut& out, const char* title) {
    const bool season = sessionModeNumber() == 3;
    const uint8_t* event = exportEvent();
    char date[32] = "", number[32] = "", laps[32], after[48] = "";
    if (season && event) {
        snprintf(date, sizeof date, "%d/%d", event[4], event[5]);
        snprintf(number, sizeof number, msgText(586), event[0]);
    }
    const bool dated = season && event;
    // Without a date its column and the number's get width 0 and take no room. The joined string
    // is a temporary that lives to the end of the statement, long enough for Put to read it.
    out.Put((pageLine({{title, 25, true},
                       {date, dated ? 15 : 0, true},
                       {number, dated ? 15 : 0, true},
                       {trackFullName(), 22, false}}) +
             "\r\n")
                .c_str());
    // A network slave builds the lap text from the race's total laps instead of using the track's
    // own text.
    if (netRole() == NET_SLAVE)
        snprintf(laps, sizeof laps, msgText(384), raceTotalLaps());
    else
        snprintf(laps, sizeof laps, "%s", trackLapsText());
    if (season) standingsAfterEventsText(after, sizeof after, seasonRacesDone());
    // The laps have width 0 and so take just their text. In a season the other widths add up to
    // 65, which leaves 15 characters for the laps before any padding is cut.
    out.Put((pageLine({{season ? msgText(609) : "", 8, true},
                       {season ? seasonBaseName() : "", 8, true},
                       {"", 9, false},
                       {trackLengthText(), 15, true},
                       {laps, 0, true},
                       {after, season ? 25 : 0, false}}) +
             "\r\n")
                .c_str());
    out.Rule();
}

const char* timeHead(void) {
    return g_gameOptions.lapDisplay != 0 ? "Time" : "Speed";
}

// Columns and formats run in parallel, one format with a single %s for each column. No line end is
// added here, so the last format has to carry it.
void rows(ExportOut& out, const int32_t* columns, const char* const* formats, int32_t count) {
    char text[64];
    for (int32_t r = 0; r < standingsRowCount; ++r)
        for (int32_t j = 0; j < count; ++j) {
            standingsCellText(r, columns[j], text);
            out.Print(formats[j], text);
        }
}

// The offline block: the lines of "offline.cfg" that start with '*' between two empty lines;
// the others feed the offline value.
void offlineBlock(ExportOut& out) {
    // Clears what an earlier export left. The mark becomes active only if "offline.cfg" opens;
    // without that file the result has neither AI lines nor closing lines.
    g_signature.active = false;
    g_signature.offline = kOfflineStart;
    file_tag* f = nullptr;
    char folder[VX_MAX_PATH] = "";
    // An export may be running inside EXPORTS, so the current folder is remembered, left just long
    // enough to open the file, and entered again whether or not the opening worked.
    const bool haveFolder = libfileGetDir(folder);
    const bool opened = libfileChDir(homedir) && libfileOpenRead(&f, "offline.cfg");
    if (haveFolder) libfileChDir(folder);
    if (opened) {
        g_signature.active = true;
        // The block itself is outside the checksums.
        out.signs = false;
        out.Put("\r\n");
        for (;;) {
            bool atEnd = false;
            const int n = readTextLine(f, &atEnd);
            if (atEnd) break;
            const char* line = readTextLineBuffer();
            // Empty lines are neither copied nor counted into the offline value.
            if (n <= 0 || !*line) continue;
            if (*line == '*') {
                out.Put(line);
                out.Put("\r\n");
            } else {
                // Each byte makes the value value * 33 + byte, wrapping at 32 bits: 2 followed by
                // 'A' (65) gives 131. The order of the bytes therefore matters, and the unsigned
                // pointer keeps bytes above 127 positive. Line ends are not part of it.
                for (const unsigned char* p = (const unsigned char*)line; *p; ++p)
                    g_signature.offline = g_signature.offline * 33u + *p;
            }
        }
        out.Put("\r\n");
        out.signs = true;
        libfileClose(f);
    }
    // Set only now, because b needs the finished offline value. From here on every text that Put
    // gets is counted.
    g_signature.a = kChecksumAStart;
    g_signature.b = ~g_signature.offline;
}

// Called only while the mark is active. Every line but the last goes into the checksums, so
// changing a text or its order changes the mark.
void closingLines(ExportOut& out) {
    static const char* const kDamage[3] = {"", "D", "A"};
    const int32_t damage = g_raceOptions.damage;
    // A damage setting outside 0 to 2 prints as nothing instead of reading past the array.
    out.Print("\r\n%s / %s / %s / %s", damage >= 0 && damage <= 2 ? kDamage[damage] : "",
              g_raceOptions.yellows ? "Y" : " ", g_raceOptions.paceLap ? "P" : " ",
              g_raceOptions.driveMode ? "A" : "R");
    out.Put("\r\n");
    out.Print("Opponent Strength: %d", g_raceOptions.oppStrength);
    out.Put("\r\n");
    out.Print("Speedway Rev Limiter: %s", trackOnSpeedway() ? "YES" : "NO");
    out.Put("\r\n");
    out.Print("Race saved to disk %d/%d times", stateSaveCount(), stateSaveEarlyCount());
    out.Put("\r\n");
    out.Print("Track Signature: %x   Tire Signature: %x", trackSignature(), trackTextChecksum(0));
    out.Put("\r\n");
    out.Put("WIN");
    out.Put("\r\n");
    // At most 24 characters of the clock's text are used, which also drops the line end of a
    // ctime-style text.
    out.Print("\r\nWritten by Ostrevan %.24s", g_exportClock().c_str());
    out.Put("\r\n");
    // The values are copied and the mark switched off first, so the signature line is not part of
    // its own checksums. They end with the line end before it.
    const StandingsSignature mark = g_signature;
    g_signature.active = false;
    out.Print("Signature:  %x %x %x", mark.offline, mark.a, mark.b);
    out.Put("\r\n");
}

void finalResult(ExportOut& out) {
    // The header is already written by now, so it lies outside the checksums, as the offline block
    // does.
    offlineBlock(out);
    out.Print("%-4s%-4s%5s%-25s%6s%5s%6s   %8s %10s", "Fin", "Str", " ", "Driver", "Laps", "Led",
              "Pts", "Qual  ", "Reason Out");
    out.Put("\r\n");
    out.Rule();
    static const int32_t kColumns[9] = {COL_POSITION, COL_START,  COL_NUMBER, COL_NAME, COL_LAPS,
                                        COL_LED,      COL_POINTS, COL_TIME,   COL_OUT};
    // These widths add up to 77, the same as the heading above, and stay inside the rule of 80. A
    // change to one has to be made in both.
    static const char* const kFormats[9] = {"%2s  ", "%2s  ", "%3s  ", "%-25s",      " %5s",
                                            "%5s",   "%6s",   " %8s",  "   %10s\r\n"};
    const bool single = netRole() == NET_SINGLE;
    char text[64];
    for (int32_t r = 0; r < standingsRowCount; ++r) {
        for (int32_t j = 0; j < 9; ++j) {
            standingsCellText(r, kColumns[j], text);
            out.Print(kFormats[j], text);
        }
        const CDriver* d = rosterDriver(standingsRows[r].slot);
        // An extra line under each car with the driver's four ranges, only in a single-player
        // session with the mark active and a driver in that slot.
        if (single && g_signature.active && d)
            out.Print("                             AI :   %d,%d %d,%d %d,%d %d,%d\r\n",
                      d->GetPowerMin(), d->GetPowerMax(), d->GetShortMin(), d->GetShortMax(),
                      d->GetDragMin(), d->GetDragMax(), d->GetAggMin(), d->GetAggMax());
    }
    out.Put("\r\n\r\n");
    RaceAnalysis a;
    standingsAnalysisCompute(&a);
    const char* texts[6] = {a.raceTime, a.avgSpeed, a.margin, a.cautions, a.leadChanges, a.weather};
    for (int32_t i = 0; i < 6; ++i) {
        // Messages 600 to 605 serve as formats here, so each must take one string and they must
        // follow the order of texts.
        out.Print(msgText(600 + i), texts[i]);
        out.Put("\r\n");
    }
    if (g_signature.active) {
        out.Put("\r\n\r\n");
        closingLines(out);
    }
}

// Picks the layout by standingsKind, not by the window shown, so the screens must keep that value
// in step. The second parameter is there for libfileSave and is unused.
bool writeSession(file_tag* f, void*) {
    ExportOut out{f};
    switch (standingsKind) {
    case STANDINGS_PRACTICE: {
        header(out, "Practice");
        out.Print("%-5s%-5s%-25s%5s%10s", "Pos", "car#", "Driver", "Laps", timeHead());
        out.Put("\r\n");
        out.Rule();
        static const int32_t kColumns[5] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_LAPS, COL_TIME};
        // Each format is as wide as its heading: "%3s  " fills the 5 characters of "Pos" and
        // "car#".
        static const char* const kFormats[5] = {"%3s  ", "%3s  ", "%-25s", "%5s", "%10s\r\n"};
        rows(out, kColumns, kFormats, 5);
        break;
    }
    case STANDINGS_QUALIFYING: {
        header(out, "Qualifying Results");
        out.Print("%-5s%-5s%-25s%10s", "Pos", "car#", "Driver", timeHead());
        out.Put("\r\n");
        out.Rule();
        static const int32_t kColumns[4] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_TIME};
        static const char* const kFormats[4] = {"%3s  ", "%3s  ", "%-25s", "%10s\r\n"};
        rows(out, kColumns, kFormats, 4);
        break;
    }
    case STANDINGS_RACE:
    case STANDINGS_ACCEL: {
        // The race running and the accelerated race share this layout, with COL_STATUS under
        // "Interval".
        header(out, "Race Current");
        out.Print("%-5s%-5s%-25s%5s%10s", "Pos", "car#", "Driver", "Laps", "Interval");
        out.Put("\r\n");
        out.Rule();
        static const int32_t kColumns[5] = {COL_POSITION, COL_NUMBER, COL_NAME, COL_LAPS,
                                            COL_STATUS};
        static const char* const kFormats[5] = {"%3s  ", "%3s  ", "%-25s", "%5s", "%10s\r\n"};
        rows(out, kColumns, kFormats, 5);
        break;
    }
    case STANDINGS_FINAL:
    case STANDINGS_ANALYSIS:
        // The analysis screen exports the whole final result, which already contains the analysis.
        header(out, "Race Final");
        finalResult(out);
        break;
    default: break;
    }
    g_signature.active = false;
    return out.ok;
}

bool writeSeason(file_tag* f, void*) {
    return seasonStandingsWrite(f);
}

// A save dialog's last name, kept for the rest of the run, and the name it proposed for the
// table it saved then: another table (another session or track) starts from its own name.
struct SaveName {
    char name[FILE_BOX_NAME_SIZE] = "";
    char proposedFor[FILE_BOX_NAME_SIZE] = "";
};
// Two separate memories, so a name chosen for the season never turns up for a session.
SaveName s_sessionName, s_seasonName;

// Say "creston_race" was proposed and "mine" chosen: the next save of that table offers "mine"
// again. After qualifying the proposal is "creston_qualifying", which differs from proposedFor, so
// both names start afresh from it.
char* saveNameFor(SaveName& s, bool season) {
    char proposed[FILE_BOX_NAME_SIZE];
    standingsDefaultName(proposed, sizeof proposed, season);
    if (!s.name[0] || strcmp(s.proposedFor, proposed) != 0) {
        snprintf(s.name, sizeof s.name, "%s", proposed);
        snprintf(s.proposedFor, sizeof s.proposedFor, "%s", proposed);
    }
    return s.name;
}

} // namespace

std::string (*g_exportClock)(void) = localClock;
// Looked up along PATH. A null or empty command makes every print attempt fail.
const char* g_printCommand = "lp";
// The name is fixed, so each printout replaces the one before.
const char* const kPrintFileName = "printout.stn";

// Leaves EXPORTS as the current folder on success; nothing here goes back to the former one.
bool exportsDirEnter(void) {
    return libfileChDir(homedir) && libfileChDir("EXPORTS");
}

bool standingsExportWrite(file_tag* f) {
    return writeSession(f, nullptr);
}

bool seasonStandingsWrite(file_tag* f) {
    ExportOut out{f};
    out.signs = false;
    const int32_t done = seasonRacesDone();
    // Before the first race there are no standings: no file, rather than an empty one.
    if (done <= 0) return false;
    const CalendarEvent* event = calendarEvent(done - 1);
    char date[32], number[32], laps[32], after[48];
    // A race without a calendar entry prints as 0/0 with number 0.
    snprintf(date, sizeof date, "%d/%d", event ? event->month : 0, event ? event->day : 0);
    snprintf(number, sizeof number, msgText(586), event ? event->number : 0);
    // The title where the session exports have theirs: a printout says what it is.
    out.Put((pageLine({{kSeasonTitle, 25, true},
                       {date, 15, true},
                       {number, 15, true},
                       {trackFullName(), 25, false}}) +
             "\r\n")
                .c_str());
    // The race's statistics and the track's texts are used as they are and not loaded here. The
    // season window's Refresh calls loadSeasonRace and trackTextRead before it reads the same
    // values.
    snprintf(laps, sizeof laps, msgText(384), g_raceStats.header.laps & 0xFFFF);
    standingsAfterEventsText(after, sizeof after, done);
    out.Put((pageLine({{msgText(609), 8, true},
                       {seasonBaseName(), 8, true},
                       {"", 9, false},
                       {trackLengthText(), 15, true},
                       {laps, 15, true},
                       {after, 25, false}}) +
             "\r\n")
                .c_str());
    out.Rule();
    // The upper half of a two-line heading: "Pts" stands over "Next" and "Lead", and "Top" over
    // "5" and "10".
    out.Print("%-5s%-25s%5s%5s%5s%5s%5s%5s%5s%5s%5s%5s\r\n", "", "", "", "", "Pts", "Pts", "", "",
              "", "Top", "Top", "");
    // Pole takes 6 characters and Win 4, which together keep the 10 of their two columns, so the
    // line still ends at 80.
    out.Print("%-5s%-25s%5s%5s%5s%5s%5s%6s%4s%5s%5s%5s\r\n", "Pos", "Driver", "Bns", "Pts", "Next",
              "Lead", "Str", "Pole", "Win", "5", "10", "DNF");
    out.Rule();
    const int32_t count = seasonCarSlots() - 1;
    // The same entries and gaps as in the window: row i is entry i + 1, compared with the entry
    // before it and with entry 1.
    for (int32_t i = 0; i < count && i + 1 < ROSTER_SLOTS; ++i) {
        const SeasonStanding& s = g_standings[i + 1];
        out.Print("%3d  ", i + 1);
        out.Print("%-25s", rosterDriverName(s.slot));
        out.Print("%5d", s.bonus);
        out.Print("%5d", s.points);
        if (i == 0) {
            out.Print("%5s%5s", "-", "-");
        } else {
            out.Print("%5d", g_standings[i].points - s.points);
            out.Print("%5d", g_standings[1].points - s.points);
        }
        out.Print("%5d%5d%5d%5d%5d", s.starts, s.poles, s.wins, s.top5, s.top10);
        out.Print("%5d\r\n", s.dnf);
    }
    return out.ok;
}

// Enters EXPORTS itself, since the printing calls it without having done so.
bool standingsSaveFile(const char* name, bool season) {
    // Through a temporary file: a failed export leaves an older file of the name as it was.
    return exportsDirEnter() &&
           libfileSave(name, season ? writeSeason : writeSession, nullptr, false);
}

// The accelerated race and the final result also count as "race". The name is cut to the buffer; a
// null or empty buffer is left alone.
void standingsDefaultName(char* out, size_t size, bool season) {
    if (!out || size == 0) return;
    // The analysis saves what the final result saves: the race's name.
    const char* kind = standingsKind == STANDINGS_PRACTICE     ? "practice"
                       : standingsKind == STANDINGS_QUALIFYING ? "qualifying"
                                                               : "race";
    const char* track = trackDirName(trackCurrent());
    if (season)
        snprintf(out, size, "%s", seasonBaseName());
    else
        snprintf(out, size, "%s_%s", track ? track : "race", kind);
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char* c = out; *c; ++c) *c = char(tolower((unsigned char)*c));
    // A name that vxIsPlainName refuses becomes empty, and the dialog then starts without a
    // proposal.
    if (!vxIsPlainName(out)) out[0] = 0;
}

// The buffer returned is static and writable. The dialog puts the chosen name into it, which is
// how the name is remembered.
char* standingsSaveName(bool season) {
    return saveNameFor(season ? s_seasonName : s_sessionName, season);
}

void standingsOnSave(Workspace*, Widget*, intptr_t, int32_t) {
    // Checked before the dialog opens, so nobody picks a name for a folder that cannot be entered.
    if (!exportsDirEnter()) {
        g_screenBoxes.error("Cannot locate EXPORTS directory!");
        return;
    }
    char* name = standingsSaveName(false);
    // Leaving the dialog in any other way saves nothing and shows no message.
    if (FileSaveBox(nullptr, "stn", name, FILE_BOX_NAME_SIZE) != DLG_OK) return;
    if (!standingsSaveFile(name, false)) {
        _Error("Couldn't export\n");
        char text[128];
        snprintf(text, sizeof text, "Failed to export %s", name);
        g_screenBoxes.error(text);
        return;
    }
    screenSavedNotice("The standings are saved", name);
}

namespace {

// Before the season's first race there is nothing to save or print; the player is told so.
bool seasonStandingsThere(void) {
    // The same limit as in seasonStandingsWrite, so the player reads this reason and not a general
    // write failure.
    if (seasonRacesDone() > 0) return true;
    g_screenBoxes.error("There are no season standings yet: no race of the season has been run.");
    return false;
}

} // namespace

void seasonStandingsSave(Workspace*, Widget*, intptr_t, int32_t) {
    if (!seasonStandingsThere()) return;
    if (!exportsDirEnter()) {
        _Error("%s\n", "Unable to change to exports directory");
        return;
    }
    char* name = standingsSaveName(true);
    if (FileSaveBox(nullptr, "stn", name, FILE_BOX_NAME_SIZE) != DLG_OK) return;
    if (!standingsSaveFile(name, true)) {
        g_screenBoxes.error("Unable to write standings file!");
        return;
    }
    screenSavedNotice("The season standings are saved", name);
}

// Starts the command, waits for it to end and goes by its exit status, so the caller is held up as
// long as it runs. The "--" ends the options, so a path that begins with '-' is still taken as a
// file.
bool standingsPrintFile(const char* path) {
    if (!g_printCommand || !*g_printCommand || !path) return false;
    // The file's path is one argument of the command: nothing of it reaches a shell.
    char* argv[] = {const_cast<char*>(g_printCommand), const_cast<char*>("--"),
                    const_cast<char*>(path), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The command's output and errors are discarded; the result comes only from its exit status.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, 0 for success, and does not report through
    // errno.
    const int started = posix_spawnp(&pid, g_printCommand, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error counts as a failed
    // print.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A command ended by a signal has no exit status and counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void seasonStandingsPrint(Workspace*, Widget*, intptr_t, int32_t) {
    // "LPT1" is the system's print queue here: the printout is kept in "EXPORTS" and handed
    // to the queue.
    if (!seasonStandingsThere()) return;
    // The 32 extra bytes leave room for "/printout.stn", which needs 14 with its terminating zero.
    char path[VX_MAX_PATH + 32] = "";
    bool written = standingsSaveFile(kPrintFileName, true);
    // Relies on the save having entered EXPORTS: the folder read here becomes the front of the
    // path.
    if (written && libfileGetDir(path)) {
        const size_t n = strlen(path);
        snprintf(path + n, sizeof path - n, "/%s", kPrintFileName);
    } else {
        written = false;
    }
    if (!written) {
        _Error("%s\n", "Unable to print to LPT1:\n");
        g_screenBoxes.error("Unable to write the standings for the printer.");
        return;
    }
    // The saved file is kept when printing fails, and the message tells the player where it is.
    if (!standingsPrintFile(path)) {
        _Error("%s\n", "Unable to print to LPT1:\n");
        g_screenBoxes.error(
            "The printer is not available. The standings are in EXPORTS/printout.stn.");
        return;
    }
    g_screenBoxes.error(
        "The standings went to the printer (and are kept in EXPORTS/printout.stn).");
}
