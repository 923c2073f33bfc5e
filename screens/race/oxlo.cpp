// The online results file: a text file a dedicated host writes into "EXPORTS" after a race
// for the lobby service, one line for the race and one for each driver who started.
#include "screens/race/season_local.h"

#include "net/net.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Slots 0 and 1 are the pace car and the dedicated host's own slot.
constexpr int32_t FIRST_DRIVER_SLOT = 2;
// A car with this out code gets no line and takes no finishing position.
constexpr int32_t OUT_DID_NOT_START = 23;
constexpr size_t MAX_NAME = 256;

// Null becomes an empty string, and text too long for the field is cut with its terminator kept.
void copyText(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text ? text : "");
}

char yesNo(bool on) {
    return on ? 'Y' : 'N';
}

// Gathers formatted text. One Print adds at most 511 characters: vsnprintf returns the length it
// wanted, so a result of 600 is brought down to what the buffer holds. The format attribute counts
// the hidden object argument, hence 2 and 3.
struct TextOut {
    std::string text;
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n > 0) text.append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    }
};

// The callback libfileSave runs on the open file; the context is the text. Empty text counts as
// written, without a zero-length write.
bool writeText(file_tag* f, void* context) {
    const std::string& text = *static_cast<const std::string*>(context);
    return text.empty() || libfileWrite(f, text.data(), (uint32_t)text.size());
}

} // namespace

std::string oxloQuotedText(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        // An apostrophe would close the field and a line break start a record of its own.
        if (c == '\'' || c < 0x20 || c == 0x7f) continue;
        out.push_back((char)c);
    }
    return out;
}

// Turns an angle that starts at East and runs counter-clockwise, with 2 to the power 32 as a full
// turn, into compass degrees clockwise from North. 11930464 is one degree. East, 0, gives -90,
// then 270, then 90; North, 0x40000000, gives 0, then 360, then 0. The result lies in 0 to 359.
int32_t oxloCompassDegrees(int32_t angle) {
    const int32_t d = (int32_t)((uint32_t)angle / 11930464u);
    int32_t r = d - 90;
    if (r < 0) r += 360;
    r = 360 - r;
    if (r >= 360) r -= 360;
    return r;
}

// Reads the live race state, so it must run while the cars and the running order still exist. Both
// outputs are emptied first, so nothing from an earlier call is left in them.
void oxloResultsBuild(OxloRaceSummary* race, std::vector<OxloDriverSummary>* drivers) {
    const RaceOptions& o = g_raceOptions;
    *race = OxloRaceSummary{};
    copyText(race->trackName, sizeof race->trackName, trackFullName());
    race->raceLaps = raceTotalLaps();
    race->racePercent = o.raceLength;
    race->yellows = o.yellows != 0;
    race->paceLap = o.paceLap != 0;
    // Zero stands for no damage and is printed as 'N'. Otherwise the letter follows the drive
    // mode, not the damage level: damage 2 with drive mode 1 gives 'A'.
    race->damage = o.damage == 0 ? 0 : (o.driveMode != 0 ? 'A' : 'D');
    race->windSpeed = o.windSpeed;
    race->temperature = o.temperature;
    race->windAngle = o.windDir;
    const int32_t cars = raceCarCount();
    race->cars = cars - 1;

    drivers->clear();
    const int32_t* order = runningOrderSnapshot();
    int32_t finish = 0;
    // The order ends at its first 0 or after ROSTER_SLOTS entries. A null order gives a race line
    // without drivers.
    for (int32_t i = 0; order && i < ROSTER_SLOTS && order[i] != 0; ++i) {
        const int32_t slot = order[i];
        if (slot < FIRST_DRIVER_SLOT || slot >= cars) continue;
        const RaceCar* car = raceCarAt(slot);
        if (!car || carOutCode(car) == OUT_DID_NOT_START) continue;
        OxloDriverSummary d{};
        char name[64] = "";
        carDriverNameText(name, slot);
        copyText(d.name, sizeof d.name, name);
        d.number = carNumberOf(slot);
        d.startPos = carQualPosition(car);
        // Counts the drivers kept, so skipped slots leave no hole: an order of 5, 1, 7 gives slot
        // 5 first place and slot 7 second.
        d.finishPos = ++finish;
        const int32_t laps = rulesLapsCompleted(car);
        d.lapsRun = laps < 0 ? 0 : laps;
        d.lapsLed = carLapsLed(car);
        d.qualTime = carQualTime(car);
        d.avgTime = carAvgLapTime(car);
        d.bestTime = carBestLapTime(car);
        d.incidents = carIncidentCount(car);
        d.outCode = carOutCode(car);
        drivers->push_back(d);
    }
}

// Formats from the two summaries and reads no race state itself. Names go through oxloQuotedText
// because the fields are enclosed in apostrophes.
std::string oxloResultsText(const OxloRaceSummary& race,
                            const std::vector<OxloDriverSummary>& drivers) {
    TextOut out;
    // An estimate that saves reallocations; longer text still fits.
    out.text.reserve(300 * drivers.size() + 275);
    out.Print("trackname '%s' num_drivers '%d' race_laps '%d' race_percent '%d' pacelap '%c' "
              "yellow_flags '%c' damage '%c' wind_dir '%d' wind_speed '%d' temperature '%d' \r\n",
              oxloQuotedText(race.trackName).c_str(), race.cars, race.raceLaps, race.racePercent,
              yesNo(race.paceLap), yesNo(race.yellows), race.damage ? race.damage : 'N',
              oxloCompassDegrees(race.windAngle), race.windSpeed, race.temperature);
    for (const OxloDriverSummary& d : drivers) {
        // Start position 0 means the driver has no grid place. The line is left out but the others
        // keep their finishing positions, so a gap in the numbers can show.
        if (d.startPos == 0) {
            multiLog("ERR: BAD DRIVER RESULTS (null), SKIPPED\n");
            continue;
        }
        // Three pairs, time then speed, each pair worked out from the same lap time: qualifying,
        // average, best.
        char times[6][32] = {};
        lapTimeText(times[0], "", d.qualTime, false);
        lapSpeedText(times[1], "", d.qualTime, false);
        lapTimeText(times[2], "", d.avgTime, false);
        lapSpeedText(times[3], "", d.avgTime, false);
        lapTimeText(times[4], "", d.bestTime, false);
        lapSpeedText(times[5], "", d.bestTime, false);
        out.Print("name '%s' number '%d' start_pos '%d' finish_pos '%d' laps_run '%d' "
                  "laps_led '%d' qual_time '%s' qual_speed '%s' avg_time '%s' avg_speed '%s' "
                  "best_time '%s' best_speed '%s' incidents '%d' reason_out '%d' \r\n",
                  oxloQuotedText(d.name).c_str(), d.number, d.startPos, d.finishPos, d.lapsRun,
                  d.lapsLed, times[0], times[1], times[2], times[3], times[4], times[5],
                  d.incidents, d.outCode);
    }
    return out.text;
}

// An empty result means refused. A name without a dot gets the extension, so "LEAGUE" becomes
// "LEAGUE.OXLO" while "R.TXT" stays. The length is checked again afterwards: 253 characters pass
// the first test but make 258 with the extension.
std::string oxloResultsFileName(const char* setting) {
    if (!setting || !*setting || strlen(setting) > MAX_NAME) return std::string();
    std::string name = setting;
    if (name.find('.') == std::string::npos) name += ".OXLO";
    // The settings come from outside: the name stays a file of "EXPORTS".
    if (name.size() > MAX_NAME || !vxIsPlainName(name.c_str())) return std::string();
    return name;
}

bool oxloResultsWrite(const char* fileName, const std::string& text) {
    if (!exportsDirEnter()) {
        _Error("OXLO results not written: no EXPORTS folder\n");
        return false;
    }
    // The cast only drops const to pass through the void pointer; writeText reads the string and
    // does not change it.
    if (!libfileSave(fileName, writeText, const_cast<std::string*>(&text), false)) {
        _Error("OXLO results not written to %s\n", fileName);
        return false;
    }
    return true;
}

// No name in the settings means no results file is wanted, so that case returns false without a
// log line. A bad name is refused before the summaries are built.
bool oxloResultsSave(void) {
    const char* setting = serverArgsResultsName();
    if (!setting || !*setting) return false;
    const std::string name = oxloResultsFileName(setting);
    if (name.empty()) {
        _Error("OXLO results file name refused: not a plain file name\n");
        return false;
    }
    DebugPrintf("OXLO SAVE STANDINGS FILE %s\n", name.c_str());
    OxloRaceSummary race;
    std::vector<OxloDriverSummary> drivers;
    oxloResultsBuild(&race, &drivers);
    const std::string text = oxloResultsText(race, drivers);
    multiLog("\n");
    size_t start = 0;
    // The log gets one line per call, each with its line break; a last piece without one would
    // still be sent. This happens before the file is written, so the results are in the log even
    // if saving fails.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        multiLogPuts(text.substr(start, end - start).c_str());
        start = end;
    }
    multiLogPuts("\n");
    return oxloResultsWrite(name.c_str(), text);
}
