// The series list (".cal" files in the home folder) and the loaded series calendar.
#include "sim/data/data_local.h"

#include "core/core_options.h"

#include "core/core_text.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Lists the calendar files of the home folder and keeps the events of one of them in memory.
// seriesInit must run first: it fills the list, then calendarLoad looks a file name up there, cuts
// each line into fields and stores the lines whose track is known. The selected race number then
// picks the event behind the lap queries, with the track's own laps as fallback. List, events and
// loaded index are shared static state, so a new load replaces the events that earlier pointers
// refer to.
struct SeriesListEntry {
    char fileName[20];
    char name[259];
};

SeriesListEntry s_series[SERIES_MAX];
// Becomes -1 when the home folder can't be entered; loops and range tests then treat the list as
// empty.
int s_seriesCount;
// Index into s_series of the calendar held in s_events, or -1 for none, which makes the next
// calendarLoad read its file.
int s_seriesLoaded = -1;
CalendarEvent s_events[CALENDAR_EVENTS];
int s_eventCount;
int s_currentEvent;

constexpr int CAL_FIELDS = 12;

struct Fields {
    char text[CAL_FIELDS][256];
    int count = 0;
};

// Splits at blanks and carriage returns (a run counts as one separator) into at most max
// fields; inside a field '_' stands for a blank.
Fields splitFields(const char* line, int max) {
    // Example: "SNAME Winter_Cup 1997" with max 2 gives "SNAME" and "Winter Cup"; the rest of the
    // line is ignored. max must not exceed CAL_FIELDS.
    Fields f;
    const char* p = line;
    while (f.count < max) {
        while (*p == ' ' || *p == '\r') ++p;
        if (!*p || *p == '\n') break;
        size_t n = 0;
        while (*p && *p != ' ' && *p != '\r' && *p != '\n') {
            // A field keeps its first 255 characters; the rest is still consumed, so it can't turn
            // up as the next field.
            if (n + 1 < sizeof f.text[0]) f.text[f.count][n++] = *p == '_' ? ' ' : *p;
            ++p;
        }
        f.text[f.count][n] = 0;
        ++f.count;
    }
    // Unused fields become empty strings, so callers may read any text without checking count
    // first.
    for (int i = f.count; i < CAL_FIELDS; ++i) f.text[i][0] = 0;
    return f;
}

// Numbers beyond 32 bits read as the nearest 32-bit value.
int32_t fieldInt(const Fields& f, int i) {
    // A missing field reads as 0, and so does text that doesn't start with a number.
    if (i >= f.count) return 0;
    const long v = std::strtol(f.text[i], nullptr, 10);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// An event's laps become the race's laps: no race runs more than this.
constexpr int32_t kMaxLaps = 9999;

// Brings v into 1..hi: with hi 12, 0 becomes 1 and 13 becomes 12. A missing date field thus ends
// up as 1.
int32_t clampField(int32_t v, int32_t hi) {
    return v <= 0 ? 1 : v > hi ? hi : v;
}

bool eventValid(int i) {
    return i >= 0 && i < s_eventCount;
}

} // namespace

uint8_t g_quickRaceEvent[sizeof(CalendarEvent)] = {};

void seriesInit(void) {
    if (!dataChDirHome()) {
        _Error("Couldn't chdir to home dir in seriesInit()\n");
        s_seriesCount = -1;
        return;
    }
    // The names are gathered before any file is opened, so the folder search is finished when
    // reading starts.
    char names[SERIES_MAX][VX_MAX_PATH];
    int found = 0;
    char name[VX_MAX_PATH];
    if (libfileFindFirst(name, "*.cal")) {
        do {
            // Only as many calendars as the list holds; names must fit its entries.
            if (std::strlen(name) >= sizeof s_series[0].fileName) continue;
            dataCopyText(names[found++], VX_MAX_PATH, name);
        } while (found < SERIES_MAX && libfileFindNext(name));
    }
    s_seriesCount = 0;
    for (int i = 0; i < found; ++i) {
        file_tag* f = nullptr;
        if (!libfileOpenRead(&f, names[i])) {
            _Error("Could not open calendar file\n");
            continue;
        }
        // An entry is taken only once its file is open, so unreadable files leave no gaps in the
        // indices.
        SeriesListEntry& e = s_series[s_seriesCount++];
        dataCopyText(e.fileName, names[i]);
        e.name[0] = 0;
        const char* line;
        dataReadLine(f, &line);
        while (*line == ' ') ++line;
        Fields fl = splitFields(line, 2);
        if (fl.count >= 1 && !std::strcmp(fl.text[0], "SNAME")) dataCopyText(e.name, fl.text[1]);
        libfileClose(f);
    }
    // The list is the folder as it is now: its calendar is read again from the file, not kept
    // from an earlier read (the file may have changed, or be another home's).
    s_seriesLoaded = -1;
    // Needed here because calendarLoad returns before its own clearing when the name isn't in the
    // list, which would leave the old events standing.
    calendarClear();
    const int index = g_raceOptions.seriesIndex;
    if (index >= 0 && index < s_seriesCount)
        calendarLoad(s_series[index].fileName);
    else
        calendarLoad("CV1997.CAL");
}

int seriesCount(void) {
    return s_seriesCount;
}

int seriesCurrent(void) {
    return s_seriesLoaded;
}

void seriesForget(void) {
    s_seriesLoaded = -1;
}

int seriesFind(const char* fileName) {
    // Matches the whole name, and case counts.
    if (!fileName) return -1;
    for (int i = 0; i < s_seriesCount; ++i)
        if (!std::strcmp(s_series[i].fileName, fileName)) return i;
    return -1;
}

const char* seriesDisplayName(int i) {
    if (i < 0 || i >= s_seriesCount) return nullptr;
    return s_series[i].name[0] ? s_series[i].name : s_series[i].fileName;
}

const char* seriesFileName(int i) {
    return i >= 0 && i < s_seriesCount ? s_series[i].fileName : nullptr;
}

void calendarClear(void) {
    for (CalendarEvent& e : s_events) {
        e.number = e.track = e.extra = e.selector = e.month = e.day = e.winner = e.pole = 0;
        e.text[0] = e.name[0] = e.note[0] = e.picture[0] = 0;
        e.laps = 0;
        e.length = 0;
    }
    s_eventCount = 0;
}

bool calendarLoad(const char* fileName) {
    const int index = seriesFind(fileName);
    if (index < 0) {
        _Error("Couldn't find .cal file in series list\n");
        return false;
    }
    // Already in memory: nothing is read again, so changes made to the events stay. seriesForget
    // forces a fresh read.
    if (index == s_seriesLoaded) return true;
    // Set before the file is open, hence each failure below must put -1 back, or the next call
    // would take the empty calendar for a loaded one.
    s_seriesLoaded = index;
    calendarClear();
    file_tag* f = nullptr;
    if (!dataChDirHome()) {
        _Error("can't change to homedir\n");
        s_seriesLoaded = -1;
        return false;
    }
    if (!libfileOpenRead(&f, fileName)) {
        _Error("can't open calendar\n");
        s_seriesLoaded = -1;
        return false;
    }
    const char* line;
    int stored = 0;
    while (dataReadLine(f, &line)) {
        while (*line == ' ') ++line;
        Fields fl = splitFields(line, CAL_FIELDS);
        if (fl.count == 0 || !std::strcmp(fl.text[0], "SNAME")) continue;
        // A line with 12 and 99 as its second and third fields ends the calendar. The test comes
        // before the track lookup, so this line needs no track name.
        if (fl.count >= 3 && fieldInt(fl, 1) == 12 && fieldInt(fl, 2) == 99) break;
        const int track = fl.count >= 6 ? trackFindByName(fl.text[5]) : -1;
        if (track < 0) continue;
        // Reached only by a further usable line, so an exactly full calendar gives no message. The
        // events already stored are kept and the load still succeeds.
        if (stored == CALENDAR_EVENTS) {
            char text[256];
            std::snprintf(text, sizeof text, "%s %s%d\n", msgText(570), msgText(571),
                          CALENDAR_EVENTS);
            _Error("%s", text);
            break;
        }
        CalendarEvent& e = s_events[stored++];
        e.number = static_cast<uint8_t>(clampField(fieldInt(fl, 0), CALENDAR_EVENTS));
        e.track = static_cast<uint8_t>(track);
        e.month = static_cast<uint8_t>(clampField(fieldInt(fl, 1), 12));
        e.day = static_cast<uint8_t>(clampField(fieldInt(fl, 2), 31));
        e.selector = static_cast<uint8_t>(fieldInt(fl, 3));
        e.extra = static_cast<uint8_t>(fieldInt(fl, 4));
        dataCopyText(e.text, 34, fl.text[6]);
        dataCopyText(e.name, 34, fl.text[7]);
        const int32_t laps = fieldInt(fl, 8);
        e.laps = laps < 0 ? 0 : laps > kMaxLaps ? kMaxLaps : laps;
        dataCopyText(e.note, fl.text[9]);
        dataCopyText(e.picture, fl.text[10]);
        e.length = fieldInt(fl, 11);
    }
    s_eventCount = stored;
    libfileClose(f);
    g_raceOptions.seriesIndex = s_seriesLoaded;
    return true;
}

int calendarEventCount(void) {
    return s_eventCount;
}

CalendarEvent* calendarEvent(int i) {
    // The limit is the array, not s_eventCount, so slots behind the last loaded event can be
    // reached too. A valid call also makes i the current event.
    if (i < 0 || i >= CALENDAR_EVENTS) return nullptr;
    s_currentEvent = i;
    return &s_events[i];
}

int calendarCurrentEvent(void) {
    return s_currentEvent;
}

// The selected event, or none when raceNumber names no event of the calendar.
static CalendarEvent* selectedEvent(void) {
    const int n = g_gameOptions.raceNumber;
    // Goes through calendarEvent, so each lap query below also moves the current event to the
    // selected race.
    return eventValid(n) ? calendarEvent(n) : nullptr;
}

int32_t calendarEventLaps(void) {
    CalendarEvent* e = selectedEvent();
    return e ? int32_t(e->laps) : trackDesc().raceLaps;
}

void calendarEventSetTrackLaps(int32_t laps) {
    // Without a selected event the value is dropped, and calendarEventTrackLaps keeps answering
    // with the track's laps.
    if (CalendarEvent* e = selectedEvent()) e->trackLaps = laps;
}

int32_t calendarEventTrackLaps(void) {
    CalendarEvent* e = selectedEvent();
    return e ? int32_t(e->trackLaps) : trackDesc().raceLaps;
}

int calendarEventSelector(int i) {
    return eventValid(i) ? s_events[i].selector : 0;
}
