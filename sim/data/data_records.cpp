// The track records file "records.txt" of the current track.
#include "sim/data/data_local.h"

#include "core/core_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

// Keeps the current track's lap records in memory and moves them to and from a text file of
// five-letter keys. Reading starts from cleared records, so whatever the file lacks stays
// RECORD_UNSET, and saving leaves unset records out. recordsTakeBestLaps changes only the copy in
// memory; recordsSave has to follow for the new records to last.
TrackRecords g_records;

namespace {

constexpr int32_t TIME_NONE = DATA_NO_TIME;

// Just one of name and value is set in each entry, and name wins in the reader. time marks the
// values that are brought into range after parsing.
struct RecordKey {
    const char* key;
    char* name;     // text records
    int32_t* value; // number records
    bool time = false;
};

// Names of the file: underscores stand for blanks.
void takeName(char* out, const char* text) {
    // out must have room for 32 characters, the size put also uses when it writes a name back.
    dataCopyText(out, 32, text);
    textUnderscoresToBlanks(out);
}

struct SaveText {
    char text[1024];
    size_t used;
};

void put(SaveText& s, const char* key, const char* name) {
    char copy[32];
    dataCopyText(copy, name);
    textBlanksToUnderscores(copy);
    // snprintf returns the length it wanted, so used is right only while the text fits.
    // recordsSave writes at most 5 names of 39 characters and 8 numbers of 19, 347 in all, well
    // inside 1024; new keys must keep that margin.
    s.used += std::snprintf(s.text + s.used, sizeof s.text - s.used, "%s%s\r\n", key, copy);
}

void put(SaveText& s, const char* key, int32_t value) {
    s.used += std::snprintf(s.text + s.used, sizeof s.text - s.used, "%s%d\r\n", key, value);
}

bool writeText(file_tag* f, void* context) {
    SaveText* s = static_cast<SaveText*>(context);
    if (!libfileWrite(f, s->text, static_cast<uint32_t>(s->used))) {
        _Error("error writing RECORDS_TXT_FILE\n");
        return false;
    }
    return true;
}

} // namespace

void recordsClear(void) {
    TrackRecords& r = g_records;
    r = TrackRecords{};
    r.fastTime = r.fastPlace = r.qualTime = r.qualPlace = RECORD_UNSET;
    r.raceTime = r.racePlayer = r.raceLap = r.raceOpp = RECORD_UNSET;
}

void recordsRead(void) {
    recordsClear();
    TrackRecords& r = g_records;
    // Keys are compared over exactly five characters, which is why OPPN carries a blank.
    const RecordKey keys[] = {
        {"FASTN", r.fastName, nullptr},          {"QUALN", r.qualName, nullptr},
        {"RACEN", r.raceName, nullptr},          {"OPPN ", r.oppName, nullptr},
        {"PLYRN", r.playerName, nullptr},        {"FASTT", nullptr, &r.fastTime, true},
        {"FASTP", nullptr, &r.fastPlace},        {"QUALT", nullptr, &r.qualTime, true},
        {"QUALP", nullptr, &r.qualPlace},        {"RACET", nullptr, &r.raceTime, true},
        {"RACEP", nullptr, &r.racePlayer, true}, {"RACEL", nullptr, &r.raceLap},
        {"RACEO", nullptr, &r.raceOpp, true}};
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "records.txt")) {
        char dir[VX_MAX_PATH];
        if (!libfileGetDir(dir)) std::strcpy(dir, "We");
        _Error("%s can't open track records file RECORDS_TXT_FILE\n", dir);
        return;
    }
    const char* line;
    // Lines that are too short or have an unknown key are skipped, and a repeated key overwrites
    // the earlier value. The value begins after the first run of blanks.
    while (dataReadLine(f, &line)) {
        if (std::strlen(line) < 5) continue;
        for (const RecordKey& k : keys) {
            if (std::strncmp(line, k.key, 5) != 0) continue;
            const char* v = line;
            while (*v && *v != ' ') ++v;
            while (*v == ' ') ++v;
            if (k.name)
                takeName(k.name, v);
            else if (parseInts(v, 1, k.value) == 1 && k.time)
                *k.value = *k.value < 0                 ? RECORD_UNSET
                           : *k.value > RECORD_TIME_MAX ? RECORD_TIME_MAX
                                                        : *k.value;
            break;
        }
    }
    libfileClose(f);
}

bool recordsSave(void) {
    if (!trackChDir()) {
        _Error("Unable to get to curr track\n");
        return false;
    }
    const TrackRecords& r = g_records;
    SaveText s{};
    // A name is written only together with its time, under the same test. The keys here include
    // the blank that the reader looks for before the value.
    if (r.fastTime != RECORD_UNSET) put(s, "FASTN ", r.fastName), put(s, "FASTT ", r.fastTime);
    if (r.qualTime != RECORD_UNSET) put(s, "QUALN ", r.qualName), put(s, "QUALT ", r.qualTime);
    if (r.raceTime != RECORD_UNSET) put(s, "RACEN ", r.raceName), put(s, "RACET ", r.raceTime);
    if (r.fastPlace != RECORD_UNSET) put(s, "FASTP ", r.fastPlace);
    if (r.qualPlace != RECORD_UNSET) put(s, "QUALP ", r.qualPlace);
    if (r.racePlayer != RECORD_UNSET) {
        put(s, "RACEP ", r.racePlayer);
        put(s, "RACEL ", r.raceLap);
        put(s, "PLYRN ", r.playerName);
    }
    if (r.raceOpp != RECORD_UNSET) put(s, "RACEO ", r.raceOpp), put(s, "OPPN  ", r.oppName);
    if (!libfileSave("records.txt", writeText, &s, false)) {
        _Error("Couldn't create RECORDS_TXT_FILE\n");
        return false;
    }
    return true;
}

void recordsTakeBestLaps(const int32_t* bestLap, int player) {
    TrackRecords& r = g_records;
    // The player's laps must be slower than two thirds of the fast lap to count: with a fastTime
    // of 600000, a lap of 400000 or less is ignored. Opponents' laps are not held to this floor.
    const int32_t floorTime = r.fastTime * 2 / 3;
    for (int slot = 1; slot < rosterFieldSize() && slot < ROSTER_SLOTS; ++slot) {
        const int32_t t = bestLap[slot];
        // Slots without a lap time are passed over, since a zero or missing time would otherwise
        // beat a real record.
        if (t == TIME_NONE || t <= 0) continue;
        if (slot == player) {
            if ((r.racePlayer == RECORD_UNSET || t < r.racePlayer) && t > floorTime) {
                r.racePlayer = t;
                r.raceLap = slot;
                takeName(r.playerName, rosterDriverName(slot));
            }
            if ((r.raceTime == RECORD_UNSET || t < r.raceTime) && t > floorTime) {
                r.raceTime = t;
                takeName(r.raceName, rosterDriverName(slot));
            }
        } else if (r.raceOpp == RECORD_UNSET || t < r.raceOpp) {
            // The comparison is strict, so on equal times the earlier holder keeps the record.
            r.raceOpp = t;
            takeName(r.oppName, rosterDriverName(slot));
        }
    }
}

const char* recordsFastLapName(void) {
    return g_records.fastName;
}
int32_t recordsFastLapTime(void) {
    return g_records.fastTime;
}
const char* recordsPlayerRaceName(void) {
    return g_records.playerName;
}
int32_t recordsPlayerRaceValue(void) {
    return g_records.racePlayer;
}

// The bound is 1.5 percent of the fast lap, unless that falls below a minimum taken from the track
// length. A fastTime of 400000 gives 6000; on a length of 1347800000 the minimum is 10000, so the
// larger length-based value 12777 is returned instead.
int32_t recordsLapTimeBound(void) {
    const int32_t a = g_records.fastTime * 15 / 1000;
    if (a < g_track.length / 134780) return g_track.length / 105480;
    return a;
}
